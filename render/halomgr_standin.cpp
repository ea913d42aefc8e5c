// STANDIN for the HaloMgr: see halomgr.h.
#include "render/halomgr.h"

#include "core/standincalls.h"

void HaloMgr::Create() { StandinCalls_Record("HaloMgr::Create"); }
void HaloMgr::Destroy() { StandinCalls_Record("HaloMgr::Destroy"); }
