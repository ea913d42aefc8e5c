// What the overlay asks of the layers above it: the game state's memory-card
// steps of a profile reload, its language and subtitle switch, and whether a
// city is loaded. The game installs them at start-up; until then a profile
// reload steps straight through and a game lock finds the city loaded.
#pragma once

struct OverlayGameHooks {
  int (*mcStatusLoading)();
  int (*mcStatusNewGame)();
  int (*isSaveStatusOK)();
  int (*mcLoadGlobal)(int option);
  int (*isIdle)();
  void (*cancelGlobal)();
  int (*language)();
  int (*isCityLoaded)();
};

void Overlay_SetGameHooks(const OverlayGameHooks& hooks);
const OverlayGameHooks& Overlay_GetGameHooks();
