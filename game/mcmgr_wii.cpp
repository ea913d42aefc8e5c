#include "game/mcmgr_wii.h"

void (*McMgr_Wii::mpfReturnToMenu)() = nullptr;

// STANDIN: see mcmgr_wii.h.
void McMgr_Wii::Update() {}
