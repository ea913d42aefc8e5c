#include "sound/soundoptions.h"

namespace Halvoran::Sound {

namespace {

// STANDIN for GameState::VolumeSfx, VolumeBgm and VolumeVo (game state
// options): the defaults of the live options, 1.0, 0.6 and 1.0, until the
// game state installs its own readers.
float DefaultSfx() { return 1.0f; }
float DefaultBgm() { return 0.6f; }
float DefaultVo() { return 1.0f; }

SoundVolumeOptions sOptions = {DefaultSfx, DefaultBgm, DefaultVo};

}  // namespace

void SoundOptions_Install(const SoundVolumeOptions& options) {
  sOptions.volumeSfx = options.volumeSfx != nullptr ? options.volumeSfx : DefaultSfx;
  sOptions.volumeBgm = options.volumeBgm != nullptr ? options.volumeBgm : DefaultBgm;
  sOptions.volumeVo = options.volumeVo != nullptr ? options.volumeVo : DefaultVo;
}

void SoundOptions_Reset() { sOptions = {DefaultSfx, DefaultBgm, DefaultVo}; }

float SoundOptions_VolumeSfx() { return sOptions.volumeSfx(); }
float SoundOptions_VolumeBgm() { return sOptions.volumeBgm(); }
float SoundOptions_VolumeVo() { return sOptions.volumeVo(); }

}  // namespace Halvoran::Sound
