// What the sound layer reads of the game's options: the player's volumes the
// sound groups start from, and the language the voice-over bank is chosen by.
// The game state owns the options and installs its readers at start-up; until
// it does, the options' defaults stand.
#pragma once

namespace Halvoran::Sound {

struct SoundGameOptions {
  float (*volumeSfx)();  // effects and interface sounds
  float (*volumeBgm)();  // music
  float (*volumeVo)();   // dialogue
  int (*language)();     // the game's language index (0 English, 1 German, 2 Spanish, 3 French, 4 Italian)
};

// Installs the readers (any null reader keeps its default).
void SoundOptions_Install(const SoundGameOptions& options);
// Back to the defaults.
void SoundOptions_Reset();

float SoundOptions_VolumeSfx();
float SoundOptions_VolumeBgm();
float SoundOptions_VolumeVo();
int SoundOptions_Language();

}  // namespace Halvoran::Sound
