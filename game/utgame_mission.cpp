// The game world root's mission states: loading a mission's world (4),
// starting it (5), the fade-in before play (6), play (7) and its pause (11).
// Each state runs in numbered steps; a step that waits returns and is tried
// again next frame. Every frame a state says whether the Home Button Menu
// may open and which controllers are checked.
//
// Not here yet: the second player's controller. The transition (13) is in
// utgame_transition.cpp, the mission's movies in utgame_missionmovie.cpp.
#include "ai/aimanager.h"
#include "ai/aispatialmgr.h"
#include "character/character.h"
#include "character/personsim.h"
#include "character/personsimmgr.h"
#include "core/db.h"
#include "core/descmgr.h"
#include "core/input.h"
#include "core/snipsys_wii.h"
#include "entity/componentcontainermgr.h"
#include "entity/componentfactory.h"
#include "game/worldqueries.h"
#include "game/cutsceneingamemgr.h"
#include "game/gameroot_descs.h"
#include "game/gamestate.h"
#include "game/mission.h"
#include "game/persistencemgr.h"
#include "game/shaderwarm.h"
#include "game/utgame.h"
#include "game/utgame_city.h"
#include "host/gx/backend.h"
#include "host/os.h"
#include "player/playermgr.h"
#include "render/lightmgr.h"
#include "script/vm.h"
#include "sound/musicmgr.h"
#include "sound/soundmgr.h"
#include "stream/citymgr.h"
#include "stream/citymgrpub.h"
#include "stream/streammgr.h"
#include "ui/overlay.h"

namespace {

using worldqueries::CityIdle;
using worldqueries::SetVolumeFactor;
using worldqueries::FadeAmount;
using worldqueries::SetFadeRate;
using worldqueries::IsFunction;

using Halvoran::Sound::SoundMgr;

constexpr u32 kPauseMenuFn = 0xDE879A82;
constexpr u32 kButtonMenuFn = 0x5AABF344;

float FadeRate() { return Overlay::mpOverlay != nullptr ? Overlay::mpOverlay->mfFadeRate : 0.0f; }
float Clamp01(float v) { return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v); }

}  // namespace

// The current mission's loading screen: its pictures and its words over them.
void UTGame::LoadLoadingScreen() {
  const Mission* m = MissionMgr::GetCurrentMission();
  Overlay::LoadFadingTexture(m != nullptr ? m->GetLoadingScreenTop() : 0, m != nullptr ? m->GetLoadingScreenBottom() : 0);
  Overlay::SetFadingCaption(m != nullptr ? m->GetLoadingScreenTitle() : 0, m != nullptr ? m->GetLoadingScreenText() : 0);
}

// A mission that cannot be played (no descriptor, or a script of it that
// does not compile) goes back to the title through the end of the mission.
bool UTGame::LeaveRefusedMission() {
  if (MissionMgr::IsMissionRefused() == 0) return false;
  const Mission* m = MissionMgr::GetCurrentMission();
  OSReport("UTGame: mission %08X cannot be played (%s); back to the title\n", m->mnId,
           m->RefusedFile() != nullptr ? m->RefusedFile() : "no \"mission\" descriptor");
  mbMissionRefused = 1;
  mbQuitToTitlePending = 1;
  // Its loading screen goes with it: the screen stays covered, and the
  // screen's pictures would otherwise stay held through the title's load,
  // which waits for the stream manager's entries to go.
  Overlay::FreeFadingTexture();
  Overlay::SetFadeAmount(1.0f);
  SwitchState(kEndMission, 0);
  return true;
}

void UTGame::UpdateStateLoadMission(float dt) {
  AllowHomeMenu(0);
  SetGameControllerChecks();
  switch (mnStateStep) {
    case 0:
      mnStateStep = 1;
      return;
    case 1:
      if (StreamMgr::GetNumEntries(-1) == 0) mnStateStep = 2;
      return;
    case 2:
      CreateGameManagers(0);
      if (mbMissionWorld != 0) {
        // After the game's end and its credits the game goes on in the
        // credits world's end mission, as a loaded game would.
        if (mbCreditsEndMission != 0) {
          MissionMgr::NewMissionGameState(mpCreditsWorld != nullptr ? mpCreditsWorld->endmission.get() : 0);
          mbCreditsEndMission = 0;
        }
        // A game saved before its first mission began (a new game saved into
        // its slot at once) names no mission: it begins the first one from
        // its start, as New game does.
        if (mnMissionToCreate == 0 && MissionMgr::GameRecordMission() == 0) {
          mnSelectedWorld = NewGameStartWorld();
          const WorldDesc* world = GetWorld(mnSelectedWorld);
          MissionMgr::NewMissionGameState(world != nullptr ? world->mission.get() : 0);
        }
        MissionMgr::CreateMission(mnMissionToCreate);
        char path[65], file[65];
        MissionMgr::GetMissionCityData(path, file);
        std::snprintf(mazCityPath, sizeof mazCityPath, "%s", path);
        std::snprintf(mazCityFile, sizeof mazCityFile, "%s", file);
        mnMissionToCreate = 0;
      }
      LoadLoadingScreen();
      Overlay::SetFadeAmount(1.0f);
      if (LeaveRefusedMission()) return;
      SetCityData(mazCityPath, mazCityFile);
      mnStateStep = 3;
      return;
    case 3: {
      // The pre-mission movies play once per game store.
      const char* first = MissionMgr::GetMissionPreMovie(0);
      if (first == nullptr || MovieSeen(first)) {
        mnStateStep = 1111;
        return;
      }
      if (StreamMgr::isReady() == 0) return;
      const char* movie = MissionMgr::GetMissionPreMovie(mnPreMovieIndex);
      if (movie == nullptr) {
        mnStateStep = 1111;
        return;
      }
      mbMoviePlaying = 1;
      if (StartMissionMovie(movie, MissionMgr::GetMissionPreMovieSubtitle(mnPreMovieIndex))) {
        Overlay::SetFadeAmount(0.0f);
      }
      mnStateStep = 4;
      return;
    }
    case 4: {
      if (!UpdateMissionMovie(dt)) return;
      Overlay::SetFadeAmount(1.0f);
      const char* first = MissionMgr::GetMissionPreMovie(0);
      if (MissionMgr::GetMissionPreMovie(++mnPreMovieIndex) != nullptr) {
        mnStateStep = 3;
        return;
      }
      mnPreMovieIndex = 0;
      if (first != nullptr) MarkMovieSeen(first);
      mnStateStep = 1111;
      return;
    }
    case 1111: {
      if (DB_Pending() != 0) return;
      mbMoviePlaying = 0;
      // The descriptors that came with the city's data are checked and fixed
      // up before anything reads them.
      DescMgr::Fixup();
      CreateCity();
      if (const MissionDesc* d = MissionMgr::GetCurrentMissionDesc()) {
        const f32 ambient[3] = {d->r.get(), d->g.get(), d->b.get()};
        LightMgr::SetAmbientColor(ambient);
      }
      MissionMgr::LoadMission();
      mnStateStep = 1112;
      return;
    }
    case 1112: {
      MissionMgr::Update(dt);
      if (LeaveRefusedMission()) return;
      const SoundMgr* sound = SoundMgr::GetIfCreated();
      if (CityIdle() && DB_Pending() == 0 && (sound == nullptr || sound->IsAllSwpBankLoaded() != 0)) mnStateStep = 1113;
      return;
    }
    case 1113:
      MissionMgr::Update(dt);
      if (LeaveRefusedMission()) return;
      if (PersonSimMgr::mpMgr != nullptr) PersonSimMgr::mpMgr->Update(dt);
      if (MissionMgr::IsMissionLoaded() != 0) {
        DescMgr::Fixup();
        mnStateStep = 1114;
      }
      return;
    default:
      SwitchState(kStartMission, 0);
      return;
  }
}

void UTGame::UpdateStateStartMission(float dt) {
  AllowHomeMenu(0);
  SetGameControllerChecks();
  if (GameState::isIdle() == 0) return;
  switch (mnStateStep) {
    case 0:
      StartMission();
      mnStateStep = 1;
      return;
    case 1:
      if (CreateStartMarker() == 1) mnStateStep = 2;
      return;
    case 2:
      FindStartPos();
      mnStateStep = 3;
      return;
    case 3:
      if (!CityIdle()) return;
      CreatePlayer();
      PlayerMgr::SetMovementLocked(1);
      PlayerMgr::CustomizationSetup(1);
      ComponentFactoryMgr::Update(0.01f);
      ComponentContainerMgr::Update(0.01f);
      PlayerMgr::InitCamera();
      mnStateStep = 4;
      return;
    case 4:
      if (!CityIdle()) return;
      AiSpatialMgr::InitCamera();
      mfStateTimer = 0.0f;
      mnStateStep = 5;
      return;
    case 5:
      if (!CityIdleFor(dt, kCitySettleSeconds)) return;
      MissionMgr::MissionPreStartup();
      mnStateStep = 6;
      return;
    case 6:
      AiManager::Update(dt);
      MissionMgr::Update(dt);
      if (MissionMgr::IsMissionPreStartupDone() != 0) mnStateStep = 999;
      return;
    default:
      SwitchState(kPreRun, 0);
      return;
  }
}

namespace {

constexpr float kSlowCharacterSeconds = 10.0f;

// Player 1 is drawn whole from the mission's first frame: its character's
// skin mesh has its mesh and its saved textures are in. True without a body
// or a character (nothing to wait for).
bool PlayerCharacterReady() {
  const PersonSim* body = PlayerMgr::GetPersonSim(0);
  Character* character = body != nullptr ? body->mpCharacter : nullptr;
  return character == nullptr || (character->IsLoaded() != 0 && character->IsSavedTexResolved() != 0);
}

}  // namespace

void UTGame::UpdateStatePreRun(float dt) {
  AllowHomeMenu(0);
  SetControllerChecks(0, 0, 0, 0);
  if (GameState::isIdle() == 0) return;
  switch (mnStateStep) {
    case 0:
      Overlay::SetHUD(1);
      SetVolumeFactor(1.0f);
      MissionMgr::IsRestart();  // a restart asked for before the start is dropped
      MusicMgr::mvIsMissionStarted = 0;
      mfStateTimer = 0.0f;
      mnStateStep = 1;
      return;
    case 1:
      if (PersonSimMgr::mpMgr != nullptr) PersonSimMgr::mpMgr->Update(dt);
      PlayerMgr::Update(mpActiveController, mpPlayer2Controller, dt);
      if (!PlayerCharacterReady()) {
        // A disc whose hero never streams in keeps the loading screen up: said once.
        const bool reported = mfStateTimer >= kSlowCharacterSeconds;
        mfStateTimer += dt;
        if (!reported && mfStateTimer >= kSlowCharacterSeconds)
          OSReport("UTGame: player 1's character is still not in after %.0f s; the mission waits for it\n",
                   kSlowCharacterSeconds);
        return;
      }
      mnStateStep = 2;
      return;
    case 2:
      if (!CityIdle() || StreamMgr::isIdle() == 0) return;
      PlayerMgr::CustomizationSetup(2);
      mnStateStep = 3;
      return;
    case 3:
      if (Overlay::IsPreloadFinished() == 0) return;
      PlayerMgr::CustomizationSetup(3);
      if (PlayerMgr::mpPlayerMgr != nullptr) PlayerMgr::mpPlayerMgr->mbCustomizationStaged = 1;
      mnStateStep = 4;
      return;
    case 4:
      if (PlayerMgr::IsCustomizing()) {
        if (PersonSimMgr::mpMgr != nullptr) PersonSimMgr::mpMgr->Update(dt);
        PlayerMgr::Update(mpActiveController, mpPlayer2Controller, dt);
        return;
      }
      mnStateStep = 5;
      return;
    case 5:
      if (Overlay::IsDynArrayCleared() == 0 || !CityIdle() || StreamMgr::isIdle() == 0) return;
      if (SoundMgr* sound = SoundMgr::GetIfCreated()) sound->LoadCurrentVO();
      mfStateTimer = 0.0f;
      mnStateStep = 6;
      return;
    case 6: {
      const SoundMgr* sound = SoundMgr::GetIfCreated();
      if (sound == nullptr || sound->IsVOLoaded() != 0) {
        // Everything of the mission is in and its loading card still shows:
        // the meshes' programs are made now rather than on first sight, and
        // the heaps and the driver's memory made ready for its frames.
        ShaderWarm_LoadedMeshes();
        gx::LevelLoaded();
        mnStateStep = 7;
      }
      return;
    }
    default: {
      const Mission* m = MissionMgr::GetCurrentMission();
      if (m != nullptr && m->mbLoadingScreenLock != 0) {
        // The mission's script lifts the loading screen itself.
        PlayerMgr::SetMovementLocked(0);
        SwitchState(kRun, 0);
        return;
      }
      // The card goes before the world's update of the frame its fade ends,
      // so that a cutscene waiting behind it starts in the first frame
      // without it.
      mfStateTimer += dt;
      Overlay::SetFadeAmount(Clamp01(1.0f - mfStateTimer * 0.5f));
      const bool faded = mfStateTimer >= 2.0f;
      if (faded) Overlay::FreeFadingTexture();
      UpdateWorld(dt);
      if (!faded) return;
      mfStateTimer = 0.0f;
      SwitchState(kRun, 0);
      PlayerMgr::SetMovementLocked(0);
      return;
    }
  }
}

void UTGame::UpdateStateRun(float dt) {
  // The loading screen's fade, once the mission's script has lifted its lock.
  Mission* mission = MissionMgr::GetCurrentMission();
  if (mission != nullptr && mission->mbLoadingScreenReleased != 0) {
    mfStateTimer += dt;
    Overlay::SetFadeAmount(Clamp01(1.0f - mfStateTimer * 0.5f));
    if (mfStateTimer >= 2.0f) {
      mfStateTimer = 0.0f;
      Overlay::FreeFadingTexture();
      mission->mbLoadingScreenReleased = 0;
      MusicMgr::mvIsMissionStarted = 1;
    }
  } else if (mfStateTimer < 2.0f) {
    mfStateTimer += dt;
    if (mfStateTimer >= 2.0f) {
      mfStateTimer = 2.0f;
      MusicMgr::mvIsMissionStarted = 1;
    }
  }
  AllowHomeMenu(1);
  if (mnStateStep == 0) {
    mnStateStep = 1;
    return;
  }
  SetGameControllerChecks();
  if (GameState::isIdle() == 0) {
    KeepPauseDuringAutosave();
    return;
  }
  // A pause kept through an automatic save has this frame, the first after
  // the save, to open the menu; otherwise it goes.
  const int keptPause = GameState::isAutoSaving() == 0 ? TakeKeptPause() : -1;
  const u32 requests = mnWorldRequests;
  if (requests & kRequestQuitToTitle) {
    mbQuitToTitlePending = 1;
    SwitchState(kPreEndMission, 0);
  }
  // The mission runs: a second player kept from the world before comes in.
  PlayerMgr::StartExpectedJoin();
  UpdateWorld(dt);
  if (mnState != kRun) return;
  SoundMgr* sound = SoundMgr::GetIfCreated();
  if (MissionMgr::IsRestarting() != 0) {
    SetFadeRate(2.0f);
    mfStateTimer = 0.0f;
    SwitchState(kRestartMission, 0);
  } else if (MissionMgr::IsRestart() != 0) {
    SwitchState(kRestartMissionNow, 0);
  } else if (MissionMgr::IsNextMission() != 0) {
    ++mnSelectedWorld;
    SwitchState(kPreEndMission, 0);
  } else if (MissionMgr::IsGameOver() != 0) {
    mbGameOver = 1;
    SwitchState(kPreEndMission, 0);
  } else if (MissionMgr::IsPlayer1ControllerRequested() != 0) {
    MissionMgr::WasAbleToSwitchToPlayer1Controller(0);
  } else if (MissionMgr::IsPlayer2ControllerRequested() != 0) {
    MissionMgr::WasAbleToSwitchToPlayer2Controller(0);
  } else if (requests & kRequestTransition) {
    SwitchState(kTransition, 0);
  } else if (Overlay::IsPaused() != 0) {
    if (sound != nullptr && Overlay::IsSoundPaused() != 0) sound->PauseAllSounds(0);
    SwitchState(kPause, 0);
  } else {
    const Overlay* o = Overlay::mpOverlay;
    const bool mayPause = o != nullptr && o->mbPauseEnabled != 0 && FadeAmount() < 1.0f && FadeRate() == 0.0f &&
                          (mission == nullptr || mission->mbLoadingScreenLock == 0);
    const Input* pad = mpActiveController != nullptr ? mpActiveController : Sys_Inputs;
    const u32 pressed = mayPause && pad != nullptr ? pad->pressed : 0;
    // Player 2's pause key opens the menu for player 2; a pause kept through
    // an automatic save opens it once the save has ended.
    int pausingPlayer = mayPause ? PausingPlayer() : -1;
    if (GameState::isAutoSaving() != 0) {
      KeepPauseDuringAutosave();
    } else if (mayPause && pausingPlayer < 0) {
      pausingPlayer = keptPause;
    } else if (!mayPause && PlayerMgr::mpPlayerMgr != nullptr && PlayerMgr::mpPlayerMgr->mbJoinHoldsPause != 0) {
      // Player 2's join holds the pause for its few frames: a pause pressed
      // meanwhile is kept, and opens the menu as the join ends. His own 1
      // counts from the frame of the A by which he joins, before he is
      // placed: pressed with it, it would otherwise be lost.
      const int pressedNow = PausingPlayer(true);
      mnKeptPause = static_cast<s8>(pressedNow >= 0 ? pressedNow : keptPause);
    }
    u32 menu = 0;
    int menuPlayer = 0;
    if (pausingPlayer >= 0 && CutSceneInGameMgr::IsCurrent()) {
      // A cutscene pauses itself, without the menu; the same key in state 11
      // resumes it.
      CutSceneInGameMgr::DoPause();
      if (sound != nullptr) sound->PauseAllSounds(0);
      SwitchState(kPause, 0);
    } else if (pausingPlayer >= 0 && GameState::isAutoSaving() == 0) {
      menu = kPauseMenuFn;
      menuPlayer = pausingPlayer;
    } else if (pausingPlayer < 0 && !CutSceneInGameMgr::IsCurrent() && (pressed & INPUT_BUTTON_2)) {
      menu = kButtonMenuFn;
    }
    if (menu != 0 && IsFunction(menu) && Overlay::RunUser(menu, 1, 1, menuPlayer) != 0) {
      if (sound != nullptr) sound->PauseAllSounds(0);
      SwitchState(kPause, 0);
    }
  }
}

int UTGame::PausingPlayer(bool secondJoining) const {
  const Input* pad = mpActiveController != nullptr ? mpActiveController : Sys_Inputs;
  if (pad != nullptr && (pad->pressed & INPUT_BUTTON_1)) return 0;
  const bool twoPlayers = PlayerMgr::mpPlayerMgr != nullptr && PlayerMgr::mpPlayerMgr->mnPlayerCount == 2;
  if ((twoPlayers || secondJoining) && mpPlayer2Controller != nullptr && (mpPlayer2Controller->pressed & INPUT_BUTTON_1))
    return 1;
  return -1;
}

void UTGame::KeepPauseDuringAutosave() {
  if (GameState::isAutoSaving() == 0) return;
  // A pause is kept only while the file is written, a few frames: once the
  // save's message shows (a failed save's stays four seconds) a pause kept
  // or pressed would open the menu long after the press. It is refused at
  // once instead.
  if (GameState::isWritingAutosave() == 0) {
    mnKeptPause = -1;
    return;
  }
  // A dialog of the save that waits for the player (a question over a game
  // it did not know of) takes the pause's place: the player answers it and
  // plays on, and a menu asked for before it does not open after it.
  if (GameState::SaveDialogHoldsPlayers() != 0) {
    mnKeptPause = -1;
    return;
  }
  if (mnKeptPause < 0) mnKeptPause = static_cast<s8>(PausingPlayer());
}

int UTGame::TakeKeptPause() {
  const int player = mnKeptPause;
  mnKeptPause = -1;
  return player;
}

bool UTGame::SkipPressed() const {
  const Input* pad = mpActiveController != nullptr ? mpActiveController : Sys_Inputs;
  if (pad != nullptr && (pad->pressed & INPUT_BUTTON_B)) return true;
  return mpPlayer2Controller != nullptr && (mpPlayer2Controller->pressed & INPUT_BUTTON_B) != 0;
}

void UTGame::UpdateStatePause(float dt) {
  AllowHomeMenu(1);
  SetGameControllerChecks();
  UpdateWorld(dt);
  if (Overlay::mpOverlay != nullptr && Overlay::mpOverlay->mnState == Overlay::STATE_GAME_LOCK) return;
  if (MissionMgr::IsPlayer1ControllerRequested() != 0) {
    MissionMgr::WasAbleToSwitchToPlayer1Controller(0);
    return;
  }
  SoundMgr* sound = SoundMgr::GetIfCreated();
  const u32 requests = mnWorldRequests;
  if (requests & kRequestResumeGame) {
    GameState::CancelMission(0);
    GameState::CancelGame(0);
    GameState::CancelOptions();
    SwitchState(kPreEndMission, 0);
  } else if (requests & kRequestAbandonGame) {
    mbAbandonPending = 1;
    SwitchState(kPreEndMission, 0);
  } else if (requests & kRequestQuitToTitle) {
    mbQuitToTitlePending = 1;
    SwitchState(kPreEndMission, 0);
  } else if (Overlay::IsPaused() != 0 && CutSceneInGameMgr::IsCurrent() && Overlay::IsCutscenePaused() &&
             PausingPlayer() >= 0) {
    CutSceneInGameMgr::DoPause();  // toggles the cutscene's pause off
    if (sound != nullptr) sound->ResumeAllSounds();
    SwitchState(kRun, 0);
  } else if (Overlay::IsPaused() != 0 && CutSceneInGameMgr::IsCurrent() && Overlay::IsCutscenePaused() &&
             SkipPressed() && CutSceneInGameMgr::SkipPaused()) {
    // B, which the paused scene's prompt still offers, skips it from the
    // pause as it does while it plays.
    if (sound != nullptr) sound->ResumeAllSounds();
    SwitchState(kRun, 0);
  } else if (Overlay::IsPaused() == 0) {
    if (sound != nullptr) sound->ResumeAllSounds();
    SwitchState(kRun, 0);
  }
}
