// The registry of descriptor types and of the descriptor records loaded from
// `.ddf` files (the tuning records of the game).
//
// Each owner registers a type with a record size and either a schema (rows of
// DescriptorEntry, core/descschema.h) or a row parser of its own. Records are
// read from text rows or from binary files (core/descfile.h), kept in the
// manager's own heap as big-endian images, and found by name id and type id.
//
// Descriptor files are outside input. A file is checked whole before any of
// its records is installed: a file that does not read cleanly is refused with
// a message naming it, and the records loaded before it are left as they were.
#pragma once

#include "core/descschema.h"
#include "core/snipheap.h"
#include "core/xmlparse.h"
#include "host/arena.h"
#include "host/types.h"

struct HashTab;
class MemPool;

class DescMgr : public HeapAllocated {
 public:
  static constexpr int kMaxTypes = 64;
  static constexpr int kMaxRecords = 1000;
  static constexpr u32 kTableBuckets = 97;
  static constexpr u32 kGameHeapSize = 0x44000;  // what the game root gives Create
  // Row ids of the file's outer rows in the keyword table.
  static constexpr int kRowDescriptors = 64;
  static constexpr int kRowDescriptorsEnd = 65;
  // Id of the row that closes a record, in each type's group keyword table.
  static constexpr int kRowRecordEnd = 999;

  // A type's own reader of a record's rows: returns the record's name id.
  using XMLParser = int (*)(XML* xml, void* record);
  using FixupFn = void (*)(void* record);
  using EndianFlipFn = void (*)(void* record);

  struct DescType {
    u32 id;
    int size;  // bytes of a record
    const char* name;
    XMLParser parser;  // null for schema types
    FixupFn fixup;
    int numEntries;
    const DescriptorEntry* entries;
    int numGroupKeywords;
    XMLKeyword* groupKeywords;  // {group index, keyword}..., {999, "/name"}, end row
    EndianFlipFn endianFlip;    // kept for the type's owner; records are big-endian already
    int* groupEntries;          // entry index of each group
    char* closingText;          // "/name", the text of the row that ends a record
    int shorterSize;            // an older, shorter binary record also read (0: none)
  };

  // One record (also the in-memory form of a binary file's record header).
  struct Record {
    u32 nameId;
    u32 typeId;
    u32 group;
    u16 ownsData;  // 1: the data is freed with the record
    u16 fixedUp;   // 1 once Fixup has run its type's fix-up on the data
    host::ArenaRef<void> data;
  };
  static_assert(sizeof(Record) == 20);

  // Once: the manager with its heap "DescMgr Heap" of heapSize bytes.
  static void Create(u32 heapSize);
  // Frees every record and table, then returns the heap's block.
  static void Destroy();

  // Registers a type; 1 when done. Refused with a message past 64 types, and
  // for a schema whose fields do not lie inside the record.
  static int RegisterType(int id, const char* name, XMLParser parser, FixupFn fixup, int size,
                          const DescriptorEntry* entries, int count, EndianFlipFn endianFlip);

  // A binary record of the type may also hold only the first `size` bytes (an
  // older layout, before fields were appended): it is read with the missing
  // fields at their defaults. 1 when set; 0 for an unknown type or a size
  // that is not shorter than the record.
  static int AcceptShorterRecords(u32 typeId, int size);

  // Read a text or a binary `.ddf` file; 1 when its records were installed, 0
  // when it was refused (with a message naming fileName).
  static int AddXML(const char* text, int size, int group, const char* fileName = nullptr);
  static int LoadFile(const char* data, int size, const char* fileName = nullptr);

  // Calls each type's fix-up, in registration order, on every record of it
  // not fixed up yet: the game runs it after each load of descriptor files,
  // and a fix-up (colours from 0..255 to 0..1, say) must not run twice.
  static void Fixup();

  // The data of the record with that name id, when its type is `type` or type
  // is -1; null for id 0 or when there is none.
  static void* FindID(int id, int type);
  static void* FindName(const char* name, int type);
  // The data of up to max records of the type, in table order; how many.
  static int FindAllByType(int type, void** out, int max);
  static int CountByType(int type);

  // Removes every record of the group.
  static void Flush(int group);
  // Moves on whenever records leave the table (a flush, a record replaced by
  // a newer one of its name id, the manager's end): whoever keeps pointers to
  // records' data looks them up again once it differs from what it was when
  // they were found.
  static u32 Generation();
  static void Dump();

  // Stores every entry's default at record + base + its offset.
  static void SetDefaults(void* record, const DescriptorEntry* entries, int count, int base);
  // Reads a record's rows (after its opening row) into record. Returns 1 when
  // the record's closing row was read (or the opening row closed itself), 0
  // when the text ended first. The file's name is for messages.
  static int ParseXMLDescriptor(XML* xml, void* record, DescType* type, const char* name,
                                const char* fileName = nullptr);

  // For the disc builder: calls fn for every record, in table order, and the
  // record size of a registered type (0 when there is no such type).
  using RecordFn = void (*)(const Record* record, void* user);
  static void CallRecords(RecordFn fn, void* user);
  static int TypeSize(u32 typeId);

  static DescMgr* mpMgr;

  Heap* GetHeap() const { return mpHeap; }
  int GetNumRecords() const;

 private:
  DescMgr() = default;
  const DescType* FindType(u32 id) const;
  void RebuildKeywords();
  Record* NewRecord(u32 nameId, u32 typeId, u32 group, int size);
  void FreeRecord(Record* record);
  bool Install(Record** records, int count, const char* fileName);
  void Discard(Record** records, int count);
  bool ValidateBinaryRecord(const DescType& type, const u8* data, const char* fileName, u32 at, u32 nameId) const;
  // The record's data as the type holds it: a shorter record's missing
  // fields take their defaults.
  static void FillRecord(const DescType& type, u8* out, const u8* data, u32 dataSize);

  u32 mnHeapSize = 0;
  Heap* mpHeap = nullptr;
  DescType* mpTypes = nullptr;  // kMaxTypes
  int mnNumTypes = 0;
  XMLKeyword* mpKeywords = nullptr;  // kMaxTypes + 3 rows
  HashTab* mpTable = nullptr;
  MemPool* mpPool = nullptr;
};
