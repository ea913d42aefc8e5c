/*
 * Keeps one shared FileWII; repeated Create calls change nothing until Destroy.
 */
#include "core/file.h"

#include "core/file_wii.h"

CFile* CFile::mpInstance = nullptr;

void CFile::Create() {
  if (mpInstance == nullptr) mpInstance = new FileWII();
}

void CFile::Destroy() {
  delete mpInstance;
  mpInstance = nullptr;
}
