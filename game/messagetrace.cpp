/*
 * While a trace is open, an observer writes each message it is handed to the file as one line.
 */
#include "game/messagetrace.h"

#include <cstdio>

#include "entity/componentcontainer.h"
#include "game/boot_all.h"
#include "game/messagewatch.h"
#include "game/tracefile.h"

namespace {

std::FILE* sMessageFile = nullptr;

void ObserveMessage(const ComponentContainer* container, u32 msg) {
  if (sMessageFile == nullptr) return;
  std::fprintf(sMessageFile, "%u %08X %08X\n", Brontavel_FramesRun() + 1, container->mvId, msg);
  // Flushed line by line, so a crash keeps what was written before it.
  std::fflush(sMessageFile);
}

}  // namespace

bool MessageTrace_Open(const char* path) {
  // Ends a trace still open before its file pointer is replaced.
  MessageTrace_Close();
  sMessageFile = TraceFile_Open(path);
  if (sMessageFile != nullptr) MessageWatch_Add(ObserveMessage);
  return sMessageFile != nullptr;
}

bool MessageTrace_Close() {
  MessageWatch_Remove(ObserveMessage);
  const bool written = TraceFile_Close(sMessageFile, "message");
  return written;
}
