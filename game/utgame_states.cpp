// The state table of the game world root and the bodies of its states.
//
// STANDIN for the boot, title and menu states and the error states: until
// they are built, a short road through the title states shows the first
// title world's city, from which 2 ("btn_8") starts a new game in the
// mission states (utgame_mission.cpp, utgame_missionend.cpp):
//   40 StrapWarning                                            -> 22
//   22 TitleLoadTitle: step 0 takes the first "titlescreenworld"
//      (none: the road stays here; a disc without any world ends
//      the root), queues its city data, the archetypes and the
//      player's files, creates the game managers and sets the
//      world's ambient colour                                 -> step 1
//      step 1: once the database is idle, runs the descriptor
//      fix-ups, collects the loaded skeletal animations and
//      makes the city                                         -> 23
//   23 TitleLoadMission: asks for the world's start marker
//      until it is ready, then reads the start position       -> 24
//   24 TitleStartMission: once the city is loaded, the world's
//      sky dome and the player at the marker are made         -> 25
//   25 TitlePreRunMission: plays the world's music when it
//      names one                                              -> 26
//   26 TitleRunMission: the world is updated and drawn from the
//      game's camera (utgame_frame.cpp); a new-game request (2,
//      or the scripts' world:worldstart and world:donewgame)   -> 28
//   28 TitleEndToNewGame: the title world goes, a new game starts
//      in the first world that starts one                      -> 4
// State 35, the disc error, is in utgame_discerror.cpp. Every other state
// does nothing and draws nothing.
#include <cstdio>

#include "character/skelanimcache.h"
#include "core/cam.h"
#include "core/db.h"
#include "core/descmgr.h"
#include "core/input.h"
#include "core/snipsys_wii.h"
#include "host/dvd.h"
#include "host/os.h"
#include "game/gameroot_descs.h"
#include "game/gamestate.h"
#include "game/interface_standin.h"
#include "game/utgame.h"
#include "game/utgame_city.h"
#include "player/playermgr.h"
#include "render/lightmgr.h"
#include "render/skydome.h"
#include "sound/musicmgr.h"
#include "stream/rominstance.h"
#include "stream/streammgr.h"
#include "ui/overlay.h"

namespace {

constexpr const char* kArchetypeFile = "global/scripts/archetyp.at";

// Frames the title road asks for its start marker before it goes on without.
constexpr u32 kMarkerWaitFrames = 300;

bool StreamFilesReady() {
  for (int i = 0; i < StreamMgr::GetNumStreamFiles(); ++i) {
    if (StreamMgr::GetStreamFile(i)->ready == 0) return false;
  }
  return true;
}

}  // namespace

const UTGame::StateRow& UTGame::RowOf(u32 state) {
  static constexpr StateRow kStates[kNumStates] = {
      {&UTGame::UpdateStateStartup, &UTGame::RenderStateStartup},  // 0 Startup
      {&UTGame::UpdateStateLanguage, &UTGame::RenderStateLanguage},  // 1 Language
      {&UTGame::UpdateStateMovies, &UTGame::RenderStateMovie},  // 2 Movies
      {&UTGame::UpdateStateWorldSelect, &UTGame::RenderStateWorldSelect},  // 3 WorldSelect
      {&UTGame::UpdateStateLoadMission, &UTGame::RenderStateMovieOrLoading},  // 4 LoadMission
      {&UTGame::UpdateStateStartMission, &UTGame::RenderStateMovieOrLoading},  // 5 StartMission
      {&UTGame::UpdateStatePreRun, &UTGame::RenderGameRunning},  // 6 PreRun
      {&UTGame::UpdateStateRun, &UTGame::RenderGameRunning},  // 7 Run
      {&UTGame::UpdateStateBadStreaming, &UTGame::RenderGameRunning},  // 8 BadStreaming
      {&UTGame::UpdateStateControllerLost, &UTGame::RenderNothing},  // 9 ControllerLost
      {&UTGame::UpdateStateController2Lost, &UTGame::RenderNothing},  // 10 Controller2Lost
      {&UTGame::UpdateStatePause, &UTGame::RenderStatePause},  // 11 Pause
      {&UTGame::UpdateStateDebugPause, &UTGame::RenderStateDebugPause},  // 12 DebugPause
      {&UTGame::UpdateStateTransition, &UTGame::RenderGameRunning},  // 13 Transition
      {&UTGame::UpdateStateRestartMission, &UTGame::RenderGameRunning},  // 14 RestartMission
      {&UTGame::UpdateStateRestartMissionNow, &UTGame::RenderNothing},  // 15 RestartMissionNow
      {&UTGame::UpdateStatePreEndMission, &UTGame::RenderGameRunning},  // 16 PreEndMission
      {&UTGame::UpdateStateEndMission, &UTGame::RenderStateEndMovie},  // 17 EndMission
      {&UTGame::UpdateStateGameoverScreen, &UTGame::RenderStateTitleMission},  // 18 GameoverScreen
      {&UTGame::UpdateStateDestroy, &UTGame::RenderNothing},  // 19 Destroy
      {&UTGame::UpdateStateBootLogos, &UTGame::RenderStateBootLogos},  // 20 BootLogos
      {&UTGame::UpdateStateShowControllerMap, &UTGame::RenderStateShowControllerMap},  // 21 ShowControllerMap
      {&UTGame::UpdateStateTitleLoadTitle, &UTGame::RenderStateTitleMissionLoading},  // 22 TitleLoadTitle
      {&UTGame::UpdateStateTitleLoadMission, &UTGame::RenderStateTitleMissionLoading},  // 23 TitleLoadMission
      {&UTGame::UpdateStateTitleStartMission, &UTGame::RenderStateTitleMissionLoading},  // 24 TitleStartMission
      {&UTGame::UpdateStateTitlePreRunMission, &UTGame::RenderStateTitleMission},  // 25 TitlePreRunMission
      {&UTGame::UpdateStateTitleRunMission, &UTGame::RenderStateTitleMission},  // 26 TitleRunMission
      {&UTGame::UpdateStateTitleEndToWorldSelect, &UTGame::RenderNothing},  // 27 TitleEndToWorldSelect
      {&UTGame::UpdateStateTitleEndToNewGame, &UTGame::RenderNothing},  // 28 TitleEndToNewGame
      {&UTGame::UpdateStateTitleEndToLoadGame, &UTGame::RenderNothing},  // 29 TitleEndToLoadGame
      {&UTGame::UpdateStateTitleEndToMinigame, &UTGame::RenderNothing},  // 30 TitleEndToMinigame
      {&UTGame::UpdateStateTitleEndToTitle, &UTGame::RenderNothing},  // 31 TitleEndToTitle
      {&UTGame::UpdateStateTitleEndToCredits, &UTGame::RenderNothing},  // 32 TitleEndToCredits
      {&UTGame::UpdateStateTitleEndToBootMovies, &UTGame::RenderNothing},  // 33 TitleEndToBootMovies
      {&UTGame::UpdateStateCreditsRunMission, &UTGame::RenderStateCredits},  // 34 CreditsRunMission
      {&UTGame::UpdateStateDVDError, &UTGame::RenderNothing},  // 35 DVDError
      {&UTGame::UpdateStateNunchukLost, &UTGame::RenderNothing},  // 36 NunchukLost
      {&UTGame::UpdateStateNunchuk2Lost, &UTGame::RenderNothing},  // 37 Nunchuk2Lost
      {&UTGame::UpdateStateControllerUnsupported, &UTGame::RenderNothing},  // 38 ControllerUnsupported
      {&UTGame::UpdateStateController2Unsupported, &UTGame::RenderNothing},  // 39 Controller2Unsupported
      {&UTGame::UpdateStateStrapWarning, &UTGame::RenderStateStrapWarning},  // 40 StrapWarning
      {&UTGame::UpdateStateNunchukWarning, &UTGame::RenderStateNunchukWarning},  // 41 NunchukWarning
  };
  return kStates[state < kNumStates ? state : kStrapWarning];
}

// The boot goes straight to the title; on its way the save data is checked
// (the language state's step 2).
void UTGame::UpdateStateStrapWarning(float) {
  GameState::McBootCheck();
  SwitchState(kTitleLoadTitle, 0);
}

void UTGame::UpdateStateTitleLoadTitle(float) {
  if (mnStateStep == 0) {
    if (mnTitleWorldCount == 0) {
      // A disc with no world at all (a developer's disc): the root ends and
      // the game root job offers its developer list.
      if (mnWorldCount == 0 && mnDone == 0) {
        OSReport("UTGame: the disc has no world; the game world root ends\n");
        mnDone = 1;
      }
      return;
    }
    mnChosenTitleWorld = 0;
    const ScreenWorldDesc* title = mapTitleWorlds[0];
    std::snprintf(mazCityPath, sizeof(mazCityPath), "%.127s", title->path);
    std::snprintf(mazCityFile, sizeof(mazCityFile), "%.127s", title->file);
    SetCityData(mazCityPath, mazCityFile);
    // The archetypes of the city's objects, when the disc has them (the rest
    // of the static data comes with the game's own states).
    if (DVDConvertPathToEntrynum(kArchetypeFile) >= 0) DB_QFile(kLoadGroup, kArchetypeFile, nullptr, nullptr);
    // So are the NPCs' classes and the global script functions (those the
    // classes name, for the people who walk in the city, and the HUD's and
    // the pause menu's).
    // And the missions' descriptors, which stay from one mission to the next.
    for (const char* file : {kAiDescFile, kGlobalsScript, kMissionDescFile}) {
      if (DVDConvertPathToEntrynum(file) >= 0) DB_QFile(kLoadGroup, file, nullptr, nullptr);
    }
    QueuePlayerFiles(kCityLoadGroup);
    CreateGameManagers(0);
    const f32 ambient[3] = {title->r.get(), title->g.get(), title->b.get()};
    LightMgr::SetAmbientColor(ambient);
    mnSkyboxId = title->skydome.get();
    mnStateStep = 1;
    return;
  }
  if (DB_Pending() != 0) return;
  // The descriptor files are in (the player's among them): their records are
  // checked and fixed up before anything reads them.
  DescMgr::Fixup();
  // The skeletal animations of the datasets that came in (the player's) are
  // answered by the animation cache from now on.
  SkelAnimCache::CollectAnim();
  CreateCity();
  SwitchState(kTitleLoadMission, 0);
}

void UTGame::UpdateStateTitleLoadMission(float) {
  const u32 marker = mnTitleWorldCount > 0 ? mapTitleWorlds[mnChosenTitleWorld]->startmarker.get() : 0;
  if (marker != 0 && mpStartMarker1 == nullptr) {
    // The marker is looked up once the stream files' indexes are in.
    if (!StreamFilesReady() && ++mnStateStep < kMarkerWaitFrames) return;
    mpStartMarker1 = RomInstanceStr::Create(marker, 0, 0);
    if (mpStartMarker1 == nullptr) OSReport("UTGame: the start marker %08X is on no stream file\n", marker);
  }
  if (mpStartMarker1 != nullptr && mpStartMarker1->isReady() == 0) return;
  FindStartPos();
  SwitchState(kTitleStartMission, 0);
}

void UTGame::UpdateStateTitleStartMission(float) {
  if (mpCity != nullptr && UTGameCity_IsLoaded(mpCity) == 0) return;
  // The sky's mesh is asked for once the stream files can name it.
  if (mnSkyboxId != 0 && mpSkydome == nullptr) mpSkydome = new Skydome(mnSkyboxId);
  CreatePlayer();
  SwitchState(kTitlePreRunMission, 0);
}

void UTGame::UpdateStateTitlePreRunMission(float) {
  OSReport("UTGame: the title world %s/%s runs\n", mazCityPath, mazCityFile);
  const u32 music = mnTitleWorldCount > 0 ? mapTitleWorlds[mnChosenTitleWorld]->music.get() : 0;
  if (music != 0) MusicMgr::PlayMusic(static_cast<int>(music), 1, -1.0f);
  SwitchState(kTitleRunMission, 0);
}

void UTGame::UpdateStateTitleRunMission(float dt) {
  Input* pad = mpActiveController != nullptr ? mpActiveController : Sys_Inputs;
  const u32 requests = mnWorldRequests | (pad != nullptr && (pad->pressed & INPUT_BUTTON_2) ? kRequestNewGame : 0u);
  UpdateWorld(dt);
  if ((requests & kRequestNewGame) && mnWorldCount > 0) {
    SwitchState(kTitleEndToNewGame, 0);
    return;
  }
  // A game loaded by the title's menu (its resume-game request).
  if (requests & kRequestResumeGame) {
    SwitchState(kTitleEndToLoadGame, 0);
    return;
  }
  if (InterfaceStandin_Frame(pad)) SwitchState(kPause, 0);
}

void UTGame::RenderStateTitleMission() { RenderGameRunning(); }

void UTGame::UpdateStateStartup(float) {}
void UTGame::UpdateStateLanguage(float) {}
void UTGame::UpdateStateMovies(float) {}
void UTGame::UpdateStateWorldSelect(float) {}
void UTGame::UpdateStateBadStreaming(float) {}
void UTGame::UpdateStateControllerLost(float) {}
void UTGame::UpdateStateController2Lost(float) {}
void UTGame::UpdateStateDebugPause(float) {}
void UTGame::UpdateStateTransition(float) {}
void UTGame::UpdateStateGameoverScreen(float) {}
void UTGame::UpdateStateBootLogos(float) {}
void UTGame::UpdateStateShowControllerMap(float) {}
void UTGame::UpdateStateTitleEndToWorldSelect(float) {}
void UTGame::UpdateStateTitleEndToMinigame(float) {}
void UTGame::UpdateStateTitleEndToTitle(float) {}
void UTGame::UpdateStateTitleEndToCredits(float) {}
void UTGame::UpdateStateTitleEndToBootMovies(float) {}
void UTGame::UpdateStateCreditsRunMission(float) {}
void UTGame::UpdateStateNunchukLost(float) {}
void UTGame::UpdateStateNunchuk2Lost(float) {}
void UTGame::UpdateStateControllerUnsupported(float) {}
void UTGame::UpdateStateController2Unsupported(float) {}
void UTGame::UpdateStateNunchukWarning(float) {}

void UTGame::RenderStateStartup() {}
void UTGame::RenderStateLanguage() {}
void UTGame::RenderStateMovie() {}
void UTGame::RenderStateWorldSelect() {}
void UTGame::RenderStateMovieOrLoading() {}
void UTGame::RenderNothing() {}
void UTGame::RenderStatePause() {
  if (Overlay::mpOverlay == nullptr || Overlay::mpOverlay->mnState != Overlay::STATE_GAME_LOCK) RenderGameRunning();
}
void UTGame::RenderStateDebugPause() {}
void UTGame::RenderStateEndMovie() {}
void UTGame::RenderStateBootLogos() {}
void UTGame::RenderStateShowControllerMap() {}
void UTGame::RenderStateTitleMissionLoading() {}
void UTGame::RenderStateCredits() {}
void UTGame::RenderStateStrapWarning() {}
void UTGame::RenderStateNunchukWarning() {}
