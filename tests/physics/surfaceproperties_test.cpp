// Surface and material properties: the material table's steps, where a
// container's surface comes from (its own, a surface ref, the default shared
// container), owned records for instances with parameters of their own, the
// grapple frame, and the surface a body carries.
#include <gtest/gtest.h>

#include <cstring>

#include "entity/archetypes.h"
#include "entity/componentcontainer.h"
#include "entity/componentcontainermgr.h"
#include "physics/havokphysics.h"
#include "physics/materialpropertiescomponent.h"
#include "physics/physicalcomponent.h"
#include "physics/surfacepropertiescomponent.h"
#include "physics/surfacerefcomponent.h"
#include "stream/rominstance.h"
#include "tests/physics/scene_fixture.h"
#include "tools/discwriter/componentdatawriter.h"
#include "tools/discwriter/rominstancewriter.h"

namespace {

using scene::Id;

const char* const kSurfaceArchetypes = R"(
<archetypes>
  <archetype name="metal">
    <component name="surface" type="surfaceproperties">
      <markmtx name="grapplemtx" pos="0 1 0" quat="0 0 0 1"/>
      <bool name="iswalkonly" value="1"/>
    </component>
    <component name="materials" type="materialproperties">
      <multilist name="materialproperties" numlists="4" numitems="6">
        <mllist type="crc32">
          <mlitem value="metal"/> <mlitem value="metal"/> <mlitem value="metal"/>
          <mlitem value="wood"/> <mlitem value="stone"/> <mlitem value="stone"/>
        </mllist>
        <mllist type="crc32">
          <mlitem value="land"/> <mlitem value="land"/> <mlitem value="land"/>
          <mlitem value="land"/> <mlitem value="hit"/> <mlitem value="hit"/>
        </mllist>
        <mllist type="float">
          <mlitem value="10"/> <mlitem value="0"/> <mlitem value="5"/>
          <mlitem value="0"/> <mlitem value="2"/> <mlitem value="2"/>
        </mllist>
        <mllist type="crc32">
          <mlitem value="crash"/> <mlitem value="thud"/> <mlitem value="clang"/>
          <mlitem value="creak"/> <mlitem value="first"/> <mlitem value="second"/>
        </mllist>
      </multilist>
    </component>
  </archetype>
  <archetype name="plain">
    <component name="body" type="physical">
      <bool name="isactive" value="1"/>
      <crc32 name="collisionsurface" value="box_ics"/>
    </component>
  </archetype>
</archetypes>
)";

class SurfaceTest : public scene::SceneTest {
 protected:
  void SetUp() override {
    SceneTest::SetUp();
    LoadArchetypes(kSurfaceArchetypes);
    // The default shared container's archetype, made as a loader would.
    Archetype* a = ArchetypeMgr::NewArchetype();
    a->nameId = SurfacePropertiesComponent::kDefaultArchetype;
    ArchetypeComponent* entry =
        ArchetypeMgr::NewComponent(Id("surface"), SurfacePropertiesComponent::kType, sizeof(SurfacePropertiesRecord));
    reinterpret_cast<SurfacePropertiesRecord*>(entry->params.get())->materialId = Id("concrete");
    a->components[0].set(entry);
    a->numComponents = 1;
    ArchetypeMgr::Insert(a);
  }

  // A container from an instance record of the archetype with the component
  // data run.
  static ComponentContainer* FromInstance(u32 id, const char* archetype, const std::vector<u8>& run) {
    discwriter::RomInstanceWriter writer(id, Id(archetype));
    if (!run.empty()) writer.Components(run);
    RomInstanceStr* entry = StreamInstance(writer.Bytes());
    if (entry == nullptr) return nullptr;
    const Mtx_t at = Placement({0, 0, 0});
    ComponentContainer* c = ComponentContainerMgr::CreateContainer(&at, entry, 0, 0, nullptr);
    entry->Delete(0);
    return c;
  }
};

// The row of the material and event with the highest threshold that the
// magnitude reaches; thresholds act as steps.
TEST_F(SurfaceTest, TheMaterialTableAnswersPerMaterialAndEvent) {
  auto* table = Find<MaterialPropertiesComponent>(MakeAt("metal", {0, 0, 0}));
  ASSERT_NE(table, nullptr);
  const struct {
    const char* material;
    const char* event;
    float x;
    int index;
    const char* attribute;
  } cases[] = {
      {"metal", "land", 0.0f, 1, "thud"},     {"metal", "land", 4.9f, 1, "thud"},
      {"metal", "land", 5.0f, 2, "clang"},    {"metal", "land", 9.9f, 2, "clang"},
      {"metal", "land", 10.0f, 0, "crash"},   {"metal", "land", 99.0f, 0, "crash"},
      {"metal", "land", -1.0f, -1, nullptr},  // below every threshold
      {"wood", "land", 3.0f, 3, "creak"},     {"metal", "grab", 5.0f, -1, nullptr},
      {"stone", "hit", 2.0f, 4, "first"},     // equal thresholds: the first wins
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.material) + " " + c.event + " " + std::to_string(c.x));
    EXPECT_EQ(table->GetMaterialIndex(Id(c.material), Id(c.event), c.x), c.index);
    EXPECT_EQ(static_cast<u32>(table->GetMaterialAttribute(static_cast<int>(Id(c.material)),
                                                           static_cast<int>(Id(c.event)), c.x)),
              c.attribute ? Id(c.attribute) : 0u);
  }

  // A table that was never set (the fill pattern) or is missing answers none.
  MaterialPropertiesRecord unset;
  unset.table.setOffset(MaterialPropertiesComponent::kNeverSet);
  MaterialPropertiesComponent never(0, nullptr, &unset);
  EXPECT_EQ(never.GetMaterialIndex(Id("metal"), Id("land"), 5.0f), -1);
  EXPECT_EQ(never.GetMaterialAttribute(static_cast<int>(Id("metal")), static_cast<int>(Id("land")), 5.0f), 0);
  MaterialPropertiesComponent none(0, nullptr, nullptr);
  EXPECT_EQ(none.GetMaterialIndex(Id("metal"), Id("land"), 5.0f), -1);
}

// Its own, else the shared container a surface ref names, else the default.
TEST_F(SurfaceTest, AContainersSurfaceComesFromItselfARefOrTheDefault) {
  OfferBox("box_ics", 0.5f);
  ComponentContainer* metal = MakeAt("metal", {0, 0, 0});
  ComponentContainer* plain = MakeAt("plain", {0, 0, 0});
  discwriter::ComponentDataWriter run;
  run.Component("ref", "surfaceref");
  const u32 target = Id("metal");
  const u8 word[4] = {static_cast<u8>(target >> 24), static_cast<u8>(target >> 16), static_cast<u8>(target >> 8),
                      static_cast<u8>(target)};
  run.Raw(0x7DEF7410, 2, word, 4);
  ComponentContainer* borrowing = FromInstance(300, "plain", run.Bytes());
  ASSERT_NE(borrowing, nullptr);

  SurfacePropertiesComponent* own = SurfacePropertiesComponent::FromComponentContainer(metal);
  ASSERT_NE(own, nullptr);
  EXPECT_EQ(own->GetOwner(), metal);
  EXPECT_EQ(own->Record().walkOnly, 1u);

  SurfacePropertiesComponent* fallback = SurfacePropertiesComponent::FromComponentContainer(plain);
  ASSERT_NE(fallback, nullptr);
  EXPECT_EQ(fallback->Record().materialId, Id("concrete"));
  EXPECT_EQ(fallback->GetOwner(), ComponentContainerMgr::GetSingleInstance(SurfacePropertiesComponent::kDefaultArchetype));
  EXPECT_EQ(MaterialPropertiesComponent::FromComponentContainer(plain), nullptr);  // the default has none

  SurfacePropertiesComponent* borrowed = SurfacePropertiesComponent::FromComponentContainer(borrowing);
  ASSERT_NE(borrowed, nullptr);
  EXPECT_EQ(borrowed->GetOwner(), ComponentContainerMgr::GetSingleInstance(Id("metal")));
  EXPECT_EQ(borrowed->Record().walkOnly, 1u);
  ASSERT_NE(MaterialPropertiesComponent::FromComponentContainer(borrowing), nullptr);

  // A body of a container without a surface of its own carries the default.
  Frame();
  hkpRigidBody* body = Find<PhysicalComponent>(plain)->GetRigidBody();
  ASSERT_NE(body, nullptr);
  EXPECT_EQ(HavokPhysics::GetObjectSurfaceComponent(body), fallback);
}

// Only the instance with parameters of its own gets its own record; the
// archetype's block is not changed.
TEST_F(SurfaceTest, InstanceParametersGoIntoAnOwnedRecord) {
  discwriter::ComponentDataWriter run;
  run.Component("surface", "surfaceproperties");
  run.Word("iswalkonly", 0);
  ComponentContainer* changed = FromInstance(301, "metal", run.Bytes());
  ComponentContainer* same = FromInstance(302, "metal", {});
  auto* changedSurface = Find<SurfacePropertiesComponent>(changed);
  auto* sameSurface = Find<SurfacePropertiesComponent>(same);
  EXPECT_EQ(changedSurface->mnOwns, 1);
  EXPECT_EQ(changedSurface->Record().walkOnly, 0u);
  EXPECT_EQ(changedSurface->Record().grapplePos[1], 1.0f);  // copied from the archetype
  EXPECT_EQ(sameSurface->mnOwns, 0);
  EXPECT_EQ(sameSurface->Record().walkOnly, 1u);
  const ArchetypeComponent* entry = ArchetypeMgr::Find(Id("metal"))->components[0].get();
  EXPECT_EQ(static_cast<const void*>(sameSurface->mpRecord), static_cast<const void*>(entry->params.get()));
}

TEST_F(SurfaceTest, TheGrappleFrameIsInWorldSpace) {
  const Q_t quarter{0, 0.70710678f, 0, 0.70710678f};
  ComponentContainer* metal = Make("metal", Placement({10, 0, 0}, quarter));
  Mtx_t grapple;
  Find<SurfacePropertiesComponent>(metal)->GetGrappleMtx(&grapple);
  EXPECT_NEAR(grapple.m[3][0], 10.0f, 1e-5f);
  EXPECT_NEAR(grapple.m[3][1], 1.0f, 1e-5f);
  EXPECT_NEAR(grapple.m[3][2], 0.0f, 1e-5f);
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(grapple.m[r][c], metal->mWorld.m[r][c], 1e-5f);
}

}  // namespace
