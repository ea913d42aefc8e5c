// Script tables: 17 buckets of entries keyed by 32-bit words, with an optional
// class table whose chain of the same bucket is searched first. Bucket arrays
// and entries come from two pools shared by every table; tables never shrink.
#pragma once

#include "script/vmobject.h"

class MemPool;

namespace VM {

extern MemPool* mpTablePool;       // kTablePoolSize bucket arrays
extern MemPool* mpTableEntryPool;  // kTableEntryPoolSize entries

// The key of a value used as an index: a String's folded CRC-32 name id, a
// Number's float bits, a Userdata's word. Other types report an error and
// give key 0.
unsigned MakeTableKey(const VarType* v);

// The value slot of the key (the class table's chain first, one level only),
// or null. A table that is not a live table finds nothing.
VarType* GetTableVar(const VMObject* table, unsigned key);

// GetTableVar for a table the caller has already checked (the interpreter).
inline VarType* FindTableVar(const VMObject* table, unsigned key) {
  const unsigned bucket = key % kTableBuckets;
  // A class table that has been released is passed over.
  const VMObject* classTable = table->classTable.get();
  if (classTable != nullptr && classTable->kind == KIND_TABLE) {
    const auto* heads = static_cast<const TableBuckets*>(classTable->payload.get())->heads;
    for (TableEntry* e = heads[bucket].get(); e != nullptr; e = e->next.get())
      if (e->key == key) return &e->value;
  }
  const auto* heads = static_cast<const TableBuckets*>(table->payload.get())->heads;
  for (TableEntry* e = heads[bucket].get(); e != nullptr; e = e->next.get())
    if (e->key == key) return &e->value;
  return nullptr;
}

// Stores v under the key: an existing slot (also one of the class table) is
// overwritten, otherwise a new entry goes to the head of the key's bucket.
// String, Table and Function values are locked while stored.
void SetTableVar(VMObject* table, unsigned key, const VarType* v);
// SetTableVar with a Userdata word.
void SetTableUserdata(VMObject* table, unsigned key, u32 value);

// Calls fn for every entry of the table's own buckets, bucket 0 to 16, each
// chain from its head; the class table is not visited.
using TableCallback = void (*)(int key, VarType* value, void* ctx);
void TableCall(VMObject* table, TableCallback fn, void* ctx);

// One step of a foreach over current-frame slots: the next value of the
// iterator in iterSlot goes to dstSlot; when there is none both become Nil.
void TableGetNext(int iterSlot, int dstSlot);

// Internal to the VM: the two pools.
bool CreateTables();
void DestroyTables();

}  // namespace VM
