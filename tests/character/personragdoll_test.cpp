// A person whose character names a ragdoll falls limp when it dies: on the
// test level's ramp the bodies fall, fold within their joints' limits, stay
// above the ground and come to rest, and the skeleton follows them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "character/character.h"
#include "character/characterdesc.h"
#include "character/personsim.h"
#include "character/ragdoll.h"
#include "core/crc32.h"
#include "host/physics/constraint.h"
#include "host/physics/rigidbody.h"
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
  if (doll.Info(piece).hinge != 0) {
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

class PersonRagdollTest : public PersonWorldTest {
 protected:
  void SetUp() override {
    PersonWorldTest::SetUp();
    // The walker's character names a ragdoll, as a character descriptor's
    // "ragdoll" row does.
    const_cast<CharacterDesc*>(mDesc)->ragdoll = Halvoran::Crc32("walker_ragdoll").Value();
  }
};

TEST_F(PersonRagdollTest, APersonKilledOnTheRampFallsLimpWithinItsJointsAndComesToRest) {
  MakePerson({5.0f, personlevel::GroundY(5.0f) + kRestY, 0}, 0);
  for (int i = 0; i < 10; ++i) Step({0, 0, 0}, 0.0f);
  mPerson->Kill(0);
  Step({0, 0, 0}, 0.0f);
  ASSERT_EQ(mPerson->mnState, 10);
  RagDoll* doll = mPerson->mpCharacter->GetRagDoll();
  ASSERT_NE(doll, nullptr);
  // The walker has every piece's bone but "spine1": its chest is "spine".
  for (int p = 0; p < RagDoll::kPieces; ++p) EXPECT_NE(doll->Body(p), nullptr) << doll->Info(p).name;
  EXPECT_FALSE(doll->IsCrouched());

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
