// Global script variables: a hash table of 251 buckets keyed by the CRC-32 name
// id of each global, every element a heap-held value.
#pragma once

#include "script/vmobject.h"

struct HashTab;

namespace VM {

extern HashTab* mpVars;
constexpr unsigned kGlobalBuckets = 251;

// Sets (or creates) the global; String, Table and Function values are locked
// while held and the value they replace is released.
void SetVar(unsigned nameId, const VarType* v);
// A direct-mapped cache of global holders by name id in front of the hash
// table: a holder stays at its address until its global is removed, and every
// removal empties the cache. A name that is not a global is never cached.
struct CachedGlobal {
  u32 nameId;
  VarType* holder;
};
constexpr u32 kGlobalCacheSize = 256;
extern CachedGlobal maGlobalCache[kGlobalCacheSize];

// GetVar past the cache; fills it.
VarType* LookUpGlobal(unsigned nameId);

// The global's slot, or null.
inline VarType* GetVar(unsigned nameId) {
  const CachedGlobal& cached = maGlobalCache[nameId % kGlobalCacheSize];
  if (cached.holder != nullptr && cached.nameId == nameId) return cached.holder;
  return LookUpGlobal(nameId);
}
void SetVarFunction(unsigned nameId, VMObject* fn);

// Calls fn for every global, in hash-table order.
using VarCallback = void (*)(int key, VarType* value, void* ctx);
void VarCall(VarCallback fn, void* ctx);

// Clears the functions of one script file: every global holding a Function
// whose file tag is fileTag becomes Nil. Without funcsOnly, every global that
// is then Nil, Boolean or a flag-less Number is removed as well; strings,
// tables, userdata, engine constants and other files' functions stay.
void FlushVars(unsigned fileTag, int funcsOnly);

// Internal to the VM.
bool CreateGlobals();
void DestroyGlobals();

}  // namespace VM
