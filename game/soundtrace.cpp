/*
 * Gathers sound starts through an observer and writes them out once a frame. SoundTrace_Open
 * installs SoundStarted, which queues name ids in sStarted; SoundTrace_Frame prints the group
 * volumes and the queue, then empties it.
 */
#include "game/soundtrace.h"

#include <cstdio>
#include <vector>

#include "core/crc32.h"
#include "game/boot_all.h"
#include "game/tracefile.h"
#include "sound/soundgroup.h"
#include "sound/soundmgr.h"

namespace {

std::FILE* sSoundFile = nullptr;
std::vector<u32> sStarted;  // the sounds started since the last line

void SoundStarted(Halvoran::Crc32 name) {
  if (sSoundFile != nullptr) sStarted.push_back(name.Value());
}

void Group(const Halvoran::Sound::SoundMgr& mgr, const char* name) {
  const Halvoran::Sound::SoundGroup* group = mgr.GetGroupByName(Halvoran::Crc32(name));
  if (group == nullptr) {
    // Two values, as for a group that exists, so the later columns keep their places.
    std::fprintf(sSoundFile, " -1 -1");
    return;
  }
  std::fprintf(sSoundFile, " %.3f %.3f", group->GetVolume(), group->GetChannelVolume());
}

}  // namespace

bool SoundTrace_Open(const char* path) {
  // Ends any trace still open and drops its queued names, so they cannot leak into the new file.
  SoundTrace_Close();
  sSoundFile = TraceFile_Open(path);
  if (sSoundFile != nullptr) Halvoran::Sound::SoundMgr::SetStartedObserver(SoundStarted);
  return sSoundFile != nullptr;
}

bool SoundTrace_Close() {
  if (sSoundFile != nullptr) Halvoran::Sound::SoundMgr::SetStartedObserver(nullptr);
  const bool written = TraceFile_Close(sSoundFile, "sound");
  sStarted.clear();
  return written;
}

void SoundTrace_Frame() {
  if (sSoundFile == nullptr) return;
  const Halvoran::Sound::SoundMgr* mgr = Halvoran::Sound::SoundMgr::GetIfCreated();
  // Returns without clearing sStarted, so queued names wait for the next line written.
  if (mgr == nullptr) return;
  std::fprintf(sSoundFile, "%u", Brontavel_FramesRun() + 1);
  Group(*mgr, "music");
  Group(*mgr, "sfx");
  for (const u32 name : sStarted) std::fprintf(sSoundFile, " %08X", name);
  sStarted.clear();
  std::fputc('\n', sSoundFile);
}
