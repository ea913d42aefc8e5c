/*
 * Builds the script method tables of the element and effect kinds on demand and keeps each one in
 * a slot that its caller owns. The first request for an empty slot makes, locks and fills a table;
 * later requests return it unchanged. The addresses of filled slots are remembered once each, so
 * that the release can unlock the tables and empty the slots, after which a new request builds
 * again.
 */
#include "ui/elementclass.h"

#include <cstdio>

#include "host/os.h"
#include "script/dscriptmgr.h"
#include "script/vm.h"
#include "ui/overlayelement.h"

namespace {

constexpr int kMaxClasses = 32;
VM::VMObject** saSlots[kMaxClasses] = {};
int snSlots = 0;

void Remember(VM::VMObject** slot) {
  for (int i = 0; i < snSlots; ++i) {
    if (saSlots[i] == slot) return;
  }
  if (snSlots < kMaxClasses)
    saSlots[snSlots++] = slot;
  else
    OSReport("ElementClass: more than %d class tables; one stays until the machine goes\n", kMaxClasses);
}

}  // namespace

VM::VMObject* ElementClass_Get(VM::VMObject** slot, const char* className, ElementBaseMethods base,
                               const ElementClassMethod* methods, int count, const char* const* baseOnly,
                               int baseCount) {
  if (*slot != nullptr) return *slot;
  if (!VM::IsCreated()) return nullptr;
  VM::VMObject* table = VM::NewTable(nullptr);
  if (table == nullptr) return nullptr;
  // Locked before any method is added, and kept so until ElementClass_ReleaseAll, because the slot
  // is a plain C++ pointer.
  VM::LockObject(table);
  if (base == ElementBaseMethods::BEFORE && baseOnly != nullptr)
    OverlayElement::AddBaseTalmyrFunctions(table, className, baseOnly, baseCount);
  else if (base == ElementBaseMethods::BEFORE)
    OverlayElement::AddBaseTalmyrFunctions(table, className);
  for (int i = 0; i < count; ++i) {
    const ElementClassMethod& m = methods[i];
    char global[96];
    if (m.global != nullptr)
      std::snprintf(global, sizeof global, "%s", m.global);
    else
      std::snprintf(global, sizeof global, "%s_%s", className, m.name);
    DScriptMgr::AddClassFunction(table, m.name, global, m.argc, m.fn, nullptr);
  }
  if (base == ElementBaseMethods::AFTER) OverlayElement::AddBaseTalmyrFunctions(table, className);
  *slot = table;
  Remember(slot);
  return table;
}

void ElementClass_ReleaseAll() {
  for (int i = 0; i < snSlots; ++i) {
    VM::VMObject* table = *saSlots[i];
    // The slot is emptied even when the machine is gone or no longer knows the table, else the
    // next request would return a dead pointer.
    if (table != nullptr && VM::IsCreated() && VM::CheckObject(table) != nullptr) VM::UnlockObject(table);
    *saSlots[i] = nullptr;
  }
  snSlots = 0;
}
