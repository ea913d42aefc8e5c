// STANDIN for the PersonSimMgr: see personsimmgr.h.
#include "character/personsimmgr.h"

#include "core/standincalls.h"

// Only records the call under its name; no pools are built and mpMgr is not set here.
void PersonSimMgr::Create() { StandinCalls_Record("PersonSimMgr::Create"); }
void PersonSimMgr::Destroy() { StandinCalls_Record("PersonSimMgr::Destroy"); }
void PersonSimMgr::Restart() { StandinCalls_Record("PersonSimMgr::Restart"); }
