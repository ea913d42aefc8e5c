#include "game/buildstamp.h"

// Kept in a file of its own: only this one is compiled anew for every build.
const char* Game_BuildDate() { return __DATE__; }
const char* Game_BuildTime() { return __TIME__; }
