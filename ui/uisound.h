// The interface elements' sounds: a sound of the sound manager by its name id.
#pragma once

#include "core/crc32.h"
#include "host/types.h"
#include "sound/soundmgr.h"

namespace uisound {

inline void Play(u32 sound) {
  if (Halvoran::Sound::SoundMgr* mgr = Halvoran::Sound::SoundMgr::Instance())
    mgr->Play(Halvoran::Crc32::FromValue(sound));
}

}  // namespace uisound
