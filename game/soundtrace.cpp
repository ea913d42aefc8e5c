#include "game/soundtrace.h"

#include <cstdio>

#include "core/crc32.h"
#include "game/boot_all.h"
#include "sound/soundgroup.h"
#include "sound/soundmgr.h"

namespace {

std::FILE* sFile = nullptr;

void Group(const Halvoran::Sound::SoundMgr& mgr, const char* name) {
  const Halvoran::Sound::SoundGroup* group = mgr.GetGroupByName(Halvoran::Crc32(name));
  if (group == nullptr) {
    std::fprintf(sFile, " -1 -1");
    return;
  }
  std::fprintf(sFile, " %.3f %.3f", group->GetVolume(), group->GetChannelVolume());
}

}  // namespace

bool SoundTrace_Open(const char* path) {
  SoundTrace_Close();
  sFile = std::fopen(path, "w");
  return sFile != nullptr;
}

void SoundTrace_Close() {
  if (sFile != nullptr) std::fclose(sFile);
  sFile = nullptr;
}

void SoundTrace_Frame() {
  if (sFile == nullptr) return;
  const Halvoran::Sound::SoundMgr* mgr = Halvoran::Sound::SoundMgr::GetIfCreated();
  if (mgr == nullptr) return;
  std::fprintf(sFile, "%u", Brontavel_FramesRun() + 1);
  Group(*mgr, "music");
  Group(*mgr, "sfx");
  std::fputc('\n', sFile);
}
