// STANDIN for the HaloMgr: see halomgr.h.
#include "render/halomgr.h"

#include "core/standincalls.h"

// Each of the four bodies only records its own name; no manager is made and no halo drawn.
void HaloMgr::Create() { StandinCalls_Record("HaloMgr::Create"); }
void HaloMgr::Destroy() { StandinCalls_Record("HaloMgr::Destroy"); }
void HaloMgr::Update(float) { StandinCalls_Record("HaloMgr::Update"); }
void HaloMgr::Render() { StandinCalls_Record("HaloMgr::Render"); }
