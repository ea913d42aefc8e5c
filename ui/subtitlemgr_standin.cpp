// STANDIN for the SubtitleMgr: see subtitlemgr.h.
#include "ui/subtitlemgr.h"

#include "core/standincalls.h"

void SubtitleMgr::Create() { StandinCalls_Record("SubtitleMgr::Create"); }
void SubtitleMgr::Destroy() { StandinCalls_Record("SubtitleMgr::Destroy"); }
void SubtitleMgr::Stop() { StandinCalls_Record("SubtitleMgr::Stop"); }
void SubtitleMgr::DestroyTalmyrClass() { StandinCalls_Record("SubtitleMgr::DestroyTalmyrClass"); }
// Unlike the other calls here, this one leaves no record, so a recorded sequence cannot show
// whether or when updating was switched on or off.
void SubtitleMgr::SetMayUpdate(int) {}
void SubtitleMgr::Update(float) { StandinCalls_Record("SubtitleMgr::Update"); }
