// Character-proxy locomotion on the proxy test level, asserted on position
// traces: walking, a steep ramp, a ledge, a low ceiling, frame skipping of
// non-players, and pushing.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

#include "character/personproxylisteners.h"
#include "physics/surfacepropertiescomponent.h"
#include "tests/character/proxyperson_fixture.h"

namespace persontest {
namespace {

using proxylevel::kRest;

// Builds a person on the level for each test and drives its locomotion either through Walk, which
// returns the feet and the grounded state frame by frame, or by hand. A frame driven by hand runs
// UpdateMotion, then CalcNewPosition, then HavokPhysics::Update, and the displayed position is
// handed over by UpdateMotion. Descriptor fields such as proxylength and rigidbody are set before
// MakePerson, because they decide which body is built. MakePerson takes the height of the feet,
// while a sphere proxy reports its centre, kRadius higher.
TEST_F(ProxyPersonTest, PlayerWalksOnTheFlatAtItsSpeed) {
  HavokLocoMotion* loco = MakePerson({-8, kRest, 0});
  ASSERT_NE(loco->GetProxy(), nullptr);
  EXPECT_EQ(loco->mnSkipFrames, 0);
  const auto trace = Walk(loco, {2, 0, 0}, 61);
  for (size_t i = 1; i < trace.size(); ++i) {
    EXPECT_TRUE(trace[i].grounded) << i;
    EXPECT_NEAR(trace[i].feet.y, kRest, 0.02f) << i;
    EXPECT_NEAR(trace[i].feet.x - trace[i - 1].feet.x, 2 * kStep, 1e-3f) << i;
  }
  // The last frame crosses the floor's cells at x -6, whose edge (rounded by
  // the skin) takes a hundredth or so off the solved speed for that frame.
  EXPECT_NEAR(mPerson->mvVel.x, 2, 0.02f);
}

TEST_F(ProxyPersonTest, A45DegreeRampIsAWallToPersons) {
  HavokLocoMotion* loco = MakePerson({0, kRest, proxylevel::kRampLaneZ});
  const auto trace = Walk(loco, {2, 0, 0}, 120);
  // Stopped at the ramp's foot, on the floor, still standing.
  EXPECT_LT(trace.back().feet.x, proxylevel::kRampFootX);
  // The two samples lie 19 frames apart. Unblocked walking at 2 units a second would put 38 *
  // kStep between them, so this tells a stopped person from a slow one.
  EXPECT_NEAR(trace.back().feet.x, trace[trace.size() - 20].feet.x, 0.01f);
  EXPECT_LT(trace.back().feet.y, 0.25f);
  EXPECT_TRUE(trace.back().grounded);
  EXPECT_EQ(loco->GetInteractionListener()->mbNoWalkableContact, 0) << "the floor is walkable";
}

TEST_F(ProxyPersonTest, WalksOffTheLedgeFallsAndLandsOnTheGround) {
  HavokLocoMotion* loco = MakePerson({-4, proxylevel::kPlatformY + kRest, proxylevel::kLedgeLaneZ});
  const auto trace = Walk(loco, {2, 0, 0}, 130);
  // Both stay -1 until found, so a trace that never leaves the platform or never lands fails the
  // ASSERTs below before either value is used as an index.
  int firstAir = -1;
  int landed = -1;
  for (int i = 1; i < static_cast<int>(trace.size()); ++i) {
    if (!trace[i].grounded && firstAir < 0) firstAir = i;
    if (firstAir >= 0 && trace[i].grounded && landed < 0) landed = i;
  }
  ASSERT_GT(firstAir, 0);
  ASSERT_GT(landed, firstAir);
  EXPECT_GT(trace[firstAir].feet.x, proxylevel::kLedgeX);
  EXPECT_NEAR(trace[firstAir - 1].feet.y, proxylevel::kPlatformY + kRest, 0.05f);
  // In the air the fall speeds up under gravity (less the air's extra 1).
  for (int i = firstAir + 2; i < landed - 1; ++i) {
    // Falling makes both differences negative, so a faster fall is a smaller number. Starting at
    // firstAir + 2 keeps all three samples in the air, and ending at landed - 2 keeps the landing
    // contact out.
    const float before = trace[i - 1].feet.y - trace[i - 2].feet.y;
    const float now = trace[i].feet.y - trace[i - 1].feet.y;
    EXPECT_LT(now, before + 1e-4f) << i;
  }
  EXPECT_NEAR(trace.back().feet.y, kRest, 0.02f);
  EXPECT_GT(trace.back().feet.x, proxylevel::kLedgeX + 1);
}

TEST_F(ProxyPersonTest, StandingUpIsRefusedUnderALowCeiling) {
  // With this length the standing shape is a capsule. A person with the default length is a sphere
  // in both postures, and its shape type could not show whether the crouch was left.
  mDesc.proxylength = 1.0f;
  HavokLocoMotion* loco = MakePerson({2, kRest, 0});
  const auto shapeType = [&] { return loco->GetPhantomShape()->getCollidable()->getShape()->getType(); };
  EXPECT_EQ(shapeType(), HK_SHAPE_CAPSULE);
  ASSERT_EQ(loco->SetCrouch(1), 1);
  EXPECT_EQ(shapeType(), HK_SHAPE_SPHERE);
  const auto in = Walk(loco, {2, 0, 0}, 90);
  EXPECT_GT(in.back().feet.x, proxylevel::kCeilingX0 + 0.5f) << "crouched, it fits under";
  // Copied before the attempt and compared exactly afterwards: a refused stand must not nudge the
  // proxy even slightly.
  const hkVector4 under = loco->GetProxy()->getPosition();
  EXPECT_EQ(loco->SetCrouch(0), 0);
  EXPECT_EQ(shapeType(), HK_SHAPE_SPHERE);
  const hkVector4 after = loco->GetProxy()->getPosition();
  EXPECT_TRUE(after.x == under.x && after.y == under.y && after.z == under.z)
      << "the refusal leaves the proxy where it was";
  // Back in the open the same call has to succeed, which shows that the ceiling caused the refusal
  // and that the refusal left nothing behind.
  Walk(loco, {-2, 0, 0}, 120);
  EXPECT_LT(mPerson->mvPos.x, proxylevel::kCeilingX0 - 1);
  EXPECT_EQ(loco->SetCrouch(0), 1);
  EXPECT_EQ(shapeType(), HK_SHAPE_CAPSULE);
}

TEST_F(ProxyPersonTest, CrouchingASpherePersonSwapsSphereForSphere) {
  HavokLocoMotion* loco = MakePerson({-6, kRest, 0});
  EXPECT_EQ(loco->SetCrouch(1), 1);
  EXPECT_EQ(loco->SetCrouch(0), 1);
  EXPECT_EQ(loco->GetPhantomShape()->getCollidable()->getShape()->getType(), HK_SHAPE_SPHERE);
}

TEST_F(ProxyPersonTest, NonPlayersIntegrateEveryFourthUpdateAndGlideBetween) {
  // Keeps a starting phase drawn from std::rand repeatable. The checks below hold for each phase
  // from 0 to 3.
  std::srand(7);
  HavokLocoMotion* loco = MakePerson({-8, kRest, -1}, 0);
  PersonProxy* proxy = loco->GetProxy();
  ASSERT_EQ(loco->mnSkipFrames, 3);
  const int phase = proxy->mnFrame;
  ASSERT_GE(phase, 0);
  ASSERT_LE(phase, 3);
  // An update without time counts nothing and moves nothing, but hands the
  // displayed position over.
  mPerson->mvPos = V_t{100, 100, 100};
  loco->UpdateMotion(0);
  EXPECT_EQ(proxy->mnFrame, phase);
  EXPECT_NEAR(mPerson->mvPos.x, -8, 1e-4f);

  V_t walk{3, 0, 0};
  loco->SetVelocity(&walk);
  loco->CalcNewPosition(kStep);
  float proxyX = proxy->getPosition().x;
  float shown = mPerson->mvPos.x;
  int integrations = 0;
  for (int update = 1; update <= 12; ++update) {
    loco->UpdateMotion(kStep);
    const bool integrated = proxy->getPosition().x != proxyX;
    if (integrations == 0 && integrated) {
      // mnFrame counts up to 3 and the next update integrates and returns it to 0. Phase 3
      // therefore integrates at update 1 and phase 0 at update 4.
      EXPECT_EQ(update, 4 - phase) << "the first integration";
    }
    if (integrated) {
      ++integrations;
      // The first integration is left out because the time gathered before it depends on the
      // phase.
      if (integrations > 1) {
        // The time of four updates at once.
        EXPECT_NEAR(proxy->getPosition().x - proxyX, 3 * 4 * kStep, 1e-3f);
      }
    }
    // The shown position covers 1/4, 1/3, 1/2 and all of the gap left.
    const float gap = proxy->getPosition().x - shown;
    // With mnFrame at 2 after the update this is 1 / (3 - 2 + 1), half of the remaining gap. At 3
    // it is 1, so the shown position has caught up just before the next integration.
    const float part = 1.0f / static_cast<float>(3 - proxy->mnFrame + 1);
    EXPECT_NEAR(mPerson->mvPos.x - shown, gap * part, 1e-4f) << update;
    proxyX = proxy->getPosition().x;
    shown = mPerson->mvPos.x;
    loco->CalcNewPosition(kStep);
    HavokPhysics::Update(kStep);
  }
  // Twelve updates hold three integrations for each phase: 1, 5 and 9 from phase 3, up to 4, 8 and
  // 12 from phase 0.
  EXPECT_EQ(integrations, 3);

  // A beam integrates at the very next update, whatever the phase.
  V_t to{-8, kRest + kRadius, -1};
  loco->Beam(&to);
  EXPECT_NEAR(mPerson->mvPos.x, shown, 1e-6f) << "the person moves at the next update";
  loco->UpdateMotion(kStep);
  EXPECT_EQ(proxy->mnFrame, 0);
  EXPECT_GT(proxy->getPosition().x, -8);
  // The integration sets mnFrame to 0, so the glide covers a quarter of the way, measured from -8
  // and not from the place shown before the beam.
  EXPECT_NEAR(mPerson->mvPos.x, -8 + (proxy->getPosition().x + 8) / 4, 1e-4f) << "gliding from the beam's place";
}

TEST_F(ProxyPersonTest, ARigidBodyPersonHasNoProxy) {
  mDesc.rigidbody = 1;
  HavokLocoMotion* loco = MakePerson({-8, 3, 0});
  EXPECT_EQ(loco->GetProxy(), nullptr);
  ASSERT_NE(loco->GetRigidBody(), nullptr);
  EXPECT_EQ(loco->SetCrouch(1), 1);
  // The body is at height 3. Ground 0.03 below counts as hit and ground 0.1 below does not, so the
  // tolerance lies between the two.
  mPerson->mfGroundY = 2.97f;
  EXPECT_EQ(loco->IsHitGround(), 1);
  mPerson->mfGroundY = 2.9f;
  EXPECT_EQ(loco->IsHitGround(), 0);
  // Held up against gravity, it keeps its height.
  for (int i = 0; i < 30; ++i) {
    loco->UpdateMotion(kStep);
    loco->CalcNewPosition(kStep);
    HavokPhysics::Update(kStep);
  }
  // The loop ends with a physics step, and this extra update brings its result into mvPos before
  // the check.
  loco->UpdateMotion(kStep);
  EXPECT_NEAR(mPerson->mvPos.y, 3, 0.01f);
}

TEST_F(ProxyPersonTest, LeavingAndReenteringTheWorldDropsAndRemakesTheProxy) {
  HavokLocoMotion* loco = MakePerson({-8, kRest, 0});
  // Kept to compare identity: leaving the world takes the phantom out of it without replacing it,
  // while the proxy is dropped and a pointer to it must be fetched again after re-entry.
  hkpShapePhantom* phantom = loco->GetPhantomShape();
  loco->SetPhysicalInternal(0);
  EXPECT_EQ(mPerson->mnFlags & kPsfInWorld, 0u);
  EXPECT_EQ(loco->GetProxy(), nullptr);
  EXPECT_EQ(phantom->getWorld(), nullptr);
  EXPECT_EQ(loco->GetPhantomShape(), phantom) << "the phantom is kept";
  loco->ForcePhysicalInternal(1);
  EXPECT_NE(mPerson->mnFlags & kPsfInWorld, 0u);
  ASSERT_NE(loco->GetProxy(), nullptr);
  EXPECT_EQ(phantom->getWorld(), HavokPhysics::GetWorld());
  EXPECT_NEAR(loco->GetProxy()->getPosition().y, kRest + kRadius, 1e-5f);
}

// A surface record that lets persons push its bodies, or not.
struct Surfaces {
  SurfacePropertiesRecord pushable{};
  SurfacePropertiesRecord fixed{};
  SurfacePropertiesComponent* push;
  SurfacePropertiesComponent* noPush;
  Surfaces() {
    pushable.flag52 = 1u;
    push = new SurfacePropertiesComponent(0, nullptr, &pushable);
    noPush = new SurfacePropertiesComponent(0, nullptr, &fixed);
  }
  // The components were given the addresses of the records. Deleting them in the destructor's body
  // ends them before the record members go.
  ~Surfaces() {
    delete push;
    delete noPush;
  }
};

TEST_F(ProxyPersonTest, PushesOnlyCratesWhoseSurfaceAllowsIt) {
  struct Case {
    const char* name;
    hkpMotion::MotionType type;
    bool pushable;
    bool moves;
  };
  // The fixed box carries the pushable surface, so only its motion type can hold it in place. The
  // two crates differ only in flag52.
  for (const Case& c : {Case{"pushable crate", hkpMotion::MOTION_DYNAMIC, true, true},
                        Case{"crate without the push parameter", hkpMotion::MOTION_DYNAMIC, false, false},
                        Case{"fixed box", hkpMotion::MOTION_FIXED, true, false}}) {
    SCOPED_TRACE(c.name);
    // The framework has already run SetUp once, so each case tears that world down and builds a
    // fresh one. The framework's own TearDown then matches the last SetUp.
    TearDown();
    SetUp();
    Surfaces surfaces;
    hkpShape* shape = new hkpBoxShape(hkVector4(0.45f, 0.45f, 0.45f));
    const V_t at{0, 0.56f, proxylevel::kCrateLaneZ};
    // 1/6 is the moment of inertia of a solid cube with side 1 and mass 1 about each axis.
    const V_t inertia{1.0f / 6, 1.0f / 6, 1.0f / 6};
    hkpRigidBody* box = AddBody(HavokPhysics::CreateRigidBody(shape, &at, nullptr, 5, c.type, 1, 0.5f, 0, 0, 0.05f,
                                                              &inertia, nullptr));
    // Gives up the creator's reference; the body holds its own.
    shape->removeReference();
    HavokPhysics::SetObjectSurfaceComponent(box, c.pushable ? surfaces.push : surfaces.noPush);
    // The box starts slightly above the ground. Its start is read after it has settled, so the
    // drop is not counted as a push.
    for (int i = 0; i < 30; ++i) HavokPhysics::Update(kStep);
    const float start = box->getPosition().x;
    HavokLocoMotion* loco = MakePerson({-3, kRest, proxylevel::kCrateLaneZ});
    const auto trace = Walk(loco, {1.5f, 0, 0}, 180);
    const float moved = box->getPosition().x - start;
    if (c.moves) {
      EXPECT_GT(moved, 2.0f);
      EXPECT_GT(trace.back().feet.x, 0.5f);
    } else {
      EXPECT_NEAR(moved, 0, 0.05f) << "only settling on the ground";
      // The near face is at about -0.45, and the person's centre has to stay a body's radius short
      // of it. The next check shows that it has stopped there.
      EXPECT_LT(trace.back().feet.x, -0.9f);
      EXPECT_NEAR(trace.back().feet.x, trace[trace.size() - 10].feet.x, 1e-3f);
    }
  }
}

}  // namespace
}  // namespace persontest
