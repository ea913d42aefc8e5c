// STANDIN for the LockOnMgr: see lockonmgr.h.
#include "player/lockonmgr.h"

#include "core/standincalls.h"

void LockOnMgr::Create() { StandinCalls_Record("LockOnMgr::Create"); }
void LockOnMgr::Destroy() { StandinCalls_Record("LockOnMgr::Destroy"); }
