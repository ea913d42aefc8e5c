#include "host/ax.h"

void AIReset() {}
void AXQuit() {}
void MIXQuit() {}
