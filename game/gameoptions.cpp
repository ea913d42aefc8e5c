/*
 * Fills, reads and changes the two records that saves carry, and passes on the changes that reach
 * beyond them. Volume, output mode, vibration and language setters write the field and then tell
 * the sound manager, player 1's input or the database; the other setters touch the record alone.
 * The apply step goes through those same setters for what differs, then copies the whole record.
 */
#include "game/gameoptions.h"

#include <cstring>

#include "core/input.h"
#include "core/snipsys_wii.h"
#include "host/sc.h"
#include "game/optionssound.h"

namespace {

constexpr float kRumbleSeconds = 0.15f;
constexpr float kRumbleStrength = 1.0f;

// 0.0 to 1.0; a value that is not a number counts as 0.
float ClampVolume(float v) {
  // The test is negated because every comparison with NaN is false: `v <= 0.0f` would let NaN
  // past, and the next line would turn it into full volume. So -0.2 and NaN give 0, and 1.5 gives
  // 1.
  if (!(v > 0.0f)) return 0.0f;
  return v < 1.0f ? v : 1.0f;
}

void PushGroupVolume(u32 groupMask, float v) { OptionsSound_SetGroupVolume(groupMask, v); }

void PushOutputMode(int mode) { OptionsSound_SetOutputMode(mode); }

// Clamps and stores one volume, then sets it on the sound manager's groups:
// the first mask, then the second when there is one.
void SetVolume(be_f32* field, float v, u32 firstMask, u32 secondMask = 0) {
  const float clamped = ClampVolume(v);
  *field = clamped;
  PushGroupVolume(firstMask, clamped);
  if (secondMask != 0) PushGroupVolume(secondMask, clamped);
}

}  // namespace

void GameOptions_Init(GameOptions* o) {
  o->subtitles = 0;
  o->language = System_DefaultLanguage();
  o->reserved8 = 0;
  o->flags = GAMEOPTIONS_FLAG_VIBRATION;
  o->aimDeadZone = 0.4f;
  o->reserved20 = 0.5f;
  o->reserved24 = 0.5f;
  o->reservedPair[0] = 0;
  o->reservedPair[1] = 0;
  o->reserved36 = 3;
  // The volumes and the output mode are written straight into the record here, so the sound
  // manager hears nothing of these defaults; it is told only when a setter runs.
  o->volumeSfx = 1.0f;
  o->volumeBgm = 0.6f;
  o->volumeVo = 1.0f;
  o->audioOutput = OUTPUT_MODE_STEREO;
  o->reserved56 = 1;
  o->reserved60 = 0;
  o->reserved64 = 3;
  // The record's bit is already set above; this call is for player 1's input, which has to carry
  // the matching rumble flag.
  GameOptions_VibrationSet(o, 1, 0);
}

int GameOptions_Sizeof() { return static_cast<int>(sizeof(GameOptions)); }

void GameOptions_LanguageSet(GameOptions* o, TextLanguage_t language) {
  // Assigning the field alone leaves the loaded strings as they were; the database call is what
  // switches them.
  o->language = language;
  DB_SetLanguage(language);
}

int GameOptions_isSubtitlesDisplayed(const GameOptions* o) { return o->subtitles; }
void GameOptions_DisplaySubtitlesSet(GameOptions* o, int on) { o->subtitles = on; }

int GameOptions_isVibrationOn(const GameOptions* o) { return (o->flags & GAMEOPTIONS_FLAG_VIBRATION) != 0; }

void GameOptions_VibrationSet(GameOptions* o, int on, int rumbleNow) {
  // May be null, in which case the choice is still kept in the record.
  Input* player1 = Sys_Input1;
  if (on) {
    o->flags = o->flags | GAMEOPTIONS_FLAG_VIBRATION;
    if (player1 != nullptr) {
      player1->flags |= INPUT_FLAG_RUMBLE;
      if (rumbleNow) Input_Rumble(player1, kRumbleSeconds, kRumbleStrength);
    }
  } else {
    // Masks out the one bit, so that any other flags in the word survive.
    o->flags = o->flags & ~GAMEOPTIONS_FLAG_VIBRATION;
    if (player1 != nullptr) player1->flags &= ~INPUT_FLAG_RUMBLE;
  }
}

float GameOptions_AimDeadZone(const GameOptions* o) { return o->aimDeadZone; }
float GameOptions_VolumeSfx(const GameOptions* o) { return o->volumeSfx; }
float GameOptions_VolumeBgm(const GameOptions* o) { return o->volumeBgm; }
float GameOptions_VolumeVo(const GameOptions* o) { return o->volumeVo; }

void GameOptions_VolumeSfxSet(GameOptions* o, float v) {
  SetVolume(&o->volumeSfx, v, SOUND_GROUP_SFX, SOUND_GROUP_SFXUI);
}
void GameOptions_VolumeBgmSet(GameOptions* o, float v) {
  SetVolume(&o->volumeBgm, v, SOUND_GROUP_MUSIC);
}
void GameOptions_VolumeVoSet(GameOptions* o, float v) {
  SetVolume(&o->volumeVo, v, SOUND_GROUP_DIALOG);
}

int GameOptions_AudioOutput(const GameOptions* o) { return o->audioOutput; }

void GameOptions_AudioOutputSet(GameOptions* o, int mode) {
  o->audioOutput = mode;
  PushOutputMode(mode);
}

// Only the changes with an effect beyond the record are applied one by one;
// the copy at the end brings the rest.
void GameOptions_ApplyChanges(GameOptions* dst, const GameOptions* src) {
  // Both sides are masked to the vibration bit, so a difference in another flag does not touch the
  // controller. The zero passed for rumbleNow keeps the remote still while options are applied.
  const u32 vibration = src->flags & GAMEOPTIONS_FLAG_VIBRATION;
  if ((dst->flags & GAMEOPTIONS_FLAG_VIBRATION) != vibration) GameOptions_VibrationSet(dst, vibration != 0, 0);
  if (dst->volumeSfx != src->volumeSfx) GameOptions_VolumeSfxSet(dst, src->volumeSfx);
  if (dst->volumeBgm != src->volumeBgm) GameOptions_VolumeBgmSet(dst, src->volumeBgm);
  if (dst->volumeVo != src->volumeVo) GameOptions_VolumeVoSet(dst, src->volumeVo);
  if (dst->audioOutput != src->audioOutput) GameOptions_AudioOutputSet(dst, src->audioOutput);
  // Has to come last: once the records are equal, the comparisons above would find nothing to
  // re-apply.
  std::memcpy(dst, src, sizeof(GameOptions));
}

TextLanguage_t System_DefaultLanguage() {
  switch (SCGetLanguage()) {
    case SC_LANG_GERMAN:
      return TEXT_LANGUAGE_GERMAN;
    case SC_LANG_FRENCH:
      return TEXT_LANGUAGE_FRENCH;
    case SC_LANG_SPANISH:
      return TEXT_LANGUAGE_SPANISH;
    case SC_LANG_ITALIAN:
      return TEXT_LANGUAGE_ITALIAN;
    default:
      return TEXT_LANGUAGE_ENGLISH;
  }
}

void GameSettings_Init(GameSettings* s) {
  s->value = 0.0f;
  s->id = 0xB8BE94CEu;
  s->word = 0;
  s->inUse = 0;
}

int GameSettings_Sizeof() { return static_cast<int>(sizeof(GameSettings)); }
int GameSettings_InUse(const GameSettings* s) { return s->inUse; }
// The field is 16 bits wide, so the value passed has to fit an s16.
void GameSettings_InUseSet(GameSettings* s, int inUse) { s->inUse = static_cast<s16>(inUse); }

void GameSettings_ApplyChanges(GameSettings* dst, const GameSettings* src) {
  if (dst->value != src->value) dst->value = src->value;
  if (dst->id != src->id) dst->id = src->id;
  if (dst->word != src->word) dst->word = src->word;
  if (dst->inUse != src->inUse) dst->inUse = src->inUse;
}
