// Where the player's options send what they change of the sound: the volumes
// of sound groups (by group mask: 1 sfx, 2 sfxui, 4 music, 8 dialog) and the
// audio output (0 to 2). By default the sound manager; tests install a sink
// that records the calls.
#pragma once

#include "host/types.h"

// The sound groups, as bits of a group mask.
enum : u32 {
  SOUND_GROUP_SFX = 1,
  SOUND_GROUP_SFXUI = 2,
  SOUND_GROUP_MUSIC = 4,
  SOUND_GROUP_DIALOG = 8,
};

// The audio output modes (GameState::AudioOutput_t).
enum : int {
  OUTPUT_MODE_MONO = 0,
  OUTPUT_MODE_STEREO = 1,
  OUTPUT_MODE_SURROUND = 2,
};

struct OptionsSoundSink {
  void (*setGroupVolume)(u32 groupMask, float volume);
  void (*setOutputMode)(int mode);
};

// Installs a sink (null: the sound manager again).
void OptionsSound_SetSink(const OptionsSoundSink* sink);

void OptionsSound_SetGroupVolume(u32 groupMask, float volume);
// Modes outside 0 to 2 are not handed on.
void OptionsSound_SetOutputMode(int mode);
