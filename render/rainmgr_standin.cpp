// STANDIN for the RainMgr: see rainmgr.h.
#include "render/rainmgr.h"

#include "core/standincalls.h"

// Each method here only passes its own qualified name to StandinCalls_Record; the int of Create
// and the float of Update are unnamed and ignored, and nothing is drawn.
void RainMgr::Create(int) { StandinCalls_Record("RainMgr::Create"); }
void RainMgr::Destroy() { StandinCalls_Record("RainMgr::Destroy"); }
void RainMgr::Disable() { StandinCalls_Record("RainMgr::Disable"); }
void RainMgr::Enable() { StandinCalls_Record("RainMgr::Enable"); }
void RainMgr::TurnOffAndDisable() { StandinCalls_Record("RainMgr::TurnOffAndDisable"); }
void RainMgr::Update(float) { StandinCalls_Record("RainMgr::Update"); }
void RainMgr::Render() { StandinCalls_Record("RainMgr::Render"); }
