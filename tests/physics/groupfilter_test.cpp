// Collision layers, groups and the filter, for pairs of bodies and for rays.
#include <gtest/gtest.h>

#include "core/crc32.h"
#include "physics/havokphysics.h"
#include "physics_fixture.h"

namespace {

unsigned Word(unsigned layer, unsigned group = 0) { return HavokPhysics::GetCollisionFilter(layer, group); }

using GroupFilter = PhysicsTest;

TEST_F(GroupFilter, TheLayerMatrixIsSymmetricAndLayerNoneMeetsEverything) {
  const HavokPhysics::MyGroupFilter& filter = *HavokPhysics::mpGroupFilter;
  for (unsigned i = 0; i < 64; ++i) {
    for (unsigned j = 0; j < 64; ++j) {
      ASSERT_EQ(filter.IsCollisionEnabled(i, j), filter.IsCollisionEnabled(j, i)) << i << " " << j;
    }
    EXPECT_TRUE(filter.IsCollisionEnabled(0, i));
    if (i >= 49) {
      EXPECT_EQ(filter.mLayerMasks[i], 1u) << i;  // unnamed layers meet only layer 0
    }
  }
  EXPECT_EQ(filter.mLayerMasks[0], ~u64{0});
}

TEST_F(GroupFilter, PairRuleCases) {
  struct Case {
    unsigned a, b;
    bool meet;
  };
  const Case cases[] = {
      {Word(20, 1), Word(21, 1), false},  // same non-zero group
      {Word(20), Word(21), true},         // group 0 belongs to no group
      {Word(20, 1), Word(21, 2), true},   // different groups: the layers decide
      {Word(20, 7), Word(20, 7), false},
      {Word(13), Word(40), true},  // layer_ragdoll_finish meets only its wall
      {Word(13), Word(1), false},
      {Word(27), Word(29), true},  // triggers meet zones
      {Word(27), Word(28), false},
      {Word(43, 3), Word(41, 4), true},  // bullets and their walls
      {Word(63), Word(62), false},
      {Word(0, 5), Word(63, 6), true},
      {Word(1) | 0x40, Word(20), true},  // the layer is the low 6 bits of the word
  };
  const HavokPhysics::MyGroupFilter& filter = *HavokPhysics::mpGroupFilter;
  for (const Case& c : cases) {
    EXPECT_EQ(filter.IsCollisionEnabled(c.a, c.b), c.meet) << std::hex << c.a << " " << c.b;
    EXPECT_EQ(filter.IsCollisionEnabled(c.b, c.a), c.meet) << std::hex << c.b << " " << c.a;
  }
}

TEST(GroupFilterWords, LayersByNameAndByWord) {
  EXPECT_EQ(HavokPhysics::GetCollisionFilter(43, 3), 0x3002Bu);
  EXPECT_EQ(HavokPhysics::GetCollisionFilterLayer(HavokPhysics::GetCollisionFilter(43, 3)), 43u);
  EXPECT_EQ(HavokPhysics::Crc32ToCollisionLayer(Halvoran::Crc32("layer_camera").Value()), 44u);
  EXPECT_EQ(HavokPhysics::Crc32ToCollisionLayer(Halvoran::Crc32("layer_nothing").Value()), 0u);
  for (unsigned layer = 0; layer < 49; ++layer)
    EXPECT_EQ(HavokPhysics::Crc32ToCollisionLayer(HavokPhysics::CollisionLayerToCrc32(layer)), layer);
  EXPECT_EQ(HavokPhysics::CollisionLayerToCrc32(49), 0u);
}

TEST_F(GroupFilter, BodiesCollideOnlyWhereTheFilterLetsThem) {
  AddFloor();
  const unsigned group = HavokPhysics::GetNewCollisionGroup();
  hkpRigidBody* lands = AddBox({0, 1, 0}, Word(kDynamic, group));
  hkpRigidBody* sameGroup = AddBox({0, 3, 0}, Word(kDynamic, group));    // falls into the first box
  hkpRigidBody* otherGroup = AddBox({5, 1, 0}, Word(kDynamic));
  hkpRigidBody* stacked = AddBox({5, 3, 0}, Word(kDynamic, group));      // lands on a box of group 0
  hkpRigidBody* throughFloor = AddBox({-5, 1, 0}, Word(13));            // layer_ragdoll_finish
  Step(90);
  EXPECT_NEAR(lands->getPosition().y, 0.57f, 0.02f);
  EXPECT_NEAR(otherGroup->getPosition().y, 0.57f, 0.02f);
  EXPECT_NEAR(stacked->getPosition().y, 1.61f, 0.03f);
  EXPECT_LT(throughFloor->getPosition().y, -1.0f);
  // The box of the same group is let through the first box, not pushed aside.
  EXPECT_NEAR(sameGroup->getPosition().y, 0.57f, 0.02f);
  EXPECT_NEAR(sameGroup->getPosition().x, 0.0f, 0.05f);
}

TEST_F(GroupFilter, RaysUseTheSameRule) {
  const unsigned group = HavokPhysics::GetNewCollisionGroup();
  hkpRigidBody* box = AddBox({0, 0, 0}, Word(20, group), 0.5f, hkpMotion::MOTION_FIXED);
  struct Case {
    unsigned ray;
    bool hits;
  };
  const Case cases[] = {
      {Word(21), true},          // layer_ai meets layer_player
      {Word(21, group), false},  // the ray belongs to the box's group
      {Word(21, group + 1), true},
      {Word(13), false},  // layer_ragdoll_finish does not meet layer_player
      {Word(0, group), false},
  };
  const V_t from{0, 5, 0};
  const V_t to{0, -5, 0};
  for (const Case& c : cases) {
    hkpRigidBody* hit = nullptr;
    EXPECT_EQ(HavokPhysics::DoRayCast(&from, &to, c.ray, nullptr, nullptr, &hit), c.hits ? 1 : 0) << std::hex << c.ray;
    EXPECT_EQ(hit, c.hits ? box : nullptr);
  }
}

}  // namespace
