#include "game/messagetrace.h"

#include <cstdio>

#include "entity/componentcontainer.h"
#include "game/boot_all.h"
#include "game/messagewatch.h"

namespace {

std::FILE* sMessageFile = nullptr;

void ObserveMessage(const ComponentContainer* container, u32 msg) {
  if (sMessageFile == nullptr) return;
  std::fprintf(sMessageFile, "%u %08X %08X\n", Brontavel_FramesRun() + 1, container->mvId, msg);
  std::fflush(sMessageFile);
}

}  // namespace

bool MessageTrace_Open(const char* path) {
  MessageTrace_Close();
  sMessageFile = std::fopen(path, "w");
  if (sMessageFile != nullptr) MessageWatch_Add(ObserveMessage);
  return sMessageFile != nullptr;
}

void MessageTrace_Close() {
  MessageWatch_Remove(ObserveMessage);
  if (sMessageFile != nullptr) std::fclose(sMessageFile);
  sMessageFile = nullptr;
}
