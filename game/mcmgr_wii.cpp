#include "game/mcmgr_wii.h"

void (*McMgr_Wii::mpfReturnToMenu)() = nullptr;
