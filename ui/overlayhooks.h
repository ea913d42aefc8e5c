// What the overlay asks of the layers above it: the game state's memory-card
// steps of a profile reload, and its language and subtitle switch. The game
// installs them at start-up; until then a profile reload steps straight
// through.
#pragma once

struct OverlayGameHooks {
  int (*mcStatusLoading)();
  int (*mcStatusNewGame)();
  int (*isSaveStatusOK)();
  int (*mcLoadGlobal)(int option);
  int (*isIdle)();
  void (*cancelGlobal)();
  int (*language)();
};

void Overlay_SetGameHooks(const OverlayGameHooks& hooks);
const OverlayGameHooks& Overlay_GetGameHooks();
