// One scene from archetype data, its parts working together: a crate falls
// onto a platform whose trigger, when the player walks in, sends the
// platform's own message to take its body away, so the crate drops to the
// floor; walking out puts the platform back. Then the crate's pose survives a
// save and a reload.
#include <gtest/gtest.h>

#include "entity/componentcontainer.h"
#include "entity/componentcontainermgr.h"
#include "physics/havokphysics.h"
#include "physics/physicalcomponent.h"
#include "physics/physicaldynamiccomponent.h"
#include "physics/triggercomponent.h"
#include "physics/triggerlistener.h"
#include "physics/triggermgr.h"
#include "tests/physics/scene_fixture.h"

namespace {

using scene::Id;

const char* const kSceneArchetypes = R"(
<archetypes>
  <archetype name="floor" persistent="0">
    <component name="body" type="physical">
      <bool name="isactive" value="1"/>
      <crc32 name="collisionsurface" value="floor_ics"/>
      <crc32 name="collisionlayer" value="layer_static"/>
    </component>
  </archetype>
  <archetype name="trapdoor">
    <component name="body" type="physical">
      <bool name="isactive" value="1"/>
      <crc32 name="createmessage" value="close"/>
      <crc32 name="destroymessage" value="open"/>
      <crc32 name="collisionsurface" value="platform_ics"/>
      <crc32 name="collisionlayer" value="layer_static"/>
    </component>
    <component name="sensor" type="trigger">
      <bool name="isactive" value="1"/>
      <float name="range" value="1.5"/>
      <vector name="triggerpos" value="3 0 0"/>
      <crc32 name="entermessage" value="open"/>
      <crc32 name="exitmessage" value="close"/>
      <list name="objectlist">
        <item value="player"/>
      </list>
    </component>
  </archetype>
  <archetype name="crate">
    <component name="body" type="physicaldynamic">
      <bool name="isactive" value="1"/>
      <bool name="isdynamic" value="1"/>
      <crc32 name="collisionsurface" value="crate_ics"/>
      <crc32 name="collisionlayer" value="layer_dynamic"/>
      <float name="mass" value="1"/>
      <float name="friction" value="0.5"/>
    </component>
  </archetype>
</archetypes>
)";

void PassOnEnter(TriggerComponent* t, void*) { t->SendEnterMessage(); }
void PassOnExit(TriggerComponent* t, void*) { t->SendExitMessage(); }

using SceneTest = scene::SceneTest;

TEST_F(SceneTest, APlayerOpensATrapdoorUnderACrate) {
  LoadArchetypes(kSceneArchetypes);
  OfferFloor("floor_ics");
  OfferBox("platform_ics", 1.0f);
  OfferBox("crate_ics", 0.5f);
  MakeAt("floor", {0, 0, 0});
  ComponentContainer* trapdoor = MakeAt("trapdoor", {0, 3, 0}, 20, 1);
  ComponentContainer* crate = MakeAt("crate", {0, 6, 0}, 21, 1);
  // The crate lands and is still awake when the trapdoor opens (the kit
  // layer does not wake a sleeping body whose support leaves the world).
  Frames(60);
  hkpRigidBody* crateBody = Find<PhysicalDynamicComponent>(crate)->GetRigidBody();
  ASSERT_NE(crateBody, nullptr);
  // On the platform: its top at 4, the hulls' radii 0.02 each.
  EXPECT_NEAR(crateBody->getPosition().y, 4.54f, 0.03f);

  // The player walks past the trapdoor's sensor, 3 units to its side.
  const V_t start{-4, 3, 0};
  TriggerListener* player = TriggerListener::Create(&start, 0.5f, PassOnEnter, PassOnExit, nullptr, nullptr, nullptr, 0);
  player->maSlots[0].mvFilter = TriggerMgr::ParseCollisionFilterStr("player|playercallback");
  player->ApplyFilters(1);
  player->Add();
  auto* platform = Find<PhysicalComponent>(trapdoor);
  bool wasInside = false;
  for (int step = -40; step <= 80; ++step) {
    player->mvPos = {step / 10.0f, 3, 0};
    player->UpdateAABB();
    Frame();
    // The message comes with the triggers, at the end of the frame; the body
    // leaves or enters the world at the next component update.
    EXPECT_EQ(platform->GetRigidBody()->getWorld() == nullptr, wasInside) << step;
    wasInside = step >= 10 && step <= 50;  // the boxes of 1.5 and 0.5 meet 2 units from the centre
  }
  EXPECT_NEAR(crateBody->getPosition().y, 0.57f, 0.02f);  // it fell to the floor
  EXPECT_EQ(platform->GetRigidBody()->getWorld(), HavokPhysics::GetWorld());

  // Saved and made again, the crate lies on the floor, not on the platform.
  ComponentContainerMgr::ForcePersistenceSave();
  crate->Release();
  Frame();
  crate = MakeAt("crate", {0, 6, 0}, 21, 1);
  Frame();
  crateBody = Find<PhysicalDynamicComponent>(crate)->GetRigidBody();
  ASSERT_NE(crateBody, nullptr);
  EXPECT_NEAR(crateBody->getPosition().y, 0.57f, 0.02f);
  player->Destroy();
}

}  // namespace
