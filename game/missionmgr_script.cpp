// The script global `missionmgr`: the countdown, the current mission, the
// game save and game load that scripts start (one step per update), the
// game-wide `save` table and the special scene.
#include <cstring>

#include "core/crc32.h"
#include "game/gamestate.h"
#include "game/mission.h"
#include "game/mission_calls.h"
#include "player/scriptargs.h"
#include "script/dscriptmgr.h"
#include "script/nativeclass.h"
#include "ui/overlay.h"

// Scripts reach the manager through the global table `missionmgr`, which RegisterTalmyr builds
// with the functions below and an empty `save` table. Calls for the countdown act on the manager's
// fields directly, while savegame, loadgame and startspecialscene only set up a state that
// MissionMgr::Update then carries on frame by frame. Saves and loads share mnState, mnStep, mnSlot
// and mnReturnState, so only one of them can run at a time; a further save may wait in the held
// fields, and other requests are refused. Script callbacks are held from the request until they
// have been called, then released, except for the countdown's, which stays.
VM::VMObject* MissionMgr_pClassTable = nullptr;

namespace {

using PlayerScript::ArgIs;

constexpr u32 kGlobal = Halvoran::Crc32("missionmgr").Value();
constexpr u32 kIsStarted = Halvoran::Crc32("is_started").Value();
constexpr u32 kNextLevelFn = 0x6E4EE342;

MissionMgr* Mgr(const char* message) {
  // The pointer is returned even when the assertion fails, so callers that use it still test for
  // null.
  VM::Assert(MissionMgr::mpMgr != nullptr ? 1 : 0, message);
  return MissionMgr::mpMgr;
}

void DStartCountdown(int nArgs, int retSlot) {
  MissionMgr* m = Mgr("DStartCountdown() - invalid missionmgr pointer");
  const bool ok = ArgIs(nArgs, 1, VM::TYPE_NUMBER);
  VM::Assert(ok ? 1 : 0, "Error: Syntax is missionmgr:startcountdown(time)\n");
  if (m != nullptr && ok) {
    m->mfCountdownTime = VM::Number(nArgs, 1);
    m->mbCountdownRunning = 1;
  }
  VM::ReturnNil(retSlot);
}

void DStopCountdown(int, int retSlot) {
  if (MissionMgr* m = Mgr("DStopCountdown() - invalid missionmgr pointer")) m->mbCountdownRunning = 0;
  VM::ReturnNil(retSlot);
}

void DCountdown(int, int retSlot) {
  MissionMgr* m = Mgr("DGetCountdown() - invalid missionmgr pointer");
  VM::ReturnNumber(retSlot, m != nullptr ? m->mfCountdownTime : 0.0f);
}

void DAddCountdownTime(int nArgs, int retSlot) {
  MissionMgr* m = Mgr("DGetCountdown() - invalid missionmgr pointer");
  const bool ok = ArgIs(nArgs, 1, VM::TYPE_NUMBER);
  VM::Assert(ok ? 1 : 0, "Error, syntax is missionmgr:addcountdowntime(time)");
  if (m != nullptr && ok) {
    // The time is added to whatever is left, also after the countdown has run out: if it ended at
    // -0.01, adding 10 gives 9.99. The countdown then runs again even if it had been stopped.
    m->mfCountdownTime += VM::Number(nArgs, 1);
    m->mbCountdownRunning = 1;
  }
  VM::ReturnNil(retSlot);
}

void DSetCountdownCallback(int nArgs, int retSlot) {
  MissionMgr* m = Mgr("DGetCountdown() - invalid missionmgr pointer");
  const bool ok = ArgIs(nArgs, 1, VM::TYPE_FUNCTION);
  VM::Assert(ok ? 1 : 0, "Error, syntax is missionmgr:setcountdowncallback(function)");
  // Hold keeps the function locked for as long as the manager refers to it; Destroy lets it go.
  if (m != nullptr && ok) MissionCalls::Hold(&m->mpCountdownCallback, VM::Function(nArgs, 1));
  VM::ReturnNil(retSlot);
}

void DGetCurrentMission(int, int retSlot) {
  Mgr("DGetCountdown() - invalid missionmgr pointer");
  Mission* mission = MissionMgr::GetCurrentMission();
  VM::ReturnTableOrNil(retSlot, mission != nullptr ? mission->GetTalmyrTable() : nullptr);
}

// Gives null after the assertion when the argument is no function, so the save or load can go on
// without a callback.
VM::VMObject* CallbackArg(int nArgs, int slot, const char* message) {
  if (VM::VMObject* fn = VM::Function(nArgs, slot)) return fn;
  VM::Assert(0, message);
  return nullptr;
}

// The result: true when the save started, or waits for the running one to
// end; false when nothing will start (and no callback will be called).
void DSaveGame(int nArgs, int retSlot) {
  MissionMgr* m = Mgr("DSaveGame() - invalid missionmgr pointer");
  // The result starts as false so that the early returns below need not set it; the last line
  // changes it to true.
  VM::ReturnBool(retSlot, 0);
  if (m == nullptr) return;
  const bool held = m->CanHoldSave();
  // The refusal is tested only when the save cannot wait. The order also matters because
  // RefusesSaveOrLoad reports an error to the script.
  if (!held && m->RefusesSaveOrLoad("savegame")) return;
  // nArgs counts the `missionmgr` table too: 1 is a bare savegame(), 2 adds a callback, 4 gives
  // index, marker and descriptor id, and 5 adds a callback to those. A count of 3 would be an
  // index and a marker without the id.
  if (nArgs == 0 || nArgs == 3) {
    VM::Error("savegame() - not enough params\n");
    return;
  }
  Mission* mission = MissionMgr::GetCurrentMission();
  VM::VMObject* callback = nullptr;
  int slot = 0;
  if (nArgs <= 2) {
    slot = GameState::GetCurrentSaveIndex();
    if (mission != nullptr) {
      // A checkpoint just reached, or no override: the checkpoint's own marker.
      if (mission->mbCheckpointJustSet != 0 || mission->mnMarkerOverride == 0) {
        u32 marker = 0, car = 0, plane = 0;
        int spline = 0;
        mission->mbCheckpointJustSet = 1;
        MissionMgr::GetMissionCheckpointMarker(&marker, &car, &plane, &spline);
        mission->mnMarkerOverride = marker;
      }
      // From here on GetMissionCheckpointMarker answers with the override, which now holds the
      // marker being saved, until setcheckpoint raises the flag again.
      mission->mbCheckpointJustSet = 0;
    }
    GameState::SetCurrentDescID(0);
    if (nArgs == 2) callback = CallbackArg(nArgs, 1, "savegame() : param 1 (cbfn) must be a Function");
  } else {
    VM::Assert(ArgIs(nArgs, 1, VM::TYPE_NUMBER) ? 1 : 0, "savegame() : param 1 (index) must be a Number");
    VM::Assert(ArgIs(nArgs, 2, VM::TYPE_USERDATA) ? 1 : 0, "savegame() : param 2 (markerID) must be a Crc32");
    VM::Assert(ArgIs(nArgs, 3, VM::TYPE_USERDATA) ? 1 : 0, "savegame() : param 3 (descID) must be a Crc32");
    slot = VM::Int(nArgs, 1);
    if (mission != nullptr) {
      // The marker the script names takes the place of the checkpoint's own; the flag must be
      // cleared with it, or the override would be passed over.
      mission->mnMarkerOverride = VM::Word(nArgs, 2);
      mission->mbCheckpointJustSet = 0;
    }
    GameState::SetCurrentDescID(static_cast<int>(VM::Word(nArgs, 3)));
    if (nArgs == 5) {
      callback = CallbackArg(nArgs, 4, "savegame() : param 4 (cbfn) must be a Function");
    } else if (nArgs > 5) {
      VM::Assert(0, "savegame() : invalid num parameters");
    }
  }
  if (held)
    m->HoldSave(slot, callback);
  else
    m->StartSave(slot, callback);
  VM::ReturnBool(retSlot, 1);
}

void DAccessProfileData(int nArgs, int retSlot) {
  Mgr("DAccessProfileData() - invalid missionmgr pointer");
  VM::ReturnNil(retSlot);
  if (!ArgIs(nArgs, 1, VM::TYPE_BOOLEAN)) {
    VM::Assert(0, "DAccessProfileData() : param 1 (issave) must be a Bool");
    return;
  }
  // Asked through FindGameRecord because GameRecord would create the record. Without one, the save
  // branch commits the options alone.
  const bool exists = MissionMgr::FindGameRecord() != nullptr;
  if (VM::Bool(nArgs, 1)) {
    if (exists) {
      u8* record = MissionMgr::GameRecord();
      // Only the table's text is rewritten; the mission word in front of it stays.
      std::memset(record + 4, 0, 1024);
      if (VM::VMObject* save = MissionMgr::SaveTable()) {
        DScriptMgr::SaveTable(save, reinterpret_cast<char*>(record + 4), 1024);
      }
      GameState::CommitGame(0);
    }
    GameState::CommitOptions();
    return;
  }
  // Cancelled before the record is read, so the table is rebuilt from the committed game. If no
  // record is left, the present table is kept and only its is_started is set to Nil.
  GameState::CancelGame(0);
  if (MissionMgr::FindGameRecord() != nullptr) {
    MissionMgr::LoadSaveTableFromGameRecord();
  } else if (VM::VMObject* save = MissionMgr::SaveTable()) {
    VM::VarType nil;
    VM::SetTableVar(save, kIsStarted, &nil);
  }
  GameState::CancelOptions();
}

// The result: true when the load started; false when nothing will start
// (and no callback will be called).
void DLoadGame(int nArgs, int retSlot) {
  MissionMgr* m = Mgr("DLoadGame() - invalid missionmgr pointer");
  VM::ReturnBool(retSlot, 0);
  if (m == nullptr || m->RefusesSaveOrLoad("loadgame")) return;
  // With the table counted, 3 is index and autoload, and 4 adds the callback.
  if (nArgs != 3 && nArgs != 4) {
    VM::Assert(0, "loadgame () : bad number of params");
    return;
  }
  VM::Assert(ArgIs(nArgs, 1, VM::TYPE_NUMBER) ? 1 : 0, "loadgame() : param 1 (index) must be a Number");
  const int index = VM::Int(nArgs, 1);
  // The script's index starts at 1. The unsigned compare covers both ends: with 3 headers, 1 to 3
  // pass, 4 becomes 3 and fails, and 0 becomes 4294967295 and fails. StartLoad gets the index less
  // one.
  VM::Assert(static_cast<unsigned>(index - 1) < static_cast<unsigned>(GameState::NumSaveHeaders()) ? 1 : 0,
             "loadgame() - index out of range");
  VM::Assert(ArgIs(nArgs, 2, VM::TYPE_BOOLEAN) ? 1 : 0, "loadgame() : param 2 (autoload) must be a boolean");
  VM::VMObject* callback = nullptr;
  if (nArgs == 4) callback = CallbackArg(nArgs, 3, "loadgame() : param 3 (cbfn) invalid callback function");
  m->StartLoad(index - 1, callback);
  VM::ReturnBool(retSlot, 1);
}

void DDoGoNextLevel(int, int retSlot) {
  Mgr("DDoGoNextLevel() - invalid missionmgr pointer");
  MissionCalls::Call(kNextLevelFn);
  VM::ReturnNil(retSlot);
}

void DIsGameLoaded(int, int retSlot) {
  Mgr("DIsGameLoaded() - invalid missionmgr pointer");
  // Tells whether the current mission is past its loading states. The end of a loadgame is
  // reported by that call's own callback.
  VM::ReturnBool(retSlot, MissionMgr::IsMissionLoaded());
}

void DStartSpecialScene(int nArgs, int retSlot) {
  MissionMgr* m = Mgr("DGetCountdown() - invalid missionmgr pointer");
  VM::ReturnNil(retSlot);
  if (m != nullptr) m->StartSpecialScene(nArgs);
}

void AddMissionMgrFunctions(VM::VMObject* table) {
  // The counts include the table as argument 0. Rows with -1 are the functions that accept several
  // argument counts and check nArgs themselves.
  static constexpr NativeClass::Function kRows[] = {
      {"startcountdown", "missionmgr_startcountdown", 2, DStartCountdown},
      {"stopcountdown", "missionmgr_stopcountdown", 1, DStopCountdown},
      {"countdown", "missionmgr_countdown", 1, DCountdown},
      {"addcountdowntime", "missionmgr_addcountdowntime", 2, DAddCountdownTime},
      {"setcountdowncallback", "missionmgr_setcountdowncallback", 2, DSetCountdownCallback},
      {"getcurrentmission", "missionmgr_getcurrentmission", 1, DGetCurrentMission},
      {"savegame", "missionmgr_savegame", -1, DSaveGame},
      {"accessprofiledata", "missionmgr_accessprofiledata", 2, DAccessProfileData},
      {"loadgame", "missionmgr_loadgame", -1, DLoadGame},
      {"dogonextlevel", "missionmgr_dogonextlevel", 1, DDoGoNextLevel},
      {"isgameloaded", "missionmgr_isgameloaded", 1, DIsGameLoaded},
      {"startspecialscene", "missionmgr_startspecialscene", -1, DStartSpecialScene},
  };
  NativeClass::AddFunctions(table, kRows);
}

// Calls a held callback (with one Boolean when withResult) and forgets it.
void CallAndForget(VM::VMObject** callback, int withResult, int result) {
  if (*callback == nullptr) return;
  VM::VMObject* fn = *callback;
  // An object that no longer passes the check is not called, but it is still let go below.
  if (VM::CheckObject(fn) != nullptr) {
    const int base = VM::mnSafeStackIndex;
    if (withResult != 0) VM::SetBool(&VM::mpStack[base], result);
    // withResult doubles as the argument count: with 1 the Boolean at base is passed, with 0
    // nothing is.
    VM::Call(fn, base, withResult, -1);
  }
  MissionCalls::Release(callback);
}

}  // namespace

void MissionMgr::RegisterTalmyr() {
  VM::VMObject* classes = NativeClass::Table(&MissionMgr_pClassTable, AddMissionMgrFunctions);
  if (classes == nullptr) return;
  VM::VMObject* global = VM::NewTable(classes);
  if (global == nullptr) return;
  VM::VarType value;
  VM::SetTable(&value, global);
  VM::SetVar(kGlobal, &value);
  // The empty table lets scripts and SaveTable work before any game is loaded;
  // LoadSaveTableFromGameRecord later puts another in its place.
  VM::VMObject* save = VM::NewTable(nullptr);
  VM::VarType saveValue;
  if (save != nullptr) VM::SetTable(&saveValue, save);
  VM::SetTableVar(global, MissionIds::kSave, &saveValue);
}

VM::VMObject* MissionMgr::SaveTable() {
  if (!VM::IsCreated()) return nullptr;
  // Looked up afresh on each call, because a load replaces the table. Callers must expect null,
  // for instance when the VM is not created.
  VM::VMObject* global = VM::GetTable(VM::GetVar(kGlobal));
  VM::VarType* save = global != nullptr ? VM::GetTableVar(global, MissionIds::kSave) : nullptr;
  return save != nullptr ? VM::GetTable(save) : nullptr;
}

// ---- the game save ----

// A save or load started while one runs would take the running one's state
// as the state to return to, and the manager would never leave it: the
// second is refused, and the first runs on to its end.
bool MissionMgr::RefusesSaveOrLoad(const char* function) const {
  if (mnState != kGameSave && mnState != kGameLoad) return false;
  VM::Error("%s() - a game %s is still running; nothing starts\n", function, mnState == kGameSave ? "save" : "load");
  return true;
}

void MissionMgr::HoldSave(int slot, VM::VMObject* callback) {
  // There is room for one waiting save. UpdateSave starts it when the running save has ended.
  mbSaveHeld = 1;
  mnHeldSaveSlot = slot;
  MissionCalls::Hold(&mpHeldSaveCallback, callback);
}

void MissionMgr::StartSave(int slot, VM::VMObject* callback) {
  // Must be read before mnState is overwritten: it is the state the manager goes back to after the
  // last step.
  mnReturnState = mnState;
  mnStep = 0;
  mnState = kGameSave;
  MissionCalls::Release(&mpSaveCallback);
  mnSlot = slot;
  MissionCalls::Hold(&mpSaveCallback, callback);
}

void MissionMgr::UpdateSave() {
  switch (mnStep) {
    case 0:
      // Asked again on each update until it is accepted; the request moves on only then.
      if (GameState::McStatusSaving() != 0) mnStep = 1;
      return;
    case 1:
      // The check of the save data, answered: a check that did not end well
      // (the save data missing and not made, made in vain, or not usable)
      // and that the player cancelled ends the save there, unsaved, and the
      // menu that asked for it comes back: no question follows a Cancel.
      if (GameState::isIdle() == 0) return;
      if (GameState::IsSaveStatusOK() != 0) {
        mnStep = 2;
      } else {
        GameState::TellSaveCancelled();
        mnStep = 4;
      }
      return;
    case 2:
      // The objects' states are saved with the mission's table, as at a
      // checkpoint: a loaded table that says an object was broken open finds
      // the object broken, not whole again.
      if (mpMission != nullptr) CheckpointSnapshot();
      // The snapshot above has to come first, since it commits the state that this save is meant
      // to carry.
      GameState::McSave(static_cast<unsigned>(mnSlot), 1);
      mnStep = 3;
      return;
    case 3:
      if (GameState::isIdle() != 0) mnStep = 4;
      return;
    case 4:
      // The callback gets no result and is also called after a cancelled save. The manager is
      // still in kGameSave here, so a loadgame from the callback is refused.
      CallAndForget(&mpSaveCallback, 0, 0);
      mnStep = 5;
      return;
    default:
      // Restored before a held save starts, because StartSave takes mnState as its return state.
      // If a save began in kRunning, the held one then returns to kRunning too; without this line
      // it would return to kGameSave and never leave it.
      mnState = mnReturnState;
      if (mbSaveHeld != 0) {
        mbSaveHeld = 0;
        StartSave(mnHeldSaveSlot, mpHeldSaveCallback);
        // Released only after StartSave has taken its own hold on the same function, which
        // therefore stays locked throughout.
        MissionCalls::Release(&mpHeldSaveCallback);
      }
      return;
  }
}

// ---- the game load ----

void MissionMgr::StartLoad(int slot, VM::VMObject* callback) {
  mnReturnState = mnState;
  mnStep = 0;
  mnState = kGameLoad;
  // The callback of an earlier load is let go before the new one is held; a null callback simply
  // means that nobody is told.
  MissionCalls::Release(&mpLoadCallback);
  mnSlot = slot;
  MissionCalls::Hold(&mpLoadCallback, callback);
}

void MissionMgr::UpdateLoad() {
  switch (mnStep) {
    case 0:
      if (GameState::isSaveUsed(static_cast<unsigned>(mnSlot)) != 0) {
        GameState::McLoad(static_cast<unsigned>(mnSlot), 1);
        mnStep = 3;
        return;
      }
      // An unused slot ends the request at once, and the callback gets false. Before that,
      // is_started is set to true if a game record exists and to Nil if not, so the script finds
      // it up to date.
      mnState = mnReturnState;
      if (mpLoadCallback != nullptr) {
        if (VM::VMObject* save = SaveTable()) {
          VM::VarType started;
          if (FindGameRecord() != nullptr) VM::SetBool(&started, 1);
          VM::SetTableVar(save, kIsStarted, &started);
        }
        CallAndForget(&mpLoadCallback, 1, 0);
      }
      return;
    case 3:
      if (GameState::isIdle() != 0) mnStep = 4;
      return;
    case 4:
      // A damaged file the player chose to delete ends the request as well
      // as a load: the slot then holds no game, and nothing was loaded.
      if (GameState::IsSaveStatusOK() != 0 && GameState::isSaveUsed(static_cast<unsigned>(mnSlot)) != 0) {
        // The stores are brought to their committed state before step 5 reads the record from
        // them.
        GameState::CancelMission(0);
        GameState::CancelGame(0);
        GameState::CancelOptions();
        mnStep = 5;
      } else {
        // The state goes back before the callback runs, so a savegame called from it is not
        // refused as coming during a load.
        mnState = mnReturnState;
        CallAndForget(&mpLoadCallback, 1, 0);
      }
      return;
    case 5:
      if (FindGameRecord() != nullptr) LoadSaveTableFromGameRecord();
      mnStep = 6;
      return;
    case 6:
      // This step only lets an update pass. If the table is replaced in update n, the callback
      // comes in update n + 2.
      mnStep = 7;
      return;
    default:
      mnState = mnReturnState;
      CallAndForget(&mpLoadCallback, 1, 1);
      return;
  }
}

// ---- the special scene ----

void MissionMgr::StartSpecialScene(int nArgs) {
  mnState = kSpecialScene;
  Mission* mission = mpMission;
  // The count includes the `missionmgr` table: 3 is type and time, 4 adds the callback, and 5 adds
  // the no-end-fade flag.
  if (nArgs >= 3 && nArgs <= 5) {
    const bool typeTime = ArgIs(nArgs, 1, VM::TYPE_USERDATA) && ArgIs(nArgs, 2, VM::TYPE_NUMBER);
    VM::Assert(typeTime ? 1 : 0,
               "Error, syntax is missionmgr:startspecialscene('type',time,'optional_cb'). Currently we only have "
               "'unique_celebrate_stage' for type.");
    VM::VMObject* callback = nullptr;
    int noEndFade = 0;
    if (nArgs == 4) {
      const bool ok = ArgIs(nArgs, 3, VM::TYPE_FUNCTION);
      VM::Assert(ok ? 1 : 0,
                 "Error, syntax is missionmgr:startspecialscene('type',time,optional_cb). Currently we only have "
                 "'unique_celebrate_stage' for type.");
      callback = VM::Function(nArgs, 3);
    } else if (nArgs == 5) {
      const bool ok = ArgIs(nArgs, 3, VM::TYPE_FUNCTION) && ArgIs(nArgs, 4, VM::TYPE_BOOLEAN);
      VM::Assert(ok ? 1 : 0,
                 "Error, syntax is missionmgr:startspecialscene('type',time,optional_cb,no_end_fade). Currently we "
                 "only have 'unique_celebrate_stage' for type.");
      callback = VM::Function(nArgs, 3);
      noEndFade = VM::Word(nArgs, 4) != 0 ? 1 : 0;
    }
    if (mission != nullptr) {
      // Manager and mission both enter the scene: the manager's state sends the frame to the
      // mission alone, and the mission's state tells MissionMgr::Update when the scene is over.
      mission->mnState = Mission::kSpecialScene;
      mission->mnSpecialSceneType = VM::Word(nArgs, 1);
      MissionCalls::Hold(&mission->mpSpecialSceneCallback, callback);
      mission->mbNoEndFade = static_cast<s16>(noEndFade);
      // A time of zero or less would make the fade rate endless: the fade
      // then takes one frame's worth instead.
      const float time = VM::Number(nArgs, 2);
      mission->mfSpecialSceneTime = time > 0.0f ? time : 1e-3f;
      // Step 0 waits for the fade to reach 1 before it makes the scene's object, so the rate set
      // below is what gets the scene going.
      mission->mnSpecialSceneStep = 0;
    }
  } else {
    VM::Error("missionmgr:startspecialscene('type',time,'optional_cb'): Number of the arguments is not correct");
  }
  if (mission != nullptr && Overlay::mpOverlay != nullptr) {
    // A time of 2 gives a rate of 0.5. When the scene ends, UpdateSpecialScene uses the same time
    // with the sign turned, -0.5, unless the end fade is left out or the scene is the button-ended
    // one.
    Overlay::mpOverlay->mfFadeRate = 1.0f / mission->mfSpecialSceneTime;
  }
}
