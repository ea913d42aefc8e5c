/*
 * Defines the console's audio calls with empty bodies: calling them has no effect.
 */
#include "host/ax.h"

void AIInit(void*) {}
void AIReset() {}
void AXQuit() {}
void MIXQuit() {}
