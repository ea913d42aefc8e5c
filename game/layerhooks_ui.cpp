// The interface's hooks: the overlay's and the save screens' calls into the
// game state, and the Home Button Menu's cursors, ban icon and sounds.
#include "game/layerhooks_parts.h"

#include "core/hbmlib.h"
#include "game/gamestate.h"
#include "sound/menucues.h"
#include "sound/soundmgr.h"
#include "ui/overlay.h"
#include "ui/overlay_savegame.h"
#include "ui/overlayhooks.h"

void LayerHooks_InstallInterface() {
  // The overlay's profile reload steps through the game state's memory-card
  // calls; movies play in the console's language.
  Overlay_SetGameHooks({GameState::McStatusLoading, GameState::McStatusNewGame, GameState::IsSaveStatusOK,
                        GameState::McLoadGlobal, GameState::isIdle, GameState::CancelGlobal,
                        [] { return static_cast<int>(GameState::Language()); }});
  // The save, load and options screens read and change the game state.
  static const OverlaySaveGameHooks kSaveGameHooks = {
      GameState::NumSaveHeaders,
      GameState::GetSaveNameString,
      GameState::isSaveUsed,
      GameState::GetSaveDescID,
      GameState::GetSaveGameName,
      GameState::GetDefaultSaveString,
      // A new game over a saved one: the game, its missions and the slot's
      // header start afresh; the options stay as the player set them on the
      // title (the music's volume, the HUD shown or hidden), as they do for
      // a new game in a free slot.
      [](unsigned slot, const char* name) {
        GameState::FlushGame();
        GameState::FlushMission();
        GameState::FlushHeader(slot);
        GameState::SetProfile(name, static_cast<int>(slot));
        GameState::SetDefaultSaveString(name);
        GameState::CommitGame(0);
        GameState::CommitOptions();
        GameState::McSave(slot, 1);
        return GameState::IsSaveStatusOK();
      },
      GameState::SetDefaultSaveString,
      GameState::SetDefaultSaveDescription,
      GameState::SetCurrentSaveIndex,
      GameState::DeleteProfile,
      GameState::isVibrationOn,
      GameState::VibrationSet,
      GameState::VolumeBgm,
      GameState::VolumeBgmSet,
      GameState::VolumeSfx,
      GameState::VolumeSfxSet,
      GameState::VolumeVo,
      GameState::VolumeVoSet,
      GameState::AudioOutput,
      GameState::AudioOutputSet,
      GameState::isSubtitlesDisplayed,
      GameState::DisplaySubtitlesSet,
      GameState::AudioDefaultsRestore,
      [] { return static_cast<int>(GameState::Language()); },
      [](int language) { GameState::LanguageSet(static_cast<TextLanguage_t>(language)); },
      GameState::SetStringLoadedCB,
      GameState::isHUDShown,
      GameState::HUDShownSet,
  };
  Overlay_SetSaveGameHooks(kSaveGameHooks);
  // The home menu asks the overlay for the cursors and its ban icon.
  static const HBMOverlayHooks kHomeMenuOverlay = {Overlay::GetCursorEnable, Overlay::LoadHBMBanIcon,
                                                   Overlay::FreeHBMBanIcon, Overlay::SetHBMBanIconAlpha};
  HBMSetOverlayHooks(&kHomeMenuOverlay);
  // The menu pauses the game's sounds while it is open, resumes them when the
  // game goes on and stops them (the music too) before a reset or a return
  // to the console's menu.
  static const HBMSoundHooks kHomeMenuSound = {
      [] {
        if (auto* sound = Halvoran::Sound::SoundMgr::GetIfCreated()) sound->PauseAllSounds(1);
      },
      [] {
        if (auto* sound = Halvoran::Sound::SoundMgr::GetIfCreated()) sound->ResumeAllSounds();
      },
      [] {
        if (auto* sound = Halvoran::Sound::SoundMgr::GetIfCreated()) sound->StopAll();
      },
      // Its click and chime.
      [] { Halvoran::Sound::MenuCues_Load(); },
      [](int cue) { Halvoran::Sound::MenuCues_Play(static_cast<Halvoran::Sound::MenuCue>(cue)); },
      Halvoran::Sound::MenuCues_Update};
  HBMSetSoundHooks(&kHomeMenuSound);
}
