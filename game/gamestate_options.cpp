// The game state's options: the live options, as the menus and scripts change them.
#include "core/crc32.h"
#include "core/db.h"
#include "game/gamestate.h"
#include "game/persistencemgr.h"
#include "script/stringloadedcb.h"

// Asks the system, not the live options, so it answers even when no state exists.
TextLanguage_t GameState::Language() { return System_DefaultLanguage(); }

void GameState::LanguageSet(TextLanguage_t language) {
  if (pGS) GameOptions_LanguageSet(pGS->mpLiveOptions, language);
}

// The callback goes straight to the database and is not kept in the state, hence no check of pGS.
void GameState::SetStringLoadedCB(VM::VMObject* fn) { DB_SetStringLoadedCB(fn); }

int GameState::isSubtitlesDisplayed() { return pGS ? GameOptions_isSubtitlesDisplayed(pGS->mpLiveOptions) : 0; }

void GameState::DisplaySubtitlesSet(int on) {
  if (pGS) GameOptions_DisplaySubtitlesSet(pGS->mpLiveOptions, on);
}

int GameState::isVibrationOn() { return pGS ? GameOptions_isVibrationOn(pGS->mpLiveOptions) : 0; }

void GameState::VibrationSet(int on, int rumbleNow) {
  if (pGS) GameOptions_VibrationSet(pGS->mpLiveOptions, on, rumbleNow);
}

float GameState::AimDeadZone() { return pGS ? GameOptions_AimDeadZone(pGS->mpLiveOptions) : 0.0f; }

int GameState::AudioOutput() { return pGS ? GameOptions_AudioOutput(pGS->mpLiveOptions) : 0; }

void GameState::AudioOutputSet(int mode) {
  if (pGS) GameOptions_AudioOutputSet(pGS->mpLiveOptions, mode);
}

float GameState::VolumeSfx() { return pGS ? GameOptions_VolumeSfx(pGS->mpLiveOptions) : 0.0f; }

void GameState::VolumeSfxSet(float v) {
  if (pGS) GameOptions_VolumeSfxSet(pGS->mpLiveOptions, v);
}

float GameState::VolumeBgm() { return pGS ? GameOptions_VolumeBgm(pGS->mpLiveOptions) : 0.0f; }

void GameState::VolumeBgmSet(float v) {
  if (pGS) GameOptions_VolumeBgmSet(pGS->mpLiveOptions, v);
}

float GameState::VolumeVo() { return pGS ? GameOptions_VolumeVo(pGS->mpLiveOptions) : 0.0f; }

void GameState::VolumeVoSet(float v) {
  if (pGS) GameOptions_VolumeVoSet(pGS->mpLiveOptions, v);
}

// Goes through the setters, so only the live options change. The committed ones keep their levels
// until CommitOptions, and CancelOptions can still bring those back.
void GameState::AudioDefaultsRestore() {
  VolumeSfxSet(1.0f);
  VolumeVoSet(1.0f);
  VolumeBgmSet(0.6f);
  AudioOutputSet(AUDIO_OUTPUT_STEREO);
}

namespace {

// The HUD option's record in the options store: one big-endian word, 1 shown, 0 hidden.
constexpr u32 kHUDShownKey = Halvoran::Crc32("hudshown").Value();
constexpr u32 kHUDShownSize = 4;

}  // namespace

// Without a state the answer is 1, not the 0 of the other getters, because a missing setting means
// a shown HUD.
int GameState::isHUDShown() {
  if (pGS == nullptr) return 1;
  u32 size = 0;
  const auto* record = static_cast<const u8*>(pGS->mpOptionsStore->Load(kHUDShownKey, &size));
  // A record shorter than its word (from a damaged or foreign save) says nothing.
  if (record == nullptr || size < kHUDShownSize) return 1;
  // The word is big-endian, so its low byte comes last: 00 00 00 01 reads as shown. The first
  // three bytes are not looked at.
  return record[3] != 0 ? 1 : 0;
}

void GameState::HUDShownSet(int on) {
  if (pGS == nullptr) return;
  // The record is filled in place inside the live store, so a save carries the change only after
  // CommitOptions has serialised it.
  auto* record = static_cast<u8*>(pGS->mpOptionsStore->Save(kHUDShownKey, kHUDShownSize));
  if (record == nullptr) return;
  // Writing single bytes gives the big-endian word on a host of either byte order.
  record[0] = record[1] = record[2] = 0;
  record[3] = on != 0 ? 1 : 0;
}
