// The game world root's states that restart a failed mission at its
// checkpoint (14, 15) and end a mission (16, 17, 19): the fade to black, the
// teardown of the mission's world, and the choice of what follows (the next
// mission, the title, or after the game's end its credits). And the way from
// the title world into a new game (28), through the title world's teardown.
//
// The post-mission movie is played through utgame_missionmovie.cpp; the
// game-over screen (18), which no state enters, is in utgame_gameover.cpp.
#include <cstdio>

#include "ai/aimanager.h"
#include "components/objectlockcomponent.h"
#include "game/worldqueries.h"
#include "game/gamestate.h"
#include "game/gameroot_descs.h"
#include "game/mission.h"
#include "game/cutsceneingamemgr.h"
#include "game/utgame.h"
#include "host/os.h"
#include "render/halomgr.h"
#include "script/dscriptmgr.h"
#include "script/vm.h"
#include "sound/soundmgr.h"
#include "stream/citymgr.h"
#include "stream/citymgrpub.h"
#include "stream/streammgr.h"
#include "ui/overlay.h"
#include "ui/subtitlemgr.h"

namespace {

using worldqueries::CityIdle;
using worldqueries::SetVolumeFactor;
using worldqueries::FadeAmount;
using worldqueries::IsFunction;

using Halvoran::Sound::SoundMgr;

constexpr u32 kPostMissionFn = 0xD8808029;


// The pictures the overlay streamed in for the mission's world: its
// cutscenes' skip prompt, and its loading screen when the mission ends
// before the screen was lifted (the screen stays as covered as it was). The
// next world's load waits for the stream entries of this one to go.
void ReleaseMissionOverlayPictures() {
  Overlay::FreeSkipPrompt();
  Overlay* o = Overlay::mpOverlay;
  if (o == nullptr || (o->mpFadeTexTop == nullptr && o->mpFadeTexBottom == nullptr)) return;
  const float cover = o->mfFadeAmount;
  Overlay::FreeFadingTexture();
  o->mfFadeAmount = cover;
}

}  // namespace

void UTGame::UpdateStateRestartMission(float dt) {
  AllowHomeMenu(0);
  SetControllerChecks(0, 0, 0, 0);
  if (GameState::isIdle() == 0) return;
  UpdateWorld(dt);
  mfStateTimer += dt;
  if (mnStateStep == 0) {
    SetVolumeFactor(0.0f);
    mnStateStep = 1;
    return;
  }
  if (mfStateTimer < 3.0f) return;
  SetVolumeFactor(1.0f);
  SwitchState(kRestartMissionNow, 0);
}

// The city and the game managers stay: the run ends, the player goes (and
// with it the world's objects), and the mission starts again behind its
// loading screen.
void UTGame::UpdateStateRestartMissionNow(float) {
  AllowHomeMenu(0);
  SetControllerChecks(0, 0, 0, 0);
  if (GameState::isIdle() == 0) return;
  // The halos' trails would otherwise streak from where the run ended to
  // where the restarted one begins.
  HaloMgr::ResetHaloTrailHistory();
  CutSceneInGameMgr::Stop(1, nullptr);
  MissionMgr::FinishMission();
  AiManager::Flush();
  DestroyPlayer();
  SubtitleMgr::Stop();
  LoadLoadingScreen();
  Overlay::SetFadeAmount(1.0f);
  SwitchState(kStartMission, 0);
}

void UTGame::UpdateStatePreEndMission(float dt) {
  AllowHomeMenu(1);
  SetControllerChecks(0, 0, 0, 0);
  if (GameState::isIdle() == 0) return;
  switch (mnStateStep) {
    case 0:
      Overlay::SetHUD(0);
      if (SoundMgr* sound = SoundMgr::GetIfCreated()) sound->ResumeAllSounds();
      SetVolumeFactor(0.0f);
      mfStateTimer = 0.0f;
      mnStateStep = 1;
      return;
    case 1:
      mfStateTimer += dt;
      if (mfStateTimer <= 2.0f) return;
      if (Overlay::mpOverlay != nullptr) Overlay::mpOverlay->mfFadeRate = 1.0f;
      mnStateStep = 2;
      return;
    default:
      if (MissionMgr::IsMissionFadeAtEnd() != 0 && FadeAmount() < 1.0f) return;
      if (mbAbandonPending != 0) {
        MissionMgr::AbandonMission();
        mbAbandonPending = 0;
      }
      Overlay::SetCutsceneRenderBar(0.0f);
      SwitchState(kEndMission, 0);
      SetVolumeFactor(1.0f);
      if (SoundMgr* sound = SoundMgr::GetIfCreated()) sound->HandleEventGroup(0, 0, nullptr);
      return;
  }
}

int UTGame::internalUpdateMissionDelete(float dt, bool playPostMovie) {
  switch (mnStateStep) {
    case 0:
      if (!CityIdle()) return 0;
      mbMissionHasEndingMovie = mbMissionWorld != 0 && MissionMgr::IsMissionSucceeded() != 0 ? 1 : 0;
      std::snprintf(mazPostMovie, sizeof mazPostMovie, "%s",
                    MissionMgr::GetMissionPostMovie() != nullptr ? MissionMgr::GetMissionPostMovie() : "");
      mnPostMovieSubtitle = MissionMgr::GetMissionPostMovieSubtitle();
      CutSceneInGameMgr::Stop(1, nullptr);
      ReleaseMissionOverlayPictures();
      MissionMgr::FinishMission();
      ObjectLockComponent_ForceUnlockAll();
      AiManager::Flush();
      DestroyPlayer();
      MissionMgr::DestroyMission();
      mnStateStep = 1;
      return 0;
    case 1:
      // The city's shutdown gives back its cells and objects over the next
      // frames; the managers go once it is dead.
      StartCityShutdown();
      mnStateStep = 2;
      return 0;
    case 2:
      if (!IsCityShutDown(dt)) return 0;
      DeleteCity();
      DestroyGameManagers(0);
      FlushCityData();
      mnStateStep = 3;
      return 0;
    case 3:
      if (StreamMgr::FlushDelayedDelete() != 0) return 0;
      StreamMgr::ReleaseCityMemory();
      mnStateStep = 4;
      return 0;
    case 4:
      if (StreamMgr::isIdle() == 0 || StreamMgr::FlushDelayedDelete() != 0) return 0;
      GameState::FlushMission();
      // The post-mission movie of a mission that succeeded, once per game
      // store.
      mnStateStep = playPostMovie && mbMissionHasEndingMovie != 0 && mazPostMovie[0] != 0 && !MovieSeen(mazPostMovie)
                        ? 5
                        : 2222;
      return 0;
    case 5:
      mnStateStep = StreamMgr::isReady() != 0 && StartMissionMovie(mazPostMovie, mnPostMovieSubtitle) ? 6 : 2222;
      return 0;
    case 6:
      if (!UpdateMissionMovie(dt)) return 0;
      MarkMovieSeen(mazPostMovie);
      mnStateStep = 2222;
      return 0;
    case 2222:
      SubtitleMgr::Destroy();
      mnStateStep = 2223;
      return 0;
    default:
      return 1;
  }
}

void UTGame::UpdateStateEndMission(float dt) {
  AllowHomeMenu(1);
  SetGameControllerChecks();
  if (internalUpdateMissionDelete(dt, true) == 0) return;
  Overlay* o = Overlay::mpOverlay;
  // A disc without the post-mission function (or a refused mission) goes on
  // at once instead of waiting for a continue that nothing would give.
  const bool go = mbMissionRefused != 0 || !IsFunction(kPostMissionFn) || (o != nullptr && o->mbContinueRequested != 0);
  if (go) {
    if (o != nullptr) o->mbContinueRequested = 0;
    mbPostMissionCallDue = 1;
    mbMissionRefused = 0;
    if (mbQuitToTitlePending != 0) {
      mbQuitToTitlePending = 0;
      mbMissionWorld = 0;
      SwitchState(kTitleLoadTitle, 0);
    } else if (mbGameOver != 0) {
      // The game's end: the credits, and then its end mission when the
      // credits world names one.
      mbCreditsEndMission = mpCreditsWorld != nullptr && mpCreditsWorld->endmission.get() != 0 ? 1 : 0;
      mbCredits = 1;
      mbMissionWorld = 0;
      SwitchState(kTitleLoadTitle, 0);
    } else {
      SwitchState(kLoadMission, 0);
    }
    return;
  }
  if (mbPostMissionCallDue != 0) {
    mbPostMissionCallDue = 0;
    DScriptMgr::Call(kPostMissionFn, 0, -1);
  }
}

void UTGame::UpdateStateDestroy(float dt) {
  AllowHomeMenu(0);
  SetControllerChecks(0, 0, 0, 0);
  if (internalUpdateMissionDelete(dt, false) != 0) mnDone = 1;
}

// The title world's teardown, then a new game in the first world that starts
// one.
int UTGame::internalUpdateTitleEnd(float dt) {
  AllowHomeMenu(0);
  SetControllerChecks(0, 0, 0, 0);
  switch (mnStateStep) {
    case 0:
      if (GameState::isIdle() != 0) mnStateStep = 1;
      return 0;
    case 1:
      CutSceneInGameMgr::Stop(1, nullptr);
      ObjectLockComponent_ForceUnlockAll();
      AiManager::Flush();
      DestroyPlayer();
      if (SoundMgr* sound = SoundMgr::GetIfCreated()) sound->StopAll();
      mnStateStep = 2;
      return 0;
    case 2:
      StartCityShutdown();
      mnStateStep = 3;
      return 0;
    case 3:
      if (!IsCityShutDown(dt)) return 0;
      DeleteCity();
      DestroyGameManagers(0);
      SubtitleMgr::Destroy();
      FlushCityData();
      mnStateStep = 4;
      return 0;
    case 4:
      if (StreamMgr::FlushDelayedDelete() != 0) return 0;
      StreamMgr::ReleaseCityMemory();
      mnStateStep = 5;
      return 0;
    case 5:
      if (StreamMgr::isIdle() == 0 || StreamMgr::FlushDelayedDelete() != 0) return 0;
      mnStateStep = 6;
      return 0;
    default:
      mbMissionWorld = 0;
      mnSelectedWorld = 0;
      ReleaseTitleTextures();
      Overlay::FreeContinuePrompt();
      Overlay::FreeSkipPrompt();
      Overlay::SetHUD(0);
      // The title world's interface goes with it (its textures are stream
      // entries, and the mission's load waits for the stream manager to hold
      // none); the mission's scripts build their own.
      Overlay::RemoveAllElements();
      GameState::FlushMission();
      return 1;
  }
}

int UTGame::NewGameStartWorld() const {
  for (int i = 0; i < mnWorldCount; ++i) {
    if (mapWorlds[i]->isnewgamestartworld.get() != 0) return i;
  }
  return 0;
}

void UTGame::UpdateStateTitleEndToNewGame(float dt) {
  if (internalUpdateTitleEnd(dt) == 0) return;
  mnSelectedWorld = NewGameStartWorld();
  if (mnAlternateStart != 0) {
    for (int i = 0; i < mnWorldCount; ++i) {
      if (mapWorlds[i]->mission.get() == mnAlternateStart) mnSelectedWorld = i;
    }
    mnAlternateStart = 0;
  }
  StartNewGame();
}

// A game loaded on the title: the stores are rebuilt from the loaded images
// (throwing away whatever the title world changed), and the mission the
// loaded game was in is loaded (its id is in the game's record).
void UTGame::UpdateStateTitleEndToLoadGame(float dt) {
  if (internalUpdateTitleEnd(dt) == 0) return;
  GameState::CancelMission(0);
  GameState::CancelGame(0);
  GameState::CancelOptions();
  mbMissionWorld = 1;
  mnMissionToCreate = 0;
  SwitchState(kLoadMission, 0);
}
