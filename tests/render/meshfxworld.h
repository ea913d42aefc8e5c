// Mesh components (trails, water, scrolling and shearing meshes) in
// containers made from archetype text, over the written night scene of the
// effect pictures, with streamed mesh entries played by meshes written with
// the disc writer and the light manager the mesh component lights with.
#pragma once

#include <cstdlib>
#include <cstring>
#include <deque>
#include <vector>

#include "entity/instancerecord.h"
#include "entity/streamedinstance.h"
#include "tools/discwriter/rominstancewriter.h"

#include "render/components/meshentry.h"
#include "render/lightmgr.h"
#include "tests/render/effectscene.h"
#include "tests/render/meshcomponentfixture.h"

namespace meshfxscene {

using effectscene::Id;

// A resident instance record, held as World streaming would hold it.
class FakeInstance final : public StreamedInstance {
 public:
  explicit FakeInstance(std::vector<u8> bytes) : mWords((bytes.size() + 3) / 4) {
    std::memcpy(mWords.data(), bytes.data(), bytes.size());
  }
  ::RomInstance* RomInstance() const override {
    return reinterpret_cast<::RomInstance*>(const_cast<u32*>(mWords.data()));
  }
  int isReady() const override { return 1; }
  void AddReference() override {}
  void Delete(int) override {}
  u32 InstanceId() const override { return RomInstance()->id; }

 private:
  std::vector<u32> mWords;
};

// The fake mesh entries, with an instance's mesh named by its mesh entry.
inline const MeshEntryOps kInstanceMeshOps = [] {
  MeshEntryOps ops = meshtest::kFakeOps;
  ops.instanceMeshName = [](const RomInstance* record) -> u32 {
    const be_u32* data = RomInstance_FindStreamEntry(record, ROMINSTANCE_ENTRY_MESH);
    return data != nullptr ? data[1].get() : 0u;
  };
  return ops;
}();

class MeshFxTest : public effectscene::EffectTest {
 protected:
  void SetUp() override {
    EffectTest::SetUp();
    meshtest::Entries().clear();
    MeshEntry_Install(&kInstanceMeshOps);
    ASSERT_NE(LightMgr::Create(), nullptr);
  }
  // The containers let go of their meshes before the meshes go.
  void TearDown() override {
    ComponentContainerMgr::Destroy();
    mInstances.clear();
    meshtest::Entries().clear();
    MeshEntry_Install(nullptr);
    LightMgr::Destroy();
    EffectTest::TearDown();
  }
  // A mesh the stream delivers under the name, loaded or still streaming.
  static meshtest::FakeMeshEntry& Offer(const char* name, const discwriter::MeshDescription& mesh, bool loaded = true) {
    meshtest::FakeMeshEntry& e = meshtest::Entries()[Id(name)];
    e.mesh.Load(mesh);
    e.loaded = loaded;
    return e;
  }
  ComponentContainer* Place(const char* archetype, const Mtx_t& at) { return Make(archetype, at, ++mIds); }
  // A container of the archetype built from an instance record, which the
  // writer has been given its entries (its mesh, its tree particles).
  ComponentContainer* PlaceInstance(discwriter::RomInstanceWriter& writer, const Mtx_t& at) {
    mInstances.emplace_back(writer.Bytes());
    return ComponentContainerMgr::CreateContainer(&at, &mInstances.back(), 0, 0, nullptr);
  }
  // The mesh entry of an instance record: word 1 names the mesh.
  static std::vector<u8> MeshEntry(const char* mesh) {
    const u32 name = Id(mesh);
    return {0, 0, 0, 0, static_cast<u8>(name >> 24), static_cast<u8>(name >> 16), static_cast<u8>(name >> 8),
            static_cast<u8>(name)};
  }
  u32 mIds = 0;
  std::deque<FakeInstance> mInstances;
};

}  // namespace meshfxscene
