// A person whose character names a ragdoll falls limp when it dies: on the
// test level's ramp the bodies fall, fold within their joints' limits, stay
// above the ground and come to rest, and the skeleton follows them. The
// bodies and joints are those of the named "ragdoll" descriptor, or the
// built-in ones when it is not loaded or not sound.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "character/character.h"
#include "character/characterdesc.h"
#include "character/personmath.h"
#include "character/personsim.h"
#include "character/ragdoll.h"
#include "character/ragdolldesc.h"
#include "core/crc32.h"
#include "core/descmgr.h"
#include "host/physics/constraint.h"
#include "host/physics/rigidbody.h"
#include "host/physics/shapes.h"
#include "host/physics/world.h"
#include "physics/havokphysics.h"
#include "tests/character/personworld_fixture.h"

namespace {

using persontest::PersonWorldTest;

// The world frame of a joint's frame given in a body's space.
struct Frame {
  V_t col[3];
  V_t origin;
};

V_t Rotate(const hkQuaternion& q, const V_t& v) {
  // v' = q v q*
  const V_t u{q.x, q.y, q.z};
  const f32 s = q.w;
  const V_t uv{u.y * v.z - u.z * v.y, u.z * v.x - u.x * v.z, u.x * v.y - u.y * v.x};
  const V_t uuv{u.y * uv.z - u.z * uv.y, u.z * uv.x - u.x * uv.z, u.x * uv.y - u.y * uv.x};
  return V_t{v.x + 2.0f * (s * uv.x + uuv.x), v.y + 2.0f * (s * uv.y + uuv.y), v.z + 2.0f * (s * uv.z + uuv.z)};
}

Frame WorldFrame(const hkpEntity* entity, const hkTransform& local) {
  const auto* body = static_cast<const hkpRigidBody*>(entity);
  const hkQuaternion q = body->getRotation();
  const hkVector4 p = body->getPosition();
  Frame f;
  for (int c = 0; c < 3; ++c) {
    const hkVector4& col = local.m_rotation.m_col[c];
    f.col[c] = Rotate(q, V_t{col.x, col.y, col.z});
  }
  const V_t o = Rotate(q, V_t{local.m_translation.x, local.m_translation.y, local.m_translation.z});
  f.origin = V_t{o.x + p.x, o.y + p.y, o.z + p.z};
  return f;
}

f32 Dot(const V_t& a, const V_t& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
V_t Cross(const V_t& a, const V_t& b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
f32 Angle(const V_t& from, const V_t& to, const V_t& axis) {
  return std::atan2(Dot(Cross(from, to), axis), Dot(from, to));
}

// v turned by the shortest rotation that takes unit vector from onto to.
V_t Swing(const V_t& from, const V_t& to, const V_t& v) {
  V_t axis = Cross(from, to);
  const f32 s = std::sqrt(Dot(axis, axis));
  const f32 c = Dot(from, to);
  if (s < 1e-6f) return v;
  axis = V_t{axis.x / s, axis.y / s, axis.z / s};
  const V_t kxv = Cross(axis, v);
  const f32 kv = Dot(axis, v);
  return V_t{v.x * c + kxv.x * s + axis.x * kv * (1 - c), v.y * c + kxv.y * s + axis.y * kv * (1 - c),
             v.z * c + kxv.z * s + axis.z * kv * (1 - c)};
}

// How far each joint lies beyond its limits (radians; 0 within them).
f32 BeyondLimits(const RagDoll& doll, int piece) {
  const hkpConstraintInstance* joint = doll.Joint(piece);
  f32 l[5];
  doll.CurrentLimits(piece, l);
  auto beyond = [](f32 a, f32 lo, f32 hi) { return std::max({0.0f, lo - a, a - hi}); };
  if (doll.IsHinge(piece)) {
    const auto* data = static_cast<const hkpLimitedHingeConstraintData*>(joint->getData());
    const Frame a = WorldFrame(joint->getEntityA(), data->m_frameA);
    const Frame b = WorldFrame(joint->getEntityB(), data->m_frameB);
    // A's turn about the axle relative to B.
    return beyond(Angle(b.col[0], a.col[0], b.col[2]), l[0], l[1]);
  }
  const auto* data = static_cast<const hkpRagdollConstraintData*>(joint->getData());
  const Frame a = WorldFrame(joint->getEntityA(), data->m_frameA);
  const Frame b = WorldFrame(joint->getEntityB(), data->m_frameB);
  const f32 cone = std::acos(std::clamp(Dot(a.col[0], b.col[0]), -1.0f, 1.0f));
  const f32 plane = std::asin(std::clamp(Dot(b.col[0], a.col[1]), -1.0f, 1.0f));
  // The twist: B's plane axis against A's carried by the shortest swing
  // from A's twist axis onto B's, A's frame first turned toward its plane
  // axis to the middle of the plane range the cone leaves (where the joint
  // measures its twist from).
  const f32 lo = std::max(l[2], -l[4]);
  const f32 hi = std::min(l[3], l[4]);
  const f32 mid = lo <= hi ? (lo + hi) * 0.5f : 0.0f;
  const V_t x{a.col[0].x * std::cos(mid) + a.col[1].x * std::sin(mid), a.col[0].y * std::cos(mid) + a.col[1].y * std::sin(mid),
              a.col[0].z * std::cos(mid) + a.col[1].z * std::sin(mid)};
  const V_t y{a.col[1].x * std::cos(mid) - a.col[0].x * std::sin(mid), a.col[1].y * std::cos(mid) - a.col[0].y * std::sin(mid),
              a.col[1].z * std::cos(mid) - a.col[0].z * std::sin(mid)};
  const V_t n = b.col[0];
  const f32 twist = Angle(Swing(x, n, y), b.col[1], n);
  return std::max({beyond(cone, 0.0f, l[4]), beyond(plane, l[2], l[3]), beyond(twist, l[0], l[1])});
}

// A ragdoll for the walker (tests/data/character/walker.rig), in its bind
// pose's model space: boxes but for the shins, capsules turned along the
// leg; cone-and-twist joints at hips, shoulders, waist and neck, hinges at
// knees and elbows.
constexpr const char* kWalkerLimp =
    "<body name=\"pelvis\" mass=\"8\" friction=\"1.2\" lineardamping=\"0.1\" angulardamping=\"0.3\" position=\"0 1 0\" isbox=\"1\" halfextents=\"0.14 0.08 0.1\"/>\n"
    "<body name=\"body\" mass=\"10\" friction=\"1.2\" lineardamping=\"0.1\" angulardamping=\"0.3\" position=\"0 1.35 0\" isbox=\"1\" halfextents=\"0.15 0.2 0.1\"/>\n"
    "<body name=\"head\" mass=\"4\" friction=\"1.2\" lineardamping=\"0.1\" angulardamping=\"0.3\" position=\"0 1.78 0\" isbox=\"1\" halfextents=\"0.1 0.12 0.1\"/>\n"
    "<body name=\"upperarm_l\" mass=\"2\" friction=\"1.2\" lineardamping=\"0.1\" angulardamping=\"0.3\" position=\"0.27 1.45 0\" isbox=\"1\" halfextents=\"0.04 0.14 0.04\"/>\n"
    "<body name=\"upperarm_r\" mass=\"2\" friction=\"1.2\" lineardamping=\"0.1\" angulardamping=\"0.3\" position=\"-0.27 1.45 0\" isbox=\"1\" halfextents=\"0.04 0.14 0.04\"/>\n"
    "<body name=\"lowerarm_l\" mass=\"1.5\" friction=\"1.2\" lineardamping=\"0.1\" angulardamping=\"0.3\" position=\"0.27 1.15 0\" isbox=\"1\" halfextents=\"0.04 0.14 0.04\"/>\n"
    "<body name=\"lowerarm_r\" mass=\"1.5\" friction=\"1.2\" lineardamping=\"0.1\" angulardamping=\"0.3\" position=\"-0.27 1.15 0\" isbox=\"1\" halfextents=\"0.04 0.14 0.04\"/>\n"
    "<body name=\"upperleg_l\" mass=\"6\" friction=\"1.2\" lineardamping=\"0.1\" angulardamping=\"0.3\" position=\"0.14 0.72 0\" isbox=\"1\" halfextents=\"0.06 0.2 0.06\"/>\n"
    "<body name=\"upperleg_r\" mass=\"6\" friction=\"1.2\" lineardamping=\"0.1\" angulardamping=\"0.3\" position=\"-0.14 0.72 0\" isbox=\"1\" halfextents=\"0.06 0.2 0.06\"/>\n"
    "<body name=\"lowerleg_l\" mass=\"4\" friction=\"1.2\" lineardamping=\"0.1\" angulardamping=\"0.3\" position=\"0.14 0.28 0\" rotation=\"0.7071068 0 0 0.7071068\""
    " halfextents=\"0.05 0.05 0.22\"/>\n"
    "<body name=\"lowerleg_r\" mass=\"4\" friction=\"1.2\" lineardamping=\"0.1\" angulardamping=\"0.3\" position=\"-0.14 0.28 0\" rotation=\"0.7071068 0 0 0.7071068\""
    " halfextents=\"0.05 0.05 0.22\"/>\n"
    "<ragdollconstraint bodya=\"pelvis\" bodyb=\"body\" pivota=\"0 1.1 0\" pivotb=\"0 1.1 0\" planea=\"1 0 0\" planeb=\"1 0 0\""
    " twista=\"0 1 0\" twistb=\"0 1 0\" conemin=\"0.35\" planemin=\"-0.3\" planemax=\"0.3\" twistmin=\"-0.1\" twistmax=\"0.1\"/>\n"
    "<ragdollconstraint bodya=\"body\" bodyb=\"head\" pivota=\"0 1.65 0\" pivotb=\"0 1.65 0\" planea=\"1 0 0\" planeb=\"1 0 0\""
    " twista=\"0 1 0\" twistb=\"0 1 0\" conemin=\"0.35\" planemin=\"-0.3\" planemax=\"0.3\" twistmin=\"-0.1\" twistmax=\"0.1\"/>\n"
    "<ragdollconstraint bodya=\"body\" bodyb=\"upperarm_l\" pivota=\"0.27 1.6 0\" pivotb=\"0.27 1.6 0\" planea=\"0 0 1\""
    " planeb=\"0 0 1\" twista=\"0 -1 0\" twistb=\"0 -1 0\" conemin=\"1.2\" planemin=\"-0.5\" planemax=\"1\" twistmin=\"-0.2\""
    " twistmax=\"0.2\"/>\n"
    "<ragdollconstraint bodya=\"body\" bodyb=\"upperarm_r\" pivota=\"-0.27 1.6 0\" pivotb=\"-0.27 1.6 0\" planea=\"0 0 1\""
    " planeb=\"0 0 1\" twista=\"0 -1 0\" twistb=\"0 -1 0\" conemin=\"1.2\" planemin=\"-0.5\" planemax=\"1\" twistmin=\"-0.2\""
    " twistmax=\"0.2\"/>\n"
    "<ragdollconstraint bodya=\"pelvis\" bodyb=\"upperleg_l\" pivota=\"0.14 0.95 0\" pivotb=\"0.14 0.95 0\" planea=\"0 0 1\""
    " planeb=\"0 0 1\" twista=\"0 -1 0\" twistb=\"0 -1 0\" conemin=\"0.9\" planemin=\"-0.6\" planemax=\"0.6\" twistmin=\"-0.1\""
    " twistmax=\"0.1\"/>\n"
    "<ragdollconstraint bodya=\"pelvis\" bodyb=\"upperleg_r\" pivota=\"-0.14 0.95 0\" pivotb=\"-0.14 0.95 0\" planea=\"0 0 1\""
    " planeb=\"0 0 1\" twista=\"0 -1 0\" twistb=\"0 -1 0\" conemin=\"0.9\" planemin=\"-0.6\" planemax=\"0.6\" twistmin=\"-0.1\""
    " twistmax=\"0.1\"/>\n"
    "<hingeconstraint bodya=\"upperarm_l\" bodyb=\"lowerarm_l\" pivota=\"0.27 1.3 0\" pivotb=\"0.27 1.3 0\" axlea=\"1 0 0\""
    " axleb=\"1 0 0\" perpa1=\"0 -1 0\" perpb=\"0 -1 0\" minangle=\"-1.4\" maxangle=\"0.1\"/>\n"
    "<hingeconstraint bodya=\"upperarm_r\" bodyb=\"lowerarm_r\" pivota=\"-0.27 1.3 0\" pivotb=\"-0.27 1.3 0\" axlea=\"1 0 0\""
    " axleb=\"1 0 0\" perpa1=\"0 -1 0\" perpb=\"0 -1 0\" minangle=\"-1.4\" maxangle=\"0.1\"/>\n"
    "<hingeconstraint bodya=\"upperleg_l\" bodyb=\"lowerleg_l\" pivota=\"0.14 0.5 0\" pivotb=\"0.14 0.5 0\" axlea=\"1 0 0\""
    " axleb=\"1 0 0\" perpa1=\"0 -1 0\" perpb=\"0 -1 0\" minangle=\"-0.1\" maxangle=\"1.6\"/>\n"
    "<hingeconstraint bodya=\"upperleg_r\" bodyb=\"lowerleg_r\" pivota=\"-0.14 0.5 0\" pivotb=\"-0.14 0.5 0\" axlea=\"1 0 0\""
    " axleb=\"1 0 0\" perpa1=\"0 -1 0\" perpb=\"0 -1 0\" minangle=\"-0.1\" maxangle=\"1.6\"/>\n";

class PersonRagdollTest : public PersonWorldTest {
 protected:
  void SetUp() override {
    PersonWorldTest::SetUp();
    ASSERT_TRUE(RagdollDesc_Register());
    // The walker's character names a ragdoll, as a character descriptor's
    // "ragdoll" row does; no such descriptor is loaded.
    NameRagdoll("walker_ragdoll");
  }

  void NameRagdoll(const char* name) {
    const_cast<CharacterDesc*>(mDesc)->ragdoll = Halvoran::Crc32(name).Value();
  }
  // Loads a "ragdoll" descriptor of these rows and names it.
  void LoadRagdoll(const char* name, const std::string& rows) {
    const std::string text =
        std::string("<descriptors>\n<ragdoll name=\"") + name + "\">\n" + rows + "</ragdoll>\n</descriptors>\n";
    ASSERT_EQ(DescMgr::AddXML(text.data(), static_cast<int>(text.size()), 0, "ragdoll.ddf"), 1);
    NameRagdoll(name);
  }

  // Killed at x (on the ramp by default), a frame on.
  RagDoll* Kill(float x = 5.0f, int keyFrameBody = 0) {
    MakePerson({x, personlevel::GroundY(x) + kRestY, 0}, 0, keyFrameBody);
    for (int i = 0; i < 10; ++i) Step({0, 0, 0}, 0.0f);
    mPerson->Kill(0);
    Step({0, 0, 0}, 0.0f);
    EXPECT_EQ(mPerson->mnState, 10);
    return mPerson->mpCharacter->GetRagDoll();
  }

  void ExpectFallsWithinItsJointsAndComesToRest(RagDoll* doll);
};

TEST_F(PersonRagdollTest, APersonKilledOnTheRampFallsLimpWithinItsJointsAndComesToRest) {
  RagDoll* doll = Kill();
  ASSERT_NE(doll, nullptr);
  EXPECT_EQ(doll->Desc(), nullptr) << "no descriptor loaded: the built-in ragdoll";
  // The walker has every piece's bone but "spine1": its chest is "spine".
  for (int p = 0; p < RagDoll::kPieces; ++p) EXPECT_NE(doll->Body(p), nullptr) << doll->Info(p).name;
  EXPECT_FALSE(doll->IsCrouched());
  ExpectFallsWithinItsJointsAndComesToRest(doll);
  // Marks for removal are the descriptor's (its pieces' phantoms): the
  // built-in ragdoll keeps its pieces.
  doll->MarkForRemoval(RagDoll::kUpperArmL);
  Step({0, 0, 0}, 0.0f);
  EXPECT_NE(doll->Body(RagDoll::kUpperArmL), nullptr);
}

TEST_F(PersonRagdollTest, ARagdollFromItsDescriptorHasItsBodiesAndJointsAndFallsWithinThem) {
  LoadRagdoll("walker_limp", kWalkerLimp);
  // On the level ground short of the ramp: on the ramp these boxes creep
  // down it.
  RagDoll* doll = Kill(0.0f);
  ASSERT_NE(doll, nullptr);
  ASSERT_NE(doll->Desc(), nullptr);
  EXPECT_EQ(doll->NumJoints(), 10);
  EXPECT_FLOAT_EQ(doll->Body(RagDoll::kPelvis)->getMass(), 8.0f);
  EXPECT_FLOAT_EQ(doll->Body(RagDoll::kLowerLegL)->getMass(), 4.0f);
  EXPECT_TRUE(doll->IsHinge(RagDoll::kLowerLegR));
  EXPECT_FALSE(doll->IsHinge(RagDoll::kUpperLegR));
  // Each body keeps its bind-pose place against its bone: the head's box
  // stands 0.13 up the head bone, the shin's capsule 0.22 down the calf's.
  const Mtx_t& world = mPerson->mRenderMtx;
  auto boneWorld = [&](int type) {
    return personmath::Mul(*mPerson->mpCharacter->GetBoneByType(type), world);
  };
  auto expectAlongBone = [&](int piece, int type, f32 along) {
    const Mtx_t bone = boneWorld(type);
    const hkVector4 at = doll->Body(piece)->getPosition();
    EXPECT_NEAR(at.x, bone.m[3][0] + bone.m[1][0] * along, 0.01f) << doll->Info(piece).name;
    EXPECT_NEAR(at.y, bone.m[3][1] + bone.m[1][1] * along, 0.01f) << doll->Info(piece).name;
    EXPECT_NEAR(at.z, bone.m[3][2] + bone.m[1][2] * along, 0.01f) << doll->Info(piece).name;
  };
  expectAlongBone(RagDoll::kHead, 1, 0.13f);
  expectAlongBone(RagDoll::kLowerLegL, 76, -0.22f);
  ExpectFallsWithinItsJointsAndComesToRest(doll);
}

// The person's key-framed body (what others hit and zones hear) follows the
// limp body's pelvis as it falls and rolls, not the chest of a standing
// body at the person's position.
TEST_F(PersonRagdollTest, TheKeyFramedBodyFollowsTheRagdollsPelvis) {
  RagDoll* doll = Kill(5.0f, 1);
  ASSERT_NE(doll, nullptr);
  ASSERT_NE(mPerson->mpKeyFrameBody, nullptr);
  for (int frame = 0; frame < 240; ++frame) {
    Step({0, 0, 0}, 0.0f);
    V_t pelvis;
    doll->GetPos(&pelvis);
    // The hard key-frame reaches the target of the update before the step
    // the pelvis then took.
    const hkVector4 body = mPerson->mpKeyFrameBody->getPosition();
    const V_t moved = HavokPhysics::FromKitVector(doll->Body(RagDoll::kPelvis)->getLinearVelocity());
    const f32 slack = 0.01f + std::sqrt(Dot(moved, moved)) * kStep;
    EXPECT_NEAR(body.x, pelvis.x, slack) << frame;
    EXPECT_NEAR(body.y, pelvis.y, slack) << frame;
    EXPECT_NEAR(body.z, pelvis.z, slack) << frame;
  }
}

// A descriptor ragdoll lying on the ground keeps its pieces (the ground only
// rests against them); a key-framed block brought down onto its left
// forearm takes that piece off, and nothing more.
TEST_F(PersonRagdollTest, AKeyFramedBodyPressingIntoALimbTakesItOffTheGroundDoesNot) {
  LoadRagdoll("walker_limp", kWalkerLimp);
  RagDoll* doll = Kill(0.0f);
  ASSERT_NE(doll, nullptr);
  for (int i = 0; i < 300; ++i) Step({0, 0, 0}, 0.0f);
  for (int p = 0; p < RagDoll::kPieces; ++p) ASSERT_NE(doll->Body(p), nullptr) << doll->Info(p).name;

  const hkVector4 arm = doll->Body(RagDoll::kLowerArmL)->getPosition();
  auto* shape = new hkpBoxShape(hkVector4(0.1f, 0.1f, 0.1f));
  const V_t above{arm.x, arm.y + 0.09f, arm.z};  // its bottom a centimetre into the arm's middle
  constexpr unsigned kLayerDynamic = 5;
  hkpRigidBody* block = HavokPhysics::CreateRigidBody(shape, &above, nullptr, kLayerDynamic,
                                                      hkpMotion::MOTION_KEYFRAMED, 1.0f, 0.5f, 0.0f, 0.0f, 0.0f,
                                                      nullptr, nullptr);
  shape->removeReference();
  ASSERT_NE(block, nullptr);
  HavokPhysics::GetWorld()->addEntity(block);
  testing::internal::CaptureStderr();  // the log
  Step({0, 0, 0}, 0.0f);
  const std::string log = testing::internal::GetCapturedStderr();
  EXPECT_EQ(doll->Body(RagDoll::kLowerArmL), nullptr) << "pressed into";
  EXPECT_NE(log.find("presses into its lowerarm_l, which comes off"), std::string::npos) << log;
  for (int p = 0; p < RagDoll::kPieces; ++p) {
    if (p != RagDoll::kLowerArmL) {
      EXPECT_NE(doll->Body(p), nullptr) << doll->Info(p).name;
    }
  }
  HavokPhysics::GetWorld()->removeEntity(block);
  block->removeReference();
}

// Frames of real-time play are seldom a sixtieth of a second. A person
// killed and left lying through frames of uneven length, a tenth of a
// second among them, still only rests on the ground: no piece comes off,
// and it lies still above the ground in the end.
TEST_F(PersonRagdollTest, AtUnevenFrameTimesTheGroundTakesNoPieceOff) {
  LoadRagdoll("walker_limp", kWalkerLimp);
  constexpr float kFrames[] = {1.0f / 60, 1.0f / 24, 1.0f / 45, 0.1f, 1.0f / 30, 1.0f / 50, 0.07f};
  constexpr int kKinds = static_cast<int>(sizeof kFrames / sizeof kFrames[0]);
  MakePerson({0.0f, personlevel::GroundY(0.0f) + kRestY, 0}, 0);
  for (int i = 0; i < 10; ++i) Step({0, 0, 0}, 0.0f, kFrames[i % kKinds]);
  mPerson->Kill(0);
  testing::internal::CaptureStderr();  // the log
  for (int i = 0; i < 240; ++i) Step({0, 0, 0}, 0.0f, kFrames[(i + 3) % kKinds]);
  const std::string log = testing::internal::GetCapturedStderr();
  RagDoll* doll = mPerson->mpCharacter->GetRagDoll();
  ASSERT_NE(doll, nullptr);
  for (int p = 0; p < RagDoll::kPieces; ++p) EXPECT_NE(doll->Body(p), nullptr) << doll->Info(p).name;
  EXPECT_EQ(log.find("which comes off"), std::string::npos) << log;
  V_t pelvis;
  doll->GetPos(&pelvis);
  EXPECT_LT(pelvis.y - personlevel::GroundY(pelvis.x), 0.5f) << "it has fallen";
  EXPECT_GT(pelvis.y - personlevel::GroundY(pelvis.x), 0.0f) << "and lies on the ground, not in it";
}

TEST_F(PersonRagdollTest, ADescriptorThatIsNotSoundLeavesTheBuiltInRagdoll) {
  LoadRagdoll("walker_bad", "<body name=\"pelvis\" mass=\"-1\" isbox=\"1\" halfextents=\"0.1 0.1 0.1\"/>\n");
  RagDoll* doll = Kill();
  ASSERT_NE(doll, nullptr);
  EXPECT_EQ(doll->Desc(), nullptr);
  EXPECT_FLOAT_EQ(doll->Body(RagDoll::kPelvis)->getMass(), 5.0f);
}

TEST_F(PersonRagdollTest, APieceMarkedForRemovalGoesWithTheLimbBelowIt) {
  LoadRagdoll("walker_limp", kWalkerLimp);
  RagDoll* doll = Kill();
  ASSERT_NE(doll, nullptr);
  doll->MarkForRemoval(RagDoll::kUpperArmL);
  Step({0, 0, 0}, 0.0f);
  EXPECT_EQ(doll->Body(RagDoll::kUpperArmL), nullptr);
  EXPECT_EQ(doll->Body(RagDoll::kLowerArmL), nullptr);
  EXPECT_EQ(doll->Joint(RagDoll::kUpperArmL), nullptr);
  EXPECT_EQ(doll->Joint(RagDoll::kLowerArmL), nullptr);
  EXPECT_NE(doll->Joint(RagDoll::kUpperArmR), nullptr);
  EXPECT_NE(doll->Body(RagDoll::kLowerArmR), nullptr);
  // The rest falls on without them.
  for (int i = 0; i < 120; ++i) Step({0, 0, 0}, 0.0f);
  V_t pelvis;
  doll->GetPos(&pelvis);
  EXPECT_LT(pelvis.y - personlevel::GroundY(pelvis.x), 0.5f);
}

void PersonRagdollTest::ExpectFallsWithinItsJointsAndComesToRest(RagDoll* doll) {

  // The joints' give: Bullet's cone-twist bounds an ellipse about the
  // middle of the plane range, which matches the cone and the plane band
  // only approximately, and the solver gives at a limit while bodies strike
  // the ground; at rest they lie closer.
  constexpr f32 kSlackFalling = 0.35f;
  constexpr f32 kSlackAtRest = 0.2f;
  f32 worst = 0.0f, worstAtRest = 0.0f;
  int worstPiece = -1;
  f32 lowest = 1e9f;
  V_t pelvis{};
  V_t before{};
  for (int frame = 0; frame < 600; ++frame) {
    Step({0, 0, 0}, 0.0f);
    for (int p = 0; p < RagDoll::kPieces; ++p) {
      if (doll->Joint(p) != nullptr) {
        const f32 b = BeyondLimits(*doll, p);
        if (b > worst) worst = b, worstPiece = p;
        if (frame >= 540) worstAtRest = std::max(worstAtRest, b);
      }
      if (doll->Body(p) == nullptr) continue;
      const hkVector4 at = doll->Body(p)->getPosition();
      lowest = std::min(lowest, at.y - personlevel::GroundY(at.x));
    }
    if (frame == 589) doll->GetPos(&before);
  }
  doll->GetPos(&pelvis);
  EXPECT_LT(worst, kSlackFalling) << "joint of " << (worstPiece >= 0 ? doll->Info(worstPiece).name : "-");
  EXPECT_LT(worstAtRest, kSlackAtRest);
  EXPECT_GT(lowest, 0.0f) << "a body's centre went below the ground";
  // It has fallen from standing and lies still.
  EXPECT_LT(pelvis.y - personlevel::GroundY(pelvis.x), 0.5f);
  EXPECT_LT(std::sqrt(Dot(V_t{pelvis.x - before.x, pelvis.y - before.y, pelvis.z - before.z},
                          V_t{pelvis.x - before.x, pelvis.y - before.y, pelvis.z - before.z})),
            0.05f);
  // The person is where its ragdoll lies, and the skeleton follows the
  // bodies: the pelvis bone stands at the pelvis body.
  EXPECT_NEAR(mPerson->mvPos.x, pelvis.x, 0.02f);
  const Mtx_t* bone = mPerson->mpCharacter->GetBoneByType(31);
  ASSERT_NE(bone, nullptr);
  const Mtx_t& world = mPerson->mRenderMtx;
  const V_t b{bone->m[3][0], bone->m[3][1], bone->m[3][2]};
  V_t at;
  Mtx_MulV(&world, &b, &at);
  EXPECT_NEAR(at.x, pelvis.x, 0.02f);
  EXPECT_NEAR(at.y, pelvis.y, 0.02f);
}

TEST_F(PersonRagdollTest, ABodyWithoutARagdollDiesByItsAnimationAsBefore) {
  const_cast<CharacterDesc*>(mDesc)->ragdoll = 0;
  MakePerson({0, kRestY, 0}, 0);
  Step({0, 0, 0}, 0.0f);
  mPerson->Kill(0);
  Step({0, 0, 0}, 0.0f);
  ASSERT_EQ(mPerson->mnState, 10);
  EXPECT_EQ(mPerson->mpCharacter->GetRagDoll(), nullptr);
}

}  // namespace
