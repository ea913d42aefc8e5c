// The script class "soundemitter": the emitters that "soundmgr:createemitter"
// gives scripts.
#include "script/dscriptmgr.h"
#include "script/nativeclass.h"
#include "script/vm.h"
#include "sound/soundemitter.h"
#include "sound/soundscript.h"

namespace Halvoran::Sound {

namespace {

// The native's name goes only into the error text. Each caller tests the result, so a call on a
// table that names no emitter leaves every emitter untouched.
SoundEmitter* This(const char* native) {
  auto* emitter = static_cast<SoundEmitter*>(TalmyrObject::GetThis(SoundEmitter::kTalmyrTypeId));
  if (emitter == nullptr) VM::Error("*** SoundEmitter::%s - Error, could not find Talmyr Object ***\n", native);
  return emitter;
}

}  // namespace

// Matches the ids of the base class too, so a lookup by a base type also accepts an emitter.
bool SoundEmitter::IsTalmyrType(int typeId) { return typeId == kTalmyrTypeId || TalmyrObject::IsTalmyrType(typeId); }

VM::VMObject* SoundEmitter::GetTalmyrClass() {
  return NativeClass::Table(&SoundEmitter_pClassTable, [](VM::VMObject* table) {
    DScriptMgr::AddClassFunction(table, "stop", "soundemitter_stop", 1, DStop, nullptr);
    DScriptMgr::AddClassFunction(table, "play", "soundemitter_play", 1, DPlay, nullptr);
    DScriptMgr::AddClassFunction(table, "release", "soundemitter_release", 1, DRelease, nullptr);
    DScriptMgr::AddClassFunction(table, "isplaying", "soundemitter_isplaying", 1, DIsPlaying, nullptr);
  });
}

void SoundEmitter::DStop(int, int) {
  if (SoundEmitter* emitter = This("DStop")) emitter->Stop();
}

void SoundEmitter::DPlay(int, int) {
  if (SoundEmitter* emitter = This("DPlay")) emitter->Start();
}

// The emitter is deleted: its table stays with the script, naming no object.
void SoundEmitter::DRelease(int, int) {
  SoundEmitter* emitter = This("DRelease");
  SoundMgr* mgr = SoundMgr::GetIfCreated();
  // Goes through the manager instead of deleting here: ReleaseEmitter takes the emitter out of its
  // set and drops its fade first, so the next frame's walks do not meet a deleted object.
  if (emitter != nullptr && mgr != nullptr) mgr->ReleaseEmitter(emitter);
}

void SoundEmitter::DIsPlaying(int, int retSlot) {
  // Without an emitter the return slot is not written here.
  if (SoundEmitter* emitter = This("DIsPlaying")) VM::ReturnBool(retSlot, emitter->IsPlaying());
}

}  // namespace Halvoran::Sound
