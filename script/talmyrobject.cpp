/*
 * Links native objects to the script tables that stand for them. A table keeps a handle word under
 * the object key; natives that need the object read that word from argument 0, look it up in the
 * shared handle table and get the live object or null. Script table and handle are both made on
 * first request, so an object that scripts never meet needs neither. The destructor detaches the
 * script table first and then retires the handle.
 */
#include "script/talmyrobject.h"

#include <cstring>

#include "core/crc32.h"
#include "script/dscriptmgr.h"
#include "script/vm.h"

static_assert(TalmyrObject::kTalmyrTypeId == static_cast<int>(Halvoran::Crc32("default").Value()));

namespace {

// Handles: an index into a table of live objects, and the generation the slot
// had when the handle was made. A slot's generation changes whenever its
// object goes, and freed slots are reused in the order they were freed, so a
// handle of a gone object stays stale through many reuses.
constexpr u32 kHandleIndexBits = 18;
constexpr u32 kHandleIndexMask = (1u << kHandleIndexBits) - 1;
// The 14 bits above the index hold the generation, so it runs up to 16383. Index 5 in generation 1
// gives 1 << 18 | 5 = 262149.
constexpr u32 kHandleGenerationMask = (1u << (32 - kHandleIndexBits)) - 1;
constexpr u32 kMaxHandles = 1u << kHandleIndexBits;
constexpr u32 kNoSlot = 0xFFFFFFFFu;

struct HandleSlot {
  TalmyrObject* object;
  u32 generation;  // 1 to kHandleGenerationMask; 0 is never handed out
  u32 nextFree;
};

HandleSlot* saHandles = nullptr;
u32 snHandleCapacity = 0;
u32 snHandlesUsed = 0;  // slots ever handed out
// Free slots form a queue linked through nextFree: taken at the head, added at the tail. Both ends
// are kNoSlot when it is empty.
u32 snFreeHead = kNoSlot;
u32 snFreeTail = kNoSlot;

// Doubling from 256 lands exactly on 262144, the most slots 18 index bits can name; after that
// growth fails. Growing moves the array, so no slot reference may be kept across it, and the new
// half stays unset until AcquireHandle first uses each slot.
bool GrowHandles() {
  if (snHandleCapacity >= kMaxHandles) return false;
  const u32 capacity = snHandleCapacity == 0 ? 256 : snHandleCapacity * 2;
  auto* slots = static_cast<HandleSlot*>(_Mem_Alloc(capacity * sizeof(HandleSlot)));
  if (slots == nullptr) return false;
  if (saHandles != nullptr) {
    std::memcpy(slots, saHandles, snHandleCapacity * sizeof(HandleSlot));
    Mem_Free(saHandles);
  }
  saHandles = slots;
  snHandleCapacity = capacity;
  return true;
}

u32 AcquireHandle(TalmyrObject* object) {
  u32 index;
  if (snFreeHead != kNoSlot) {
    index = snFreeHead;
    snFreeHead = saHandles[index].nextFree;
    if (snFreeHead == kNoSlot) snFreeTail = kNoSlot;
  } else {
    if (snHandlesUsed == snHandleCapacity && !GrowHandles()) {
      VM::Error("No handle left for a script object (%u in use)", snHandlesUsed);
      return 0;
    }
    index = snHandlesUsed++;
    // Only a slot never used before starts at 1; one from the queue keeps the generation
    // ReleaseHandle gave it.
    saHandles[index].generation = 1;
  }
  saHandles[index].object = object;
  saHandles[index].nextFree = kNoSlot;
  return saHandles[index].generation << kHandleIndexBits | index;
}

void ReleaseHandle(u32 handle) {
  const u32 index = handle & kHandleIndexMask;
  HandleSlot& slot = saHandles[index];
  slot.object = nullptr;
  slot.generation = (slot.generation & kHandleGenerationMask) + 1;
  // 16384 would not fit in 14 bits, so the count restarts at 1, skipping 0.
  if (slot.generation > kHandleGenerationMask) slot.generation = 1;
  slot.nextFree = kNoSlot;
  if (snFreeTail == kNoSlot)
    snFreeHead = index;
  else
    saHandles[snFreeTail].nextFree = index;
  snFreeTail = index;
}

// The object a table's object key names, or null.
TalmyrObject* ObjectOfTable(const VM::VMObject* table) {
  const VM::VarType* key = VM::GetTableVar(table, TalmyrObject::ObjectKey());
  if (key == nullptr || key->type != VM::TYPE_USERDATA) return nullptr;
  return TalmyrObject::FromTalmyrHandle(key->value);
}

}  // namespace

u32 TalmyrObject::ObjectKey() {
  static constexpr u32 kKey = Halvoran::Crc32("_talmyrobject").Value();
  return kKey;
}

TalmyrObject* TalmyrObject::FromTalmyrHandle(u32 handle) {
  const u32 index = handle & kHandleIndexMask;
  // An index at or past snHandlesUsed may lie outside the array or name an unset slot, so it is
  // refused before the slot is read.
  if (handle == 0 || index >= snHandlesUsed) return nullptr;
  const HandleSlot& slot = saHandles[index];
  // A released slot already carries its next generation, but its object is null, so even a word
  // with that generation finds nothing.
  return slot.generation == handle >> kHandleIndexBits ? slot.object : nullptr;
}

TalmyrObject::TalmyrObject() = default;

TalmyrObject::~TalmyrObject() {
  ClrTalmyrTable();
  if (mvTalmyrHandle != 0) ReleaseHandle(mvTalmyrHandle);
}

u32 TalmyrObject::GetTalmyrHandle() {
  if (mvTalmyrHandle == 0) mvTalmyrHandle = AcquireHandle(this);
  return mvTalmyrHandle;
}

void TalmyrObject::InitTalmyrFields(VM::VMObject* table) {
  VM::SetTableUserdata(table, ObjectKey(), GetTalmyrHandle());
}

bool TalmyrObject::IsTalmyrType(int typeId) { return typeId == kTalmyrTypeId; }

VM::VMObject* TalmyrObject::GetTalmyrClass() { return nullptr; }

VM::VMObject* TalmyrObject::GetTalmyrTable() {
  if (mpTalmyrTable == nullptr) {
    VM::VMObject* table = VM::NewTable(GetTalmyrClass());
    if (table == nullptr) return nullptr;
    VM::LockObject(table);
    // Stored before the fields are filled, so an InitTalmyrFields override that calls
    // GetTalmyrTable gets this table instead of making another.
    mpTalmyrTable = table;
    InitTalmyrFields(table);
  }
  return mpTalmyrTable;
}

void TalmyrObject::ClrTalmyrTable() {
  if (mpTalmyrTable == nullptr) return;
  // A machine that has been torn down took the table with it.
  if (VM::IsCreated() && VM::CheckObject(mpTalmyrTable) != nullptr) {
    // Scripts may still refer to the table after the unlock; with 0 under the key it names no
    // object.
    VM::SetTableUserdata(mpTalmyrTable, ObjectKey(), 0);
    VM::UnlockObject(mpTalmyrTable);
  }
  mpTalmyrTable = nullptr;
}

void TalmyrObject::TalmyrActivate() {
  if (VM::VMObject* table = GetTalmyrTable()) VM::SetTableUserdata(table, ObjectKey(), GetTalmyrHandle());
}

// Only the table's word changes: the handle stays valid, and TalmyrActivate can store it again.
void TalmyrObject::TalmyrDeactivate() {
  if (VM::VMObject* table = GetTalmyrTable()) VM::SetTableUserdata(table, ObjectKey(), 0);
}

bool TalmyrObject::IsCreated(const VM::VarType* v) {
  const VM::VMObject* table = VM::GetTable(v);
  return table != nullptr && ObjectOfTable(table) != nullptr;
}

// Reads slot 0 whatever the argument count, so callers check nArgs first.
TalmyrObject* TalmyrObject::GetThis(int typeId) { return GetThis(&VM::mpStack[0], typeId); }

TalmyrObject* TalmyrObject::GetThis(const VM::VarType* v, int typeId) {
  const VM::VMObject* table = VM::GetTable(v);
  TalmyrObject* object = table ? ObjectOfTable(table) : nullptr;
  // The virtual type check is what lets a native cast the result to its own class.
  return object != nullptr && object->IsTalmyrType(typeId) ? object : nullptr;
}

void TalmyrObject::DIsCreated(int nArgs, int retSlot) {
  VM::ReturnBool(retSlot, nArgs >= 1 && IsCreated(&VM::mpStack[0]));
}

void TalmyrObject::DIsTable(int nArgs, int retSlot) {
  VM::ReturnBool(retSlot, nArgs >= 1 && VM::mpStack[0].type == VM::TYPE_TABLE);
}

void TalmyrObject::DIsUserdata(int nArgs, int retSlot) {
  VM::ReturnBool(retSlot, nArgs >= 1 && VM::mpStack[0].type == VM::TYPE_USERDATA);
}

void TalmyrObject::DPauseScriptTimer(int nArgs, int) {
  // Assert reports and returns, so the argument count is tested again before the call.
  VM::Assert(nArgs >= 1 && VM::mpStack[0].type == VM::TYPE_BOOLEAN, "DPauseScriptTimer: Error argument is not a bool\n");
  if (nArgs >= 1) DScriptMgr::Pause(static_cast<int>(VM::mpStack[0].value));
}
