// The sound manager, as far as the player's options reach it.
//
// STANDIN for the sound manager over the audio kit: it keeps the group
// volumes and the output mode it is given and records each call, so that the
// options can be seen taking effect. Nothing is played. The real manager
// replaces it with the same calls.
#pragma once

#include "core/snipheap.h"
#include "host/types.h"

namespace Halvoran::Sound {

// The sound groups, as bits of a group mask.
enum : u32 {
  SOUND_GROUP_SFX = 1,
  SOUND_GROUP_SFXUI = 2,
  SOUND_GROUP_MUSIC = 4,
  SOUND_GROUP_DIALOG = 8,
};

// The audio output of the console's settings.
enum OutputMode : int {
  OUTPUT_MODE_MONO = 0,
  OUTPUT_MODE_STEREO = 1,
  OUTPUT_MODE_SURROUND = 2,
};

class SoundMgr : public HeapAllocated {
 public:
  // The one manager, created on first use (longevity 9); null only when the
  // engine heap has no room for it.
  static SoundMgr* Instance();

  // Sets the volume of every group whose bit is in the mask.
  void SetGroupVolume(u32 groupMask, float volume);
  // Accepts 0, 1 and 2; other modes are ignored.
  void SetOutputMode(OutputMode mode);

  // ---- what the stand-in keeps ----
  static constexpr u32 kGroups = 4;
  float GroupVolume(u32 groupBit) const;  // 1.0 until set
  OutputMode mvOutputMode = OUTPUT_MODE_STEREO;

  struct Call {
    enum Kind : u8 { kSetGroupVolume, kSetOutputMode } kind;
    u32 groupMask;  // SetGroupVolume
    float volume;   // SetGroupVolume
    int mode;       // SetOutputMode
  };
  static constexpr u32 kMaxCalls = 64;
  u32 mnCalls = 0;  // calls made
  // Call i (counted from 0); only the last kMaxCalls are kept.
  const Call& CallAt(u32 i) const { return maCalls[i % kMaxCalls]; }

 private:
  void Record(const Call& call);
  float mavGroupVolume[kGroups] = {1.0f, 1.0f, 1.0f, 1.0f};
  Call maCalls[kMaxCalls] = {};
};

}  // namespace Halvoran::Sound
