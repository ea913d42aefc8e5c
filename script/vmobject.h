// Script values and the pool of script objects of the Talmyr virtual machine.
//
// A value (`VM::VarType`) is eight bytes: a type, flags and one 32-bit word.
// Strings, tables, iterators and functions are `VM::VMObject`s of one fixed
// pool of 3072; a value of those types holds the object's arena offset. Every
// use of such a word goes through the checked lookups below (inside the pool,
// on an element boundary, a live object of the kind the type names), so a
// forged or stale value is refused instead of being followed.
//
// Strings, tables and functions are reference counted. Every object is born a
// temporary (reference count 0, on the list of temporaries); storing it in a
// global, a table entry or a native holder locks it, and the last unlock
// deletes it at once. `VM::CollectGarbage` deletes whatever is still temporary.
#pragma once

#include <bit>
#include <cstdint>

#include "host/arena.h"
#include "host/types.h"

namespace VM {

// ---- Values ----

enum : s16 {
  TYPE_NIL = 0,
  TYPE_BOOLEAN = 1,
  TYPE_NUMBER = 2,
  TYPE_STRING = 3,
  TYPE_TABLE = 4,
  TYPE_FUNCTION = 5,
  TYPE_USERDATA = 6,
  TYPE_ITERATOR = 7,
};
constexpr int kNumTypes = 8;

// "Nil", "Boolean", "Number", "String", "Table", "Function", "Userdata", "Iterator".
extern const char* const apzTypes[kNumTypes];
// The name of a type for messages; "?" for a type field outside 0 to 7.
const char* TypeName(int type);

// Flags of a Number global that native code defines as an engine constant: it
// survives the clearing of a script file's globals. The VM itself writes 0.
constexpr u16 VARFLAG_CONSTANT = 1;

struct VarType {
  s16 type = TYPE_NIL;
  u16 flags = 0;
  // Boolean: 0 false, else true. Number: float bits. String, Table, Function,
  // Iterator: arena offset of the object. Userdata: any word (a name id, a
  // TalmyrObject handle, a constant).
  u32 value = 0;

  float GetNumber() const { return std::bit_cast<float>(value); }
};
static_assert(sizeof(VarType) == 8, "a script value is eight bytes");

// A script number as a native integer: truncated toward zero, saturating
// where the integer cannot hold it (as the console's conversion does); NaN
// gives 0. A plain cast of such a number is undefined.
int NumberToInt(float f);
u32 NumberToU32(float f);

// ---- Objects ----

enum : u8 {
  KIND_HEAPSTRING = 0,   // owns a heap character array
  KIND_CONSTSTRING = 1,  // text inside the code words of the function that made it
  KIND_TABLE = 2,
  KIND_ITERATOR = 3,
  KIND_FUNCTION = 4,
  KIND_FREE = 0xFF,
};

struct VMObject {
  u8 kind;
  u8 reserved;    // heap strings: kStringKeyKept once the table key is known
  s16 refCount;   // stored references
  s16 tempIndex;  // position in the list of temporaries, -1 when not on it
  // Tables: iterators walking the table (they are detached when it goes).
  // Functions: calls running its code plus constant strings pointing into it;
  // while non-zero the code is kept even when the last reference goes.
  u16 busy;
  union {
    // Tables: the class table searched first, or null (no reference is held).
    // Constant strings: the function whose code holds the text.
    host::ArenaRef<VMObject> classTable;
    // Heap strings: the table key of the text, once kept (kStringKeyKept).
    u32 stringKey;
  };
  host::ArenaRef<void> payload;  // by kind: characters, buckets, iterator or function record
};
static_assert(sizeof(VMObject) == 16);

// A heap string keeps the table key of its text once it has been computed
// (strings used as keys are hashed once), beside the object's other fields,
// where a lookup by that string finds it without reading the characters. So
// a heap string's text must not change after it has been used as a key.
constexpr u8 kStringKeyKept = 1;

// A native function: argument count and absolute result slot (-1 for none).
using NativeFunction = void (*)(int nArgs, int retSlot);

struct FunctionData {
  u32 nameId;        // CRC-32 of the function's (qualified) name
  int nParams;       // script: parameters; native: registered count, -1 any (never checked)
  int nWords;        // code words, 0 for a native
  int* code;         // owned copy followed by one closing return word; null for a native
  NativeFunction native;
  void* userdata;    // natives only
  u32 fileTag;       // CRC-32 of the defining script file's name, 0 for natives
  int frameSlots;    // frame slots the code addresses (from the code check)
  struct DecodedCode* decoded;  // the interpreter's form of the code; null for a native
};

struct TableEntry {
  host::ArenaRef<TableEntry> next;
  u32 key;
  VarType value;
};
static_assert(sizeof(TableEntry) == 16);

constexpr int kTableBuckets = 17;
struct TableBuckets {
  host::ArenaRef<TableEntry> heads[kTableBuckets];
};

struct IteratorData {
  host::ArenaRef<VMObject> table;    // not counted; null once the table is gone
  host::ArenaRef<TableEntry> entry;  // current entry, null before the first step
  int nextBucket;                    // next bucket to scan, 0 to 17
};

constexpr int kMaxObjects = 3072;
constexpr int kTablePoolSize = 1024;        // bucket arrays
constexpr int kTableEntryPoolSize = 4096;   // table entries

extern VMObject* maObjects;  // the pool (in the arena), kMaxObjects entries
extern u16 mavFreeObjects[kMaxObjects];
extern int mnFreeObjects;
extern u16 mavTempObjects[kMaxObjects];
extern int mnTempObjects;

// Creation. Each new object is a temporary. All return null after a message
// through VM::Error when the pool (or the memory behind the object) is spent.
VMObject* NewObject();
VMObject* NewString(int size);  // uninitialised array of size bytes
VMObject* NewString(const char* text);
// The table key of a string object: the CRC-32 name id of its text.
u32 StringKey(VMObject* string);
VMObject* NewTable(VMObject* classTable);
VMObject* NewIterator();
// A script function: copies the words after checking them (VM::CheckCode);
// code that fails the check is refused.
VMObject* NewFunction(unsigned nameId, int nParams, const int* code, int nWords, int fileTag);
VMObject* NewFunction(unsigned nameId, int argc, NativeFunction fn, void* userdata);

// References.
void LockObject(VMObject* object);
void UnlockObject(VMObject* object);
void DecreaseObjectRef(const VarType* v);  // String, Table and Function values
bool IsVMObject(const VarType* v);         // String and Table values
void DeleteObject(VMObject* object);
void FreeObject(VMObject* object);  // teardown only (VM::Destroy)
void CollectGarbage();

// Checked access. A value word or pointer that is not a live object of the
// expected kind gives null; so does a null value pointer. These run on every
// instruction that touches an object, so they are inline.
u32 ObjectWord(const VMObject* object);  // the value word of an object
VMObject* ObjectFromWord(u32 word);      // any live object
VMObject* CheckObject(const VMObject* object);  // a pointer into the pool at a live object
VMObject* GetObject(const VarType* v);   // the object of a String/Table/Function/Iterator value
VMObject* GetTable(const VarType* v);
VMObject* GetFunction(const VarType* v);
const char* GetString(const VarType* v);  // the characters of a String value
const char* StringText(const VMObject* string);
FunctionData* GetFunctionData(const VMObject* function);
IteratorData* GetIteratorData(const VMObject* iterator);
int ObjectIndex(const VMObject* object);

extern u32 mvPoolOffset;   // arena offset of maObjects
extern u32 mvPoolObjects;  // kMaxObjects while the pool exists, else 0
constexpr u32 kPoolBytes = kMaxObjects * sizeof(VMObject);
static_assert(sizeof(VMObject) == 1u << 4);

// The pool index of the object at `rel` bytes into the pool, or a number of
// at least 2^28 when rel is not on an object boundary: rotating the four
// low bits to the top folds the boundary test and the range test into one
// compare with the pool's size.
inline u32 ObjectIndexAt(u32 rel) { return std::rotr(rel, 4); }

inline bool KindMatchesType(u8 kind, int type) {
  switch (type) {
    case TYPE_STRING:
      return kind == KIND_HEAPSTRING || kind == KIND_CONSTSTRING;
    case TYPE_TABLE:
      return kind == KIND_TABLE;
    case TYPE_FUNCTION:
      return kind == KIND_FUNCTION;
    case TYPE_ITERATOR:
      return kind == KIND_ITERATOR;
    default:
      return false;
  }
}

inline VMObject* ObjectFromWord(u32 word) {
  const u32 index = ObjectIndexAt(word - mvPoolOffset);  // words below the pool wrap round
  if (index >= mvPoolObjects) return nullptr;
  VMObject* object = &maObjects[index];
  return object->kind == KIND_FREE ? nullptr : object;
}

// The live object of the word when it is of this kind, else null (a free
// slot is of no kind).
inline VMObject* ObjectOfKind(u32 word, u8 kind) {
  const u32 index = ObjectIndexAt(word - mvPoolOffset);
  if (index >= mvPoolObjects) return nullptr;
  VMObject* object = &maObjects[index];
  return object->kind == kind ? object : nullptr;
}

inline VMObject* CheckObject(const VMObject* object) {
  // Null, or any address outside the pool, rotates to a huge index.
  const u64 rel = reinterpret_cast<uintptr_t>(object) - reinterpret_cast<uintptr_t>(maObjects);
  const u64 index = std::rotr(rel, 4);
  if (index >= mvPoolObjects) return nullptr;
  VMObject* live = &maObjects[index];
  return live->kind == KIND_FREE ? nullptr : live;
}

inline VMObject* GetObject(const VarType* v) {
  if (v == nullptr) return nullptr;
  VMObject* object = ObjectFromWord(v->value);
  return object != nullptr && KindMatchesType(object->kind, v->type) ? object : nullptr;
}

inline VMObject* GetTable(const VarType* v) {
  if (v == nullptr || v->type != TYPE_TABLE) return nullptr;
  return ObjectOfKind(v->value, KIND_TABLE);
}

inline VMObject* GetFunction(const VarType* v) {
  if (v == nullptr || v->type != TYPE_FUNCTION) return nullptr;
  return ObjectOfKind(v->value, KIND_FUNCTION);
}

inline FunctionData* GetFunctionData(const VMObject* function) {
  return static_cast<FunctionData*>(function->payload.get());
}

inline IteratorData* GetIteratorData(const VMObject* iterator) {
  return static_cast<IteratorData*>(iterator->payload.get());
}

inline const char* StringText(const VMObject* string) { return static_cast<const char*>(string->payload.get()); }

inline const char* GetString(const VarType* v) {
  if (v == nullptr || v->type != TYPE_STRING) return nullptr;
  const VMObject* string = GetObject(v);
  return string ? StringText(string) : nullptr;
}

// Filling values (flags 0).
void SetNil(VarType* v);
void SetBool(VarType* v, int b);
void SetNumber(VarType* v, float f);
void SetUserdata(VarType* v, u32 word);
void SetString(VarType* v, VMObject* string);
void SetTable(VarType* v, VMObject* table);
void SetFunction(VarType* v, VMObject* function);

// Internal to the VM: lays out and tears down the pool.
bool CreateObjects();
void DestroyObjects();

}  // namespace VM
