// Archetypes: the templates of the kinds of game object, and their registry.
//
// An archetype names its components (name, type and a decoded parameter block
// each), whether its containers persist, which container factory builds them
// and which global script functions run on update and on messages. The
// registry also holds the parameter schema of every component type and the
// list blocks that parameter blocks share.
//
// Archetypes come from the archetype file (global/scripts/archetyp.at),
// whole, through the database's ".at" loader: the text form (ParseFile) or,
// when the file begins with 0x1BADBABE, the binary form (LoadFile, format in
// entity/archetypefile.h). In the text form an archetype may derive from an
// earlier one ("parent|name" is then its full name), and renames redirect an
// old archetype name to a new one.
//
// Archetype records and parameter blocks are big-endian images: the same
// bytes as the binary file, with 32-bit slots holding arena offsets.
#pragma once

#include <cstddef>

#include "core/snipheap.h"
#include "entity/componentparams.h"
#include "host/bigendian.h"
#include "host/types.h"

class ComponentContainerFactory;
struct HashTab;

constexpr int kArchetypeMaxComponents = 16;

// One component of an archetype: 12 bytes.
struct ArchetypeComponent {
  be_u32 name;        // the component's instance name id
  be_u32 type;        // the component type id
  be_ref<u8> params;  // the decoded parameter block, of the type's block size, owned
};
static_assert(sizeof(ArchetypeComponent) == 12);

// An archetype: 88 bytes, laid out as the binary file stores it.
struct Archetype {
  be_u32 nameId;        // CRC-32 of the full name ("parent|name" with a parent)
  s8 deprecated;        // read and inherited, not otherwise used
  s8 persistent;        // containers keep their state in the persistence stores
  s8 globalSave;        // the state goes to the game store instead of the mission store
  u8 padding;
  be_s32 numComponents;  // 0 to 16
  be_ref<ArchetypeComponent> components[kArchetypeMaxComponents];
  // The container factory's name id, 0 for the general container. The
  // factories are static objects of the program, so the record keeps the name
  // id (as the binary file does) and Archetype_GetFactory finds the factory.
  be_u32 factory;
  be_u32 updateScript;  // name id of the global function run every frame, 0 for none
  be_u32 eventScript;   // name id of the global function run on every message, 0 for none
};
static_assert(sizeof(Archetype) == 88 && offsetof(Archetype, deprecated) == 4 &&
              offsetof(Archetype, persistent) == 5 && offsetof(Archetype, globalSave) == 6 &&
              offsetof(Archetype, numComponents) == 8 && offsetof(Archetype, components) == 12 &&
              offsetof(Archetype, factory) == 76 && offsetof(Archetype, updateScript) == 80 &&
              offsetof(Archetype, eventScript) == 84);

int Archetype_IsPersistent(const Archetype* a);
int Archetype_IsGlobalSave(const Archetype* a);
// The archetype's container factory, or null for the general container.
ComponentContainerFactory* Archetype_GetFactory(const Archetype* a);

// A component type's parameter schema.
struct ComponentSchema {
  int blockSize;                         // bytes of the parameter block
  const ComponentStructDescEntry* desc;  // the type's schema table
  int numEntries;
};

class ArchetypeMgr : public HeapAllocated {
 public:
  static constexpr u32 kBuckets = 251;
  static constexpr int kMaxSharedLists = 256;
  static constexpr int kMaxRenames = 32;
  static constexpr int kListCapacity = 20;  // items of a list in the text form
  // Words of one multilist in the text form, the count word included.
  static constexpr int kMaxTableWords = 16384;

  struct Rename {
    u32 from;
    u32 to;
  };

  // Once: the two tables, no shared lists, no renames. Installs the loaders of
  // ".at" files.
  static void Create();
  // Frees every archetype with its components and blocks, every schema,
  // every shared list, then the manager; removes the loaders.
  static void Destroy();

  // A component type's schema: blockSize bytes, n entries of desc (which must
  // stay valid). Refused with a message when an entry does not fit the block,
  // when a word field is not 4-byte aligned, or when a string or table entry
  // gives no row size. Called by the type's factory in its Create.
  static void RegisterComponent(u32 typeId, int blockSize, const ComponentStructDescEntry* desc, int n);
  static const ComponentSchema* FindSchema(u32 typeId);

  // The archetype of the name id; else the first rename from that id is
  // followed (renames chain, at most 32 steps); null when neither exists.
  static Archetype* Find(u32 nameId);

  // The text form; returns the number of archetypes it added.
  static int ParseFile(const char* text, int length, const char* fileName = nullptr);
  // The binary form, data at its magic word. The whole file is checked
  // before anything is added; a bad file is refused with a message naming it
  // and adds nothing. Returns the number of archetypes added, -1 when refused.
  static int LoadFile(const char* data, int length, const char* fileName = nullptr);

  // Every archetype that Find reaches by its own name id (not one replaced by
  // a later one of the same name), in table order.
  using ArchetypeCallback = void (*)(Archetype* a, void* user);
  static void CallArchetypes(ArchetypeCallback fn, void* user);
  // The bytes of a shared list block, 0 when the header is not one.
  static u32 SharedListSize(const ComponentListHeader* list);
  static int NumRenames();
  static Rename GetRename(int i);

  static ArchetypeMgr* mpMgr;

  HashTab* mpSchemas = nullptr;     // type id -> ComponentSchema*
  HashTab* mpArchetypes = nullptr;  // name id -> Archetype*, newest first
  int mnSharedLists = 0;
  ComponentListHeader* mapSharedLists[kMaxSharedLists] = {};
  u32 mavSharedListSizes[kMaxSharedLists] = {};
  int mnRenames = 0;
  Rename maRenames[kMaxRenames] = {};

  // ---- for the loaders ----

  // A new archetype record: no components, persistent 1, the rest 0.
  static Archetype* NewArchetype();
  // Frees the record, its components and their blocks.
  static void FreeArchetype(Archetype* a);
  // A component entry with a zero-filled block of blockSize bytes; null when
  // there is no memory.
  static ArchetypeComponent* NewComponent(u32 name, u32 type, int blockSize);
  // Enters the archetype under its name id; it replaces an older one of that
  // name for Find.
  static void Insert(Archetype* a);
  // A new shared block of size bytes (count 0) appended to the shared lists;
  // null when the lists are full or there is no memory.
  static ComponentListHeader* AddSharedList(u32 size);
  // Frees a shared block and removes it (the last one takes its place).
  static void RemoveSharedList(ComponentListHeader* list);
};

// Loaders of ".at" files for the database (installed by ArchetypeMgr::Create).
int ArchetypeMgr_LoadTextFile(const char* data, int size, const char* fileName);
int ArchetypeMgr_LoadBinaryFile(const char* data, int size, const char* fileName);
