/*
 * Keeps typed data records, keyed by the hash of their name, in a heap of their own. Types are
 * registered first, each with a schema or a parser; AddXML and LoadFile then build a file's
 * records in a pending list, which Install enters into the shared hash table or Discard frees when
 * the file is refused. Fixup afterwards runs each type's fix-up once per record. Lookups return
 * pointers into the record data, good until the record is replaced, flushed or destroyed, and each
 * of these raises the generation count. Create must come before everything else; without a manager
 * the static calls do nothing or return 0 or null.
 */
#include "core/descmgr.h"

#include <cmath>

#include <cstring>
#include <initializer_list>
#include <memory>

#include "core/crc32.h"
#include "core/descfile.h"
#include "core/mempool.h"
#include "core/reversecrc32mgr.h"
#include "core/sniphash.h"
#include "host/os.h"

DescMgr* DescMgr::mpMgr = nullptr;

namespace {

// Outlives the manager: pointers found before a Destroy are stale after it.
u32 sDescGeneration = 0;

const char* FileLabel(const char* fileName) { return fileName != nullptr ? fileName : "(descriptor data)"; }

// Makes a heap current for a scope; every push is matched by one pop.
class HeapScope {
 public:
  explicit HeapScope(Heap* heap) { Mem_SetHeap(heap); }
  ~HeapScope() { Mem_SetHeap(nullptr); }
  HeapScope(const HeapScope&) = delete;
  HeapScope& operator=(const HeapScope&) = delete;
};

// Runs a type's own code with the caller's heap current again.
class CallerHeapScope {
 public:
  // Popping the manager's heap brings back the one that was current before it. The destructor
  // pushes it again, so the enclosing HeapScope still has its own entry to pop.
  explicit CallerHeapScope(Heap* heap) : mHeap(heap) { Mem_SetHeap(nullptr); }
  ~CallerHeapScope() { Mem_SetHeap(mHeap); }
  CallerHeapScope(const CallerHeapScope&) = delete;
  CallerHeapScope& operator=(const CallerHeapScope&) = delete;

 private:
  Heap* mHeap;
};

bool TypeMatches(const DescMgr::Record* record, int type) {
  // -1 asks for any type, so a type with the id 0xFFFFFFFF could not be asked for alone.
  return type == -1 || record->typeId == static_cast<u32>(type);
}

// Checks that every field of a schema lies inside a record of `size` bytes.
bool SchemaFits(const char* name, int size, const DescriptorEntry* entries, int count) {
  // Widened to 64 bits so that the sums of offset, count and size below cannot wrap round and pass
  // the test.
  const u64 recordSize = static_cast<u64>(size);
  const DescriptorEntry* group = nullptr;
  for (int i = 0; i < count; ++i) {
    const DescriptorEntry& e = entries[i];
    const char* keyword = e.keyword ? e.keyword : "(null)";
    if (e.type > DESC_CUSTOM || e.keyword == nullptr) {
      OSReport("DescMgr: type %s: entry %d has no keyword or an unknown code %u\n", name, i, e.type);
      return false;
    }
    if (e.type == DESC_GROUP) {
      // Later fields belong to this group until the next group entry. A group of size 0 has no
      // elements of its own: the fields after it are measured against the whole record again.
      group = &e;
      if (e.size == 0) continue;
      // The whole array must fit: offset 16 with 4 elements of 12 bytes ends at 64, which a
      // 64-byte record just holds. A group with a selector needs names, and one without needs room
      // for its 4-byte element count.
      if (e.count <= 0 || e.offset + static_cast<u64>(e.count) * e.size > recordSize ||
          (e.selector != nullptr && e.names == nullptr) ||
          (e.selector == nullptr && static_cast<u64>(e.countOffset) + 4 > recordSize)) {
        OSReport("DescMgr: type %s: group %s does not fit a record of %d bytes\n", name, keyword, size);
        return false;
      }
      continue;
    }
    u64 fieldSize = DescriptorEntry_FieldSize(e);
    bool inElement = group != nullptr && group->size != 0;
    // Offsets inside an array group are relative to the element, so the element's size is the
    // bound and not the record's.
    u64 room = inElement ? group->size : recordSize;
    if (fieldSize == 0 || e.offset + fieldSize > room ||
        ((e.type == DESC_ENUM || e.type == DESC_BITFIELD) && e.count > 0 && e.names == nullptr)) {
      OSReport("DescMgr: type %s: field %s does not fit its %s\n", name, keyword, inElement ? "group" : "record");
      return false;
    }
  }
  return true;
}

struct TypeQuery {
  int type;
  void** out;
  int max;
  int found;
};

void CollectByType(HashTab*, u32, void* value, void* user) {
  auto* query = static_cast<TypeQuery*>(user);
  auto* record = static_cast<DescMgr::Record*>(value);
  if (!TypeMatches(record, query->type)) return;
  // A null out turns the walk into a plain count, without an upper bound.
  if (query->out != nullptr) {
    // The walk goes on to the remaining entries, but a full array takes no more and found stays at
    // max.
    if (query->found >= query->max) return;
    query->out[query->found] = record->data.get();
  }
  ++query->found;
}

}  // namespace

void DescMgr::Create(u32 heapSize) {
  // A second call keeps the existing manager and ignores the new size.
  if (mpMgr != nullptr) return;
  Heap* heap = Heap_NewInMem2(heapSize, "DescMgr Heap", ALIGN_8);
  if (heap == nullptr) {
    OSReport("DescMgr: no room for a heap of %u bytes; descriptors are not available\n", heapSize);
    return;
  }
  Heap_DisableTracking(heap);
  DescMgr* mgr = nullptr;
  bool ready = false;
  {
    // The manager and all its tables are allocated with its own heap current, so deleting that
    // heap releases them together.
    HeapScope scope(heap);
    mgr = new DescMgr;
    if (mgr != nullptr) {
      mgr->mnHeapSize = heapSize;
      mgr->mpHeap = heap;
      mgr->mpTypes = static_cast<DescType*>(_Mem_Alloc(sizeof(DescType) * kMaxTypes));
      // Three rows more than there are types: the opening and closing section tags and the
      // terminator.
      mgr->mpKeywords = static_cast<XMLKeyword*>(_Mem_Alloc(sizeof(XMLKeyword) * (kMaxTypes + 3)));
      mgr->mpTable = HashTab_New(kTableBuckets);
      mgr->mpPool = new MemPool(kMaxRecords, sizeof(Record));
      // The pool object can exist without having got all its pages, so its element count is
      // checked too. AddXML and LoadFile size their pending arrays on that count.
      ready = mgr->mpTypes != nullptr && mgr->mpKeywords != nullptr && mgr->mpTable != nullptr &&
              mgr->mpPool != nullptr && mgr->mpPool->GetNumElements() == kMaxRecords;
    }
    if (ready) {
      // With duplicates off, inserting an existing key replaces its value; Install relies on this
      // to replace records.
      HashTab_DuplicatesDisable(mgr->mpTable);
      mgr->RebuildKeywords();
    }
  }
  // The heap scope has ended by here, so the heap is no longer current when it is deleted.
  if (!ready) {
    // Everything made so far lies in the heap and goes with it.
    OSReport("DescMgr: a heap of %u bytes is too small for the manager; descriptors are not available\n", heapSize);
    Heap_Delete(heap);
    return;
  }
  // Published last, so a failed creation leaves mpMgr null and the other calls see no manager.
  mpMgr = mgr;
}

void DescMgr::Destroy() {
  DescMgr* mgr = mpMgr;
  if (mgr == nullptr) return;
  // Cleared before the teardown starts, so a static call made meanwhile finds no manager instead
  // of a half-freed one.
  mpMgr = nullptr;
  ++sDescGeneration;
  {
    HeapScope scope(mgr->mpHeap);
    // The entries keep pointing at freed records during this walk; the table is deleted right
    // after it, so they are not looked up again.
    HashTab_Call(
        mgr->mpTable,
        [](HashTab*, u32, void* value, void* user) {
          static_cast<DescMgr*>(user)->FreeRecord(static_cast<Record*>(value));
        },
        mgr);
    HashTab_Delete(mgr->mpTable);
    delete mgr->mpPool;
    for (int i = 0; i < mgr->mnNumTypes; ++i) {
      Mem_Free(mgr->mpTypes[i].groupKeywords);
      Mem_Free(mgr->mpTypes[i].groupEntries);
      Mem_Free(mgr->mpTypes[i].closingText);
    }
    Mem_Free(mgr->mpTypes);
    Mem_Free(mgr->mpKeywords);
  }
  // Copied out first, because the manager that holds the pointer is deleted before the heap it
  // lies in.
  Heap* heap = mgr->mpHeap;
  delete mgr;
  Heap_Delete(heap);
}

// Checks the schema, builds the keyword rows the text reader needs for the type, and appends the
// type. Returns 1, or 0 when refused. The name and the entries are kept by pointer, not copied, so
// both must stay valid as long as the manager.
int DescMgr::RegisterType(int id, const char* name, XMLParser parser, FixupFn fixup, int size,
                          const DescriptorEntry* entries, int count, EndianFlipFn endianFlip) {
  DescMgr* mgr = mpMgr;
  if (mgr == nullptr || name == nullptr) return 0;
  if (mgr->mnNumTypes >= kMaxTypes) {
    OSReport("DescMgr: type %s refused: all %d type slots are in use\n", name, kMaxTypes);
    return 0;
  }
  // A second type of the same id would run its fix-up over the first one's
  // records (and could not be told apart from it when read).
  if (mgr->FindType(static_cast<u32>(id)) != nullptr) {
    OSReport("DescMgr: type %s refused: the type id %08X is registered already\n", name, static_cast<u32>(id));
    return 0;
  }
  if (size <= 0 || count < 0 || (count > 0 && entries == nullptr) || !SchemaFits(name, size, entries, count)) {
    OSReport("DescMgr: type %s refused: bad record size or schema\n", name);
    return 0;
  }
  // Called before the manager's heap becomes current, so that nothing it may allocate lands there.
  Halvoran::RememberName(name);

  HeapScope scope(mgr->mpHeap);
  int groups = 0;
  for (int i = 0; i < count; ++i) groups += entries[i].type == DESC_GROUP;
  const size_t nameLength = std::strlen(name);
  // One row for each group, one for the closing tag and one for the terminator.
  auto* keywords = static_cast<XMLKeyword*>(_Mem_Alloc(sizeof(XMLKeyword) * (groups + 2)));
  // The extra element keeps the size above zero for a type without groups.
  auto* groupEntries = static_cast<int*>(_Mem_Alloc(sizeof(int) * (groups + 1)));
  // Room for the slash and the terminator: "Door" has 4 characters and "/Door" takes 6 bytes.
  auto* closing = static_cast<char*>(_Mem_Alloc(static_cast<u32>(nameLength + 2)));
  if (keywords == nullptr || groupEntries == nullptr || closing == nullptr) {
    // Frees whichever of the three blocks were obtained, so a refused type takes no room in the
    // heap.
    for (void* block : {static_cast<void*>(keywords), static_cast<void*>(groupEntries), static_cast<void*>(closing)}) {
      if (block != nullptr) Mem_Free(block);
    }
    OSReport("DescMgr: type %s refused: the manager's heap is full\n", name);
    return 0;
  }
  closing[0] = '/';
  std::memcpy(closing + 1, name, nameLength + 1);
  int g = 0;
  for (int i = 0; i < count; ++i) {
    if (entries[i].type != DESC_GROUP) continue;
    // A group's row id is its ordinal among the groups, and groupEntries leads from it back to the
    // schema. For the entries field, group, field, group, the ids 0 and 1 map to the indices 1 and
    // 3.
    keywords[g] = {g, entries[i].keyword};
    groupEntries[g] = i;
    ++g;
  }
  keywords[g] = {kRowRecordEnd, closing};
  keywords[g + 1] = {XML_ID_END, nullptr};

  // The slot is taken only after every check and allocation has succeeded, so a refusal leaves the
  // type list unchanged.
  DescType& type = mgr->mpTypes[mgr->mnNumTypes++];
  type.id = static_cast<u32>(id);
  type.size = size;
  type.name = name;
  type.parser = parser;
  type.fixup = fixup;
  // 0 means that binary records must have the full size, until AcceptShorterRecords sets another.
  type.shorterSize = 0;
  type.numEntries = count;
  type.entries = entries;
  type.numGroupKeywords = groups + 2;
  type.groupKeywords = keywords;
  type.endianFlip = endianFlip;
  type.groupEntries = groupEntries;
  type.closingText = closing;
  mgr->RebuildKeywords();
  return 1;
}

// A type's row id is its index in mpTypes, which lets AddXML index the array with the id it reads.
// With two types, rows 0 and 1 are the types, 2 and 3 the section tags and 4 the terminator. It
// has to run again after each registration, since the new type takes the place of the first
// section row.
void DescMgr::RebuildKeywords() {
  for (int i = 0; i < mnNumTypes; ++i) mpKeywords[i] = {i, mpTypes[i].name};
  mpKeywords[mnNumTypes] = {kRowDescriptors, "descriptors"};
  mpKeywords[mnNumTypes + 1] = {kRowDescriptorsEnd, "/descriptors"};
  mpKeywords[mnNumTypes + 2] = {XML_ID_END, nullptr};
}

const DescMgr::DescType* DescMgr::FindType(u32 id) const {
  for (int i = 0; i < mnNumTypes; ++i) {
    if (mpTypes[i].id == id) return &mpTypes[i];
  }
  return nullptr;
}

// A record with a zeroed, 16-byte aligned block of `size` bytes; null when
// the pool or the heap is exhausted. The manager's heap must be current.
DescMgr::Record* DescMgr::NewRecord(u32 nameId, u32 typeId, u32 group, int size) {
  auto* record = static_cast<Record*>(mpPool->AllocDataPage());
  if (record == nullptr) return nullptr;
  void* data = _Mem_AllocAlign(static_cast<u32>(size), ALIGN_16);
  if (data == nullptr) {
    // The page goes back, so a failure for lack of heap leaves the pool as it was. The callers
    // tell the two causes apart by whether a page is free.
    mpPool->DeletePage(record);
    return nullptr;
  }
  std::memset(data, 0, static_cast<size_t>(size));
  *record = {nameId, typeId, group, 1, 0, host::ArenaRef<void>(data)};
  return record;
}

u32 DescMgr::Generation() { return sDescGeneration; }

// Leaves the table alone: the caller must have replaced or removed the entry, or be about to
// delete the table. The manager's heap must be current.
void DescMgr::FreeRecord(Record* record) {
  if (record->ownsData) Mem_Free(record->data.get());
  record->data.set(nullptr);
  mpPool->DeletePage(record);
}

// Enters records into the table in file order. A record already there under
// the same name id, whatever its type, is replaced and freed. False when a
// record found no room in the table (it is dropped with a message).
bool DescMgr::Install(Record** records, int count, const char* fileName) {
  bool all = true;
  for (int i = 0; i < count; ++i) {
    Record* record = records[i];
    // Looked up before the insert, which overwrites the only pointer the table has to the old
    // record.
    auto* old = static_cast<Record*>(HashTab_Find(mpTable, record->nameId));
    HashTab_Insert(mpTable, record->nameId, record);
    if (old != nullptr) {
      // Only a replacement makes pointers already handed out stale; a new entry leaves the
      // generation as it is.
      ++sDescGeneration;
      // This may be a record from earlier in the same list, when a file names one twice; the later
      // one stays. The loop does not return to earlier slots, so the freed one is not used again.
      FreeRecord(old);
    } else if (HashTab_Find(mpTable, record->nameId) != record) {
      OSReport("DescMgr: %s: no room for the table entry of record 0x%08x; record dropped\n", FileLabel(fileName),
               record->nameId);
      FreeRecord(record);
      all = false;
    }
  }
  return all;
}

// For records that never reached the table: there is no entry to remove, and no lookup can have
// returned them, so the generation stays.
void DescMgr::Discard(Record** records, int count) {
  for (int i = 0; i < count; ++i) FreeRecord(records[i]);
}

// Reads the text row by row and parses each record into a pending block. Nothing enters the table
// until the whole text has been read, so a refused file leaves the records loaded earlier as they
// were. Returns 1 when every record was installed.
int DescMgr::AddXML(const char* text, int size, int group, const char* fileName) {
  DescMgr* mgr = mpMgr;
  if (mgr == nullptr || text == nullptr) return 0;
  const char* label = FileLabel(fileName);
  HeapScope scope(mgr->mpHeap);

  XML reader;
  XML_Init(&reader, 1.0f, text, size);
  // Cannot overflow: each entry holds a page of the pool, which has kMaxRecords pages, and
  // NewRecord returns null when they run out.
  Record* pending[kMaxRecords];
  int numPending = 0;
  const char* refusal = nullptr;
  // Sections opened and not yet closed: a file cut short ends inside one.
  int openSections = 0;
  while (!reader.end && refusal == nullptr) {
    XML_GetRow(&reader, mgr->mpKeywords);
    const int rowId = reader.rowId;
    if (rowId == kRowDescriptors || rowId == kRowDescriptorsEnd) {
      // A closing tag without an opening one leaves the count at 0, so it cannot hide a later
      // section that is never closed.
      openSections += rowId == kRowDescriptors ? 1 : openSections > 0 ? -1 : 0;
      continue;
    }
    if (rowId < 0 || rowId >= mgr->mnNumTypes) {
      // Only an opening tag is reported; stray closing tags and the XML declaration are skipped
      // silently.
      if (rowId == XML_ID_UNKNOWN && reader.opens > 0 && !reader.declaration) {
        OSReport("DescMgr: %s: line %d: no descriptor type \"%s\"; its section is skipped\n", label, reader.line,
                 reader.tag);
      }
      XML_SkipSection(&reader);
      continue;
    }
    DescType* type = &mgr->mpTypes[rowId];
    // The name id is not known yet; 0 holds its place until the parser or the name attribute
    // supplies it.
    Record* record = mgr->NewRecord(0, type->id, static_cast<u32>(group), type->size);
    if (record == nullptr) {
      refusal = mgr->mpPool->GetNumFree() == 0 ? "more records than the manager holds"
                                                : "the manager's heap is full";
      break;
    }
    // Listed before it is parsed, so that a refusal in the middle of the record frees it with the
    // others.
    pending[numPending++] = record;
    void* data = record->data.get();
    if (type->parser != nullptr) {
      CallerHeapScope caller(mgr->mpHeap);
      // A type with its own parser reads the name itself and returns its id.
      record->nameId = static_cast<u32>(type->parser(&reader, data));
    } else if (type->numEntries > 0) {
      char name[XML_VALUE_SIZE];
      XML_Tag1z(&reader, "name", name, true);
      record->nameId = Halvoran::Crc32(name).Value();
      // Taken before the body is read, so the message points to where the record opens and not to
      // where the text ran out.
      const int line = reader.line;
      CallerHeapScope caller(mgr->mpHeap);
      Halvoran::RememberName(name);
      if (!ParseXMLDescriptor(&reader, data, type, name, label)) {
        OSReport("DescMgr: %s: line %d: record \"%s\" of type %s is not closed\n", label, line, name, type->name);
        refusal = "a record is not closed";
      }
    }
  }
  // An unfit number is only reported; the file still loads.
  if (reader.unfit) {
    OSReport("DescMgr: %s: line %d: the number of %s does not fit its field (out of range or not finite); "
             "the field keeps its default\n",
             label, reader.unfitLine, reader.unfitKey);
  }
  // Tested after the loop and only without an earlier refusal, so the first reason found is the
  // one reported.
  if (reader.overflow && refusal == nullptr) {
    OSReport("DescMgr: %s: line %d: a row or value is longer than the reader's buffers\n", label,
             reader.overflowLine);
    refusal = "a row is too long";
  }
  if (openSections > 0 && refusal == nullptr) {
    OSReport("DescMgr: %s: the text ends inside a <descriptors> section; the file may be cut short\n", label);
  }
  if (refusal != nullptr) {
    OSReport("DescMgr: %s refused (%s); none of its records is loaded\n", label, refusal);
    mgr->Discard(pending, numPending);
    return 0;
  }
  return mgr->Install(pending, numPending, fileName) ? 1 : 0;
}

// Lets LoadFile take one further size for a type, besides its full one. For a type of 64 bytes
// with 48 accepted here, records of 48 and 64 bytes load and one of 56 is refused. A later call
// replaces the size set before.
int DescMgr::AcceptShorterRecords(u32 typeId, int size) {
  DescMgr* mgr = mpMgr;
  if (mgr == nullptr) return 0;
  for (int i = 0; i < mgr->mnNumTypes; ++i) {
    DescType& type = mgr->mpTypes[i];
    if (type.id != typeId) continue;
    if (size <= 0 || size >= type.size) return 0;
    type.shorterSize = size;
    return 1;
  }
  return 0;
}

void DescMgr::FillRecord(const DescType& type, u8* out, const u8* data, u32 dataSize) {
  // The defaults must go in first, as the copy then overwrites the front. With 48 of 64 bytes
  // given, bytes 48 to 63 keep their defaults.
  if (dataSize < static_cast<u32>(type.size)) SetDefaults(out, type.entries, type.numEntries, 0);
  std::memcpy(out, data, dataSize);
}

bool DescMgr::ValidateBinaryRecord(const DescType& type, const u8* data, const char* fileName, u32 at,
                                   u32 nameId) const {
  // Appended groups count their elements in the record; a count past the
  // group's elements would send every reader of the record past its end.
  for (int i = 0; i < type.numEntries; ++i) {
    const DescriptorEntry& e = type.entries[i];
    // Groups of size 0 have no elements, and groups with a selector have no count in the record to
    // check.
    if (e.type != DESC_GROUP || e.size == 0 || e.selector != nullptr) continue;
    const s32 n = host::ReadBig<s32>(data + e.countOffset);
    if (n < 0 || n > e.count) {
      OSReport("DescMgr: %s: record at offset %u (type %s): %d elements in group %s, which holds %d\n",
               FileLabel(fileName), at, type.name, n, e.keyword, e.count);
      return false;
    }
  }
  // A float field that is not finite would pass every range test of the code
  // reading the record, and one past its field's limit would overflow what
  // it becomes: the record is refused.
  u32 base = 0;
  // These three describe where the current fields repeat. Outside an array group that is one
  // element at base 0, so one loop serves both cases.
  u32 stride = 0;
  s32 elements = 1;
  const char* group = "";
  for (int i = 0; i < type.numEntries; ++i) {
    const DescriptorEntry& e = type.entries[i];
    if (e.type == DESC_GROUP) {
      group = e.keyword;
      stride = e.size;
      base = stride == 0 ? 0 : e.offset;
      // A selector group has all its elements checked, a counted one only those in use. The count
      // was tested against the group's size in the loop above, so the reads stay inside the
      // record.
      elements = stride == 0 ? 1 : e.selector != nullptr ? e.count : host::ReadBig<s32>(data + e.countOffset);
      continue;
    }
    const int floats = e.type == DESC_VECTOR ? 3
                       : e.type == DESC_COLOUR ? 4
                       : e.type == DESC_FLOAT || e.type == DESC_FLOAT_NODEFAULT || e.type == DESC_ANGLE ||
                               e.type == DESC_COS || e.type == DESC_COSHALF
                           ? 1
                           : 0;
    for (s32 k = 0; k < elements; ++k) {
      for (int f = 0; f < floats; ++f) {
        // For a group at 16 with a stride of 12, the field at offset 4 in element 2 lies at 16 +
        // 24 + 4 = 44. The last term steps through the components of vectors and colours.
        const f32 v = host::ReadBig<f32>(data + base + static_cast<u32>(k) * stride + e.offset + 4 * f);
        if (!std::isfinite(v)) {
          OSReport("DescMgr: %s: record at offset %u (type %s): field %s is not a finite number\n", FileLabel(fileName),
                   at, type.name, e.keyword);
          return false;
        }
        // The magnitude is compared, so the limit holds for both signs; a limit of 0 or less means
        // none.
        if (e.limit > 0 && std::fabs(v) > e.limit) {
          OSReport("DescMgr: %s: record 0x%08x at offset %u (type %s): %s %s %g lies past its limit of %g\n",
                   FileLabel(fileName), nameId, at, type.name, group, e.keyword, static_cast<double>(v),
                   static_cast<double>(e.limit));
          return false;
        }
      }
    }
  }
  return true;
}

// Walks the file twice: first checking every record, then building them. A malformed file is thus
// refused before the manager's pool or heap is touched, and the second walk can use the sizes
// without testing them again.
int DescMgr::LoadFile(const char* data, int size, const char* fileName) {
  DescMgr* mgr = mpMgr;
  if (mgr == nullptr) return 0;
  const char* label = FileLabel(fileName);
  // A negative size is treated as an empty file, which would otherwise become a huge unsigned one.
  const u32 total = size < 0 ? 0 : static_cast<u32>(size);
  if (!DataFile_IsBinary(data, total)) {
    OSReport("DescMgr: %s refused: not a binary descriptor file\n", label);
    return 0;
  }
  const u8* bytes = reinterpret_cast<const u8*>(data);

  // Every record is checked against the buffer and its type before any is read.
  int numRecords = 0;
  for (u32 at = 4; at < total; ++numRecords) {
    DescFileRecordHeader header;
    if (total - at < sizeof header) {
      OSReport("DescMgr: %s refused: record header at offset %u is cut short\n", label, at);
      return 0;
    }
    std::memcpy(&header, bytes + at, sizeof header);
    const u32 dataSize = header.dataSize;
    const u32 dataAt = at + static_cast<u32>(sizeof header);
    // Compared with the bytes that remain and not by adding to dataAt, as a huge dataSize could
    // wrap the sum and pass.
    if (dataSize > total - dataAt) {
      OSReport("DescMgr: %s refused: record at offset %u claims %u bytes, %u remain\n", label, at, dataSize,
               total - dataAt);
      return 0;
    }
    const DescType* type = mgr->FindType(header.typeId);
    if (type == nullptr) {
      OSReport("DescMgr: %s refused: record at offset %u has no registered type (0x%08x)\n", label, at,
               static_cast<u32>(header.typeId));
      return 0;
    }
    const bool shorter = type->shorterSize > 0 && dataSize == static_cast<u32>(type->shorterSize);
    if (dataSize != static_cast<u32>(type->size) && !shorter) {
      OSReport("DescMgr: %s refused: record at offset %u holds %u bytes, type %s has %d\n", label, at, dataSize,
               type->name, type->size);
      return 0;
    }
    // A shorter record is checked as it will be held, defaults and all.
    std::unique_ptr<u8[]> filled;
    const u8* checked = bytes + dataAt;
    if (shorter) {
      filled.reset(new u8[static_cast<size_t>(type->size)]);
      FillRecord(*type, filled.get(), bytes + dataAt, dataSize);
      checked = filled.get();
    }
    if (!mgr->ValidateBinaryRecord(*type, checked, fileName, at, header.nameId)) {
      OSReport("DescMgr: %s refused\n", label);
      return 0;
    }
    // numRecords does not include the current record yet, so the file may hold exactly
    // kMaxRecords, the size of the pending array below.
    if (numRecords >= kMaxRecords) {
      OSReport("DescMgr: %s refused: more than %d records\n", label, kMaxRecords);
      return 0;
    }
    // A record at offset 4 with 48 bytes of data ends at 4 + 24 + 48 = 76, where the next header
    // starts.
    at = dataAt + dataSize;
  }

  HeapScope scope(mgr->mpHeap);
  Record* pending[kMaxRecords];
  int numPending = 0;
  for (u32 at = 4; at < total;) {
    DescFileRecordHeader header;
    std::memcpy(&header, bytes + at, sizeof header);
    const u32 dataSize = header.dataSize;
    const DescType* type = mgr->FindType(header.typeId);
    // The block always has the type's full size, also for a shorter record. This can still fail
    // after the checks: records already loaded use the same pool and heap, and those about to be
    // replaced are freed only in Install.
    Record* record = mgr->NewRecord(header.nameId, header.typeId, header.group, type->size);
    if (record == nullptr) {
      OSReport("DescMgr: %s refused: %s; none of its records is loaded\n", label,
               mgr->mpPool->GetNumFree() == 0 ? "more records than the manager holds" : "the manager's heap is full");
      mgr->Discard(pending, numPending);
      return 0;
    }
    FillRecord(*type, static_cast<u8*>(record->data.get()), bytes + at + sizeof header, dataSize);
    pending[numPending++] = record;
    at += static_cast<u32>(sizeof header) + dataSize;
  }
  return mgr->Install(pending, numPending, fileName) ? 1 : 0;
}

// Goes through the types in the order of registration, so records of an earlier type are fixed
// before those of a later one. Meant to be called again after further loads.
void DescMgr::Fixup() {
  DescMgr* mgr = mpMgr;
  if (mgr == nullptr) return;
  for (int i = 0; i < mgr->mnNumTypes; ++i) {
    const DescType& type = mgr->mpTypes[i];
    if (type.fixup == nullptr) continue;
    HashTab_Call(
        mgr->mpTable,
        [](HashTab*, u32, void* value, void* user) {
          auto* record = static_cast<Record*>(value);
          auto* t = static_cast<const DescType*>(user);
          // The mark keeps a second call from fixing a record twice; only records that came in
          // since are handled.
          if (record->typeId != t->id || record->fixedUp != 0) return;
          t->fixup(record->data.get());
          record->fixedUp = 1;
        },
        const_cast<DescType*>(&type));
  }
}

// An id of 0 is treated as no name. A record found under the id but of another type gives null,
// because the table holds one record for each id, whatever its type.
void* DescMgr::FindID(int id, int type) {
  DescMgr* mgr = mpMgr;
  if (mgr == nullptr || id == 0) return nullptr;
  auto* record = static_cast<Record*>(HashTab_Find(mgr->mpTable, static_cast<u32>(id)));
  if (record == nullptr || !TypeMatches(record, type)) return nullptr;
  return record->data.get();
}

void* DescMgr::FindName(const char* name, int type) {
  return FindID(static_cast<int>(Halvoran::Crc32(name).Value()), type);
}

// Returns how many pointers were written, at most max; CountByType gives the full number to size
// the array.
int DescMgr::FindAllByType(int type, void** out, int max) {
  DescMgr* mgr = mpMgr;
  if (mgr == nullptr || out == nullptr || max <= 0) return 0;
  TypeQuery query{type, out, max, 0};
  HashTab_Call(mgr->mpTable, CollectByType, &query);
  return query.found;
}

int DescMgr::CountByType(int type) {
  DescMgr* mgr = mpMgr;
  if (mgr == nullptr) return 0;
  TypeQuery query{type, nullptr, 0, 0};
  HashTab_Call(mgr->mpTable, CollectByType, &query);
  return query.found;
}

void DescMgr::Flush(int group) {
  DescMgr* mgr = mpMgr;
  if (mgr == nullptr) return;
  struct FlushQuery {
    DescMgr* mgr;
    u32 group;
  } query{mgr, static_cast<u32>(group)};
  // FreeRecord needs the manager's heap current for the whole walk.
  HeapScope scope(mgr->mpHeap);
  HashTab_Call(
      mgr->mpTable,
      [](HashTab* table, u32 key, void* value, void* user) {
        auto* q = static_cast<FlushQuery*>(user);
        auto* record = static_cast<Record*>(value);
        if (record->group != q->group) return;
        ++sDescGeneration;
        // Removed before it is freed, so the table does not hold a dead pointer. This happens
        // inside the walk, which must therefore allow the entry it is visiting to go.
        HashTab_Remove(table, key);
        q->mgr->FreeRecord(record);
      },
      &query);
}

void DescMgr::Dump() {}

// Visits the records of all types and groups. The function must not load or flush, since the walk
// over the table is still running.
void DescMgr::CallRecords(RecordFn fn, void* user) {
  DescMgr* mgr = mpMgr;
  if (mgr == nullptr) return;
  // The table's walk passes on a single pointer, so the function and its argument travel together
  // in this struct.
  struct Call {
    RecordFn fn;
    void* user;
  } call{fn, user};
  HashTab_Call(
      mgr->mpTable,
      [](HashTab*, u32, void* value, void* user) {
        auto* c = static_cast<Call*>(user);
        c->fn(static_cast<const Record*>(value), c->user);
      },
      &call);
}

// The full record size, even when a shorter one is accepted; 0 for an unknown type or without a
// manager.
int DescMgr::TypeSize(u32 typeId) {
  const DescType* type = mpMgr != nullptr ? mpMgr->FindType(typeId) : nullptr;
  return type != nullptr ? type->size : 0;
}

int DescMgr::GetNumRecords() const { return static_cast<int>(HashTab_NumEntries(mpTable)); }
