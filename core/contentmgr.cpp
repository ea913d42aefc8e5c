/*
 * Keeps a single content manager; clearing the pointer in Destroy lets a later Create build
 * another.
 */
#include "core/contentmgr.h"

#include "core/dvdcontentmgr.h"

ContentMgr* ContentMgr::mpInstance = nullptr;
std::atomic<int> ContentMgr::mErrorCode{0};

void ContentMgr::Create() {
  if (mpInstance == nullptr) mpInstance = new DVDContentMgr();
}

void ContentMgr::Destroy() {
  delete mpInstance;
  mpInstance = nullptr;
}
