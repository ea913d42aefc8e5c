/*
 * Builds the binary image in mBytes: the magic word from the constructor, then sections, each a
 * record count followed by its archetypes. A record is a copy of the Archetype struct, then each
 * component's entry, block size and parameter block, then the lists that block refers to. The
 * table of lists already written spans all sections of one writer, so the lists must stay at their
 * addresses until the last section is added.
 */
#include "tools/discwriter/archetypewriter.h"

#include <cstdio>
#include <cstring>

#include "core/datafile.h"
#include "entity/archetypefile.h"
#include "entity/archetypes.h"
#include "tools/discwriter/descwriter.h"

namespace discwriter {

ArchetypeFileWriter::ArchetypeFileWriter() { PutU32(DATAFILE_BINARY_MAGIC); }

void ArchetypeFileWriter::Put(const void* data, size_t size) {
  const size_t at = mBytes.size();
  mBytes.resize(at + size);
  if (size > 0) std::memcpy(mBytes.data() + at, data, size);
}

void ArchetypeFileWriter::PutU32(u32 v) {
  const be_u32 word = v;
  Put(&word, sizeof word);
}

int ArchetypeFileWriter::AddLoadedArchetypes() {
  // Collected before anything is written, because the count precedes the records. An archetype 7
  // with an old name 3 gives two records with the same contents, under ids 7 and 3.
  std::vector<std::pair<const Archetype*, u32>> records;
  ArchetypeMgr::CallArchetypes(
      [](Archetype* a, void* user) {
        static_cast<std::vector<std::pair<const Archetype*, u32>>*>(user)->emplace_back(a, a->nameId);
      },
      &records);
  for (int i = 0; i < ArchetypeMgr::NumRenames(); ++i) {
    const ArchetypeMgr::Rename rename = ArchetypeMgr::GetRename(i);
    bool stored = false;
    // Also sees the records this loop added, so an old name listed twice is written once.
    for (const auto& r : records) stored = stored || r.second == rename.from;
    const Archetype* target = ArchetypeMgr::Find(rename.from);
    if (!stored && target != nullptr) records.emplace_back(target, rename.from);
  }
  PutU32(static_cast<u32>(records.size()));
  for (const auto& r : records) AddArchetype(*r.first, r.second);
  return static_cast<int>(records.size());
}

void ArchetypeFileWriter::AddSection(const std::vector<const Archetype*>& archetypes) {
  PutU32(static_cast<u32>(archetypes.size()));
  for (const Archetype* a : archetypes) AddArchetype(*a, a->nameId);
}

void ArchetypeFileWriter::AddArchetype(const Archetype& a, u32 nameId) {
  Archetype record;
  std::memcpy(static_cast<void*>(&record), &a, sizeof record);
  record.nameId = nameId;
  for (auto& slot : record.components) slot.setOffset(0);  // addresses mean nothing on disc
  Put(&record, sizeof record);

  // The components are read from the original, since the slots of the copy were just cleared.
  const int n = a.numComponents;
  for (int i = 0; i < n; ++i) {
    const ArchetypeComponent* c = a.components[i].get();
    const ComponentSchema* schema = ArchetypeMgr::FindSchema(c->type);
    if (schema == nullptr) continue;  // cannot happen for a loaded archetype
    ArchetypeFileComponent entry;
    entry.name = c->name;
    entry.type = c->type;
    entry.unused = 0;
    Put(&entry, sizeof entry);
    PutU32(static_cast<u32>(schema->blockSize));
    std::vector<u8> block(c->params.get(), c->params.get() + schema->blockSize);
    // List fields hold addresses in memory, so they are zeroed in the copy; the loop after it
    // reads the real ones from c->params.
    for (int k = 0; k < schema->numEntries; ++k) {
      const ComponentStructDescEntry& e = schema->desc[k];
      if (e.kind == FieldList || e.kind == FieldTable) std::memset(block.data() + e.offset, 0, 4);
    }
    Put(block.data(), block.size());
    // References follow the block in the order of the schema's entries. Nothing in the file names
    // the field of a reference, so this order must be kept.
    for (int k = 0; k < schema->numEntries; ++k) {
      const ComponentStructDescEntry& e = schema->desc[k];
      if (e.kind != FieldList && e.kind != FieldTable) continue;
      const auto* slot = reinterpret_cast<const be_ref<const ComponentListHeader>*>(c->params.get() + e.offset);
      AddListReference(slot->get(), e.kind == FieldList ? 4u : e.rowSize);
    }
  }
}

// A list's first use writes it whole and gives it the next index, from 0; a later use writes only
// that index. A null list takes no index.
void ArchetypeFileWriter::AddListReference(const ComponentListHeader* list, u32 rowSize) {
  if (list == nullptr) {
    PutU32(static_cast<u32>(ARCHETYPEFILE_INLINE_LIST));
    PutU32(0);  // n = 0 and R = 0: no list
    PutU32(0);
    PutU32(0);
    return;
  }
  const auto found = mListIndex.find(list);
  if (found != mListIndex.end()) {
    PutU32(static_cast<u32>(found->second));
    return;
  }
  const u32 count = list->count;
  PutU32(static_cast<u32>(ARCHETYPEFILE_INLINE_LIST));
  PutU32(count);
  PutU32(rowSize);
  PutU32(count);
  Put(list->Items(), static_cast<size_t>(count) * rowSize);
  mListIndex[list] = mnLists++;
}

bool ArchetypeFileWriter::WriteTo(const std::string& path) const { return WriteFileBytes(path, mBytes); }

}  // namespace discwriter
