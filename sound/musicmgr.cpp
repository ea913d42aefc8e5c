#include "sound/musicmgr.h"

// STANDIN: no music emitters exist yet.
void MusicMgr::Flush(int) {}
