// The binary form of the archetype file (format in entity/archetypefile.h).
// The same walk runs twice: first it only checks every field against the
// data and the schemas, then it builds; so a bad file adds nothing.
#include <cstring>
#include <new>

#include "core/datafile.h"
#include "entity/archetypefile.h"
#include "entity/archetypes.h"
#include "host/os.h"

namespace {

// Both passes fill count and size, so a later reference by index is tested alike in each; block
// stays null while only checking.
struct FileList {
  u32 count;
  u32 size;  // bytes, the count word included
  ComponentListHeader* block;  // while building
};

// Invariant: mAt never passes mSize, because each advance follows a Has that covers it; the data
// must therefore hold at least the 4-byte magic word that mAt starts behind. In the checking pass
// the archetype and block pointers handed down are null, and each step that writes tests for that
// or for mbBuild.
class BinaryWalk {
 public:
  BinaryWalk(const u8* data, u32 size, const char* file, bool build)
      : mData(data), mSize(size), mFile(file), mbBuild(build) {}

  // True when the whole file was walked; false after a message.
  bool Run();
  int Added() const { return mnAdded; }

 private:
  bool Fail(const char* what) {
    OSReport("ArchetypeMgr: %s refused: %s (at byte %u)\n", mFile, what, mAt);
    return false;
  }
  // Compares with the bytes left instead of adding to mAt, so a huge n cannot wrap around; 64 bits
  // leave room for a row count times a row size.
  bool Has(u64 n) const { return n <= mSize - mAt; }
  u32 U32() {
    const u32 v = host::ReadBig<u32>(mData + mAt);
    mAt += 4;
    return v;
  }
  bool ArchetypeRecord();
  bool ComponentRecord(Archetype* a);
  bool ListReference(const ComponentStructDescEntry& e, u8* block);

  const u8* mData;
  u32 mSize;
  const char* mFile;
  bool mbBuild;
  u32 mAt = 4;
  int mnAdded = 0;
  int mnLists = 0;
  FileList maLists[ArchetypeMgr::kMaxSharedLists] = {};
};

// The section count needs no limit of its own: one that is too large runs into the end of the
// data, where the next record is refused.
bool BinaryWalk::Run() {
  while (mAt < mSize) {
    if (!Has(4)) return Fail("a section count is cut short");
    const u32 n = U32();
    for (u32 i = 0; i < n; ++i) {
      if (!ArchetypeRecord()) return false;
    }
  }
  return true;
}

bool BinaryWalk::ArchetypeRecord() {
  if (!Has(sizeof(Archetype))) return Fail("an archetype record is cut short");
  Archetype record;
  std::memcpy(static_cast<void*>(&record), mData + mAt, sizeof record);
  mAt += static_cast<u32>(sizeof record);
  const s32 count = record.numComponents;
  if (count < 0 || count > kArchetypeMaxComponents) return Fail("an archetype has more than 16 components");

  Archetype* a = nullptr;
  if (mbBuild) {
    a = ArchetypeMgr::NewArchetype();
    if (a == nullptr) return Fail("no memory for an archetype");
    std::memcpy(static_cast<void*>(a), &record, sizeof record);
    // The copied slots hold words from the file, not references of this program. With the slots
    // null and the count at 0, FreeArchetype can release a half-built record, as the count then
    // covers just the components attached so far.
    for (auto& slot : a->components) slot.set(nullptr);
    a->numComponents = 0;
  }
  for (s32 c = 0; c < count; ++c) {
    if (!ComponentRecord(a)) {
      // In the checking pass a is null and FreeArchetype returns at once.
      ArchetypeMgr::FreeArchetype(a);
      return false;
    }
  }
  if (mbBuild) {
    ArchetypeMgr::Insert(a);
    ++mnAdded;
  }
  return true;
}

bool BinaryWalk::ComponentRecord(Archetype* a) {
  // The 4 extra bytes cover the block size word that U32 reads after the entry, 16 bytes together.
  if (!Has(sizeof(ArchetypeFileComponent) + 4)) return Fail("a component record is cut short");
  ArchetypeFileComponent entry;
  std::memcpy(static_cast<void*>(&entry), mData + mAt, sizeof entry);
  mAt += static_cast<u32>(sizeof entry);
  const ComponentSchema* schema = ArchetypeMgr::FindSchema(entry.type);
  if (schema == nullptr) return Fail("a component's type has no registered schema");
  const u32 blockSize = U32();
  // Equality matters beyond the format: NewComponent allocates by the schema's size, while the
  // copy below uses the file's.
  if (blockSize != static_cast<u32>(schema->blockSize)) return Fail("a parameter block's size is not its type's");
  if (!Has(blockSize)) return Fail("a parameter block is cut short");

  u8* block = nullptr;
  if (mbBuild) {
    ArchetypeComponent* c = ArchetypeMgr::NewComponent(entry.name, entry.type, schema->blockSize);
    if (c == nullptr) return Fail("no memory for a component");
    a->components[a->numComponents].set(c);
    a->numComponents = a->numComponents + 1;
    block = c->params.get();
    std::memcpy(block, mData + mAt, blockSize);
  }
  mAt += blockSize;

  // Only list and table entries take further bytes from the file, so the order of a schema's
  // entries is part of the format: reordering them would attach lists to the wrong fields.
  for (int i = 0; i < schema->numEntries; ++i) {
    const ComponentStructDescEntry& e = schema->desc[i];
    if (e.kind == FieldList || e.kind == FieldTable) {
      if (!ListReference(e, block)) return false;
    } else if (e.kind == FieldString && block != nullptr) {
      block[e.offset + e.rowSize - 1] = 0;  // a text always ends inside its room
    }
  }
  return true;
}

// Resolves one list field to a shared block and stores the reference in the parameter block. A new
// list gets the next index, so a reference can only name a list defined earlier in the file.
bool BinaryWalk::ListReference(const ComponentStructDescEntry& e, u8* block) {
  const u32 rowSize = e.kind == FieldList ? 4u : e.rowSize;
  if (!Has(4)) return Fail("a list reference is cut short");
  const s32 index = static_cast<s32>(U32());
  ComponentListHeader* list = nullptr;
  if (index == ARCHETYPEFILE_INLINE_LIST) {
    if (!Has(12)) return Fail("a list is cut short");
    const u32 n = U32();
    const u32 r = U32();
    const u32 count = U32();
    if (count != n) return Fail("a list's count is not its item count");
    // This case takes no index: mnLists stays as it was. A list with n = 0 and the right row size
    // is different, as it becomes a real, empty shared list.
    if (n == 0 && r == 0) {
      list = nullptr;  // no list
    } else {
      if (r != rowSize) return Fail("a list's row size is not its field's");
      const u64 bytes = static_cast<u64>(n) * r;
      if (!Has(bytes)) return Fail("a list is cut short");
      if (mnLists >= ArchetypeMgr::kMaxSharedLists ||
          ArchetypeMgr::mpMgr->mnSharedLists + mnLists >= ArchetypeMgr::kMaxSharedLists) {
        return Fail("more than 256 shared lists");
      }
      FileList& f = maLists[mnLists++];
      f.count = count;
      // The count word is included: 3 rows of 4 bytes give 12 + 4 = 16. The sum cannot wrap, since
      // the bytes fit behind a position of at least 4.
      f.size = static_cast<u32>(bytes) + 4;
      if (mbBuild) {
        f.block = ArchetypeMgr::AddSharedList(f.size);
        if (f.block == nullptr) return Fail("no memory for a list");
        f.block->count = count;
        std::memcpy(f.block->Items(), mData + mAt, static_cast<size_t>(bytes));
        list = f.block;
      }
      mAt += static_cast<u32>(bytes);
    }
  } else {
    if (index < 0 || index >= mnLists) return Fail("a list reference names no list of the file");
    const FileList& f = maLists[index];
    // The field reusing a list may have another row size than the one that defined it. A 16-byte
    // list of 3 words passes for a 4-byte row (4 + 12 = 16), but a table with 8-byte rows needs 4
    // + 24 = 28 and is refused.
    if (4 + static_cast<u64>(f.count) * rowSize > f.size) return Fail("a shared list is too small for its field");
    list = f.block;
  }
  // Written for a null list too, so the word the file held at this offset never remains as a
  // reference.
  if (block != nullptr) reinterpret_cast<be_ref<ComponentListHeader>*>(block + e.offset)->set(list);
  return true;
}

}  // namespace

int ArchetypeMgr::LoadFile(const char* data, int length, const char* fileName) {
  if (mpMgr == nullptr) return -1;
  const char* file = fileName ? fileName : "(archetype data)";
  // A negative length becomes 0 here; cast directly, -1 would turn into a size of 4294967295.
  const u32 size = data != nullptr && length > 0 ? static_cast<u32>(length) : 0;
  if (!DataFile_IsBinary(data, size)) {
    OSReport("ArchetypeMgr: %s refused: not a binary archetype file\n", file);
    return -1;
  }
  const auto* bytes = reinterpret_cast<const u8*>(data);
  // The walk's list table is large; keep it off the stack.
  auto* check = static_cast<BinaryWalk*>(_Mem_Alloc(sizeof(BinaryWalk)));
  if (check == nullptr) return -1;
  new (check) BinaryWalk(bytes, size, file, false);
  const bool valid = check->Run();
  int added = -1;
  if (valid) {
    // Constructing anew in the same storage puts mAt back to 4 and empties the list table, so list
    // indices count from 0 again.
    new (check) BinaryWalk(bytes, size, file, true);
    check->Run();
    added = check->Added();
  }
  Mem_Free(check);
  return added;
}
