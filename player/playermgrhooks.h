// What the player manager and its cameras read and ask of the layers above
// them: the game's time scale, the overlay's fade, its game lock, its pause,
// its element lists and its prompt display, and the current mission's script
// functions. Game
// flow installs them at start-up; without them the time is never frozen, no
// fade runs (a camera switch happens at once), the overlay never holds up a
// second player's join and no mission is current.
#pragma once

#include "host/types.h"

struct PlayerMgrHooks {
  float (*timeMultiplier)();    // the game time multiplier (1 when unset)
  float (*unscaledDelta)();     // this frame's time before scaling
  float (*fadeAmount)();        // the overlay's fade, 0 clear to 1 black
  void (*setFadeRate)(float);   // starts a fade: positive out, negative in
  float (*camSwitchFadeTime)(); // seconds of a camera switch's fade
  int (*overlayGameLock)();     // the overlay is in its game-lock mode
  // The current mission's script function of the player group (the name id
  // of "player1create" or "player2create"), called with one number.
  void (*missionPlayerCreate)(u32 which, int step);
  // The overlay lets a second player join now: its pause is enabled, no
  // iris wipe runs, the screen is not faded out and no fade runs.
  int (*overlayReadyForJoin)();
  void (*setOverlayPauseEnabled)(int enabled);
  int (*overlayPreloadFinished)();
  int (*overlayElementsCleared)();
  // The players' prompts on the overlay: shown while any player has one;
  // taken off when the manager goes.
  void (*showPrompts)(int any);
  void (*clearPrompts)();
};

void PlayerMgr_SetHooks(const PlayerMgrHooks* hooks);
// The game's frame as its traces number it, which the view's rules name in
// their reports; without it, -1 (unknown).
void PlayerMgr_SetGameFrameHook(long (*gameFrame)());
long PlayerMgr_GameFrame();

float PlayerMgr_TimeMultiplier();
float PlayerMgr_UnscaledDelta();
float PlayerMgr_FadeAmount();
void PlayerMgr_SetFadeRate(float rate);
float PlayerMgr_CamSwitchFadeTime();
bool PlayerMgr_OverlayGameLock();
void PlayerMgr_MissionPlayerCreate(u32 which, int step);
bool PlayerMgr_OverlayReadyForJoin();
void PlayerMgr_SetOverlayPauseEnabled(int enabled);
bool PlayerMgr_OverlayPreloadFinished();
bool PlayerMgr_OverlayElementsCleared();
void PlayerMgr_ShowPrompts(int any);
void PlayerMgr_ClearPrompts();
