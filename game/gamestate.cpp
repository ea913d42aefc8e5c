#include "game/gamestate.h"

u8 GameState::mbSaveBusy = 0;

int GameState::isSaving() { return mbSaveBusy; }
