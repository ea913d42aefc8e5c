// The player's options and the console-wide settings: plain records that
// travel in save games, handled by C-style functions.
//
// `GameOptions` (68 bytes) rides byte for byte in every game save and
// `GameSettings` (12 bytes) in the globals save, so both lay out exactly as
// the file does (big-endian). The game state keeps a live copy of each, which
// the menus change and which takes effect at once, and a committed copy, which
// is what the last save or load holds; GameOptions_ApplyChanges moves one
// into the other and re-applies what differs.
//
// The reserved words have no accessor and no effect: they keep their
// defaults and are carried unchanged through saves.
#pragma once

#include <cstddef>

#include "core/db.h"
#include "host/bigendian.h"
#include "host/types.h"

// Bit 0 of the options' flags word: the remote may rumble.
constexpr u32 GAMEOPTIONS_FLAG_VIBRATION = 0x1;

struct GameOptions {
  be_s32 subtitles;        // non-zero: subtitles are shown
  be_s32 language;         // TextLanguage_t
  be_s32 reserved8;        // 0
  be_u32 flags;            // GAMEOPTIONS_FLAG_VIBRATION
  be_f32 aimDeadZone;      // 0.4
  be_f32 reserved20;       // 0.5
  be_f32 reserved24;       // 0.5
  be_s32 reservedPair[2];  // 0, 0; copied together
  be_s32 reserved36;       // 3
  be_f32 volumeSfx;        // 0.0 to 1.0
  be_f32 volumeBgm;        // music, 0.0 to 1.0
  be_f32 volumeVo;         // voice, 0.0 to 1.0
  be_s32 audioOutput;      // GameState::AudioOutput_t
  be_s32 reserved56;       // 1
  be_s32 reserved60;       // 0
  be_s32 reserved64;       // 3
};
static_assert(sizeof(GameOptions) == 68);
static_assert(offsetof(GameOptions, reservedPair) == 28 && offsetof(GameOptions, volumeSfx) == 40 &&
              offsetof(GameOptions, audioOutput) == 52 && offsetof(GameOptions, reserved64) == 64);

struct GameSettings {
  be_f32 value;  // 0.0
  be_u32 id;     // 0xB8BE94CE
  be_s16 word;   // 0
  be_s16 inUse;  // set to 1 whenever the globals payload is written
};
static_assert(sizeof(GameSettings) == 12 && offsetof(GameSettings, inUse) == 10);

// Writes the defaults, the language from the console and vibration on (the
// remote is allowed to rumble, without a rumble now).
void GameOptions_Init(GameOptions* o);
int GameOptions_Sizeof();

// Stores the language and asks the database to load its string file.
void GameOptions_LanguageSet(GameOptions* o, TextLanguage_t language);
int GameOptions_isSubtitlesDisplayed(const GameOptions* o);
void GameOptions_DisplaySubtitlesSet(GameOptions* o, int on);
int GameOptions_isVibrationOn(const GameOptions* o);
// On: sets the vibration bit and allows player 1's remote to rumble, rumbling
// it for 0.15 s when rumbleNow is set. Off: clears both.
void GameOptions_VibrationSet(GameOptions* o, int on, int rumbleNow);
float GameOptions_AimDeadZone(const GameOptions* o);
float GameOptions_VolumeSfx(const GameOptions* o);
float GameOptions_VolumeBgm(const GameOptions* o);
float GameOptions_VolumeVo(const GameOptions* o);
// Each clamps the volume to 0.0 to 1.0, stores it and sets it on the sound
// manager's groups: sfx and sfxui, music, dialog.
void GameOptions_VolumeSfxSet(GameOptions* o, float v);
void GameOptions_VolumeBgmSet(GameOptions* o, float v);
void GameOptions_VolumeVoSet(GameOptions* o, float v);
int GameOptions_AudioOutput(const GameOptions* o);
// Stores the mode; 0, 1 and 2 also go to the sound manager.
void GameOptions_AudioOutputSet(GameOptions* o, int mode);
// Re-applies to the sound manager and the controller what src changes in
// dst, then copies all of src into dst (the language without reloading its
// strings).
void GameOptions_ApplyChanges(GameOptions* dst, const GameOptions* src);

// The console's language as a text language: German, French, Spanish and
// Italian as themselves, every other language English.
TextLanguage_t System_DefaultLanguage();

void GameSettings_Init(GameSettings* s);
int GameSettings_Sizeof();
int GameSettings_InUse(const GameSettings* s);
void GameSettings_InUseSet(GameSettings* s, int inUse);
// Copies each field of src that differs into dst; no side effects.
void GameSettings_ApplyChanges(GameSettings* dst, const GameSettings* src);
