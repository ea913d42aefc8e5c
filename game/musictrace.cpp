#include "game/musictrace.h"

#include <cstdio>

#include "game/boot_all.h"
#include "ui/musicbarelement.h"

namespace {

std::FILE* sFile = nullptr;

void Observe(int result) {
  if (sFile == nullptr) return;
  std::fprintf(sFile, "%u %d\n", Brontavel_FramesRun() + 1, result);
  std::fflush(sFile);
}

}  // namespace

bool MusicTrace_Open(const char* path) {
  MusicTrace_Close();
  sFile = std::fopen(path, "w");
  if (sFile != nullptr) MusicBarElement::SetJudgeObserver(Observe);
  return sFile != nullptr;
}

void MusicTrace_Close() {
  MusicBarElement::SetJudgeObserver(nullptr);
  if (sFile != nullptr) std::fclose(sFile);
  sFile = nullptr;
}
