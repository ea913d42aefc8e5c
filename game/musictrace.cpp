/*
 * Writes each music bar judgement to a file as it happens, through an observer that
 * MusicBarElement calls. The observer is installed only once the file is open, and closing removes
 * it before the file goes, so no judgement reaches a closed file.
 */
#include "game/musictrace.h"

#include <cstdio>

#include "game/boot_all.h"
#include "game/tracefile.h"
#include "ui/musicbarelement.h"

namespace {

std::FILE* sMusicFile = nullptr;

void ObserveMusic(int result) {
  if (sMusicFile == nullptr) return;
  std::fprintf(sMusicFile, "%u %d\n", Brontavel_FramesRun() + 1, result);
  std::fflush(sMusicFile);
}

}  // namespace

bool MusicTrace_Open(const char* path) {
  MusicTrace_Close();
  sMusicFile = TraceFile_Open(path);
  if (sMusicFile != nullptr) MusicBarElement::SetJudgeObserver(ObserveMusic);
  return sMusicFile != nullptr;
}

bool MusicTrace_Close() {
  MusicBarElement::SetJudgeObserver(nullptr);
  const bool written = TraceFile_Close(sMusicFile, "music");
  return written;
}
