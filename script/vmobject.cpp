#include "script/vmobject.h"

#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "core/crc32.h"
#include "core/mempool.h"
#include "core/snipheap.h"
#include "script/vm.h"
#include "script/vmpredecode.h"
#include "script/vmtable.h"

namespace VM {

const char* const apzTypes[kNumTypes] = {"Nil",   "Boolean",  "Number",   "String",
                                         "Table", "Function", "Userdata", "Iterator"};

VMObject* maObjects = nullptr;
u32 mvPoolOffset = 0;
u32 mvPoolObjects = 0;
u16 mavFreeObjects[kMaxObjects];
int mnFreeObjects = 0;
u16 mavTempObjects[kMaxObjects];
int mnTempObjects = 0;

namespace {

// One iterator record per pool slot, so that a foreach takes no heap memory.
IteratorData* saIterators = nullptr;


// Frees a heap block that may be missing.
void Release(void* block) {
  if (block != nullptr) Mem_Free(block);
}

bool IsCounted(int type) { return type == TYPE_STRING || type == TYPE_TABLE || type == TYPE_FUNCTION; }

void AddTemporary(VMObject* object) {
  object->tempIndex = static_cast<s16>(mnTempObjects);
  mavTempObjects[mnTempObjects++] = static_cast<u16>(ObjectIndex(object));
}

void RemoveTemporary(VMObject* object) {
  const int at = object->tempIndex;
  const u16 last = mavTempObjects[--mnTempObjects];
  mavTempObjects[at] = last;
  maObjects[last].tempIndex = static_cast<s16>(at);
  object->tempIndex = -1;
}

void ClearSlot(VMObject* object) {
  object->kind = KIND_FREE;
  object->refCount = 0;
  object->tempIndex = -1;
  object->busy = 0;
  object->classTable.set(nullptr);
  object->payload.set(nullptr);
}

// Gives back an object that its maker could not complete (it is still the
// newest temporary).
void AbandonObject(VMObject* object) {
  RemoveTemporary(object);
  ClearSlot(object);
  mavFreeObjects[mnFreeObjects++] = static_cast<u16>(ObjectIndex(object));
}

// Iterators still walking a table that goes away lose it; their next step ends
// the loop with an error instead of reading the table's released entries.
void DetachIterators(VMObject* table) {
  for (int i = 0; i < kMaxObjects && table->busy > 0; ++i) {
    if (maObjects[i].kind != KIND_ITERATOR) continue;
    IteratorData* it = &saIterators[i];
    if (it->table.get() != table) continue;
    it->table.set(nullptr);
    it->entry.set(nullptr);
    --table->busy;
  }
}

void ReleaseTableEntries(VMObject* table) {
  ChangeTableEpoch();  // the table's slot and entries may be reused
  auto* buckets = static_cast<TableBuckets*>(table->payload.get());
  table->payload.set(nullptr);
  if (buckets == nullptr) return;
  for (auto& head : buckets->heads) {
    TableEntry* entry = head.get();
    while (entry != nullptr) {
      TableEntry* next = entry->next.get();  // the pool reuses the entry's first bytes
      const VarType value = entry->value;
      mpTableEntryPool->DeletePage(entry);
      DecreaseObjectRef(&value);
      entry = next;
    }
  }
  mpTablePool->DeletePage(buckets);
}

// A constant string no longer needs the code of the function that made it.
void ReleaseOwner(VMObject* string) {
  VMObject* owner = string->classTable.get();
  string->classTable.set(nullptr);
  if (owner != nullptr && owner->kind == KIND_FUNCTION && owner->busy > 0) --owner->busy;
}

}  // namespace

const char* TypeName(int type) { return type >= 0 && type < kNumTypes ? apzTypes[type] : "?"; }

bool CreateObjects() {
  maObjects = static_cast<VMObject*>(_Mem_Alloc(kPoolBytes));
  saIterators = static_cast<IteratorData*>(_Mem_Alloc(kMaxObjects * sizeof(IteratorData)));
  if (maObjects == nullptr || saIterators == nullptr) {
    Release(maObjects);
    Release(saIterators);
    maObjects = nullptr;
    saIterators = nullptr;
    mnFreeObjects = 0;
    mnTempObjects = 0;
    return false;
  }
  mvPoolOffset = host::Arena_ToOffset(maObjects);
  mvPoolObjects = kMaxObjects;
  for (int i = 0; i < kMaxObjects; ++i) {
    ClearSlot(&maObjects[i]);
    mavFreeObjects[i] = static_cast<u16>(i);
    saIterators[i] = IteratorData{};
  }
  mnFreeObjects = kMaxObjects;
  mnTempObjects = 0;
  return true;
}

void DestroyObjects() {
  if (maObjects == nullptr) return;
  for (int i = 0; i < kMaxObjects; ++i) {
    if (maObjects[i].kind != KIND_FREE) FreeObject(&maObjects[i]);
  }
  Mem_Free(maObjects);
  Mem_Free(saIterators);
  maObjects = nullptr;
  saIterators = nullptr;
  mvPoolOffset = 0;
  mvPoolObjects = 0;
  mnFreeObjects = 0;
  mnTempObjects = 0;
}

// ---- Checked access ----

int ObjectIndex(const VMObject* object) { return static_cast<int>(object - maObjects); }

u32 ObjectWord(const VMObject* object) { return object ? host::Arena_ToOffset(object) : 0; }


// ---- Values ----

void SetNil(VarType* v) { *v = VarType{}; }

void SetBool(VarType* v, int b) { *v = VarType{TYPE_BOOLEAN, 0, static_cast<u32>(b)}; }

void SetNumber(VarType* v, float f) { *v = VarType{TYPE_NUMBER, 0, std::bit_cast<u32>(f)}; }

void SetUserdata(VarType* v, u32 word) { *v = VarType{TYPE_USERDATA, 0, word}; }

void SetString(VarType* v, VMObject* string) { *v = VarType{TYPE_STRING, 0, ObjectWord(string)}; }

void SetTable(VarType* v, VMObject* table) { *v = VarType{TYPE_TABLE, 0, ObjectWord(table)}; }

void SetFunction(VarType* v, VMObject* function) { *v = VarType{TYPE_FUNCTION, 0, ObjectWord(function)}; }

// ---- Creation ----

VMObject* NewObject() {
  if (mnFreeObjects == 0) {
    Error("Couldn't allocate a script object: all %d are in use", kMaxObjects);
    return nullptr;
  }
  VMObject* object = &maObjects[mavFreeObjects[--mnFreeObjects]];
  AddTemporary(object);
  return object;
}

VMObject* NewString(int size) {
  if (size < 0) size = 0;
  VMObject* string = NewObject();
  if (string == nullptr) return nullptr;
  auto* block = static_cast<u8*>(_Mem_Alloc(static_cast<u32>(size)));
  if (block == nullptr) {
    Error("Couldn't allocate memory for a string of %d bytes", size);
    AbandonObject(string);
    return nullptr;
  }
  string->kind = KIND_HEAPSTRING;
  string->reserved = 0;  // no table key kept yet
  string->stringKey = 0;
  string->payload.set(block);
  return string;
}

u32 StringKey(VMObject* string) {
  if (string->kind != KIND_HEAPSTRING) return Halvoran::Crc32(StringText(string)).Value();
  if ((string->reserved & kStringKeyKept) == 0) {
    string->stringKey = Halvoran::Crc32(StringText(string)).Value();
    string->reserved |= kStringKeyKept;
  }
  return string->stringKey;
}

VMObject* NewString(const char* text) {
  if (text == nullptr) text = "";
  const size_t size = std::strlen(text) + 1;
  VMObject* string = NewString(static_cast<int>(size));
  if (string != nullptr) std::memcpy(string->payload.get(), text, size);
  return string;
}

VMObject* NewTable(VMObject* classTable) {
  if (classTable != nullptr && (CheckObject(classTable) == nullptr || classTable->kind != KIND_TABLE)) {
    Error("NewTable with a class table that is not a live table");
    classTable = nullptr;
  }
  VMObject* table = NewObject();
  if (table == nullptr) return nullptr;
  auto* buckets = mpTablePool ? static_cast<TableBuckets*>(mpTablePool->AllocDataPage()) : nullptr;
  if (buckets == nullptr) {
    Error("Couldn't allocate a table: all %d are in use", kTablePoolSize);
    AbandonObject(table);
    return nullptr;
  }
  for (auto& head : buckets->heads) head.set(nullptr);
  table->kind = KIND_TABLE;
  table->classTable.set(classTable);
  table->payload.set(buckets);
  return table;
}

VMObject* NewIterator() {
  VMObject* iterator = NewObject();
  if (iterator == nullptr) return nullptr;
  IteratorData* data = &saIterators[ObjectIndex(iterator)];
  *data = IteratorData{};
  iterator->kind = KIND_ITERATOR;
  iterator->payload.set(data);
  return iterator;
}

VMObject* NewFunction(unsigned nameId, int nParams, const int* code, int nWords, int fileTag) {
  // The words are copied first and the copy is checked and decoded: code
  // that a compile wrote long before (a whole file is compiled before it is
  // installed) is then read from memory once, by the copy, and the passes
  // over it find it in the cache. Without memory for the copy the original
  // is checked, so that bad code is always reported as refused.
  const bool valid = nWords >= 0 && (nWords == 0 || code != nullptr);
  auto* copy = valid ? static_cast<int*>(_Mem_Alloc(static_cast<u32>(nWords + 1) * sizeof(int))) : nullptr;
  if (copy != nullptr) {
    if (nWords > 0) std::memcpy(copy, code, static_cast<size_t>(nWords) * sizeof(int));
    copy[nWords] = OP_RETURN;  // a function that runs off its end returns nil
  }
  // The check's map of jump targets goes on to the decoder; a function of
  // usual size keeps it in a static buffer.
  static u8 saJumpTargets[4096];
  const u32 mapBytes = valid ? static_cast<u32>(nWords) + 1 : 0;
  u8* targets = mapBytes <= sizeof saJumpTargets ? saJumpTargets : static_cast<u8*>(_Mem_Alloc(mapBytes));
  auto releaseTargets = [&] {
    if (targets != saJumpTargets) Release(targets);
  };
  CodeInfo info{};
  info.jumpTargets = targets;
  const char* why = nullptr;
  if (!CheckCode(copy != nullptr ? copy : code, nWords, &info, &why)) {
    Error("Function 0x%08x refused: %s", nameId, why);
    Release(copy);
    releaseTargets();
    return nullptr;
  }
  VMObject* function = NewObject();
  if (function == nullptr) {
    Release(copy);
    releaseTargets();
    return nullptr;
  }
  auto* data = static_cast<FunctionData*>(_Mem_Alloc(sizeof(FunctionData)));
  DecodedCode* decoded = nullptr;
  if (data != nullptr && copy != nullptr && targets != nullptr) decoded = Predecode(copy, nWords, targets);
  releaseTargets();
  if (decoded == nullptr) {
    Error("Couldn't allocate memory for function 0x%08x", nameId);
    Release(data);
    Release(copy);
    AbandonObject(function);
    return nullptr;
  }
  *data = FunctionData{nameId, nParams, nWords, copy, nullptr, nullptr, static_cast<u32>(fileTag),
                       info.frameSlots, decoded};
  function->kind = KIND_FUNCTION;
  function->payload.set(data);
  return function;
}

VMObject* NewFunction(unsigned nameId, int argc, NativeFunction fn, void* userdata) {
  VMObject* function = NewObject();
  if (function == nullptr) return nullptr;
  auto* data = static_cast<FunctionData*>(_Mem_Alloc(sizeof(FunctionData)));
  if (data == nullptr) {
    Error("Couldn't allocate memory for function 0x%08x", nameId);
    AbandonObject(function);
    return nullptr;
  }
  *data = FunctionData{nameId, argc, 0, nullptr, fn, userdata, 0, 0, nullptr};
  function->kind = KIND_FUNCTION;
  function->payload.set(data);
  return function;
}

// ---- References ----

void LockObject(VMObject* object) {
  object = CheckObject(object);
  if (object == nullptr) {
    Error("LockObject of something that is not a live script object");
    return;
  }
  if (object->refCount == 0) RemoveTemporary(object);
  ++object->refCount;
}

void UnlockObject(VMObject* object) {
  object = CheckObject(object);
  if (object == nullptr || object->refCount <= 0) {
    Error("UnlockObject of an object that holds no reference");
    return;
  }
  if (--object->refCount > 0) return;
  if (object->kind == KIND_FUNCTION && object->busy > 0) {
    // Its code is still running or still holds constant strings: it becomes a
    // temporary again and goes with a later collection.
    AddTemporary(object);
    return;
  }
  DeleteObject(object);
  mavFreeObjects[mnFreeObjects++] = static_cast<u16>(ObjectIndex(object));
}

void DecreaseObjectRef(const VarType* v) {
  if (!IsCounted(v->type)) return;
  if (VMObject* object = GetObject(v)) UnlockObject(object);
}

bool IsVMObject(const VarType* v) { return v->type == TYPE_STRING || v->type == TYPE_TABLE; }

void DeleteObject(VMObject* object) {
  switch (object->kind) {
    case KIND_HEAPSTRING:
      Mem_Free(object->payload.get());
      break;
    case KIND_CONSTSTRING:
      ReleaseOwner(object);
      break;
    case KIND_TABLE:
      if (object->busy > 0) DetachIterators(object);
      ReleaseTableEntries(object);
      break;
    case KIND_ITERATOR: {
      IteratorData* data = GetIteratorData(object);
      if (VMObject* table = data->table.get(); table != nullptr && table->busy > 0) --table->busy;
      *data = IteratorData{};
      break;
    }
    case KIND_FUNCTION: {
      FunctionData* data = GetFunctionData(object);
      if (data != nullptr) {
        Release(data->code);
        FreeDecoded(data->decoded);
        Mem_Free(data);
      }
      break;
    }
    default:
      break;
  }
  ClearSlot(object);
}

void FreeObject(VMObject* object) {
  // Tables go with their pools; constant strings own nothing.
  switch (object->kind) {
    case KIND_HEAPSTRING:
      Mem_Free(object->payload.get());
      break;
    case KIND_FUNCTION: {
      FunctionData* data = GetFunctionData(object);
      if (data != nullptr) {
        Release(data->code);
        FreeDecoded(data->decoded);
        Mem_Free(data);
      }
      break;
    }
    default:
      break;
  }
  ClearSlot(object);
}

void CollectGarbage() {
  // Functions whose code is still in use stay on the list; everything else goes.
  int kept = 0;
  for (int i = 0; i < mnTempObjects; ++i) {
    VMObject* object = &maObjects[mavTempObjects[i]];
    if (object->kind == KIND_FUNCTION && object->busy > 0) {
      object->tempIndex = static_cast<s16>(kept);
      mavTempObjects[kept++] = mavTempObjects[i];
      continue;
    }
    object->tempIndex = -1;
    DeleteObject(object);
    mavFreeObjects[mnFreeObjects++] = mavTempObjects[i];
  }
  mnTempObjects = kept;
}

int NumberToInt(float f) {
  if (std::isnan(f)) return 0;
  if (f >= 2147483647.0f) return INT_MAX;
  if (f <= -2147483648.0f) return INT_MIN;
  return static_cast<int>(f);
}

u32 NumberToU32(float f) {
  if (std::isnan(f) || f <= 0.0f) return 0;
  if (f >= 4294967295.0f) return UINT32_MAX;
  return static_cast<u32>(f);
}

}  // namespace VM
