// Persons made from descriptors in the person test level: creation and
// destruction, state traces of standing, turning, walking and running on
// scripted input, the ramp through the ground rays, the order in which the
// update serves requests, the level of detail, freezing, the spawn and the
// key-framed body.
#include <gtest/gtest.h>

#include <cmath>

#include "character/character.h"
#include "character/personmath.h"
#include "host/physics/rigidbody.h"
#include "host/physics/shapes.h"
#include "physics/triggerlistener.h"
#include "render/core/shadowmap.h"
#include "tests/character/personworld_fixture.h"

namespace persontest {
namespace {

using personmath::kPi;
constexpr int kMoveIdle = 1, kMoveTurnRight = 4, kMoveTurnLeft = 3, kMoveWalk = 5, kMoveRun = 9;

TEST_F(PersonWorldTest, CreationStandsOrSpawnsAndDestructionEmptiesTheSlot) {
  struct Case {
    u32 spawnEffect;
    int keyFrameBody;
    int state;
  };
  for (const Case c : {Case{0, 0, kPsIdle}, Case{0x1234u, 1, kPsSpawn}}) {
    mPersonDesc.spawneffect = c.spawnEffect;
    const int entities = HavokPhysics::GetWorld()->getNumEntities();
    MakePerson({-8, 0, 0}, 1, c.keyFrameBody);
    EXPECT_EQ(mPerson->mbActive, 1);
    EXPECT_EQ(mPerson->mnState, c.state);
    EXPECT_EQ((mPerson->mnFlags & kPsfSpawning) != 0, c.state == kPsSpawn);
    ASSERT_NE(mPerson->mpLocoMotion, nullptr);
    ASSERT_NE(mPerson->mpCharacter, nullptr);
    EXPECT_EQ(mPerson->mnPelvisBone, 0) << "the walker's root is its pelvis";
    EXPECT_EQ(mPerson->mnName, PersonSimFields::kNamePlayer);
    EXPECT_EQ((mPerson->mnFlags & kPsfKeyFrameBody) != 0, c.keyFrameBody != 0);
    EXPECT_EQ((mPerson->mnFlags & kPsfHeadTurning) != 0, c.keyFrameBody == 0);
    EXPECT_EQ(mPerson->mpKeyFrameBody != nullptr, c.keyFrameBody != 0);
    EXPECT_EQ(mPerson->mnFlags & kPsfTurnToAngle, 0u);
    EXPECT_NE(mPerson->mnFlags & kPsfInWorld, 0u);
    // Its own shadow map comes from the manager's few and goes back with it.
    const int maps = ShadowMapMgr_GetNumMaps();
    mPerson->SetShadowType(2);
    ASSERT_NE(mPerson->mpShadowMap, nullptr);
    EXPECT_EQ(ShadowMapMgr_GetNumMaps(), maps + 1);

    mPerson->Destroy();
    EXPECT_EQ(ShadowMapMgr_GetNumMaps(), maps);
    EXPECT_EQ(mPerson->mpShadowMap, nullptr);
    EXPECT_EQ(mPerson->mbActive, 0);
    EXPECT_EQ(mPerson->mpLocoMotion, nullptr);
    EXPECT_EQ(mPerson->mpCharacter, nullptr);
    EXPECT_EQ(mPerson->mpKeyFrameBody, nullptr);
    EXPECT_EQ(mPerson->mnFlags & kPsfDestroying, 0u);
    EXPECT_EQ(HavokPhysics::GetWorld()->getNumEntities(), entities) << "the sphere body left the world";
  }
}

TEST_F(PersonWorldTest, StandsTurnsWalksAndRunsOnScriptedInput) {
  MakePerson({-10, 0, 0});
  mPerson->mnFlags |= kPsfAllowTurningAnims;
  const V_t still{0, 0, 0};

  auto trace = Steer(still, 0.0f, 20);
  for (const Frame& f : trace) {
    EXPECT_EQ(f.state, kPsIdle);
    EXPECT_EQ(f.move, kMoveIdle);
  }
  EXPECT_NEAR(trace.back().feet.y, kRestY, 0.01f) << "standing on the floor";

  // A new angle plays a turn move in the frame it is given, toward it.
  trace = Steer(still, 1.0f, 2);
  EXPECT_EQ(trace[0].move, kMoveTurnRight);
  EXPECT_EQ(trace[1].move, kMoveIdle) << "the turn is measured from the previous angle";
  trace = Steer(still, 0.0f, 1);
  EXPECT_EQ(trace[0].move, kMoveTurnLeft);

  // Walking: 0.4 of the stick is 1.6 units a second, below the run threshold.
  const V_t walk{0.4f, 0, 0};
  trace = Steer(walk, 0.0f, 60);
  EXPECT_EQ(trace[0].state, kPsRun) << "idle switches to run in the first frame";
  EXPECT_EQ(trace.back().move, kMoveWalk);
  EXPECT_EQ(mPerson->mnFlags & kPsfRunSpeed, 0u);
  EXPECT_NEAR((trace.back().feet.x - trace[29].feet.x) / (30 * kStep), 1.6f, 0.05f);

  const V_t run{1, 0, 0};
  trace = Steer(run, 0.0f, 60);
  EXPECT_EQ(trace.back().state, kPsRun);
  EXPECT_EQ(trace.back().move, kMoveRun);
  EXPECT_NEAR((trace.back().feet.x - trace[29].feet.x) / (30 * kStep), 4.0f, 0.1f);

  trace = Steer(still, 0.0f, 30);
  EXPECT_EQ(trace[0].state, kPsIdle) << "a move below 0.3 ends the run at once";
  EXPECT_EQ(trace.back().move, kMoveIdle);
  EXPECT_NEAR(trace.back().feet.x, trace[trace.size() - 5].feet.x, 1e-3f) << "stopped";
  // Its listeners came along.
  ASSERT_NE(mPerson->mpDamageListener, nullptr);
  ASSERT_TRUE(mPerson->mpDamageListener->IsInBroadPhase());
  EXPECT_EQ(mPerson->mpDamageListener->mvPos.x, mPerson->mvPos.x);
  EXPECT_EQ(mPerson->mpPoiListener->mvPos.x, mPerson->mvPos.x);
  // The body animates what the person asks for.
  EXPECT_EQ(mPerson->mpCharacter->GetAnimFromTable(kMoveIdle, 0),
            mPerson->mpCharacter->Request(mPerson->mpCharacter->LastReq()).anim);
}

TEST_F(PersonWorldTest, KeepsToTheRampThroughItsGroundRays) {
  MakePerson({-1, 0, 1});
  const V_t run{1, 0, 0};
  const f32 slope = std::atan(personlevel::kRampRise);
  int onRamp = 0;
  for (int i = 0; i < 300 && mPerson->mvPos.x < 11.0f; ++i) {
    Step(run, 0.0f);
    const f32 x = mPerson->mvPos.x;
    if (x > personlevel::kRampFootX + 0.5f && x < personlevel::kRampTopX - 0.5f) {
      ++onRamp;
      EXPECT_NEAR(mPerson->mfGroundY, personlevel::GroundY(x), 0.06f) << x;
      EXPECT_NEAR(mPerson->mvPos.y, personlevel::GroundY(x) + kRestY, 0.1f) << x;
      EXPECT_NEAR(mPerson->mvGroundNormal.x, -std::sin(slope), 0.02f) << x;
      EXPECT_NEAR(mPerson->mvGroundNormal.y, std::cos(slope), 0.02f) << x;
      EXPECT_EQ(mPerson->mnState, kPsRun) << x;
    }
  }
  EXPECT_GT(onRamp, 20);
  EXPECT_GT(mPerson->mvPos.x, 10.0f) << "over the top";
  EXPECT_NEAR(mPerson->mfGroundY, personlevel::kPlateauY, 0.02f);
  EXPECT_NEAR(mPerson->mvGroundNormal.y, 1.0f, 1e-3f);
}

TEST_F(PersonWorldTest, RequestsAreServedStunPushbackStateHitThenDeath) {
  MakePerson({-8, 0, 0});
  mPerson->mnFlags |= kPsfStunRequest | kPsfPushbackRequest;
  mPerson->Update(kStep);
  EXPECT_EQ(mPerson->mnState, kPsPushback);
  EXPECT_EQ(mPerson->mnPrevState, kPsStunned) << "stunned was entered and left at once";
  EXPECT_EQ(mPerson->mnFlags & (kPsfStunRequest | kPsfPushbackRequest), 0u);

  mPerson->mnFlags |= kPsfHitRequest;
  mPerson->mnDeathCause = 0x3BAC798Cu;
  mPerson->Update(kStep);
  EXPECT_EQ(mPerson->mnState, kPsDead);
  EXPECT_EQ(mPerson->mnPrevState, kPsBeingHit) << "the hit is served before the death";

  mPerson->mnDeathCause = 0x75188880u;
  mPerson->Update(kStep);
  EXPECT_EQ(mPerson->mnPrevState, kPsBeingHit) << "a dead person is not switched to dead again";
  // The stun is refused in the air.
  mPerson->mnState = kPsAir;
  EXPECT_EQ(mPerson->DoStunned(1, 0, 0.2f), 0);
  EXPECT_EQ(mPerson->mnFlags & kPsfStunRequest, 0u);
}

TEST_F(PersonWorldTest, ZoneDamageAndHealthAtZero) {
  MakePerson({-8, 0, 0});
  mPersonDesc.damagefactor = 0.5f;
  mPersonDesc.healthAdjustment = 0.0f;
  mPerson->mfZoneDamage = 0.2f;
  mPerson->mfZoneInterval = 1.0f;
  mPerson->mfZoneTimer = 0.0f;
  mPerson->Update(kStep);
  EXPECT_NEAR(mPerson->mfHealth, 0.95f, 1e-6f) << "0.2 x 0.5 x 0.5 a tick";
  EXPECT_EQ(mPerson->mnDamageKind, 0x728F0147u);
  EXPECT_EQ(mPerson->mnState, kPsBeingHit) << "without the hit sub-state a zone hit is a hit";

  // A new person has taken no damage: losing its health without a kind of
  // damage leaves it alive at about 0, as "none" does.
  mPerson->Destroy();
  MakePerson({-8, 0, 0});
  EXPECT_EQ(mPerson->mnDamageKind, PersonSimFields::kDeathCauseNone);
  mPerson->AddHealth(-2.0f);
  mPerson->Update(kStep);
  EXPECT_NE(mPerson->mnState, kPsDead);
  EXPECT_EQ(mPerson->mnDeathCause, PersonSimFields::kDeathCauseNone);

  // Out of health by a kind that does not kill: alive at about 0.
  mPerson->mfZoneDamage = 0.0f;
  mPerson->mfHealth = -0.1f;
  mPerson->mnDamageKind = 0x12345678u;
  mPerson->Update(kStep);
  EXPECT_NEAR(mPerson->mfHealth, 0.0f, 1e-6f);
  EXPECT_NE(mPerson->mnState, kPsDead);
  EXPECT_EQ(mPerson->mnDeathCause, PersonSimFields::kDeathCauseNone);
}

TEST_F(PersonWorldTest, LevelOfDetailByDistanceFromTheCamera) {
  MakePerson({-8, 0, 0});
  mPerson->SetPhysical(0);  // out of the world: the body keeps its place exactly
  ASSERT_EQ(mPerson->mnFlags & kPsfInWorld, 0u);
  // The walker has levels 0 and 1; the boundary tests are strict.
  struct Case {
    f32 distance;
    int lod;
  };
  for (const Case c : {Case{16.9f, 0}, Case{17.0f, 1}, Case{29.9f, 1}, Case{5.0f, 0}}) {
    const V_t feet = mPerson->mvPos;
    CameraAt({feet.x, feet.y, feet.z - c.distance});
    mPerson->Update(kStep);
    EXPECT_EQ(mPerson->mpCharacter->GetLod(), c.lod) << c.distance;
  }
}

// A coarser level of detail whose skeleton orders its bones otherwise: the
// spine first, the pelvis (bone 0 of the finest level) second.
class PersonCoarseSkeletonTest : public PersonWorldTest {
 protected:
  void SetUp() override {
    mMoreRig =
        "skeleton \"walker_lod1\"\n"
        "  bone \"spine\" root pos 0 1.1 0\n"
        "  bone \"pelvis\" parent \"spine\" pos 0 -0.1 0\n"
        "  bone \"head\" parent \"spine\" pos 0 0.55 0\n"
        "end\n";
    PersonWorldTest::SetUp();
  }
};

TEST_F(PersonCoarseSkeletonTest, ThePelvisIsFoundAtEveryLevelOfDetail) {
  MakePerson({-8, 0, 0});
  ASSERT_EQ(mPerson->mnPelvisBone, 0);
  CameraAt({-8, 0, -20});  // level 1
  for (int i = 0; i < 3; ++i) mPerson->Update(kStep);
  ASSERT_EQ(mPerson->mpCharacter->GetLod(), 1);
  mPerson->Update(kStep);
  const Mtx_t* pelvis = mPerson->mpCharacter->GetBoneMtx(1) + 1;
  const Mtx_t* spine = mPerson->mpCharacter->GetBoneMtx(1);
  EXPECT_NEAR(mPerson->mPelvisMtx.m[3][1], pelvis->m[3][1], 0.02f);
  EXPECT_GT(std::fabs(mPerson->mPelvisMtx.m[3][1] - spine->m[3][1]), 0.05f) << "not the spine's place";
}

// A cutscene's walk: an animation that carries the pelvis six metres
// forwards in a second, as a cutscene's animations carry a person's root.
class PersonCutsceneWalkTest : public PersonWorldTest {
 protected:
  void SetUp() override {
    mMoreRig =
        "animation \"stroll\"\n"
        "  track \"pelvis\" pos linv\n"
        "    key 0 0 1 0\n"
        "    key 4800 0 1 6\n"
        "end\n";
    PersonWorldTest::SetUp();
  }
};

TEST_F(PersonCutsceneWalkTest, TheAnimatedRootLeadsTheLightAndTheGroundWhileTheBodyStays) {
  MakePerson({0, 0, 0});  // facing +x, toward the ramp
  Steer({0, 0, 0}, 0.0f, 5);
  const V_t feet = mPerson->mvPos;
  mPerson->SetCutsceneMode(1);
  ASSERT_NE(mPerson->mpCharacter->PlayAnim(static_cast<int>(animtest::IdOf("walker_stroll")), 0, nullptr, 0.0f,
                                           nullptr, nullptr, 0.0f, 0, nullptr, nullptr, 0),
            0);
  Steer({0, 0, 0}, 0.0f, 45);  // three quarters of the walk: the pelvis 4.5 m ahead
  EXPECT_NEAR(mPerson->mvPos.x, feet.x, 0.01f) << "the cutscene state takes no move";
  EXPECT_NEAR(mPerson->mvLightPos.x, 4.5f, 0.15f) << "the root ahead of the feet, turned with the body";
  EXPECT_NEAR(mPerson->mvLightPos.z, feet.z, 0.01f);
  EXPECT_NEAR(mPerson->mvLightPos.y, feet.y + 1.0f, 0.01f) << "at the pelvis";
  // The root has walked onto the ramp: its ground is the ramp's, not the
  // floor's beside it (which a root offset not turned with the body finds).
  EXPECT_NEAR(mPerson->mfPelvisGroundY, personlevel::GroundY(mPerson->mvLightPos.x), 0.05f);
  EXPECT_GT(mPerson->mfPelvisGroundY, 0.5f);

  mPerson->SetCutsceneMode(0);
  Steer({0, 0, 0}, 0.0f, 1);
  EXPECT_EQ(mPerson->mvRootOffset.x, 0.0f) << "out of cutscene mode the root is the feet";
  EXPECT_EQ(mPerson->mvRootOffset.z, 0.0f);
  EXPECT_FLOAT_EQ(mPerson->mvLightPos.x, mPerson->mvPos.x);
}

TEST_F(PersonWorldTest, AFrozenPersonWithoutRefreshIsNotSimulated) {
  MakePerson({-8, 0, 0});
  Steer({0, 0, 0}, 0.0f, 5);
  mPerson->Freeze();
  const V_t before = mPerson->mvPos;
  const V_t run{1, 0, 0};
  mPerson->SetMoveDirection(&run);
  mPerson->mnNextState = 99;  // the state step would reset it
  mPerson->mfLastDt = 0.5f;
  for (int i = 0; i < 10; ++i) mPerson->Update(kStep);
  EXPECT_EQ(mPerson->mnNextState, 99);
  EXPECT_EQ(mPerson->mfLastDt, 0.5f);
  EXPECT_EQ(mPerson->mvPos.x, before.x);

  // A frozen pose holds the body's animation at a phase; unfreezing lets it
  // go, unless the freeze is kept.
  mPerson->mpCharacter->hold = 1;
  mPerson->mpCharacter->holdPhase = 0.25f;
  mPerson->mnFlags |= kPsfKeepFrozen;
  mPerson->Unfreeze();
  EXPECT_NE(mPerson->mnFlags & kPsfFrozen, 0u);
  EXPECT_EQ(mPerson->mpCharacter->hold, 1);
  mPerson->mnFlags &= ~kPsfKeepFrozen;
  mPerson->Unfreeze();
  EXPECT_EQ(mPerson->mnFlags & kPsfFrozen, 0u);
  EXPECT_EQ(mPerson->mpCharacter->hold, 0);
}

TEST_F(PersonWorldTest, TheSpawnFadesInForItsAnimationThenIdles) {
  mPersonDesc.spawneffect = 0x1234u;
  mPersonDesc.isspawnwithalpha = 1;
  MakePerson({-8, 0, 0});
  ASSERT_EQ(mPerson->mnState, kPsSpawn);
  EXPECT_EQ(mPerson->mpCharacter->GetAlpha(), 0.0f);
  const V_t run{1, 0, 0};
  EXPECT_EQ(mPerson->SetMoveDirection(&run), 0) << "a spawning person takes no move";

  int frames = 0;
  f32 lastAlpha = 0.0f;
  while (mPerson->mnState == kPsSpawn && frames < 1000) {
    mPerson->Update(kStep);
    HavokPhysics::Update(kStep);
    if (mPerson->mnState == kPsSpawn) {
      EXPECT_EQ(mPerson->mnSpawnPhase, 200) << "the walker's idle is in memory at once";
      EXPECT_GE(mPerson->mpCharacter->GetAlpha(), lastAlpha);
      lastAlpha = mPerson->mpCharacter->GetAlpha();
    }
    ++frames;
  }
  // The walker's idle lasts two seconds.
  EXPECT_NEAR(frames * kStep, 2.0f, 3 * kStep);
  EXPECT_EQ(mPerson->mnState, kPsIdle);
  EXPECT_EQ(mPerson->mpCharacter->GetAlpha(), 1.0f);
  EXPECT_EQ(mPerson->mnFlags & kPsfSpawning, 0u);
}

TEST_F(PersonWorldTest, ASpawnWithoutABodyWaitsForItsLength) {
  mPersonDesc.spawneffect = 0x1234u;
  const V_t feet{-8, 0, 0};
  mPerson->Create(&feet, 0.0f, &mPersonDesc, nullptr, 0, 0, 1, 0, 1, 0, 1, nullptr, nullptr, 0);
  for (int i = 0; i < 300; ++i) mPerson->Update(kStep);
  EXPECT_EQ(mPerson->mnState, kPsSpawn);
  EXPECT_EQ(mPerson->mnSpawnPhase, 100);
}

TEST_F(PersonWorldTest, TheSphereBodyComesAndGoesWithItsEvents) {
  struct Case {
    int player;
    u32 layer;
  };
  for (const Case c : {Case{1, 27u}, Case{0, 28u}}) {
    MakePerson({-8, 0, 0}, c.player, 1);
    hkpRigidBody* body = mPerson->mpKeyFrameBody;
    ASSERT_NE(body, nullptr);
    EXPECT_EQ(HavokPhysics::GetCollisionFilterLayer(body->getCollidable()->getCollisionFilterInfo()), c.layer) << c.player;
    const int entities = HavokPhysics::GetWorld()->getNumEntities();
    mPerson->SetEvents(1);
    EXPECT_EQ(HavokPhysics::GetWorld()->getNumEntities(), entities);
    mPerson->SetEvents(0);
    mPerson->SetEvents(0);
    EXPECT_EQ(HavokPhysics::GetWorld()->getNumEntities(), entities - 1);
    mPerson->SetEvents(1);
    EXPECT_EQ(HavokPhysics::GetWorld()->getNumEntities(), entities);

    // Built again: still one body in the world.
    mPerson->InitPhysical(1);
    mPerson->InitPhysical(1);
    EXPECT_EQ(HavokPhysics::GetWorld()->getNumEntities(), entities);

    // The body follows the chest.
    const V_t run{1, 0, 0};
    for (int i = 0; i < 30; ++i) Step(run, 0.0f);
    const hkVector4 at = mPerson->mpKeyFrameBody->getPosition();
    EXPECT_NEAR(at.x, mPerson->mvPos.x, 0.1f);
    EXPECT_NEAR(at.y, mPerson->mvPos.y + mPersonDesc.proxyradius, 0.1f);
    mPerson->Destroy();
  }
}

TEST_F(PersonWorldTest, TheGroundRayReadsAMovingFloor) {
  MakePerson({-8, 0, 0});
  // A turning platform under the feet, its centre 2 units away along x.
  auto* shape = new hkpBoxShape(hkVector4(3, 0.25f, 3, 0));
  const V_t centre{-6, 0.75f, 0};
  hkpRigidBody* floor = HavokPhysics::CreateRigidBody(shape, &centre, nullptr, 1, hkpMotion::MOTION_KEYFRAMED, 1, 0.5f,
                                                      0, 0, 0, nullptr, nullptr);
  shape->removeReference();
  HavokPhysics::GetWorld()->addEntity(floor);
  floor->setAngularVelocity(hkVector4(0, 1, 0, 0));
  mPerson->mvPos = V_t{-8, 1.0f, 0};
  mPerson->mfGroundY = 7.0f;

  // The AI's form: floor velocity, but neither height nor normal.
  ASSERT_EQ(mPerson->DoRayCast(0), floor);
  EXPECT_EQ(mPerson->mfGroundY, 7.0f);
  // w x (feet - centre) = (0, 1, 0) x (-2, 0.25, 0) = (0, 0, 2).
  EXPECT_NEAR(mPerson->mvGroundVel.z, 2.0f, 1e-4f);
  EXPECT_NEAR(mPerson->mvGroundVel.x, 0.0f, 1e-4f);

  ASSERT_EQ(mPerson->DoRayCast(1), floor);
  EXPECT_NEAR(mPerson->mfGroundY, 1.0f + hkConvexShapeDefaultRadius, 1e-3f);  // the box wears its skin

  // Off every floor the ground sinks to the ray's end, never rises.
  HavokPhysics::GetWorld()->removeEntity(floor);
  floor->removeReference();
  mPerson->mvPos = V_t{30, 0, 30};
  mPerson->mfGroundY = 0.0f;
  EXPECT_EQ(mPerson->DoRayCast(1), nullptr);
  EXPECT_NEAR(mPerson->mfGroundY, 0.4f - (1.0f + 1.5f + 0.4f), 1e-5f);
  EXPECT_EQ(mPerson->mvGroundVel.z, 0.0f);
  EXPECT_EQ(mPerson->IsInWorld_RayCast(), 0);
}

}  // namespace
}  // namespace persontest

namespace persontest {
namespace {

TEST_F(PersonWorldTest, ASplineBodyFacesAlongItsSplineAndTurnsAtItsSpeed) {
  MakePerson({-8, 0, 0});
  mPerson->mnFlags |= kPsfTurnToAngle;
  // The proxy's direction is the body's forward axis, +x here.
  struct Case {
    f32 wanted;
    f32 snapped;
  };
  for (const Case c : {Case{80 * kPi / 180, 0.0f}, Case{100 * kPi / 180, -kPi}}) {
    mPerson->mfAngle = 0.0f;
    mPerson->CalcPlayerMtx();
    mPerson->SetAngle(c.wanted, 1);
    EXPECT_NEAR(mPerson->mfAngle, c.snapped, 1e-5f) << c.wanted;
    EXPECT_FLOAT_EQ(mPerson->mfAltAngle, c.wanted);
  }

  // The facing turns toward the angle by "TurnSpeed" a second, the short way.
  mPerson->mfAngle = 3.0f;
  mPerson->mfFacing = -3.0f;  // 0.28 the short way round, across pi
  mPerson->mnFlags |= kPsfSmoothTurn;
  mPerson->mnFlags &= ~kPsfAllowTurningAnims;
  const f32 step = mPersonDesc.TurnSpeed * kStep;
  mPerson->Update(kStep);
  EXPECT_NEAR(mPerson->mfFacing, personmath::WrapPi(-3.0f - step), 1e-5f) << "kept in [-pi, pi]";
  for (int i = 0; i < 10; ++i) mPerson->Update(kStep);
  EXPECT_FLOAT_EQ(mPerson->mfFacing, 3.0f) << "arrives without overshooting";
  EXPECT_EQ(mPerson->mnAnimMove, kMoveIdle) << "no turn moves without kPsfAllowTurningAnims";
}

TEST_F(PersonWorldTest, IdleTurnMovesByFlagsAndPlayer) {
  struct Case {
    int player;
    u64 flags;
    f32 target;  // mfAngle and mfAltAngle
    int move;
  };
  const u64 spline = kPsfTurnToAngle | kPsfAllowTurningAnims;
  for (const Case c : {Case{1, spline, 1.0f, kMoveTurnRight}, Case{1, spline, 0.0f, kMoveIdle},
                       Case{0, spline, -1.0f, kMoveTurnLeft}, Case{0, spline | kPsfUseAltFacing, 0.0f, kMoveTurnRight},
                       Case{1, kPsfTurnToAngle, 1.0f, kMoveIdle}}) {
    MakePerson({-8, 0, 0}, c.player);
    mPerson->mnFlags = (mPerson->mnFlags & ~kPsfSmoothTurn) | c.flags;
    mPerson->mfAngle = mPerson->mfAltAngle = c.target;
    mPerson->mfFacing = 0.0f;
    mPerson->mnFlags |= kPsfSmoothTurn;  // the facing follows slowly; the move is chosen first
    mPerson->Update(kStep);
    EXPECT_EQ(mPerson->mnAnimMove, c.move) << c.player << " " << std::hex << c.flags << " " << c.target;
    mPerson->Destroy();
  }
}

}  // namespace
}  // namespace persontest
