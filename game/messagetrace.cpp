#include "game/messagetrace.h"

#include <cstdio>

#include "entity/componentcontainer.h"
#include "game/boot_all.h"

namespace {

std::FILE* sFile = nullptr;

void Observe(const ComponentContainer* container, u32 msg) {
  if (sFile == nullptr) return;
  std::fprintf(sFile, "%u %08X %08X\n", Brontavel_FramesRun() + 1, container->mvId, msg);
  std::fflush(sFile);
}

}  // namespace

bool MessageTrace_Open(const char* path) {
  MessageTrace_Close();
  sFile = std::fopen(path, "w");
  if (sFile != nullptr) ComponentContainer::SetMessageObserver(Observe);
  return sFile != nullptr;
}

void MessageTrace_Close() {
  ComponentContainer::SetMessageObserver(nullptr);
  if (sFile != nullptr) std::fclose(sFile);
  sFile = nullptr;
}
