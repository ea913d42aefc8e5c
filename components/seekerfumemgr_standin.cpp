// STANDIN for the SeekerFumeMgr: see seekerfumemgr.h.
#include "components/seekerfumemgr.h"

#include "core/standincalls.h"

// Each of these five calls only records its own name; no fume is updated or deleted, and the time
// step given to Update is ignored.
void SeekerFumeMgr::Create() { StandinCalls_Record("SeekerFumeMgr::Create"); }
void SeekerFumeMgr::Destroy() { StandinCalls_Record("SeekerFumeMgr::Destroy"); }
void SeekerFumeMgr::Flush() { StandinCalls_Record("SeekerFumeMgr::Flush"); }
void SeekerFumeMgr::Update(float) { StandinCalls_Record("SeekerFumeMgr::Update"); }
void SeekerFumeMgr::Render() { StandinCalls_Record("SeekerFumeMgr::Render"); }
