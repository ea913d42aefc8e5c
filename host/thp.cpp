#include "host/thp.h"

int THPIsInitialized() { return 0; }
int THPSimpleAudioStop() { return 1; }
int THPSimpleLoadStop() { return 1; }
int THPSimpleClose() { return 1; }
int THPSimpleQuit() { return 1; }
