// STANDIN: see playerbody_standin.h.
#include "player/playerbody_standin.h"

bool PlayerBody_IsJarOut(const PersonSim*) { return false; }
