#include "game/musictrace.h"

#include <cstdio>

#include "game/boot_all.h"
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
  sMusicFile = std::fopen(path, "w");
  if (sMusicFile != nullptr) MusicBarElement::SetJudgeObserver(ObserveMusic);
  return sMusicFile != nullptr;
}

void MusicTrace_Close() {
  MusicBarElement::SetJudgeObserver(nullptr);
  if (sMusicFile != nullptr) std::fclose(sMusicFile);
  sMusicFile = nullptr;
}
