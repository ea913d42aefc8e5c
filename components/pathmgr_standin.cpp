// STANDIN for the PathMgr: see pathmgr.h.
#include "components/pathmgr.h"

#include "core/standincalls.h"

// Each of the four calls only records its own name; no path is looked up or moved.
void PathMgr::Create() { StandinCalls_Record("PathMgr::Create"); }
void PathMgr::Destroy() { StandinCalls_Record("PathMgr::Destroy"); }
void PathMgr::Update(float) { StandinCalls_Record("PathMgr::Update"); }
void PathMgr::Render() { StandinCalls_Record("PathMgr::Render"); }
