// The archetype loaders over any file, as text and as binary, with the test
// component types' schemas. Every block and list of every archetype is then
// read whole (a list shorter than its field claims is reported by
// AddressSanitizer), and what was loaded must survive the binary writer and
// loader unchanged in shape.
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "core/snipheap.h"
#include "entity/archetypes.h"
#include "entity/componentfactory.h"
#include "tests/entity/entity_test_types.h"
#include "tools/discwriter/archetypewriter.h"

namespace {

volatile u32 sink;

void ReadArchetype(Archetype* a, void* count) {
  ++*static_cast<int*>(count);
  const int n = a->numComponents;
  if (n < 0 || n > kArchetypeMaxComponents) __builtin_trap();
  for (int i = 0; i < n; ++i) {
    const ArchetypeComponent* c = a->components[i].get();
    const ComponentSchema* schema = ArchetypeMgr::FindSchema(c->type);
    if (schema == nullptr) __builtin_trap();
    const u8* block = c->params.get();
    for (int b = 0; b < schema->blockSize; ++b) sink = sink + block[b];
    for (int e = 0; e < schema->numEntries; ++e) {
      const ComponentStructDescEntry& entry = schema->desc[e];
      if (entry.kind != FieldList && entry.kind != FieldTable) continue;
      const auto* list = reinterpret_cast<const be_ref<ComponentListHeader>*>(block + entry.offset)->get();
      if (list == nullptr) continue;
      const u64 bytes = static_cast<u64>(list->count) * (entry.kind == FieldList ? 4u : entry.rowSize);
      for (u64 k = 0; k < bytes; ++k) sink = sink + list->Items()[k];
    }
  }
}

int ReadAll() {
  int count = 0;
  ArchetypeMgr::CallArchetypes(ReadArchetype, &count);
  return count;
}

void StartManagers() {
  ArchetypeMgr::Create();
  ComponentFactoryMgr::Create();
}

void StopManagers() {
  ComponentFactoryMgr::Destroy();
  ArchetypeMgr::Destroy();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 1 << 20) return 0;
  Mem_InitCoreHeaps();
  StartManagers();
  const int length = static_cast<int>(size);
  const char* bytes = reinterpret_cast<const char*>(data);
  ArchetypeMgr::ParseFile(bytes, length, "fuzz.at");
  ArchetypeMgr::LoadFile(bytes, length, "fuzz.at");
  const int loaded = ReadAll();

  discwriter::ArchetypeFileWriter writer;
  writer.AddLoadedArchetypes();
  const std::vector<u8> written = writer.Bytes();
  StopManagers();

  StartManagers();
  const int reloaded =
      ArchetypeMgr::LoadFile(reinterpret_cast<const char*>(written.data()), static_cast<int>(written.size()), "fuzz");
  if (reloaded < 0 || ReadAll() < loaded) __builtin_trap();
  StopManagers();
  return 0;
}
