// The script class `mission`: the requests a mission's scripts make of it
// (finish, fail, checkpoint, restart, the loading-screen lock) and what they
// read of it. Every function is a method: argument 0 is the mission's table.
#include "game/mission.h"
#include "player/scriptargs.h"
#include "script/dscriptmgr.h"
#include "script/nativeclass.h"

// Script calls on a mission reach its Mission object through This() and mostly do no work at once.
// Finish, fail and checkpoint calls only raise request flags, which MissionMgr::UpdateRunning
// tests before it updates the mission; a request raised during that update is therefore served on
// a later frame. The restart flag waits instead until MissionMgr::IsRestart takes it.
// AddMissionFunctions binds the script names to these functions, and the resulting class table is
// kept in this pointer until MissionMgr::Destroy releases it.
VM::VMObject* Mission_pClassTable = nullptr;

namespace {

using PlayerScript::ArgIs;

// Null when the table in argument 0 leads to no mission, so callers test the result before they
// touch it.
Mission* This() { return static_cast<Mission*>(TalmyrObject::GetThis(Mission::kTypeId)); }

void DFinish(int nArgs, int retSlot) {
  Mission* m = This();
  if (m == nullptr) return;
  if (ArgIs(nArgs, 1, VM::TYPE_USERDATA)) {
    m->mbFinishRequest = 1;
    m->mnNextMission = VM::Word(nArgs, 1);
  } else {
    VM::Error("Error, syntax is mission:end('next_mission')");
  }
  VM::ReturnNil(retSlot);
}

void DFail(int, int retSlot) {
  if (Mission* m = This()) m->mbFailRequest = 1;
  VM::ReturnNil(retSlot);
}

void DSetCheckpoint(int nArgs, int retSlot) {
  Mission* m = This();
  if (m == nullptr) return;
  if (ArgIs(nArgs, 1, VM::TYPE_NUMBER)) {
    m->mnCheckpoint = VM::Int(nArgs, 1);
    // While this is set, GetMissionCheckpointMarker answers with the checkpoint's own marker, and
    // savegame copies that marker into mnMarkerOverride. The old override is zeroed below because
    // it belonged to the place before this checkpoint.
    m->mbCheckpointJustSet = 1;
    m->mbCheckpointSaveRequest = 1;
    m->mnMarkerOverride = 0;
  } else {
    VM::Error("Error, syntax is mission_setcheckpoint(num)");
  }
  VM::ReturnNil(retSlot);
}

void DGetCheckpoint(int, int retSlot) {
  if (Mission* m = This()) VM::ReturnNumber(retSlot, static_cast<float>(m->mnCheckpoint));
}

void DGetDelta(int, int retSlot) {
  if (Mission* m = This()) VM::ReturnNumber(retSlot, m->mfFrameTime);
}

void DAiCreateTable(int nArgs, int retSlot) {
  Mission* m = This();
  if (m == nullptr) return;
  if (!ArgIs(nArgs, 1, VM::TYPE_TABLE)) {
    VM::Error("Mission::DAiCreateTable - Error, syntax is mission:aicreatetable(table)");
    return;
  }
  Mission_AiCreateTable(m, VM::Table(nArgs, 1));
  VM::ReturnNil(retSlot);
}

// Scripts call these two only on a live mission; without one they do nothing.
void DRestartCheckpoint(int, int retSlot) {
  if (Mission* m = This()) m->mbRestartRequest = 1;
  VM::ReturnNil(retSlot);
}

void DGetName(int, int retSlot) {
  if (Mission* m = This()) VM::ReturnUserdata(retSlot, m->mnId);
}

void DIsHub(int, int retSlot) {
  Mission* m = This();
  if (m != nullptr) VM::ReturnBool(retSlot, m->mpDesc != nullptr && m->mpDesc->ishub.get() != 0 ? 1 : 0);
}

void DLockLoadingScreen(int nArgs, int retSlot) {
  Mission* m = This();
  VM::Assert(ArgIs(nArgs, 1, VM::TYPE_BOOLEAN) ? 1 : 0, "lockloadingscreen requires a bool as its parameter\n");
  if (m == nullptr) return;
  // Anything but nil or false locks it.
  const bool lock = VM::ArgType(nArgs, 1) != VM::TYPE_NIL && VM::Bool(nArgs, 1, true);
  // Only the step from locked to unlocked counts as a release: unlocking a screen that was not
  // locked leaves the flag alone. The test must come before the next line overwrites the old lock.
  if (m->mbLoadingScreenLock != 0 && !lock) m->mbLoadingScreenReleased = 1;
  m->mbLoadingScreenLock = lock ? 1 : 0;
  VM::ReturnNil(retSlot);
}

void AddMissionFunctions(VM::VMObject* table) {
  // The number in each row counts the mission's table as argument 0, so it is 2 where the function
  // reads one argument of its own and 1 where it reads none. Both fail names share DFail and so
  // act alike.
  static constexpr NativeClass::Function kRows[] = {
      {"finish", "mission_finish", 2, DFinish},
      {"fail", "mission_fail", 1, DFail},
      {"failduetoblackout", "mission_failduetoblackout", 1, DFail},
      {"setcheckpoint", "mission_setcheckpoint", 2, DSetCheckpoint},
      {"getcheckpoint", "mission_getcheckpoint", 1, DGetCheckpoint},
      {"getdelta", "mission_getdelta", 1, DGetDelta},
      {"aicreatetable", "mission_aicreatetable", 2, DAiCreateTable},
      {"restartcheckpoint", "mission_restartcheckpoint", 1, DRestartCheckpoint},
      {"getname", "mission_getname", 1, DGetName},
      {"ishub", "mission_ishub", 1, DIsHub},
      {"lockloadingscreen", "mission_lockloadingscreen", 2, DLockLoadingScreen},
  };
  NativeClass::AddFunctions(table, kRows);
}

}  // namespace

VM::VMObject* Mission_ClassTable() { return NativeClass::Table(&Mission_pClassTable, AddMissionFunctions); }
