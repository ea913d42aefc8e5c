// The script table "personsimmgr": preload and unload of character data, and
// printstats. A character name that is not a name id is reported and the call
// does nothing.
#include "character/personsimmgr.h"
#include "script/dscriptmgr.h"
#include "script/nativeclass.h"
#include "script/vm.h"
#include "sound/soundscript.h"

VM::VMObject* PersonSimMgr_pClassTable = nullptr;

namespace {

using Halvoran::Sound::SoundScript_ArgIs;

// preload(self, name): one more user of the character's slot, kept loaded.
void DPreload(int nArgs, int retSlot) {
  if (!SoundScript_ArgIs(nArgs, 1, VM::TYPE_USERDATA)) {
    VM::Error("PersonSimMgr::DPreload - Error, syntax is personsimmgr:preload('character_name')\n");
  } else if (PersonSimMgr::mpMgr != nullptr) {
    PersonSimMgr::mpMgr->Preload(VM::Userdata(nArgs, 1));
  }
  VM::ReturnNil(retSlot);
}

// unload(self, name): the preload's user given back.
void DUnload(int nArgs, int retSlot) {
  if (!SoundScript_ArgIs(nArgs, 1, VM::TYPE_USERDATA)) {
    VM::Error("PersonSimMgr::DUnload - Error, syntax is personsimmgr:unload('character_name')\n");
  } else if (PersonSimMgr::mpMgr != nullptr) {
    PersonSimMgr::mpMgr->Unload(VM::Userdata(nArgs, 1));
  }
  VM::ReturnNil(retSlot);
}

void DPrintStats(int, int retSlot) { VM::ReturnNil(retSlot); }

}  // namespace

void PersonSimMgr_RegisterTalmyrInterface() {
  NativeClass::PublishGlobal(&PersonSimMgr_pClassTable, PersonSimMgr::kScriptGlobalId,
                                             [](VM::VMObject* table) {
                                               DScriptMgr::AddClassFunction(table, "preload", "personsimmgr_preload",
                                                                            2, DPreload, nullptr);
                                               DScriptMgr::AddClassFunction(table, "unload", "personsimmgr_unload", 2,
                                                                            DUnload, nullptr);
                                               DScriptMgr::AddClassFunction(table, "printstats",
                                                                            "personsimmgr_printstats", 1, DPrintStats,
                                                                            nullptr);
                                             });
}

void PersonSimMgr_DestroyTalmyrClass() { NativeClass::Release(&PersonSimMgr_pClassTable); }
