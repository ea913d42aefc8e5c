// STANDIN for the sound manager: see soundmgr.h.
#include "core/singleton.h"
#include "sound/soundmgr.h"

namespace Halvoran::Sound {

// The instance comes from the singleton template, so no owner is kept here.
SoundMgr* SoundMgr::Instance() { return Halvoran::Singleton<SoundMgr, 9>::Instance(); }

void SoundMgr::SetGroupVolume(u32 groupMask, float volume) {
  for (u32 g = 0; g < kGroups; ++g) {
    if (groupMask & (1u << g)) mavGroupVolume[g] = volume;
  }
  Record({Call::kSetGroupVolume, groupMask, volume, 0});
}

void SoundMgr::SetOutputMode(OutputMode mode) {
  if (mode >= OUTPUT_MODE_MONO && mode <= OUTPUT_MODE_SURROUND) mvOutputMode = mode;
  Record({Call::kSetOutputMode, 0, 0.0f, mode});
}

// Wants exactly one bit: 1 reads index 0, while 0 or a combined mask such as 3 yields 0.
float SoundMgr::GroupVolume(u32 groupBit) const {
  for (u32 g = 0; g < kGroups; ++g) {
    if (groupBit == (1u << g)) return mavGroupVolume[g];
  }
  return 0.0f;
}

void SoundMgr::Record(const Call& call) {
  // The log is a ring: past kMaxCalls the newest call overwrites the oldest, while mnCalls keeps
  // the total.
  maCalls[mnCalls % kMaxCalls] = call;
  ++mnCalls;
}

}  // namespace Halvoran::Sound
