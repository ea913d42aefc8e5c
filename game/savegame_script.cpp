// The script class savegame: through it the status script answers the save
// game's questions ("doaction"), switches its updates and autosave, polls
// progress and sizes and registers the three callbacks. The functions act on
// the one save game, not on the table they are called on.
#include <cstdio>

#include "core/crc32.h"
#include "game/mcmgr_wii.h"
#include "game/savegame_wii.h"
#include "host/os.h"
#include "script/dscriptmgr.h"
#include "script/interpreter.h"
#include "script/nativeargs.h"
#include "script/vm.h"
#include "script/vmglobals.h"
#include "script/vmobject.h"

VM::VMObject* SaveGame_pClassTable = nullptr;

namespace {

SaveGame* Get() { return SaveGame::mpInstance; }

// A callback setter: the table alone clears it, the table and a function set
// it, any other count changes nothing.
void SetCallback(int n, VM::VMObject** (*slot)(SaveGame*)) {
  SaveGame* s = Get();
  if (s == nullptr) return;
  if (n == 1) {
    SaveGame::HoldCallback(slot(s), nullptr);
  } else if (n == 2) {
    VM::VMObject* fn = VM::Function(n, 1);
    if (fn == nullptr) {
      VM::Error("savegame: the callback is not a function\n");
      return;
    }
    SaveGame::HoldCallback(slot(s), fn);
  }
}

void DAllowUpdates(int n, int r) {
  if (SaveGame* s = Get(); s != nullptr && n > 1) s->mbUpdatesAllowed = static_cast<u8>(VM::Word(n, 1) & 0xFF);
  VM::ReturnNil(r);
}

void DSetDeleteCB(int n, int r) {
  SetCallback(n, [](SaveGame* s) { return &s->mpDeleteCB; });
  VM::ReturnNil(r);
}

void DSetLoadProfilesCB(int n, int r) {
  SetCallback(n, [](SaveGame* s) { return &s->mpLoadProfilesCB; });
  VM::ReturnNil(r);
}

void DSetSaveCB(int n, int r) {
  SetCallback(n, [](SaveGame* s) { return &s->mpSaveCB; });
  VM::ReturnNil(r);
}

void DIsAutoSaveOn(int, int r) {
  SaveGame* s = Get();
  VM::ReturnBool(r, s != nullptr && s->mbAutosaveOn != 0);
}

void DSetAutoSave(int n, int r) {
  if (SaveGame* s = Get(); s != nullptr && n > 1) s->mbAutosaveOn = static_cast<u8>(VM::Word(n, 1) & 0xFF);
  VM::ReturnNil(r);
}

// doaction(option [, flag]): the option truncated toward zero (0 when it is
// no number); the flag is the Boolean's value, 0 for nil and 1 for any other
// value, 0 when absent.
void DDoAction(int n, int r) {
  SaveGame* s = Get();
  if (s != nullptr && n > 1) {
    const int option = VM::Int(n, 1);
    const u8 flag = VM::Bool(n, 2, VM::ArgType(n, 2) != VM::TYPE_NIL) ? 1 : 0;
    s->DoAction(option, flag);
  }
  VM::ReturnNil(r);
}

void DGetProgress(int, int r) {
  McMgr_Wii* mgr = McMgr_Wii::Get();
  VM::ReturnNumber(r, mgr != nullptr ? mgr->GetPercentageDone() : 0.0f);
}

void DGetSaveSize(int, int r) {
  SaveGame* s = Get();
  const unsigned blocks = s != nullptr ? McMgr_Wii::GetNeededUserBlockSize(static_cast<unsigned>(s->mpfGameSize()),
                                                                          static_cast<unsigned>(s->mpfGlobalsSize()))
                                       : 0;
  VM::ReturnNumber(r, static_cast<float>(blocks));
}

void DUseInGameProfiles(int, int r) { VM::ReturnBool(r, 1); }

struct Row {
  const char* name;
  int argc;
  VM::NativeFunction fn;
};

const Row kRows[] = {
    {"allowupdates", 2, DAllowUpdates},
    {"setdeletecb", -1, DSetDeleteCB},
    {"setloadprofilescb", -1, DSetLoadProfilesCB},
    {"setsavecb", -1, DSetSaveCB},
    {"isautosaveon", 1, DIsAutoSaveOn},
    {"setautosave", 2, DSetAutoSave},
    {"doaction", -1, DDoAction},
    {"getprogress", 1, DGetProgress},
    {"getsavesize", 1, DGetSaveSize},
    {"useingameprofiles", 1, DUseInGameProfiles},
};

}  // namespace

void SaveGame_CreateClass() {
  if (!VM::IsCreated()) return;
  if (SaveGame_pClassTable == nullptr) {
    VM::VMObject* table = VM::NewTable(nullptr);
    if (table == nullptr) return;
    VM::LockObject(table);
    SaveGame_pClassTable = table;
    for (const Row& row : kRows) {
      char global[64];
      std::snprintf(global, sizeof global, "savegame_%s", row.name);
      DScriptMgr::AddClassFunction(table, row.name, global, row.argc, row.fn, nullptr);
    }
  }
  if (VM::VMObject* object = VM::NewTable(SaveGame_pClassTable)) {
    VM::VarType value;
    VM::SetTable(&value, object);
    VM::SetVar(Halvoran::Crc32("savegame").Value(), &value);
  }
}

void SaveGame_ReleaseClass() {
  if (SaveGame_pClassTable != nullptr && VM::IsCreated() && VM::CheckObject(SaveGame_pClassTable) != nullptr)
    VM::UnlockObject(SaveGame_pClassTable);
  SaveGame_pClassTable = nullptr;
}
