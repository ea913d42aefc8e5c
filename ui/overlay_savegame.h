// The overlay's save-game, option and language functions: what the save,
// load and options screens read and change of the game state. The game state
// lies above the interface: the game installs its calls here at start-up;
// until then the functions answer nothing.
#pragma once

#include "host/types.h"

namespace VM {
struct VMObject;
}

struct OverlaySaveGameHooks {
  int (*numSaveHeaders)();
  const char* (*getSaveNameString)(unsigned slot);
  int (*isSaveUsed)(unsigned slot);
  u32 (*getSaveDescId)(unsigned slot);
  u32 (*getSaveGameName)(unsigned slot);
  const char* (*getDefaultSaveString)();
  // A new game in the slot, named: the stores and the slot's header cleared,
  // the profile named, the game and options committed and a save of the slot
  // asked for; whether the save status is OK.
  int (*newSave)(unsigned slot, const char* name);
  void (*setDefaultSaveString)(const char* name);
  void (*setDefaultSaveDescription)(int id);
  void (*setCurrentSaveIndex)(int slot);
  void (*deleteProfile)(int slot);
  int (*isVibrationOn)();
  void (*vibrationSet)(int on, int rumbleNow);
  float (*volumeBgm)();
  void (*volumeBgmSet)(float v);
  float (*volumeSfx)();
  void (*volumeSfxSet)(float v);
  float (*volumeVo)();
  void (*volumeVoSet)(float v);
  int (*audioOutput)();
  void (*audioOutputSet)(int mode);
  int (*isSubtitlesDisplayed)();
  void (*displaySubtitlesSet)(int on);
  void (*audioDefaultsRestore)();
  int (*language)();
  void (*languageSet)(int language);
  void (*setStringLoadedCB)(VM::VMObject* fn);
  // The player's HUD option, which the option screens show and change.
  int (*isHUDShown)();
  void (*hudShownSet)(int on);
};

void Overlay_SetSaveGameHooks(const OverlaySaveGameHooks& hooks);
// The player's subtitles option (off while the game has not installed it).
int Overlay_SubtitlesDisplayed();

// The rows of the overlay's class table: script name, argument count, function.
namespace OverlaySave {
void DNumSaveGames(int n, int r);
void DGetSaveName(int n, int r);
void DGetSaveDescString(int n, int r);
void DGetSaveDescId(int n, int r);
void DIsSaveUsed(int n, int r);
void DIsGameSaved(int n, int r);
void DIsDefaultName(int n, int r);
void DSetNewSave(int n, int r);
void DSetDefaultSaveName(int n, int r);
void DSetDefaultSaveDesc(int n, int r);
void DSetDefaultSaveIndex(int n, int r);
void DDeleteSave(int n, int r);
void DIsVibration(int n, int r);
void DSetVibration(int n, int r);
void DSetVolumeBg(int n, int r);
void DSetVolumeSfx(int n, int r);
void DSetVolumeVoice(int n, int r);
void DGetVolumeBg(int n, int r);
void DGetVolumeSfx(int n, int r);
void DGetVolumeVoice(int n, int r);
void DGetAudioType(int n, int r);
void DSetAudioType(int n, int r);
void DIsSubtitles(int n, int r);
void DSetSubtitles(int n, int r);
void DIsHUD(int n, int r);
void DSetHUD(int n, int r);
void DRestoreAudioDefaults(int n, int r);
void DGetLanguage(int n, int r);
void DSetLanguage(int n, int r);
void DSetStringLoadedCB(int n, int r);
}  // namespace OverlaySave
