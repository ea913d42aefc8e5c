// STANDIN for the TreeMgr: see treemgr.h.
#include "render/treemgr.h"

#include "core/standincalls.h"

// Each of these TreeMgr calls just records its own name through StandinCalls_Record; nothing is
// updated or drawn, and Update ignores its frame time.
void TreeMgr::Create() { StandinCalls_Record("TreeMgr::Create"); }
void TreeMgr::Destroy() { StandinCalls_Record("TreeMgr::Destroy"); }
void TreeMgr::Update(float) { StandinCalls_Record("TreeMgr::Update"); }
void TreeMgr::Render() { StandinCalls_Record("TreeMgr::Render"); }
