// Component parameter data of a world instance over any bytes: the run is
// checked, decoded into the test counter's block, and carried by an instance
// record from which the container manager builds a container (its archetype's
// components, then the instance's). Every decoded list and table is read
// whole.
#include <cstdint>
#include <cstring>
#include <vector>

#include "core/snipheap.h"
#include "entity/archetypes.h"
#include "entity/componentcontainer.h"
#include "entity/componentcontainermgr.h"
#include "entity/componentfactory.h"
#include "entity/instancerecord.h"
#include "entity/streamedinstance.h"
#include "tests/entity/entity_test_types.h"
#include "tools/discwriter/rominstancewriter.h"

namespace {

volatile u32 sink;

void ReadList(const be_ref<ComponentListHeader>& ref, u32 rowSize) {
  const ComponentListHeader* list = ref.get();
  if (list == nullptr) return;
  const u64 bytes = static_cast<u64>(list->count) * rowSize;
  for (u64 k = 0; k < bytes; ++k) sink = sink + list->Items()[k];
}

void ReadCounter(const entitytest::CounterParams& p) {
  ReadList(p.targets, 4);
  ReadList(p.rows, 8);
  for (char c : p.label) sink = sink + static_cast<u8>(c);
}

// The record held in memory, resident at once: this target is about the
// component data, not about how records stream in.
class ResidentInstance : public StreamedInstance {
 public:
  explicit ResidentInstance(::RomInstance* record) : mpRecord(record) {}
  ::RomInstance* RomInstance() const override { return mpRecord; }
  int isReady() const override { return 1; }
  void AddReference() override { ++mnRefs; }
  void Delete(int) override { --mnRefs; }
  u32 InstanceId() const override { return mpRecord->id; }
  int mnRefs = 1;

 private:
  ::RomInstance* mpRecord;
};

const char kArchetypes[] =
    "<archetypes><archetype name='node'><component name='c' type='counter'><list name='targets'>"
    "<item value='a'/></list></component></archetype></archetypes>";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 60000) return 0;
  Mem_InitCoreHeaps();
  const std::vector<u8> input(data, data + size);

  // The run alone, in the arena (lists are pointed at in place).
  auto* run = static_cast<u8*>(_Mem_AllocAlign(static_cast<u32>(size) + 4, ALIGN_32));
  if (run == nullptr) return 0;
  if (size > 0) std::memcpy(run, data, size);
  if (ComponentHeader_CheckRun(run, static_cast<u32>(size), "fuzz")) {
    for (const ComponentHeader* item = reinterpret_cast<const ComponentHeader*>(run); item != nullptr;
         item = ComponentHeader_Next(item)) {
      entitytest::CounterParams block{};
      Component_InitStruct(&block, item->kind == COMPONENTHEADER_KIND_COMPONENT ? ComponentHeader_Next(item) : item,
                           static_cast<unsigned>(entitytest::kCounterSchemaEntries),
                           entitytest::aCounterComponentStructDesc, 0, 0, 1);
      ReadCounter(block);
    }
  }

  // The same bytes as an instance's component entry.
  ArchetypeMgr::Create();
  ComponentFactoryMgr::Create();
  ComponentContainerMgr::Create();
  ArchetypeMgr::ParseFile(kArchetypes, static_cast<int>(sizeof kArchetypes - 1), "fuzz.at");
  discwriter::RomInstanceWriter writer(entitytest::Id("fuzz"), entitytest::Id("node"));
  writer.Components(input);
  const std::vector<u8> bytes = writer.Bytes();
  auto* record = static_cast<RomInstance*>(_Mem_AllocAlign(static_cast<u32>(bytes.size()), ALIGN_32));
  std::memcpy(static_cast<void*>(record), bytes.data(), bytes.size());
  ResidentInstance entry(record);
  Mtx_t identity;
  PSMTX44Identity(identity.m);
  if (ComponentContainer* c = ComponentContainerMgr::CreateContainer(&identity, &entry, 1, 0, nullptr)) {
    for (u32 i = 0; i < c->GetNumComponents(); ++i) {
      Component* component = c->GetComponent(i);
      if (component->GetType() == entitytest::kCounterType)
        ReadCounter(static_cast<entitytest::CounterComponent*>(component)->mParams);
    }
    c->Release();
  }
  ComponentContainerMgr::Destroy();
  ComponentFactoryMgr::Destroy();
  ArchetypeMgr::Destroy();
  Mem_Free(record);
  Mem_Free(run);
  return 0;
}
