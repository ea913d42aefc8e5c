/*
 * Writes one trace line per started voice line, from an observer that is registered only once the
 * file has opened.
 */
#include "game/voicetrace.h"

#include <cstdio>

#include "ai/aivomanager.h"
#include "game/boot_all.h"
#include "game/tracefile.h"

namespace {

std::FILE* sVoiceTraceFile = nullptr;

void VoiceLineStarted(const V_t* speaker, u32 sound, u32 subtitle) {
  if (sVoiceTraceFile == nullptr || speaker == nullptr) return;
  // The + 1 makes numbering start at 1: a count of 0 is written as frame 1.
  std::fprintf(sVoiceTraceFile, "%u %.3f %.3f %.3f %08X %08X\n", Brontavel_FramesRun() + 1, speaker->x, speaker->y,
               speaker->z, sound, subtitle);
  std::fflush(sVoiceTraceFile);
}

}  // namespace

bool VoiceTrace_Open(const char* path) {
  // Ends any earlier trace first, so opening twice does not register the observer twice.
  VoiceTrace_Close();
  sVoiceTraceFile = TraceFile_Open(path);
  if (sVoiceTraceFile != nullptr) AiVoManager::AddLineStartedObserver(VoiceLineStarted);
  return sVoiceTraceFile != nullptr;
}

bool VoiceTrace_Close() {
  const bool written = TraceFile_Close(sVoiceTraceFile, "voice");
  AiVoManager::RemoveLineStartedObserver(VoiceLineStarted);
  return written;
}
