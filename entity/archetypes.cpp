/*
 * Keeps the registry of archetypes and component schemas behind the single static pointer mpMgr:
 * one hash table by type id, one by name id, plus the shared list blocks and the renames. Create
 * must come first, and a type's schema must be registered before a binary file using it is loaded,
 * since the loader refuses types that FindSchema does not know. A loader builds a record with
 * NewArchetype and NewComponent and hands it over with Insert; from then on the registry owns it.
 * Shared lists belong to the manager, not to the blocks that refer to them, and are released by
 * Destroy or RemoveSharedList.
 */
#include "entity/archetypes.h"

#include <cstring>

#include "core/db_fix.h"
#include "core/sniphash.h"
#include "entity/componentcontainermgr.h"
#include "host/os.h"

ArchetypeMgr* ArchetypeMgr::mpMgr = nullptr;

namespace {

// Word fields are read through be_u32 and be_f32, so they must be aligned.
bool EntryFits(const ComponentStructDescEntry& e, int blockSize) {
  const u32 size = ComponentField_Size(e);
  if (size == 0) return false;
  if (e.kind != FieldString && e.offset % 4 != 0) return false;
  // The binary loader tests a reused list as 4 + count x rowSize bytes; with a row size of 0 any
  // list would pass.
  if (e.kind == FieldTable && e.rowSize == 0) return false;
  // Added in 64 bits so that a large offset cannot wrap. In a 16-byte block a 4-byte field at
  // offset 12 just fits (16 <= 16); at offset 16 it does not.
  return static_cast<u64>(e.offset) + size <= static_cast<u64>(blockSize);
}

void FreeArchetypeCB(HashTab*, u32, void* value, void*) { ArchetypeMgr::FreeArchetype(static_cast<Archetype*>(value)); }

// Frees the schema record alone; the desc table stays with whoever registered it.
void FreeSchemaCB(HashTab*, u32, void* value, void*) { Mem_Free(value); }

}  // namespace

int Archetype_IsPersistent(const Archetype* a) { return a->persistent; }

int Archetype_IsGlobalSave(const Archetype* a) { return a->globalSave; }

ComponentContainerFactory* Archetype_GetFactory(const Archetype* a) {
  const u32 id = a->factory;
  return id != 0 ? ComponentContainerMgr::FindFactory(id) : nullptr;
}

void ArchetypeMgr::Create() {
  if (mpMgr != nullptr) return;
  auto* mgr = new ArchetypeMgr;
  if (mgr == nullptr) return;
  mgr->mpSchemas = HashTab_New(kBuckets);
  mgr->mpArchetypes = HashTab_New(kBuckets);
  if (mgr->mpSchemas == nullptr || mgr->mpArchetypes == nullptr) {
    OSReport("ArchetypeMgr::Create: no memory for the tables\n");
    if (mgr->mpSchemas) HashTab_Delete(mgr->mpSchemas);
    if (mgr->mpArchetypes) HashTab_Delete(mgr->mpArchetypes);
    delete mgr;
    return;
  }
  // Every archetype stays in the table, also one replaced by a later one of
  // the same name: containers may still use it, and Destroy frees it.
  mgr->mpArchetypes->flags |= HASH_FLAG_DUPLICATES;
  // Published only once both tables exist, so the other methods need to test nothing but mpMgr. A
  // second Create returns early and keeps the current registry.
  mpMgr = mgr;
  Dataset_SetFileLoader(DATASET_FILE_ARCHETYPES_TEXT, ArchetypeMgr_LoadTextFile);
  Dataset_SetFileLoader(DATASET_FILE_ARCHETYPES_BINARY, ArchetypeMgr_LoadBinaryFile);
}

void ArchetypeMgr::Destroy() {
  ArchetypeMgr* mgr = mpMgr;
  if (mgr == nullptr) return;
  Dataset_SetFileLoader(DATASET_FILE_ARCHETYPES_TEXT, nullptr);
  Dataset_SetFileLoader(DATASET_FILE_ARCHETYPES_BINARY, nullptr);
  // The values are freed while the tables still list them; deleting the tables first would lose
  // the only way to reach replaced archetypes.
  HashTab_Call(mgr->mpArchetypes, FreeArchetypeCB, nullptr);
  HashTab_Call(mgr->mpSchemas, FreeSchemaCB, nullptr);
  HashTab_Delete(mgr->mpArchetypes);
  HashTab_Delete(mgr->mpSchemas);
  for (int i = 0; i < mgr->mnSharedLists; ++i) Mem_Free(mgr->mapSharedLists[i]);
  delete mgr;
  mpMgr = nullptr;
}

void ArchetypeMgr::RegisterComponent(u32 typeId, int blockSize, const ComponentStructDescEntry* desc, int n) {
  ArchetypeMgr* mgr = mpMgr;
  if (mgr == nullptr) {
    OSReport("ArchetypeMgr::RegisterComponent: no archetype manager; type 0x%08x has no schema\n", typeId);
    return;
  }
  // No entries with a null desc is a valid schema: a component type without described fields.
  if (blockSize < 0 || n < 0 || (n > 0 && desc == nullptr)) {
    OSReport("ArchetypeMgr::RegisterComponent: type 0x%08x: bad schema (block %d bytes, %d entries); refused\n", typeId,
             blockSize, n);
    return;
  }
  // All entries are checked before anything is allocated, so a refused schema leaves an earlier
  // one of the same type in place.
  for (int i = 0; i < n; ++i) {
    if (!EntryFits(desc[i], blockSize)) {
      OSReport("ArchetypeMgr::RegisterComponent: type 0x%08x: field 0x%08x (kind %u at %u) does not fit a block of %d "
               "bytes; refused\n",
               typeId, desc[i].name, desc[i].kind, desc[i].offset, blockSize);
      return;
    }
  }
  auto* schema = static_cast<ComponentSchema*>(_Mem_Alloc(sizeof(ComponentSchema)));
  if (schema == nullptr) return;
  *schema = ComponentSchema{blockSize, desc, n};
  if (void* old = HashTab_Find(mgr->mpSchemas, typeId)) Mem_Free(old);
  HashTab_Insert(mgr->mpSchemas, typeId, schema);
  if (HashTab_Find(mgr->mpSchemas, typeId) != schema) Mem_Free(schema);  // no memory for the entry
}

const ComponentSchema* ArchetypeMgr::FindSchema(u32 typeId) {
  return mpMgr ? static_cast<const ComponentSchema*>(HashTab_Find(mpMgr->mpSchemas, typeId)) : nullptr;
}

// An archetype of the asked name wins over a rename from it. With renames A to B and B to C and
// only C in the table, step 0 misses A, step 1 misses B and step 2 returns C. The loop makes up to
// 33 lookups, the name itself and 32 renames.
Archetype* ArchetypeMgr::Find(u32 nameId) {
  ArchetypeMgr* mgr = mpMgr;
  if (mgr == nullptr) return nullptr;
  // A chain of renames is at most as long as the table; a cycle ends there.
  for (int step = 0; step <= kMaxRenames; ++step) {
    if (auto* a = static_cast<Archetype*>(HashTab_Find(mgr->mpArchetypes, nameId))) return a;
    // The first entry with a matching from id decides; a later rename from the same id has no
    // effect.
    int i = 0;
    while (i < mgr->mnRenames && mgr->maRenames[i].from != nameId) ++i;
    if (i == mgr->mnRenames) return nullptr;
    nameId = mgr->maRenames[i].to;
  }
  return nullptr;
}

void ArchetypeMgr::CallArchetypes(ArchetypeCallback fn, void* user) {
  if (mpMgr == nullptr) return;
  struct Walk {
    ArchetypeCallback fn;
    void* user;
  } walk{fn, user};
  HashTab_Call(
      mpMgr->mpArchetypes,
      [](HashTab* table, u32 key, void* value, void* u) {
        // The table yields replaced archetypes as well, while HashTab_Find gives the newest of a
        // name. Of two records under one name, only the newer equals the found value and reaches
        // fn.
        if (HashTab_Find(table, key) != value) return;  // replaced by a later one
        auto* w = static_cast<Walk*>(u);
        w->fn(static_cast<Archetype*>(value), w->user);
      },
      &walk);
}

u32 ArchetypeMgr::SharedListSize(const ComponentListHeader* list) {
  if (mpMgr == nullptr || list == nullptr) return 0;
  for (int i = 0; i < mpMgr->mnSharedLists; ++i) {
    if (mpMgr->mapSharedLists[i] == list) return mpMgr->mavSharedListSizes[i];
  }
  return 0;
}

int ArchetypeMgr::NumRenames() { return mpMgr ? mpMgr->mnRenames : 0; }

ArchetypeMgr::Rename ArchetypeMgr::GetRename(int i) {
  // An index out of range, or no manager, gives the pair 0, 0.
  return mpMgr && i >= 0 && i < mpMgr->mnRenames ? mpMgr->maRenames[i] : Rename{0, 0};
}

// The record is not in the table yet: until Insert the caller owns it and must free it with
// FreeArchetype when loading fails.
Archetype* ArchetypeMgr::NewArchetype() {
  auto* a = static_cast<Archetype*>(_Mem_Alloc(sizeof(Archetype)));
  if (a == nullptr) return nullptr;
  std::memset(static_cast<void*>(a), 0, sizeof *a);
  a->persistent = 1;
  return a;
}

// Works on a partly filled record, as empty slots are skipped and the index stops at 16 whatever
// the count says. Lists named by the parameter blocks are left alone, because other blocks may
// share them.
void ArchetypeMgr::FreeArchetype(Archetype* a) {
  if (a == nullptr) return;
  const int n = a->numComponents;
  for (int i = 0; i < n && i < kArchetypeMaxComponents; ++i) {
    if (ArchetypeComponent* c = a->components[i].get()) {
      Mem_Free(c->params.get());
      Mem_Free(c);
    }
  }
  Mem_Free(a);
}

ArchetypeComponent* ArchetypeMgr::NewComponent(u32 name, u32 type, int blockSize) {
  auto* c = static_cast<ArchetypeComponent*>(_Mem_Alloc(sizeof(ArchetypeComponent)));
  if (c == nullptr) return nullptr;
  // A block of 0 bytes still gets an address of its own.
  const u32 bytes = blockSize > 0 ? static_cast<u32>(blockSize) : 4;
  auto* block = static_cast<u8*>(_Mem_Alloc(bytes));
  // Entry and block come together or not at all, so a component returned here has its params set.
  if (block == nullptr) {
    Mem_Free(c);
    return nullptr;
  }
  std::memset(block, 0, bytes);
  c->name = name;
  c->type = type;
  c->params.set(block);
  return c;
}

// Takes ownership and needs an existing manager. The record may be freed in here, so a caller must
// not use it afterwards.
void ArchetypeMgr::Insert(Archetype* a) {
  HashTab_Insert(mpMgr->mpArchetypes, a->nameId, a);
  // The lookup is how a failed insertion is noticed: a new entry comes before older ones of its
  // name, so finding another record, or none, means this one was not entered.
  if (HashTab_Find(mpMgr->mpArchetypes, a->nameId) != a) {
    OSReport("ArchetypeMgr: no memory to enter archetype 0x%08x; dropped\n", static_cast<u32>(a->nameId));
    FreeArchetype(a);
  }
}

ComponentListHeader* ArchetypeMgr::AddSharedList(u32 size) {
  ArchetypeMgr* mgr = mpMgr;
  if (mgr->mnSharedLists >= kMaxSharedLists) {
    OSReport("ArchetypeMgr: more than %d shared lists; a list is dropped\n", kMaxSharedLists);
    return nullptr;
  }
  // Raised to at least a full header, so that the count can be written; the raised size is also
  // the one SharedListSize reports.
  size = size < sizeof(ComponentListHeader) ? static_cast<u32>(sizeof(ComponentListHeader)) : size;
  auto* list = static_cast<ComponentListHeader*>(_Mem_Alloc(size));
  if (list == nullptr) return nullptr;
  std::memset(static_cast<void*>(list), 0, size);
  mgr->mapSharedLists[mgr->mnSharedLists] = list;
  mgr->mavSharedListSizes[mgr->mnSharedLists] = size;
  ++mgr->mnSharedLists;
  return list;
}

// Fields that still refer to the block are not cleared, so no parameter block in use may name it
// any more.
void ArchetypeMgr::RemoveSharedList(ComponentListHeader* list) {
  ArchetypeMgr* mgr = mpMgr;
  for (int i = mgr->mnSharedLists - 1; i >= 0; --i) {
    if (mgr->mapSharedLists[i] != list) continue;
    --mgr->mnSharedLists;
    // Filling the gap from the end keeps the array dense but changes the order: removing index 1
    // of 5 moves the list at 4 to 1 and empties slot 4. For the last list this copies the slot
    // onto itself before it is cleared.
    mgr->mapSharedLists[i] = mgr->mapSharedLists[mgr->mnSharedLists];
    mgr->mavSharedListSizes[i] = mgr->mavSharedListSizes[mgr->mnSharedLists];
    mgr->mapSharedLists[mgr->mnSharedLists] = nullptr;
    break;
  }
  Mem_Free(list);
}

int ArchetypeMgr_LoadTextFile(const char* data, int size, const char* fileName) {
  if (ArchetypeMgr::mpMgr == nullptr) return 0;
  // A text that yields no archetype (cut short, empty, another kind of file)
  // takes nothing: the database names it as a file that does not load.
  return ArchetypeMgr::ParseFile(data, size, fileName) > 0 ? 1 : 0;
}

int ArchetypeMgr_LoadBinaryFile(const char* data, int size, const char* fileName) {
  if (ArchetypeMgr::mpMgr == nullptr) return 0;
  // Unlike the text form, a valid binary file without archetypes counts as loaded: LoadFile
  // returns 0 for it and -1 for a refusal.
  return ArchetypeMgr::LoadFile(data, size, fileName) >= 0 ? 1 : 0;
}
