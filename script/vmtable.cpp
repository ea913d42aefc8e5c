/*
 * Script tables are kept as an array of buckets whose entries hang in singly linked chains, with
 * both the arrays and the entries sized for their own pools. A script value is first turned into a
 * 32-bit key, which picks its bucket by remainder. Writes look for an existing slot and add an
 * entry only when there is none, and a counted object is locked for as long as a table slot holds
 * it. New entries change the table epoch, on which the field caches of decoded functions depend.
 * CreateTables has to succeed before entries can be added.
 */
#include "script/vmtable.h"

#include <new>

#include "core/crc32.h"
#include "core/mempool.h"
#include "script/vm.h"
#include "script/vmpredecode.h"

namespace VM {

MemPool* mpTablePool = nullptr;
MemPool* mpTableEntryPool = nullptr;
u32 mvTableEpoch = 1;

namespace {

TableBuckets* BucketsOf(const VMObject* table) { return static_cast<TableBuckets*>(table->payload.get()); }

void LockValue(const VarType& v) {
  if (!IsCountedType(v.type)) return;
  if (VMObject* object = GetObject(&v)) LockObject(object);
}

VMObject* LiveTable(const VMObject* table) {
  VMObject* object = CheckObject(table);
  return object != nullptr && object->kind == KIND_TABLE ? object : nullptr;
}

}  // namespace

bool CreateTables() {
  mpTablePool = new MemPool(kTablePoolSize, static_cast<int>(sizeof(TableBuckets)));
  mpTableEntryPool = new MemPool(kTableEntryPoolSize, static_cast<int>(sizeof(TableEntry)));
  return mpTablePool != nullptr && mpTableEntryPool != nullptr &&
         mpTablePool->GetNumElements() == kTablePoolSize &&
         mpTableEntryPool->GetNumElements() == kTableEntryPoolSize;
}

void DestroyTables() {
  delete mpTablePool;
  delete mpTableEntryPool;
  mpTablePool = nullptr;
  mpTableEntryPool = nullptr;
}

// The key carries no type: a number and a userdata with the same bits name the same entry.
// Failures report an error and give 0, which a value of all zero bits gives as well.
unsigned MakeTableKey(const VarType* v) {
  switch (v->type) {
    case TYPE_STRING:
      if (VMObject* string = GetObject(v)) return StringKey(string);
      Error("A table index holds a string that no longer exists");
      return 0;
    case TYPE_NUMBER:
    case TYPE_USERDATA:
      return v->value;
    default:
      Error("Don't know how to index a table using a type '%s'", TypeName(v->type));
      return 0;
  }
}

VarType* GetTableVar(const VMObject* table, unsigned key) {
  table = LiveTable(table);
  return table ? FindTableVar(table, key) : nullptr;
}

void SetTableVar(VMObject* table, unsigned key, const VarType* v) {
  table = LiveTable(table);
  if (table == nullptr) {
    Error("Attempt to set a field of something that is not a table");
    return;
  }
  const VarType value = *v;  // v may be the very slot that changes
  if (VarType* slot = FindTableVar(table, key)) {
    StoreInTableSlot(slot, value);
    return;
  }
  AddTableEntry(table, key, value);
}

// Does not look for the key itself, so the caller must know it is absent; a second entry would be
// visited twice by iteration. When the pool is exhausted the table stays as it was and the value
// is not locked.
void AddTableEntry(VMObject* table, unsigned key, const VarType& value) {
  auto* entry = static_cast<TableEntry*>(mpTableEntryPool->AllocDataPage());
  if (entry == nullptr) {
    Error("Couldn't allocate memory for table key");
    return;
  }
  host::ArenaRef<TableEntry>& head = BucketsOf(table)->heads[key % kTableBuckets];
  entry->next = head;
  entry->key = key;
  entry->value = value;
  head.set(entry);
  LockValue(value);
  ChangeTableEpoch();
}

void StoreCountedInTableSlot(VarType* slot, const VarType& value) {
  // Locked before the old value is released, so storing a value over itself
  // never deletes it.
  const VarType old = *slot;
  const VarType copy = value;  // value may be the very slot
  LockValue(copy);
  *slot = copy;
  // Released last, from the copy, so the slot already holds the new value if this deletes the old
  // object.
  DecreaseObjectRef(&old);
}

// The caches are emptied before the count returns to 1, as one filled during the earlier epoch 1
// would otherwise match again.
void RestartTableEpoch() {
  for (int i = 0; i < kMaxObjects && maObjects != nullptr; ++i) {
    if (maObjects[i].kind != KIND_FUNCTION) continue;
    const FunctionData* data = GetFunctionData(&maObjects[i]);
    if (data != nullptr && data->decoded != nullptr) ClearFieldCaches(data->decoded);
  }
  mvTableEpoch = 1;
}

void SetTableUserdata(VMObject* table, unsigned key, u32 value) {
  VarType v;
  SetUserdata(&v, value);
  SetTableVar(table, key, &v);
}

// The chain link is read after fn returns, so fn must not free the entry it is given.
void TableCall(VMObject* table, TableCallback fn, void* ctx) {
  table = LiveTable(table);
  if (table == nullptr) return;
  for (int b = 0; b < kTableBuckets; ++b) {
    for (TableEntry* e = BucketsOf(table)->heads[b].get(); e != nullptr; e = e->next.get()) {
      fn(static_cast<int>(e->key), &e->value, ctx);
    }
  }
}

void TableGetNext(int iterSlot, int dstSlot) {
  VarType* iterValue = &mpStack[iterSlot];
  VMObject* iterator = iterValue->type == TYPE_ITERATOR ? GetObject(iterValue) : nullptr;
  IteratorData* it = iterator ? GetIteratorData(iterator) : nullptr;
  VMObject* table = it ? it->table.get() : nullptr;
  if (table == nullptr) {
    // An iterator that already ran to its end has nextBucket at kTableBuckets, so a further step
    // gives nil without an error.
    if (iterator == nullptr)
      Error("foreach step on a value of type '%s'", TypeName(iterValue->type));
    else if (it->nextBucket < kTableBuckets)
      Error("foreach over a table that no longer exists");
    SetNil(&mpStack[iterSlot]);
    SetNil(&mpStack[dstSlot]);
    return;
  }

  // Resumes after the entry given last. If buckets 0 and 1 are empty and 2 holds A then B, the
  // first step leaves nextBucket at 3 and gives A, the second follows A's link to B, and the third
  // searches from bucket 3.
  TableEntry* entry = it->entry.get();
  if (entry != nullptr) entry = entry->next.get();
  while (entry == nullptr && it->nextBucket < kTableBuckets) {
    entry = BucketsOf(table)->heads[it->nextBucket++].get();
  }
  if (entry != nullptr) {
    it->entry.set(entry);
    mpStack[dstSlot] = entry->value;
    return;
  }
  // Exhausted: the iterator lets go of the table at once.
  it->nextBucket = kTableBuckets;
  it->entry.set(nullptr);
  it->table.set(nullptr);
  if (table->busy > 0) --table->busy;
  SetNil(&mpStack[iterSlot]);
  SetNil(&mpStack[dstSlot]);
}

}  // namespace VM
