#include "sound/soundoptions.h"

namespace Halvoran::Sound {

namespace {

// The defaults of the live options (1.0, 0.6 and 1.0) and English, for runs
// without a game state (tools and tests of the sound layer alone).
float DefaultSfx() { return 1.0f; }
float DefaultBgm() { return 0.6f; }
float DefaultVo() { return 1.0f; }
int DefaultLanguage() { return 0; }

constexpr SoundGameOptions kDefaults = {DefaultSfx, DefaultBgm, DefaultVo, DefaultLanguage};
SoundGameOptions sOptions = kDefaults;

}  // namespace

void SoundOptions_Install(const SoundGameOptions& options) {
  sOptions.volumeSfx = options.volumeSfx != nullptr ? options.volumeSfx : DefaultSfx;
  sOptions.volumeBgm = options.volumeBgm != nullptr ? options.volumeBgm : DefaultBgm;
  sOptions.volumeVo = options.volumeVo != nullptr ? options.volumeVo : DefaultVo;
  sOptions.language = options.language != nullptr ? options.language : DefaultLanguage;
}

void SoundOptions_Reset() { sOptions = kDefaults; }

float SoundOptions_VolumeSfx() { return sOptions.volumeSfx(); }
float SoundOptions_VolumeBgm() { return sOptions.volumeBgm(); }
float SoundOptions_VolumeVo() { return sOptions.volumeVo(); }
int SoundOptions_Language() { return sOptions.language(); }

}  // namespace Halvoran::Sound
