// The "ragdoll" descriptor read from text: bodies found by piece name (an
// unknown name fills the pelvis), rows past eleven joints of a kind ignored,
// the record brought into body space at its end; and the check a record
// from a binary file must pass before a ragdoll is built from it.
#include "character/ragdolldesc.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "core/crc32.h"
#include "core/descmgr.h"
#include "core/snipheap.h"

namespace {

// Each fixture test wraps descriptor rows in a document, has the descriptor manager parse it, and
// reads back the finished record, whose joints name their bodies by index: pelvis 0, head 2,
// lowerleg_r 10. The manager and the ragdoll type must exist before a row is parsed, so SetUp
// makes both, and TearDown destroys the manager. The check is tested apart, on records filled in
// memory that need no manager.
class RagdollDescTest : public testing::Test {
 protected:
  void SetUp() override {
    Mem_InitCoreHeaps();
    DescMgr::Create(DescMgr::kGameHeapSize);
    ASSERT_TRUE(RagdollDesc_Register());
  }
  void TearDown() override { DescMgr::Destroy(); }

  // The record is written as "Limp" and fetched by the id of "limp", so both spellings must lead
  // to one id. The result must not be used after TearDown has destroyed the manager.
  static const RagdollDesc_t* Ragdoll(const std::string& rows) {
    const std::string text = "<descriptors>\n<ragdoll name=\"Limp\">\n" + rows + "</ragdoll>\n</descriptors>\n";
    // An ASSERT macro returns without a value, which a function with a result cannot do, so a
    // failed parse is only noted here and the callers stop on a null record.
    EXPECT_EQ(DescMgr::AddXML(text.data(), static_cast<int>(text.size()), 0, "ragdoll.ddf"), 1);
    return static_cast<const RagdollDesc_t*>(DescMgr::FindID(static_cast<int>(Halvoran::Crc32("limp").Value()),
                                                             static_cast<int>(kRagdollDescTypeId)));
  }
};

// The tolerance takes up the rounding of the rotation, which the text gives to seven digits.
void ExpectNear(const V_t& v, const V_t& want, const char* what = "") {
  EXPECT_NEAR(v.x, want.x, 1e-5f) << what;
  EXPECT_NEAR(v.y, want.y, 1e-5f) << what;
  EXPECT_NEAR(v.z, want.z, 1e-5f) << what;
}

TEST_F(RagdollDescTest, BodiesAndJointsAreReadIntoBodySpace) {
  // The head is turned a quarter about y (its z axis to world -x) and moved
  // a metre along x by its transform; the pelvis stands at its position.
  const RagdollDesc_t* desc = Ragdoll(
      "<body name=\"pelvis\" mass=\"5\" friction=\"0.2\" position=\"0 1 0\" isbox=\"1\" halfextents=\"0.1 0.2 0.3\""
      " centreofmass=\"0 0.1 0\"/>\n"
      "<body name=\"Head\" mass=\"2\" position=\"0 1.6 0\" rotation=\"0 0.7071068 0 0.7071068\""
      " transform1=\"1 0 0\" transform2=\"0 1 0\" transform3=\"0 0 1\" transform4=\"1 0 0\" centreofmass=\"1 0 0\"/>\n"
      "<ragdollconstraint bodya=\"pelvis\" bodyb=\"head\" pivota=\"1 1.5 0\" pivotb=\"1 1.5 0\" twista=\"0 1 0\""
      " twistb=\"1 0 0\" conemin=\"0.5\" friction=\"0.1\"/>\n"
      "<hingeconstraint bodya=\"head\" bodyb=\"pelvis\" axlea=\"1 0 0\" minangle=\"-1\" maxangle=\"1\"/>\n");
  ASSERT_NE(desc, nullptr);
  EXPECT_TRUE(RagdollDesc_Check(desc, nullptr));

  const RagdollBodyDesc& pelvis = desc->bodies[0];
  EXPECT_EQ(pelvis.mass, 5.0f);
  EXPECT_EQ(pelvis.isBox, 1);
  ExpectNear(pelvis.position.get(), {0, 1, 0});
  ExpectNear(pelvis.halfExtents.get(), {0.1f, 0.2f, 0.3f});
  ExpectNear(pelvis.centreOfMass.get(), {0, 0.1f, 0});

  // The body row says "Head" and the joints say "head"; both must lead to body 2.
  const RagdollBodyDesc& head = desc->bodies[2];
  EXPECT_EQ(head.mass, 2.0f);
  // The row's (0, 1.6, 0) moved by the transform's (1, 0, 0).
  ExpectNear(head.position.get(), {1, 1.6f, 0});
  ExpectNear(head.centreOfMass.get(), {0, 0, 0}, "the centre of mass taken through the inverse transform");

  ASSERT_EQ(desc->numRagdollConstraints, 1u);
  const RagdollConstraintDesc& joint = desc->ragdollConstraints[0];
  EXPECT_EQ(joint.bodyA, 0u);
  EXPECT_EQ(joint.bodyB, 2u);
  // A pivot is a point, so the body's position comes off: (1, 1.5, 0) less the pelvis's (0, 1, 0).
  ExpectNear(joint.pivotA.get(), {1, 0.5f, 0});
  // Less the moved head's (1, 1.6, 0) this leaves (0, -0.1, 0), which lies on the axis of the
  // head's turn and so is not changed by it.
  ExpectNear(joint.pivotB.get(), {0, -0.1f, 0});
  // A twist axis is a direction: the pelvis's position must not come off it, and the pelvis has no
  // rotation to undo.
  ExpectNear(joint.twistA.get(), {0, 1, 0});
  ExpectNear(joint.twistB.get(), {0, 0, -1}, "world x is the turned head's -z");
  EXPECT_EQ(joint.coneMin, 0.5f);
  EXPECT_EQ(joint.friction, 0.1f);

  ASSERT_EQ(desc->numHingeConstraints, 1u);
  EXPECT_EQ(desc->hingeConstraints[0].bodyA, 2u);
  ExpectNear(desc->hingeConstraints[0].axleA.get(), {0, 0, -1});
  EXPECT_EQ(desc->hingeConstraints[0].maxAngle, 1.0f);
}

TEST_F(RagdollDescTest, AnUnknownBodyFillsThePelvisAndATwelfthJointOfAKindIsIgnored) {
  std::string rows = "<body name=\"tail\" mass=\"7\"/>\n";
  // The two kinds alternate, so that a count shared between them would run out early and show in
  // both totals.
  for (int i = 0; i < 12; ++i) {
    rows += "<hingeconstraint bodya=\"upperleg_l\" bodyb=\"lowerleg_l\" minangle=\"" + std::to_string(i) + "\"/>\n";
    rows += "<ragdollconstraint bodya=\"nothing\" bodyb=\"lowerleg_r\"/>\n";
  }
  const RagdollDesc_t* desc = Ragdoll(rows);
  ASSERT_NE(desc, nullptr);
  EXPECT_EQ(desc->bodies[0].mass, 7.0f);
  EXPECT_EQ(desc->numHingeConstraints, 11u);
  // Row i carries the angle i, so 10 in the last slot shows that the first eleven rows were kept
  // in order and the twelfth did not overwrite one.
  EXPECT_EQ(desc->hingeConstraints[10].minAngle, 10.0f);
  EXPECT_EQ(desc->hingeConstraints[10].bodyA, 7u);
  EXPECT_EQ(desc->hingeConstraints[10].bodyB, 9u);
  EXPECT_EQ(desc->numRagdollConstraints, 11u);
  EXPECT_EQ(desc->ragdollConstraints[0].bodyA, 0u);
  EXPECT_EQ(desc->ragdollConstraints[0].bodyB, 10u);
}

TEST(RagdollDescCheck, ARecordFromABinaryFileMustBeSound) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const struct {
    const char* what;
    void (*spoil)(RagdollDesc_t*);
  } cases[] = {
      {"more than 11 ragdoll constraints", [](RagdollDesc_t* d) { d->numRagdollConstraints = 12; }},
      {"more than 11 hinge constraints", [](RagdollDesc_t* d) { d->numHingeConstraints = 0xFFFFFFFFu; }},
      {"a ragdoll constraint names no body", [](RagdollDesc_t* d) { d->ragdollConstraints[0].bodyB = 11; }},
      {"a hinge constraint names no body", [](RagdollDesc_t* d) { d->hingeConstraints[0].bodyA = 0x80000000u; }},
      {"a body's number is not finite", [](RagdollDesc_t* d) { d->bodies[4].transform[3][1] = HUGE_VALF; }},
      {"a body's mass is negative", [](RagdollDesc_t* d) { d->bodies[1].mass = -1.0f; }},
      {"a body's half extents are negative", [](RagdollDesc_t* d) { d->bodies[1].halfExtents.z = -0.1f; }},
      {"a hinge constraint's number is not finite", [](RagdollDesc_t* d) { d->hingeConstraints[0].friction = std::numeric_limits<float>::infinity(); }},
  };
  // All zeros but for one joint of each kind: a zero mass passes, and so does a joint with both
  // ends on body 0.
  RagdollDesc_t sound{};
  sound.numRagdollConstraints = 1;
  sound.numHingeConstraints = 1;
  const char* why = nullptr;
  EXPECT_TRUE(RagdollDesc_Check(&sound, &why));
  for (const auto& c : cases) {
    // Each case spoils a fresh copy in one place, so the reason given can only come from that
    // fault.
    RagdollDesc_t desc = sound;
    c.spoil(&desc);
    // Cleared so that the text of the case before cannot satisfy the comparison.
    why = nullptr;
    EXPECT_FALSE(RagdollDesc_Check(&desc, &why)) << c.what;
    EXPECT_STREQ(why != nullptr ? why : "", c.what);
  }
  RagdollDesc_t unused = sound;
  unused.ragdollConstraints[5].pivotA.x = nan;
  EXPECT_TRUE(RagdollDesc_Check(&unused, nullptr)) << "joints past the count are not read";
}

}  // namespace
