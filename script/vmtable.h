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

// MakeTableKey with the commonest keys worked out in place: the word of a
// Number or Userdata, the key a heap string keeps once it has been hashed.
inline unsigned TableKeyOf(const VarType* v) {
  if (v->type == TYPE_NUMBER || v->type == TYPE_USERDATA) return v->value;
  if (v->type == TYPE_STRING) {
    const VMObject* string = ObjectOfKind(v->value, KIND_HEAPSTRING);
    if (string != nullptr && (string->reserved & kStringKeyKept)) return string->stringKey;
  }
  return MakeTableKey(v);
}

// The value slot of the key (the class table's chain first, one level only),
// or null. A table that is not a live table finds nothing.
VarType* GetTableVar(const VMObject* table, unsigned key);

// The value slot of the key in one chain, given by the arena offset of its
// first entry. Offsets are followed rather than pointers so that the end of
// the chain (0) is seen before the offset is turned into an address.
inline VarType* FindInChain(u32 offset, unsigned key) {
  while (offset != 0) {
    auto* entry = static_cast<TableEntry*>(host::Arena_FromOffset(offset));
    if (entry->key == key) return &entry->value;
    offset = entry->next.offset();
  }
  return nullptr;
}

// GetTableVar for a table the caller has already checked (the interpreter).
inline VarType* FindTableVar(const VMObject* table, unsigned key) {
  const unsigned bucket = key % kTableBuckets;
  // A class table that has been released is passed over.
  if (table->classTable.offset() != 0) {
    const VMObject* classTable = table->classTable.get();
    if (classTable->kind == KIND_TABLE) {
      const auto* buckets = static_cast<const TableBuckets*>(classTable->payload.get());
      if (VarType* slot = FindInChain(buckets->heads[bucket].offset(), key)) return slot;
    }
  }
  const auto* buckets = static_cast<const TableBuckets*>(table->payload.get());
  return FindInChain(buckets->heads[bucket].offset(), key);
}

// Stores v under the key: an existing slot (also one of the class table) is
// overwritten, otherwise a new entry goes to the head of the key's bucket.
// String, Table and Function values are locked while stored.
void SetTableVar(VMObject* table, unsigned key, const VarType* v);

// SetTableVar's second half: a new entry for a key that the live table (and
// its class table) does not hold.
void AddTableEntry(VMObject* table, unsigned key, const VarType& value);

// Overwrites a table entry's value slot as SetTableVar does: the new value is
// locked before the old one is released.
void StoreCountedInTableSlot(VarType* slot, const VarType& value);
inline bool IsCountedType(int type) { return static_cast<unsigned>(type - TYPE_STRING) <= TYPE_FUNCTION - TYPE_STRING; }
inline void StoreInTableSlot(VarType* slot, const VarType& value) {
  if (IsCountedType(value.type) || IsCountedType(slot->type)) {
    StoreCountedInTableSlot(slot, value);
  } else {
    *slot = value;
  }
}

// The table epoch: it changes whenever the value slot that a lookup of a key
// in a table finds could change, that is when a table's entries are released
// (the table and its entries may be reused) and when a key is added to any
// table (it may be the class table of another, whose own entry it now
// hides). Entries never leave a live table otherwise, so a slot found under
// one epoch stays the answer for the same table and key until it changes. It
// is never 0, so that 0 can mark an empty cache.
extern u32 mvTableEpoch;
void RestartTableEpoch();  // at the wrap: every field cache is emptied
inline void ChangeTableEpoch() {
  if (++mvTableEpoch == 0) RestartTableEpoch();
}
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
