/*
 * Keeps the script globals as heap-allocated holders in a hash table keyed by name id, with a
 * direct-mapped cache of holder addresses in front. Reads and writes both go through FindGlobal,
 * which fills the cache on a table hit. SetVar creates holders and keeps the reference counts in
 * step with the stored values. FlushVars and VarCall walk the table through callbacks that get
 * their arguments from a context struct. CreateGlobals must succeed before a global can be stored.
 */
#include "script/vmglobals.h"

#include "core/sniphash.h"
#include "core/snipheap.h"
#include "script/vm.h"

namespace VM {

HashTab* mpVars = nullptr;

CachedGlobal maGlobalCache[kGlobalCacheSize];

namespace {

void ClearGlobalCache() {
  for (CachedGlobal& c : maGlobalCache) c = CachedGlobal{0, nullptr};
}

VarType* FindGlobal(u32 nameId) {
  // Ids that differ by a multiple of 256 share an entry: 5 and 261 both use entry 5, and the later
  // hit evicts the earlier. The holder test keeps id 0 from matching an empty entry.
  CachedGlobal& c = maGlobalCache[nameId % kGlobalCacheSize];
  if (c.holder != nullptr && c.nameId == nameId) return c.holder;
  auto* holder = static_cast<VarType*>(HashTab_Find(mpVars, nameId));
  if (holder != nullptr) c = CachedGlobal{nameId, holder};
  return holder;
}

bool IsCounted(const VarType& v) {
  return v.type == TYPE_STRING || v.type == TYPE_TABLE || v.type == TYPE_FUNCTION;
}

struct FlushContext {
  u32 fileTag;
  int funcsOnly;
};

void FlushOne(HashTab* table, u32 key, void* value, void* user) {
  const auto* ctx = static_cast<const FlushContext*>(user);
  auto* v = static_cast<VarType*>(value);
  if (v->type == TYPE_FUNCTION) {
    const VMObject* fn = GetFunction(v);
    if (fn != nullptr && GetFunctionData(fn)->fileTag == ctx->fileTag) {
      // SetNil overwrites the object word, so a copy is kept to release the reference with.
      const VarType old = *v;
      SetNil(v);
      DecreaseObjectRef(&old);
    }
  }
  if (ctx->funcsOnly) return;
  const bool removable = v->type == TYPE_NIL || v->type == TYPE_BOOLEAN ||
                         (v->type == TYPE_NUMBER && v->flags == 0);
  if (removable) {
    HashTab_Remove(table, key);  // the walk allows removing the entry it is given
    ClearGlobalCache();
    Mem_Free(v);
  }
}

struct CallContext {
  VarCallback fn;
  void* ctx;
};

void CallOne(HashTab*, u32 key, void* value, void* user) {
  const auto* call = static_cast<const CallContext*>(user);
  call->fn(static_cast<int>(key), static_cast<VarType*>(value), call->ctx);
}

// Frees the holder alone and drops no reference its value has, so it suits only teardown.
void FreeHolder(HashTab*, u32, void* value, void*) { Mem_Free(value); }

}  // namespace

bool CreateGlobals() {
  ClearGlobalCache();
  mpVars = HashTab_New(kGlobalBuckets);
  return mpVars != nullptr;
}

void DestroyGlobals() {
  if (mpVars == nullptr) return;
  HashTab_Call(mpVars, FreeHolder, nullptr);
  HashTab_Delete(mpVars);
  // GetVar reads the cache without testing mpVars, so freed holders must not stay in it.
  ClearGlobalCache();
  mpVars = nullptr;
}

void SetVar(unsigned nameId, const VarType* v) {
  if (mpVars == nullptr) return;
  const VarType value = *v;  // v may be the global's own slot
  auto* slot = FindGlobal(nameId);
  if (slot == nullptr) {
    slot = static_cast<VarType*>(_Mem_Alloc(sizeof(VarType)));
    if (slot != nullptr) {
      *slot = VarType{};
      HashTab_Insert(mpVars, nameId, slot);
      // Looking the id up again shows whether the insertion took; if not, the new holder is freed
      // here.
      if (HashTab_Find(mpVars, nameId) != slot) {
        Mem_Free(slot);
        slot = nullptr;
      }
    }
    if (slot == nullptr) {
      Error("Couldn't allocate memory for global 0x%08x", nameId);
      return;
    }
  }
  // Lock the new value before releasing the old, so a global set to its own
  // value keeps it.
  const VarType old = *slot;
  if (IsCounted(value)) {
    if (VMObject* object = GetObject(&value)) LockObject(object);
  }
  *slot = value;
  // Dropping the last reference deletes the object at once, so this follows the store. Setting a
  // global to its own string takes the count from 1 to 2 and back to 1.
  DecreaseObjectRef(&old);
}

VarType* LookUpGlobal(unsigned nameId) {
  return mpVars ? FindGlobal(nameId) : nullptr;
}

void SetVarFunction(unsigned nameId, VMObject* fn) {
  // CheckObject comes first so that kind is read only from a live pool object.
  if (CheckObject(fn) == nullptr || fn->kind != KIND_FUNCTION) {
    Error("SetVarFunction of something that is not a function (global 0x%08x)", nameId);
    return;
  }
  VarType v;
  SetFunction(&v, fn);
  SetVar(nameId, &v);
}

void VarCall(VarCallback fn, void* ctx) {
  if (mpVars == nullptr) return;
  CallContext call{fn, ctx};
  HashTab_Call(mpVars, CallOne, &call);
}

void FlushVars(unsigned fileTag, int funcsOnly) {
  if (mpVars == nullptr) return;
  FlushContext ctx{fileTag, funcsOnly};
  HashTab_Call(mpVars, FlushOne, &ctx);
}

}  // namespace VM
