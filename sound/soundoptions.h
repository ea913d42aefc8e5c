// The player's volume options the sound groups start from. The game state
// owns the options and installs its readers at start-up; until it does, the
// options' defaults stand.
#pragma once

namespace Halvoran::Sound {

struct SoundVolumeOptions {
  float (*volumeSfx)();  // effects and interface sounds
  float (*volumeBgm)();  // music
  float (*volumeVo)();   // dialogue
};

// Installs the readers (any null reader keeps its default).
void SoundOptions_Install(const SoundVolumeOptions& options);
// Back to the defaults.
void SoundOptions_Reset();

float SoundOptions_VolumeSfx();
float SoundOptions_VolumeBgm();
float SoundOptions_VolumeVo();

}  // namespace Halvoran::Sound
