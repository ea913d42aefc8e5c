// The rope: it hangs between its held ends, a cut end falls and lies on the
// ground the ray found, positions along it are clamped to its ends, its save
// record brings back what it says, and it is drawn as a ribbon.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

#include "components/ropecomponent.h"
#include "core/snipheap.h"
#include "tests/entity/linkfactories.h"
#include "tests/render/effectworld.h"

namespace {

using effectscene::EffectWorldTest;
using effectscene::Id;
using worldfxscene::At;

const char* const kRopeArchetypes = R"(
<archetypes>
  <archetype name="rope">
    <component name="rope" type="rope">
      <bool name="isactive" value="1"/>
      <int name="0x978520BD" value="8"/>
      <float name="length" value="3"/>
      <crc32 name="startmessage" value="on"/>
      <crc32 name="stopmessage" value="off"/>
      <crc32 name="0xCD87CA01" value="cutstart"/>
      <crc32 name="0x326181B7" value="cutend"/>
    </component>
  </archetype>
</archetypes>
)";

// The object's z axis pointing straight down: the rope hangs from it.
Mtx_t Hanging(f32 x, f32 y, f32 z) {
  Mtx_t m;
  Mtx_EulerX(&m, 1.5707963f);
  m.m[3][0] = x;
  m.m[3][1] = y;
  m.m[3][2] = z;
  return m;
}

class RopeTest : public EffectWorldTest {
 protected:
  void SetUp() override {
    EffectWorldTest::SetUp();
    LinkFactories<RopeComponentFactory>();
    LoadArchetypes(kRopeArchetypes);
    std::srand(7);
  }
  RopeComponent* Place(const Mtx_t& at) {
    ComponentContainer* c = Make("rope", at, ++mIds);
    c->PersistenceReset();
    return Of<RopeComponent>(c);
  }
  u32 mIds = 0;
};

TEST_F(RopeTest, AHangingRopeStaysBetweenItsHeldEnds) {
  RopeComponent* rope = Place(Hanging(1, 4, 0));
  ASSERT_NE(rope, nullptr);
  ASSERT_EQ(rope->GetPointCount(), 9u);
  EXPECT_NEAR(rope->mvEndPosition.y, 1.0f, 1e-4f) << "the end is held length along the z axis";
  for (int i = 0; i < 240; ++i) Step();
  // In order from the top down, and with one constraint pass a frame only a
  // little stretched under its own weight: no segment longer than 1.5 times
  // its length.
  for (u32 i = 1; i < rope->GetPointCount(); ++i) {
    const V_t& p = rope->GetPoint(i);
    const V_t& q = rope->GetPoint(i - 1);
    EXPECT_LT(p.y, q.y) << i;
    const f32 dx = p.x - q.x, dy = p.y - q.y, dz = p.z - q.z;
    EXPECT_LT(std::sqrt(dx * dx + dy * dy + dz * dz), 1.5f * 3.0f / 8.0f) << i;
  }
  EXPECT_FLOAT_EQ(rope->GetPoint(0).y, 4.0f);
  EXPECT_FLOAT_EQ(rope->GetPoint(8).y, 1.0f);

  // The off message freezes it: no point moves.
  rope->GetOwner()->SendMsg(Id("off"), 0);
  const V_t before = rope->GetPoint(4);
  Step();
  EXPECT_EQ(rope->GetPoint(4).y, before.y);
}

TEST_F(RopeTest, ACutEndFallsAndLiesOnTheGroundTheRayFound) {
  AddGround(0.5f);
  Mtx_t level = At(-1.5f, 1.5f, 0);
  Mtx_EulerY(&level, 1.5707963f);  // z axis along +x: a level line
  level.m[3][0] = -1.5f;
  level.m[3][1] = 1.5f;
  RopeComponent* rope = Place(level);
  rope->GetOwner()->SendMsg(Id("cutend"), 0);
  ASSERT_EQ(rope->mnEndLoose, 1);
  ASSERT_EQ(rope->mnGroundKnown, 1);
  EXPECT_NEAR(rope->mvGroundNormal.y, 1.0f, 1e-3f);
  EXPECT_NEAR(rope->mvGroundDistance, 0.5f, 0.05f) << "the slab's top, give or take its collision margin";

  // A second cut casts no second ray: the plane it found stays.
  rope->mvGroundDistance = 0.25f;
  rope->GetOwner()->SendMsg(Id("cutend"), 0);
  EXPECT_EQ(rope->mvGroundDistance, 0.25f);
  rope->mvGroundDistance = 0.5f;

  for (int i = 0; i < 300; ++i) Step();
  for (u32 i = 0; i < rope->GetPointCount(); ++i) EXPECT_GE(rope->GetPoint(i).y, rope->mvGroundDistance - 1e-3f) << i;
  EXPECT_NEAR(rope->GetPoint(8).y, rope->mvGroundDistance, 1e-3f) << "the loose end lies on the ground";
  EXPECT_FLOAT_EQ(rope->GetPoint(0).y, 1.5f) << "the start is still held";
}

TEST_F(RopeTest, PositionsAlongTheRopeAreClampedToItsEnds) {
  RopeComponent* rope = Place(Hanging(0, 4, 0));
  V_t out{};
  rope->GetPositionOnRope(&out, -2.0f);
  EXPECT_EQ(out.y, rope->GetPoint(0).y);
  rope->GetPositionOnRope(&out, 99.0f);
  EXPECT_EQ(out.y, rope->GetPoint(8).y);
  rope->GetPositionOnRope(&out, 3.0f * 2.5f / 8.0f);
  EXPECT_NEAR(out.y, 0.5f * (rope->GetPoint(2).y + rope->GetPoint(3).y), 1e-5f);
}

// A mass weights the point it hangs at; one that is not above zero (or not
// a number) is refused and the rope keeps hanging as before.
TEST_F(RopeTest, AMassThatIsNotAboveZeroIsRefused) {
  RopeComponent* rope = Place(Hanging(0, 4, 0));
  rope->AddMass(2.0f, 1.5f);
  EXPECT_EQ(rope->mnMassPoint, 4);
  EXPECT_FLOAT_EQ(rope->mvMassWeight, 0.5f);
  testing::internal::CaptureStderr();
  for (float mass : {0.0f, -1.0f, std::nanf(""), INFINITY}) rope->AddMass(mass, 0.5f);
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(rope->mnMassPoint, 4);
  EXPECT_FLOAT_EQ(rope->mvMassWeight, 0.5f);
  for (int i = 0; i < 60; ++i) Step();
  for (u32 i = 0; i < rope->GetPointCount(); ++i) EXPECT_TRUE(std::isfinite(rope->GetPoint(i).y)) << i;
}

// A rope's points live in the engine heaps: one that finds no memory for
// them is left without points, stays still and draws nothing.
TEST_F(RopeTest, ARopeWithoutMemoryForItsPointsHasNone) {
  RopeComponent* rope = Place(Hanging(0, 4, 0));
  ASSERT_EQ(rope->GetPointCount(), 9u);
  rope->mParams.segments = 16;  // more points than it has room for
  testing::internal::CaptureStderr();
  Mem_FailAllocation(1);
  rope->Init();
  Mem_FailAllocation(0);
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(rope->GetPointCount(), 0u);
  for (int i = 0; i < 3; ++i) Step();
  EXPECT_EQ(rope->GetPointCount(), 0u);
}

TEST_F(RopeTest, TheSaveRecordKeepsOnTheLooseEndsAndThePlaneButNotGroundContact) {
  AddGround(0.0f);
  RopeComponent* rope = Place(Hanging(0, 4, 0));
  rope->GetOwner()->SendMsg(Id("cutend"), 0);
  ASSERT_EQ(rope->mnGroundKnown, 1);
  u8 record[20] = {};
  EXPECT_EQ(rope->PersistenceSave(record), record + 20);

  RopeComponent* loaded = Place(Hanging(3, 4, 0));
  loaded->mnOn = 0;
  EXPECT_EQ(loaded->PersistenceLoad(record), record + 20);
  EXPECT_EQ(loaded->mnOn, 1);
  EXPECT_EQ(loaded->mnEndLoose, 1);
  EXPECT_EQ(loaded->mnStartLoose, 0);
  EXPECT_NEAR(loaded->mvGroundNormal.y, 1.0f, 1e-3f);
  EXPECT_EQ(loaded->mvGroundDistance, rope->mvGroundDistance);
  EXPECT_EQ(loaded->mnGroundKnown, 0);

  // Both ends loose: the rope has fallen away and is off.
  record[1] = 1;
  loaded->PersistenceLoad(record);
  EXPECT_EQ(loaded->mnOn, 0);
  loaded->PersistenceReset();
  EXPECT_EQ(loaded->mnOn, 1);
  EXPECT_EQ(loaded->mnEndLoose, 0);
}

// Two ropes over the ground: one hanging, one whose end was cut and lies on
// the ground, drawn as black ribbons.
TEST_F(RopeTest, RopesAreDrawnAsThinRibbons) {
  AddGround(0.0f);
  Place(Hanging(-1, 3, 0));
  Mtx_t level;
  Mtx_EulerY(&level, 1.5707963f);
  level.m[3][0] = 0.5f;
  level.m[3][1] = 2.0f;
  level.m[3][2] = 0.0f;
  RopeComponent* cut = Place(level);
  cut->GetOwner()->SendMsg(Id("cutend"), 0);
  for (int i = 0; i < 120; ++i) Step();
  DrawFrame(V_t{0, 2, 5}, V_t{0, 1.5f, 0});
  EXPECT_TRUE(Frame("rope_hanging_and_cut"));
}

}  // namespace
