// STANDIN for the light manager: see lightmgrseam.h.
#include "render/lightmgrseam.h"

#include "core/standincalls.h"

namespace {

void RecordCreate() { StandinCalls_Record("LightMgr::Create"); }
void RecordFlush() { StandinCalls_Record("LightMgr::Flush"); }

const LightMgrSeamCalls kRecording = {RecordCreate, RecordFlush};
// Never null, so the calls below go through it unchecked.
const LightMgrSeamCalls* spCalls = &kRecording;

}  // namespace

// Keeps the pointer, not a copy: the caller's table must stay alive while installed, with both
// functions set.
void LightMgrSeam_Install(const LightMgrSeamCalls* calls) { spCalls = calls != nullptr ? calls : &kRecording; }
void LightMgrSeam_Create() { spCalls->create(); }
void LightMgrSeam_Flush() { spCalls->flush(); }
