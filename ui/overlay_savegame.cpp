/*
 * Carries the overlay's save-game, option and language calls from the scripts to the game state
 * through gHooks, a table of function pointers that stays empty until Overlay_SetSaveGameHooks
 * fills it. A function reads its arguments from the VM stack, tests the pointer it needs, calls it
 * and, where it has an answer, writes that to stack slot r. The save functions do nothing while
 * there is no overlay; the option functions need only their hook. Functions that look up, start or
 * delete a save first turn the script's slot into an index through SlotArg.
 */
#include "ui/overlay_savegame.h"

#include <cstring>

#include "core/crc32.h"
#include "core/db.h"
#include "script/dscriptmgr.h"
#include "script/interpreter.h"
#include "script/vm.h"
#include "script/vmglobals.h"
#include "script/vmobject.h"
#include "script/vmtable.h"
#include "ui/overlay.h"
#include "ui/overlaycheck.h"
#include "ui/scriptargs.h"

namespace {

using overlaycheck::OverlayExists;
using uiscript::Is;
using uiscript::Num;
using uiscript::Word;

// Starts with every pointer null, so each use has to test its pointer before the call. A new
// function here needs the same test, since scripts may run before the hooks are set.
OverlaySaveGameHooks gHooks = {};

// A slot of the scripts (from 1) as the game state's header index; one out
// of range is reported and passed on, the game state bounds its own.
unsigned SlotArg(int n, const char* message) {
  // Slot 1 gives index 0, while slot 0 wraps to 0xFFFFFFFF, so the one unsigned comparison below
  // catches zero as well as a slot past the end.
  const unsigned index = VM::NumberToU32(Num(n, 1)) - 1u;
  // Without the hook the count is 0, and every slot is then reported as out of range.
  const int count = gHooks.numSaveHeaders != nullptr ? gHooks.numSaveHeaders() : 0;
  if (index >= static_cast<unsigned>(count)) VM::Error("%s", message);
  return index;
}

constexpr const char kSlotMessage[] = "Syntax Error: overlay:getsavename - index out of range.\n";

}  // namespace

// Replaces the whole table by copy: the caller's struct need not outlive the call, and a pointer
// left null in it switches that function off even if it was set before.
void Overlay_SetSaveGameHooks(const OverlaySaveGameHooks& hooks) { gHooks = hooks; }

// Reduces the hook's answer to exactly 0 or 1, whatever non-zero value it uses for on.
int Overlay_SubtitlesDisplayed() {
  return gHooks.isSubtitlesDisplayed != nullptr && gHooks.isSubtitlesDisplayed() != 0 ? 1 : 0;
}

namespace OverlaySave {

// ---- save games ----

void DNumSaveGames(int, int r) {
  // Returning here leaves slot r unwritten, as in the other save functions.
  if (!OverlayExists()) return;
  VM::ReturnNumber(r, static_cast<float>(gHooks.numSaveHeaders != nullptr ? gHooks.numSaveHeaders() : 0));
}

void DGetSaveName(int n, int r) {
  if (!OverlayExists()) return;
  const unsigned slot = SlotArg(n, kSlotMessage);
  const char* name = gHooks.getSaveNameString != nullptr ? gHooks.getSaveNameString(slot) : nullptr;
  const bool used = gHooks.isSaveUsed != nullptr && gHooks.isSaveUsed(slot) != 0;
  // A name counts only when it is not empty and the slot is in use; otherwise the script gets nil,
  // so a name left over in an unused slot does not show.
  VM::VMObject* string = name != nullptr && name[0] != '\0' && used ? VM::NewString(name) : nullptr;
  // An r of -1 means the caller wants no result, and it must not be used to index maFullStack
  // below.
  if (r == -1) return;
  if (string != nullptr)
    VM::SetString(&VM::maFullStack[r], string);
  else
    VM::ReturnNil(r);
}

void DGetSaveDescString(int n, int r) {
  if (!OverlayExists()) return;
  const unsigned slot = SlotArg(n, kSlotMessage);
  // The description is kept as a string id, which the string database turns into text; a null or
  // empty text becomes nil for the script.
  const char* text = DB_GetString(gHooks.getSaveDescId != nullptr ? gHooks.getSaveDescId(slot) : 0);
  VM::VMObject* string = text != nullptr && text[0] != '\0' ? VM::NewString(text) : nullptr;
  if (r == -1) return;
  if (string != nullptr)
    VM::SetString(&VM::maFullStack[r], string);
  else
    VM::ReturnNil(r);
}

void DGetSaveDescId(int n, int r) {
  if (!OverlayExists()) return;
  const unsigned slot = SlotArg(n, kSlotMessage);
  // This has to come before the writes below, which index the stack directly instead of going
  // through a VM::Return function.
  if (r == -1) return;
  // Clears the whole entry first, so that nothing of the slot's former value stays beside the new
  // type and id.
  VM::maFullStack[r] = VM::VarType{};
  VM::maFullStack[r].type = VM::TYPE_USERDATA;
  VM::maFullStack[r].value = gHooks.getSaveDescId != nullptr ? gHooks.getSaveDescId(slot) : 0;
}

void DIsSaveUsed(int n, int r) {
  if (!OverlayExists()) return;
  const unsigned slot = SlotArg(n, "Syntax Error: overlay:issavedused - index out of range.\n");
  VM::ReturnBool(r, gHooks.isSaveUsed != nullptr && gHooks.isSaveUsed(slot) != 0);
}

void DIsGameSaved(int n, int r) {
  if (!OverlayExists()) return;
  const unsigned slot = SlotArg(n, kSlotMessage);
  // The hook answers a number, not text; any value but 0 counts as saved.
  VM::ReturnBool(r, gHooks.getSaveGameName != nullptr && gHooks.getSaveGameName(slot) != 0);
}

void DIsDefaultName(int n, int r) {
  if (!OverlayExists()) return;
  const char* text = VM::String(n, 1);
  // A wrong kind is reported and answered with false, so strcmp never gets a null pointer and the
  // script still has a boolean.
  if (text == nullptr) {
    VM::Error("DIsDefaultName: Error argument is not a string\n");
    VM::ReturnBool(r, 0);
    return;
  }
  const char* name = gHooks.getDefaultSaveString != nullptr ? gHooks.getDefaultSaveString() : nullptr;
  VM::ReturnBool(r, name != nullptr && std::strcmp(text, name) == 0);
}

// setnewsave(index, name): a new game in the slot; the mission manager's
// script-side save table is marked as not started.
void DSetNewSave(int n, int r) {
  if (!OverlayExists()) return;
  const unsigned slot = SlotArg(n, "Syntax Error: overlay:issavedused - index out of range.\n");
  const char* name = VM::String(n, 2);
  // The error does not stop the new game: it goes on with an empty name, so the hook never
  // receives null.
  if (name == nullptr) {
    VM::Error("Syntax Error: overlay:setnewsave - 2nd argument (name) needs to be a String.\n");
    name = "";
  }
  // Walks from the global missionmgr to its save table and sets is_started to nil there. If any
  // step is missing the marking is skipped, and the slot is still started below.
  if (const VM::VarType* missionmgr = VM::GetVar(Halvoran::Crc32("missionmgr").Value())) {
    if (VM::VMObject* table = VM::GetTable(missionmgr)) {
      if (VM::VMObject* saveTable = VM::GetTable(VM::GetTableVar(table, Halvoran::Crc32("save").Value()))) {
        const VM::VarType nil;
        VM::SetTableVar(saveTable, Halvoran::Crc32("is_started").Value(), &nil);
      }
    }
  }
  VM::ReturnBool(r, gHooks.newSave != nullptr && gHooks.newSave(slot, name) != 0);
}

void DSetDefaultSaveName(int n, int) {
  if (!OverlayExists()) return;
  const char* name = VM::String(n, 1);
  if (name == nullptr) {
    VM::Error("Syntax Error: overlay:setdefaultsavename - 1st argument (name) needs to be a String.\n");
    return;
  }
  if (gHooks.setDefaultSaveString != nullptr) gHooks.setDefaultSaveString(name);
}

void DSetDefaultSaveDesc(int n, int) {
  if (!OverlayExists()) return;
  // The kind is only reported; the raw word of the argument goes to the hook either way.
  if (!Is(n, 1, VM::TYPE_USERDATA))
    VM::Error("Syntax Error: overlay:setdefaultsavedesc - 1st argument (id) needs to be a Crc32.\n");
  if (gHooks.setDefaultSaveDescription != nullptr) gHooks.setDefaultSaveDescription(static_cast<int>(Word(n, 1)));
}

// Not reduced by 1, unlike the slot functions.
void DSetDefaultSaveIndex(int n, int) {
  if (!OverlayExists()) return;
  if (gHooks.setCurrentSaveIndex != nullptr) gHooks.setCurrentSaveIndex(VM::NumberToInt(Num(n, 1)));
}

void DDeleteSave(int n, int) {
  if (!OverlayExists()) return;
  const unsigned slot = SlotArg(n, "Syntax Error: overlay:deletesave - index out of range.\n");
  // A delete for an unused slot is dropped silently. An index that SlotArg reported also gets as
  // far as isSaveUsed, whose answer then decides.
  if (gHooks.isSaveUsed != nullptr && gHooks.isSaveUsed(slot) && gHooks.deleteProfile != nullptr)
    gHooks.deleteProfile(static_cast<int>(slot));
}

// ---- options and language ----

void DIsVibration(int, int r) { VM::ReturnBool(r, gHooks.isVibrationOn != nullptr && gHooks.isVibrationOn() != 0); }

void DSetVibration(int n, int) {
  // Any non-zero word counts as on. The second argument, rumbleNow, is 1 for switching off as well
  // as on.
  if (gHooks.vibrationSet != nullptr) gHooks.vibrationSet(Word(n, 1) != 0, 1);
}

void DSetVolumeBg(int n, int) {
  // The number goes on as the script gave it; no range is applied here or in the two setters
  // below.
  if (gHooks.volumeBgmSet != nullptr) gHooks.volumeBgmSet(Num(n, 1));
}
void DSetVolumeSfx(int n, int) {
  if (gHooks.volumeSfxSet != nullptr) gHooks.volumeSfxSet(Num(n, 1));
}
void DSetVolumeVoice(int n, int) {
  if (gHooks.volumeVoSet != nullptr) gHooks.volumeVoSet(Num(n, 1));
}
void DGetVolumeBg(int, int r) { VM::ReturnNumber(r, gHooks.volumeBgm != nullptr ? gHooks.volumeBgm() : 0.0f); }
void DGetVolumeSfx(int, int r) { VM::ReturnNumber(r, gHooks.volumeSfx != nullptr ? gHooks.volumeSfx() : 0.0f); }
void DGetVolumeVoice(int, int r) { VM::ReturnNumber(r, gHooks.volumeVo != nullptr ? gHooks.volumeVo() : 0.0f); }

void DGetAudioType(int, int r) {
  VM::ReturnNumber(r, static_cast<float>(gHooks.audioOutput != nullptr ? gHooks.audioOutput() : 0));
}
void DSetAudioType(int n, int) {
  if (gHooks.audioOutputSet != nullptr) gHooks.audioOutputSet(VM::NumberToInt(Num(n, 1)));
}

void DIsSubtitles(int, int r) {
  VM::ReturnBool(r, gHooks.isSubtitlesDisplayed != nullptr && gHooks.isSubtitlesDisplayed() != 0);
}
void DSetSubtitles(int n, int) {
  if (gHooks.displaySubtitlesSet != nullptr) gHooks.displaySubtitlesSet(Word(n, 1) != 0);
}

// The HUD option: shown unless the player hid it (and shown while the game
// has not installed it).
void DIsHUD(int, int r) { VM::ReturnBool(r, gHooks.isHUDShown == nullptr || gHooks.isHUDShown() != 0); }
void DSetHUD(int n, int) {
  if (gHooks.hudShownSet != nullptr) gHooks.hudShownSet(Word(n, 1) != 0);
}

void DRestoreAudioDefaults(int, int) {
  if (gHooks.audioDefaultsRestore != nullptr) gHooks.audioDefaultsRestore();
}

// getlanguage answers the language plus 1, setlanguage takes its number as
// it stands: the scripts rely on both.
void DGetLanguage(int, int r) {
  // Language 2 is answered as 3, and without the hook the answer is 1.
  VM::ReturnNumber(r, static_cast<float>((gHooks.language != nullptr ? gHooks.language() : 0) + 1));
}

void DSetLanguage(int n, int r) {
  // Unlike the setters above, a wrong kind ends the call here, so the language stays as it was.
  if (!Is(n, 1, VM::TYPE_NUMBER)) {
    VM::Error("param 1 number expected");
    VM::ReturnNil(r);
    return;
  }
  if (gHooks.languageSet != nullptr) gHooks.languageSet(VM::NumberToInt(Num(n, 1)));
  VM::ReturnNil(r);
}

void DSetStringLoadedCB(int n, int r) {
  if (gHooks.setStringLoadedCB != nullptr) {
    // n also counts the overlay table itself, so 2 means one argument was given and 1 means none.
    // No argument removes the callback; any other count leaves it unchanged.
    if (n == 2)
      gHooks.setStringLoadedCB(VM::Function(n, 1));
    else if (n == 1)
      gHooks.setStringLoadedCB(nullptr);
  }
  VM::ReturnNil(r);
}

}  // namespace OverlaySave
