#include "game/soundtrace.h"

#include <cstdio>

#include "core/crc32.h"
#include "game/boot_all.h"
#include "sound/soundgroup.h"
#include "sound/soundmgr.h"

namespace {

std::FILE* sSoundFile = nullptr;

void Group(const Halvoran::Sound::SoundMgr& mgr, const char* name) {
  const Halvoran::Sound::SoundGroup* group = mgr.GetGroupByName(Halvoran::Crc32(name));
  if (group == nullptr) {
    std::fprintf(sSoundFile, " -1 -1");
    return;
  }
  std::fprintf(sSoundFile, " %.3f %.3f", group->GetVolume(), group->GetChannelVolume());
}

}  // namespace

bool SoundTrace_Open(const char* path) {
  SoundTrace_Close();
  sSoundFile = std::fopen(path, "w");
  return sSoundFile != nullptr;
}

void SoundTrace_Close() {
  if (sSoundFile != nullptr) std::fclose(sSoundFile);
  sSoundFile = nullptr;
}

void SoundTrace_Frame() {
  if (sSoundFile == nullptr) return;
  const Halvoran::Sound::SoundMgr* mgr = Halvoran::Sound::SoundMgr::GetIfCreated();
  if (mgr == nullptr) return;
  std::fprintf(sSoundFile, "%u", Brontavel_FramesRun() + 1);
  Group(*mgr, "music");
  Group(*mgr, "sfx");
  std::fputc('\n', sSoundFile);
}
