// The script table "soundmgr": scripts play sounds, make emitters, stop
// everything, switch ducking, load and free swap groups and play on a
// remote's speaker through it. Natives are called as methods: slot 0 is the
// table, the arguments follow. An argument of the wrong type is reported and
// the call does nothing more.
#include <cmath>

#include "script/dscriptmgr.h"
#include "script/nativeargs.h"
#include "script/nativeclass.h"
#include "script/vm.h"
#include "sound/soundemitter.h"
#include "sound/soundmgr.h"
#include "sound/soundscript.h"

namespace Halvoran::Sound {

VM::VMObject* SoundMgr_pClassTable = nullptr;

namespace {

// Reports a failed check; true when the argument is of the type.
bool Check(int nArgs, int slot, int type, const char* message) {
  const bool ok = SoundScript_ArgIs(nArgs, slot, type);
  VM::Assert(ok, message);
  return ok;
}

Crc32 NameArg(int nArgs, int slot) { return Crc32::FromValue(VM::Userdata(nArgs, slot)); }

// Three Number arguments from `first` on, each checked with its message.
bool PositionArgs(int nArgs, int first, const char* const (&messages)[3], Math::Vector3* position) {
  for (int i = 0; i < 3; ++i) {
    if (!Check(nArgs, first + i, VM::TYPE_NUMBER, messages[i])) return false;
  }
  *position = {VM::Number(nArgs, first), VM::Number(nArgs, first + 1), VM::Number(nArgs, first + 2)};
  return true;
}

SoundMgr* Manager() { return SoundMgr::GetIfCreated(); }

}  // namespace

namespace {

void AddSoundMgrFunctions(VM::VMObject* table) {
  DScriptMgr::AddClassFunction(table, "playanddie", "soundmgr_playanddie", -1, SoundMgr::DPlayAndDie, nullptr);
  DScriptMgr::AddClassFunction(table, "stop", "soundmgr_stop", -1, SoundMgr::DStop, nullptr);
  DScriptMgr::AddClassFunction(table, "createemitter", "soundmgr_createemitter", -1, SoundMgr::DCreateEmitter, nullptr);
  DScriptMgr::AddClassFunction(table, "enableducking", "soundmgr_enableducking", 2, SoundMgr::DEnableDucking, nullptr);
  DScriptMgr::AddClassFunction(table, "handleeventgroup", "soundmgr_handleeventgroup", -1,
                               SoundMgr::DHandleEventGroup, nullptr);
  DScriptMgr::AddClassFunction(table, "playonremote", "soundmgr_playonremote", 3, SoundMgr::DPlayOnRemote, nullptr);
}

}  // namespace

void SoundMgr::InitTalmyrClass() { NativeClass::PublishGlobal(&SoundMgr_pClassTable, kScriptGlobalId, AddSoundMgrFunctions); }

void SoundMgr::DestroyTalmyrClass() { NativeClass::Release(&SoundMgr_pClassTable); }

// playanddie(name), playanddie(name, x, y, z) or playanddie(name, position):
// a fire-and-forget sound that scripts never see.
void SoundMgr::DPlayAndDie(int nArgs, int) {
  SoundMgr* mgr = Manager();
  if (!Check(nArgs, 1, VM::TYPE_USERDATA, "soundmgr:play() : param 1 (name) must be a crc") || mgr == nullptr) return;
  const Crc32 name = NameArg(nArgs, 1);
  Math::Vector3 position;
  if (nArgs == 5) {
    static const char* const kMessages[3] = {"soundmgr:play() : param 2 (xpos) must be a Number",
                                             "soundmgr:play() : param 3 (ypos) must be a Number",
                                             "soundmgr:play() : param 4 (zpos) must be a Number"};
    if (PositionArgs(nArgs, 2, kMessages, &position)) mgr->Play(name, position);
  } else if (nArgs == 3) {
    if (!Check(nArgs, 2, VM::TYPE_TABLE, "soundmgr:play() : param 2 must be a position")) return;
    V_t pos = {0.0f, 0.0f, 0.0f};
    DScriptMgr::Table2PosAngle(VM::Table(nArgs, 2), &pos, nullptr);
    mgr->Play(name, Math::Vector3(pos));
  } else if (nArgs == 2) {
    mgr->Play(name);
  } else {
    VM::Error("soundmgr:play() : no overloaded function takes %i parameters", nArgs - 1);
  }
}

// stop(): every emitter and the music stop.
void SoundMgr::DStop(int nArgs, int) {
  const bool plain = nArgs == 1;
  VM::Assert(plain, "soundmgr:stop() : currently only supports StopAll()");
  if (plain && Manager() != nullptr) Manager()->StopAll();
}

// createemitter(name) or createemitter(name, x, y, z): an emitter that has not
// started; the script plays it and must release it. Nil when none could be
// made (an unknown sound, or one that is not ready).
void SoundMgr::DCreateEmitter(int nArgs, int retSlot) {
  VM::ReturnNil(retSlot);
  SoundMgr* mgr = Manager();
  if (!Check(nArgs, 1, VM::TYPE_USERDATA, "createemiiter() - param1 (name) must be a CRC") || mgr == nullptr) return;
  const Crc32 name = NameArg(nArgs, 1);
  SoundEmitter* emitter = nullptr;
  if (nArgs == 2) {
    emitter = mgr->CreateEmitter(name, nullptr, nullptr, 0);
  } else if (nArgs == 5) {
    static const char* const kMessages[3] = {"createemiiter() - param 2 (xpos) must be a number",
                                             "createemiiter() - param 3 (ypos) must be a number",
                                             "createemiiter() - param 4 (zpos) must be a number"};
    Math::Vector3 position;
    if (!PositionArgs(nArgs, 2, kMessages, &position)) return;
    emitter = mgr->CreateEmitter(name, position, nullptr, nullptr, 0);
  } else {
    VM::Assert(0, "createemitter() : invalid number of parameters");
    return;
  }
  VM::Assert(emitter != nullptr, "createemiiter() - failed");
  VM::VMObject* table = emitter != nullptr ? emitter->GetTalmyrTable() : nullptr;
  if (table != nullptr && retSlot != -1) VM::SetTable(&VM::maFullStack[retSlot], table);
}

// enableducking(on)
void SoundMgr::DEnableDucking(int nArgs, int) {
  if (!Check(nArgs, 1, VM::TYPE_BOOLEAN, "DEnableDucking() : bool expected")) return;
  if (SoundMgr* mgr = Manager()) mgr->EnableDucking(VM::Bool(nArgs, 1) ? 1 : 0);
}

// handleeventgroup(group, load) or handleeventgroup(group, load, callback):
// group 0 frees every non-static group; a loaded group calls the callback
// (a function) once its data has arrived. Result nil.
void SoundMgr::DHandleEventGroup(int nArgs, int retSlot) {
  VM::ReturnNil(retSlot);
  if (!Check(nArgs, 1, VM::TYPE_USERDATA, "Invalid paramenter, should be a crc32")) return;
  if (!Check(nArgs, 2, VM::TYPE_BOOLEAN, "Invalid paramenter, should be a bool")) return;
  VM::VMObject* callback = nullptr;
  if (VM::ArgType(nArgs, 3) != VM::TYPE_NIL) {
    // Anything else would be called as a function once the data is in.
    if (!Check(nArgs, 3, VM::TYPE_FUNCTION, "handleeventgroup() : param 3 (callback) must be a function")) return;
    callback = VM::Function(nArgs, 3);
  }
  if (SoundMgr* mgr = Manager())
    mgr->HandleEventGroup(static_cast<int>(VM::Userdata(nArgs, 1)), VM::Bool(nArgs, 2) ? 1 : 0, callback);
}

// playonremote(name, channel): the channel truncated toward zero; one outside
// the four remotes plays through the normal output.
void SoundMgr::DPlayOnRemote(int nArgs, int) {
  if (!Check(nArgs, 1, VM::TYPE_USERDATA, "soundmgr:playonremote() : param 1 (name) must be a crc")) return;
  if (!Check(nArgs, 2, VM::TYPE_NUMBER, "soundmgr:playonremote() : param 2 (channel) must be a number")) return;
  // Truncated; a number beyond the remotes either way (or none at all) names
  // no remote.
  const int channel = std::isnan(VM::Number(nArgs, 2)) ? -1 : VM::IntIn(nArgs, 2, -1, 4, -1);
  if (SoundMgr* mgr = Manager()) mgr->PlaySoundOnRemote(NameArg(nArgs, 1), channel);
}

}  // namespace Halvoran::Sound
