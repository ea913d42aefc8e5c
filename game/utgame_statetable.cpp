// The state table of the game world root: each state's update and render
// functions.
#include "game/gamestate.h"
#include "game/utgame.h"
#include "render/core/nimbra.h"
#include "render/rendermgr.h"
#include "ui/overlay.h"

// Turns a state number into a pair of member function pointers, one for the state's update and one
// for its render. The render bodies here choose what a frame shows: the mission's movie, the
// loading icon, the running game or nothing. They only read the state, its step, the movie pointer
// and the overlay, which the update functions move on, so a change of step there can change the
// picture here. The loading icon takes a detour through a render callback that gets the root back
// as an untyped pointer.
const UTGame::StateRow& UTGame::RowOf(u32 state) {
  // Rows are found by position alone, so their order must match the state numbers: a row put in
  // the middle shifts each state after it. A row left out at the end still compiles and leaves
  // null function pointers. The array is static because a reference into it is returned.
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
  // The number is unsigned, so one comparison also catches a negative value converted to it;
  // whatever is out of range gets row 40.
  return kStates[state < kNumStates ? state : kStrapWarning];
}

void UTGame::UpdateStateDebugPause(float) {}

// The five loading states answer true whatever the overlay holds; in the other states the
// overlay's fading texture decides.
bool UTGame::ShowsLoadingScreen() const {
  switch (mnState) {
    case kLoadMission:
    case kStartMission:
    case kTitleLoadTitle:
    case kTitleLoadMission:
    case kTitleStartMission:
      return true;
    default:
      return Overlay::HasFadingTexture();
  }
}

void UTGame::RenderStateWorldSelect() {}
// The pre-mission movie while it plays (the loading icon is not drawn).
void UTGame::RenderStateMovieOrLoading() {
  // Both tests are needed: UpdateMissionMovie clears mpMovie when the movie ends, and a frame
  // drawn while the step is still 4 then falls through to the loading icon.
  if (mnStateStep == 4 && mpMovie != nullptr) {
    RenderStateMovie();
    return;
  }
  // The callback casts its argument straight back to UTGame, so exactly this pointer type must be
  // passed.
  RenderObj_AddCB(17, 0, RenderLoadingCB, this, nullptr);
}

void UTGame::RenderLoadingCB(void* root) {
  const UTGame* game = static_cast<const UTGame*>(root);
  // The state is tested along with the step because UpdateStateTitleStartMission also uses step
  // 999, and there the icon must stay. Leaving before GL_PushOrtho keeps push and pop paired.
  if (game->mnState == kStartMission && game->mnStateStep == 999) return;
  GL_PushOrtho();
  Overlay::RenderLoadingIcon(game->mfClock);
  GL_PopOrtho();
}
// Rows with no picture point here, which gives them a valid function to call.
void UTGame::RenderNothing() {}
void UTGame::RenderStatePause() {
  // The null test comes first, so without an overlay the game is still drawn behind the pause.
  if (Overlay::mpOverlay == nullptr || Overlay::mpOverlay->mnState != Overlay::STATE_GAME_LOCK) RenderGameRunning();
}
void UTGame::RenderStateDebugPause() {}
// The post-mission movie of the teardown, while no save or load runs.
void UTGame::RenderStateEndMovie() {
  // While the game state is busy the frame gets neither the movie nor a loading icon.
  if (GameState::isIdle() != 0) RenderStateMovie();
}
void UTGame::RenderStateShowControllerMap() {}
