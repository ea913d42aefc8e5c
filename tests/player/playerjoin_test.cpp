// A second player joining on the second controller: the press that starts
// the join, waiting while the overlay is busy, player 2 made hidden beside
// player 1 and shown once it has joined, then both players under one camera
// whose target lies between them, nearer the one nearer the camera.
#include <gtest/gtest.h>

#include <cmath>

#include "character/locomotion.h"
#include "character/personsim.h"
#include "character/personsimflags.h"
#include "core/input.h"
#include "core/vecops.h"
#include "host/physics/phantom.h"
#include "host/physics/shapes.h"
#include "physics/havokphysics.h"
#include "player/camerafixed.h"
#include "player/playermgr.h"
#include "player/playermgrhooks.h"
#include "player/viewpicture.h"
#include "render/core/nimbra.h"
#include "tests/entity/teststores.h"
#include "tests/player/player_fixture.h"

namespace playertest {
namespace {

// What the overlay would say, and what the join asked of it.
struct OverlayState {
  int ready = 1;
  int pauseEnabled = 1;
  int pauseChanges = 0;
  int preloadFinished = 1;
  int player2Creates = 0;
} sOverlay;

const PlayerMgrHooks kHooks = {
    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
    [](u32 which, int) {
      if (which == Halvoran::Crc32("player2create").Value()) ++sOverlay.player2Creates;
    },
    [] { return sOverlay.ready; },
    [](int enabled) {
      sOverlay.pauseEnabled = enabled;
      ++sOverlay.pauseChanges;
    },
    [] { return sOverlay.preloadFinished; },
    nullptr,
    nullptr,
    nullptr};

class PlayerJoinTest : public PlayerWorldTest {
 protected:
  void SetUp() override {
    PlayerWorldTest::SetUp();
    sOverlay = {};
    PlayerMgr_SetHooks(&kHooks);
    MakePlayer(Recording(), "", {0, 0, 0});
    PlayerMgr::Create();
    Mgr().mapPlayers[0] = mPlayer;
    Mgr().mnPlayerCount = 1;
    Mgr().mbInGame = 1;
    PlayerMgr::ReflashSpawnPos();
    Settle(5);
  }
  void TearDown() override {
    // The manager deletes the second player; the fixture deletes the first.
    Mgr().mapPlayers[0] = nullptr;
    PlayerMgr::Destroy();
    PlayerMgr::mvStartingPlayerCount = 1;  // a join keeps player 2 for the next world
    PlayerMgr_SetHooks(nullptr);
    PlayerWorldTest::TearDown();
  }

  // Player 1's remote.
  virtual const char* Recording() const { return "- *600\n"; }
  static PlayerMgr& Mgr() { return *PlayerMgr::mpPlayerMgr; }

  // The world's frame with the manager updating the players.
  void ManagerFrames(int n) {
    for (int i = 0; i < n; ++i) {
      PlayerInputMgr::Update(kFrame);
      HavokPhysics::Update(kFrame);
      TriggerMgr::Update(kFrame);
      mPersons->Update(kFrame);
      PlayerMgr::Update(Sys_Inputs, &mPad2, kFrame);
      mPad2.pressed = 0;
    }
  }
  void Press() { mPad2.pressed = INPUT_BUTTON_A; }

  // The follow view, as the city sets it (data/scripts/citycam.ds), made
  // the active camera; the manager deletes it with player 1's cameras.
  CameraFixed* FollowView() {
    auto* view = new CameraFixed(mPlayer->mpBody->mMtx);
    view->mfEyeForward = -6;
    view->mfEyeUp = 3;
    view->mfLookAtForward = 3;
    view->mfLookAtUp = 1.2f;
    view->mfLagTime = 0.3f;
    Mgr().mpFixedCamera = view;
    Mgr().mpActiveCamera = view;
    return view;
  }

  Input mPad2{};
};

TEST_F(PlayerJoinTest, TheSecondPadBringsPlayerTwoInBesidePlayerOne) {
  const TestStores stores;
  ManagerFrames(10);
  EXPECT_EQ(Mgr().mnJoinState, 0u) << "nobody pressed";
  sOverlay.ready = 0;
  Press();
  ManagerFrames(2);
  EXPECT_EQ(Mgr().mnJoinState, 0u) << "the overlay is busy: the press is lost";
  sOverlay.ready = 1;
  sOverlay.preloadFinished = 0;
  Press();
  ManagerFrames(1);
  EXPECT_EQ(Mgr().mnJoinState, 1u);
  EXPECT_EQ(sOverlay.pauseEnabled, 0) << "no pause while a player joins";

  // The spot beside player 1 is blocked (the level is one mesh whose box
  // reaches 8 m up): near player 1's recorded spot it is lifted, and tried
  // again in the next frame.
  const V_t blocked = Mgr().mvSpawnPos;
  ManagerFrames(1);
  EXPECT_EQ(Mgr().mapPlayers[1], nullptr);
  EXPECT_EQ(Mgr().mnJoinState, 1u);
  EXPECT_FLOAT_EQ(Mgr().mvSpawnPos.y, blocked.y + 2.2f + 0.01f);
  Mgr().mvSpawnPos = {blocked.x, 10.0f, blocked.z};  // above the level's box: free
  ManagerFrames(1);
  Player* p2 = Mgr().mapPlayers[1];
  ASSERT_NE(p2, nullptr);
  ASSERT_NE(p2->mpBody, nullptr);
  EXPECT_EQ(Mgr().mnPlayerCount, 2);
  const V_t& p1At = Body().mvPos;
  EXPECT_NEAR(std::hypot(p2->mpBody->mvPos.x - p1At.x, p2->mpBody->mvPos.z - p1At.z), 1.1f, 0.05f)
      << "beside player 1, p2relativepos away";
  EXPECT_NEAR(p2->mpBody->mvPos.y, 10.0f, 0.1f);
  EXPECT_NE(p2->mpBody->mnFlags & kPsfDontRender, 0u) << "hidden until joined";

  // It waits for its characters' meshes, which stream in only in the game:
  // here the wait is ended by hand. Then the overlay's preload holds it.
  ManagerFrames(30);
  EXPECT_EQ(Mgr().mnJoinState, 3u);
  EXPECT_EQ(sOverlay.player2Creates, 1);
  Mgr().mnJoinState = 4;
  ManagerFrames(5);
  EXPECT_EQ(Mgr().mnJoinState, 4u);
  EXPECT_NE(p2->mpBody->mnFlags & kPsfDontRender, 0u);
  sOverlay.preloadFinished = 1;
  ManagerFrames(3);
  EXPECT_EQ(Mgr().mnJoinState, PlayerMgr::kJoined);
  EXPECT_EQ(p2->mpBody->mnFlags & kPsfDontRender, 0u) << "shown once joined";
  EXPECT_EQ(Mgr().mbPlayer2, 1);
  EXPECT_EQ(sOverlay.pauseEnabled, 1);
  EXPECT_EQ(PlayerMgr::mvStartingPlayerCount, 2) << "player 2 stays for the next world";
  EXPECT_EQ(sOverlay.player2Creates, 2) << "made, then preloaded (the loaded step was skipped by hand)";

  // Both players now, once player 2 has come down beside player 1: the
  // camera aims between them, nearer the nearer one.
  ManagerFrames(60);
  Nimbra_CamEye = {p1At.x - 10.0f, 3.0f, p1At.z};
  ManagerFrames(1);
  const V_t a = Body().mvPos, b = p2->mpBody->mvPos, t = Mgr().mvCameraTarget;
  const float da = std::hypot(a.x - Nimbra_CamEye.x, a.y - Nimbra_CamEye.y, a.z - Nimbra_CamEye.z);
  const float db = std::hypot(b.x - Nimbra_CamEye.x, b.y - Nimbra_CamEye.y, b.z - Nimbra_CamEye.z);
  EXPECT_NEAR(t.x, (a.x * db + b.x * da) / (da + db), 0.05f);
  EXPECT_NEAR(t.z, (a.z * db + b.z * da) / (da + db), 0.05f);
  EXPECT_GT(std::hypot(t.x - a.x, t.z - a.z), 0.1f) << "the target left player 1";
}

// Where both remembered spots stay blocked (here by the level's box round
// player 1), changing them round would go on for ever: player 2 would never
// come, and 1 would never pause again. After a few tries the spot is lifted
// until it has room, and he comes in above it.
TEST_F(PlayerJoinTest, AJoinWhoseTwoSpotsStayBlockedLiftsTheSpotUntilItHasRoom) {
  const TestStores stores;
  Press();
  ManagerFrames(1);
  ASSERT_EQ(Mgr().mnJoinState, 1u);
  ManagerFrames(PlayerMgr::kSpawnTriesInPlace + 10);
  ASSERT_NE(Mgr().mapPlayers[1], nullptr) << "player 2 never came";
  EXPECT_GE(Mgr().mnJoinState, 3u);
  // (Placed there, he comes down as soon as he is in.)
  EXPECT_GT(Mgr().mvSpawnPos.y, Body().mvPos.y + 2.0f) << "above the spots he had no room in";
}

// The broadphase box of player 1's moving shape holds more than the shape:
// the path it was about to sweep and a slack, and standing still does not
// shrink it. Where it reaches the spot beside him (here as a fast move up
// and to that side grew it), the spot is still free: player 2 comes in on
// it rather than lifted into the air above it.
TEST_F(PlayerJoinTest, PlayerOnesGrownBoundsDoNotBlockTheSpotBesideHim) {
  const TestStores stores;
  Press();
  ManagerFrames(1);
  ASSERT_EQ(Mgr().mnJoinState, 1u);
  const V_t p1At = Body().mvPos;
  Mgr().mvSpawnPos.y = 10.0f;  // above the level's box (see above)
  const V_t spot = Mgr().mvSpawnPos;
  ASSERT_NE(Body().mpLocoMotion, nullptr);
  hkpShapePhantom* shape = Body().mpLocoMotion->GetPhantomShape();
  ASSERT_NE(shape, nullptr) << "player 1 moves as a phantom shape";
  // The world's frame, the manager's update right after the person update
  // that grew the box.
  PlayerInputMgr::Update(kFrame);
  HavokPhysics::Update(kFrame);
  TriggerMgr::Update(kFrame);
  mPersons->Update(kFrame);
  shape->widenBroadPhase(hkVector4(spot.x - p1At.x, spot.y + 2.0f - p1At.y, spot.z - p1At.z), 0.0f);
  PlayerMgr::Update(Sys_Inputs, &mPad2, kFrame);
  ASSERT_NE(Mgr().mapPlayers[1], nullptr) << "the spot seemed blocked by player 1 himself";
  EXPECT_FLOAT_EQ(Mgr().mvSpawnPos.y, spot.y) << "not lifted";
  EXPECT_NEAR(Mgr().mapPlayers[1]->mpBody->mvPos.y, spot.y, 0.05f);
}

// However a join ends before player 2 is in, the pause comes back: the
// world ends (a restart, the mission's or the title's end) or a script
// removes player 2. A join started by the world itself holds the pause too.
// The world's end, which leaves the fixture's player 1 to the fixture.
void EndWorld() {
  PlayerMgr& mgr = *PlayerMgr::mpPlayerMgr;
  mgr.mapPlayers[0] = nullptr;
  --mgr.mnPlayerCount;
  PlayerMgr::DestroyPlayer();
}

TEST_F(PlayerJoinTest, AJoinCutShortGivesThePauseBack) {
  const TestStores stores;
  struct Case {
    const char* what;
    bool atStart;
    void (*cut)();
  } const cases[] = {
      {"the world ends", false, EndWorld},
      {"player 2 is removed", false, [] { PlayerMgr::mpPlayerMgr->mbRemovePlayer2 = 1; }},
      {"the world's own join, the world ends", true, EndWorld},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    sOverlay.pauseEnabled = 1;
    Mgr().mvSpawnPos.y = 10.0f;  // above the level's box (see above)
    if (c.atStart) {
      Mgr().mbPlayer2 = 1;
      PlayerMgr::StartExpectedJoin();
      EXPECT_EQ(Mgr().mbJoinAtStart, 1);
    } else {
      Press();
    }
    ManagerFrames(2);
    ASSERT_EQ(Mgr().mnJoinState, 3u) << "player 2 made, its characters loading";
    EXPECT_EQ(sOverlay.pauseEnabled, 0);
    c.cut();
    ManagerFrames(1);
    EXPECT_EQ(sOverlay.pauseEnabled, 1);
    EXPECT_EQ(Mgr().mnJoinState, 0u);
    EXPECT_EQ(Mgr().mbJoinAtStart, 0);
    // The fixture's world goes on with player 1 alone.
    if (Mgr().mapPlayers[0] == nullptr) {
      Mgr().mapPlayers[0] = mPlayer;
      Mgr().mnPlayerCount = 1;
    }
  }
}

// A second player expected from the start joins without a press. Then, with
// player 1 walking and player 2 standing: the two in view stay free; player 2
// drifting far away in a tenth of a second is held, not player 1, whose step
// keeps them near; and once the two are farther apart than maxdissq allows
// (player 2 beamed 25 m off), player 1 walking toward player 2 goes while
// walking away from him is held (his body's move cleared at the end of the
// update), however long it has been held.
class PlayerJoinWalkingTest : public PlayerJoinTest {
 protected:
  const char* Recording() const override { return "- stick=0,1 *600\n"; }

  // Player 2 expected from the start joins without a press; null if he
  // did not come.
  Player* JoinAtTheStart() {
    Mgr().mbJoinAtStart = 1;
    Mgr().mbPlayer2 = 1;
    Mgr().mvSpawnPos.y = 10.0f;  // above the level's box (see above)
    ManagerFrames(2);
    EXPECT_EQ(Mgr().mnJoinState, 3u);
    if (Mgr().mnJoinState != 3u) return nullptr;
    Mgr().mnJoinState = 4;  // its meshes are there (see above)
    ManagerFrames(60);
    EXPECT_EQ(Mgr().mnJoinState, PlayerMgr::kJoined);
    return Mgr().mnJoinState == PlayerMgr::kJoined ? Mgr().mapPlayers[1] : nullptr;
  }
};

TEST_F(PlayerJoinWalkingTest, AJoinAtTheStartNeedsNoPressAndOnlyAStepFartherApartIsHeld) {
  const TestStores stores;
  Player* p2 = JoinAtTheStart();
  ASSERT_NE(p2, nullptr);
  EXPECT_EQ(Mgr().mbJoinAtStart, 0);
  Nimbra_CamFovY = 60.0f;
  Nimbra_CamFovX = 80.0f;
  const auto held = [&] { return Body().mvMoveDir.x == 0.0f && Body().mvMoveDir.z == 0.0f; };
  // The camera well behind both, looking at the point between them.
  const auto cameraBehind = [&] {
    const V_t target = Mgr().mvCameraTarget;
    Nimbra_CamEye = {target.x, target.y + 3.0f, target.z - 12.0f};
  };

  struct Case {
    const char* what;
    V_t p2Velocity;
    bool held;
  } const near[] = {
      {"close together", {0, 0, 0}, false},
      {"player 2 drifting 30 m away in a tenth of a second", {-300.0f, 0, 0}, false},
  };
  for (const Case& c : near) {
    SCOPED_TRACE(c.what);
    cameraBehind();
    p2->mvLastVelocity = c.p2Velocity;
    ManagerFrames(1);
    EXPECT_EQ(held(), c.held) << Body().mvMoveDir.x << " " << Body().mvMoveDir.z;
  }

  // Player 2 beamed 25 m ahead of player 1's walk or behind it, standing.
  p2->mvLastVelocity = {0, 0, 0};
  for (const float side : {1.0f, -1.0f}) {
    SCOPED_TRACE(side > 0 ? "walking toward player 2" : "walking away from player 2");
    ManagerFrames(1);
    const V_t walk = mPlayer->mvLastVelocity;
    const float length = std::sqrt(walk.x * walk.x + walk.z * walk.z);
    ASSERT_GT(length, 0.0f) << "player 1 does not walk";
    const V_t at = *mPlayer->GetPosition();
    const V_t there{at.x + side * 25.0f * walk.x / length, at.y, at.z + side * 25.0f * walk.z / length};
    PlayerMgr::Beam(&there, 0.0f, 1);
    ManagerFrames(30);  // the beam lands, and then a while
    const V_t apart = vecops::Sub(*p2->GetPosition(), *mPlayer->GetPosition());
    ASSERT_GT(vecops::LenSq(apart), Mgr().mpDesc->maxdissq.get()) << "not beyond the limit";
    for (int i = 0; i < 60; ++i) {
      cameraBehind();
      ManagerFrames(1);
      EXPECT_EQ(held(), side < 0.0f) << "frame " << i;
    }
  }
}

// An attack's lunge carries the body on whatever the stick asks, so the
// hold that stops a step does not stop it: beyond the leash (player 1 beamed
// 25 m from player 2) a lunge away from player 2 is not taken, one toward him
// is.
TEST_F(PlayerJoinWalkingTest, BeyondTheLeashAnAttacksLungeAwayFromTheOtherIsNotTaken) {
  const TestStores stores;
  Player* p2 = JoinAtTheStart();
  ASSERT_NE(p2, nullptr);
  const V_t from2 = p2->mpBody->mvPos;
  const V_t there{from2.x + 25.0f, from2.y, from2.z};
  PlayerMgr::Beam(&there, 0.0f, 1);
  ManagerFrames(30);  // the beam lands
  const auto gap = [&] { return std::sqrt(vecops::LenSq(vecops::Sub(Body().mvPos, p2->mpBody->mvPos))); };
  ASSERT_GT(gap() * gap(), Mgr().mpDesc->maxdissq.get()) << "not beyond the limit";
  for (const float side : {1.0f, -1.0f}) {
    SCOPED_TRACE(side > 0 ? "lunging away from player 2" : "lunging toward player 2");
    const V_t away = vecops::Sub(Body().mvPos, p2->mpBody->mvPos);
    const float length = std::sqrt(away.x * away.x + away.z * away.z);
    // An attack's step, long enough to lunge through the frames below.
    Body().mnState = kPsAttack;
    Body().mnAttackPhase = 3;  // the step playing
    Body().mfAttackTimer = 100.0f;
    Body().mvAttackLunge = {side * 4.0f * away.x / length, 0.0f, side * 4.0f * away.z / length};
    const float before = gap();
    ManagerFrames(20);
    if (side > 0) {
      EXPECT_LE(gap(), before + 1e-3f) << "the lunge took player 1 farther away";
    } else {
      EXPECT_LT(gap(), before - 1.0f) << "the lunge toward player 2 was held";
    }
    Body().mvAttackLunge = {};
    Body().mnState = kPsIdle;
    ManagerFrames(10);
  }
}

// Both players taken to a place (the transition, playermgr:beam with one
// place): player 1 there, player 2 beside him as a join places him, by the
// facing they are given, not the one player 1 had; player 1 walking (his
// beam waits for his body to go idle). The view cuts to player 1.
TEST_F(PlayerJoinWalkingTest, BothPlayersAreTakenToAPlacePlayerTwoBesidePlayerOne) {
  const TestStores stores;
  Player* p2 = JoinAtTheStart();
  ASSERT_NE(p2, nullptr);
  const V_t there{-6.0f, 0.0f, 9.0f};
  const float facing = 1.2f;  // not player 1's
  PlayerMgr::BeamPlayers(&there, facing);
  ManagerFrames(30);
  EXPECT_NEAR(Body().mvPos.x, there.x, 0.3f);
  EXPECT_NEAR(Body().mvPos.z, there.z, 0.3f);
  // p2relativepos (1.1, 0, 0): 1.1 m along the facing's first row.
  const V_t beside = PlayerMgr::BesidePlayer1(there, facing);
  EXPECT_NEAR(beside.x, there.x + 1.1f * std::sin(facing), 1e-4f);
  EXPECT_NEAR(beside.z, there.z - 1.1f * std::cos(facing), 1e-4f);
  EXPECT_NEAR(p2->mpBody->mvPos.x, beside.x, 0.3f);
  EXPECT_NEAR(p2->mpBody->mvPos.z, beside.z, 0.3f);
}

// The view two players share, with the city's follow view: wherever both
// cannot be shown it shows player 1, and no frame breaks the view's rules
// (the manager judges every frame). Two players either side of a rock, 6.8 m
// apart: the point between them lies inside the rock, and a view following
// it would see neither; either side of a house, 18.8 m apart, that point
// lies inside the house; beyond the leash's distance (here 21 m apart on
// open ground, as a beam leaves them) a view between them shows the empty
// ground. Two players close together on open ground share the picture.
TEST_F(PlayerJoinTest, TheSharedViewShowsPlayerOneWhereBothCannotBeShown) {
  const TestStores stores;
  Mgr().mbJoinAtStart = 1;
  Mgr().mbPlayer2 = 1;
  Mgr().mvSpawnPos.y = 10.0f;  // above the level's box (see above)
  ManagerFrames(2);
  Mgr().mnJoinState = 4;  // its meshes are there (see above)
  ManagerFrames(10);
  ASSERT_EQ(Mgr().mnJoinState, PlayerMgr::kJoined);
  Player* p2 = Mgr().mapPlayers[1];
  ASSERT_NE(p2, nullptr);
  CameraFixed* view = FollowView();
  static std::string sBroken;
  sBroken.clear();
  Mgr().mViewRules.SetReport([](const char* line, void*) { sBroken += std::string("\n  ") + line; }, nullptr);

  // A solid the camera keeps out of, standing on the floor.
  auto solid = [](V_t centre, V_t half) {
    Mtx_t at = animtest::IdentityMtx();
    at.m[3][0] = centre.x;
    at.m[3][1] = centre.y;
    at.m[3][2] = centre.z;
    auto* shape = new hkpBoxShape(hkVector4(half.x, half.y, half.z));
    hkpRigidBody* body = HavokPhysics::CreateRigidBody(shape, &at, HavokPhysics::GetCollisionFilter(0, 0),
                                                       hkpMotion::MOTION_FIXED, 1, 0.5f, 0, 0, 0, nullptr, nullptr);
    HavokPhysics::GetWorld()->addEntity(body);
    shape->removeReference();
    return body;
  };
  struct Case {
    const char* what;
    V_t centre, half;  // the solid between them (none: half 0)
    V_t at1, at2;
    bool shared;  // both shown: the view's point lies between them
  } const cases[] = {
      {"either side of the rock", {-6, 1.5f, 0}, {3, 1.5f, 2}, {-6, 0, -3.4f}, {-6, 0, 3.4f}, false},
      {"either side of a house", {-6, 8.5f, 0}, {5, 8.5f, 8}, {-6, 0, -9.4f}, {-6, 0, 9.4f}, false},
      {"beyond the leash", {0, 0, 0}, {0, 0, 0}, {-9, 0, -7}, {7, 0, 7}, false},
      {"close together", {0, 0, 0}, {0, 0, 0}, {-6, 0, -1}, {-6, 0, 1}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    hkpRigidBody* body = c.half.x > 0 ? solid(c.centre, c.half) : nullptr;
    PlayerMgr::Beam(&c.at1, 0.0f, 0);
    PlayerMgr::Beam(&c.at2, 0.0f, 1);
    for (int frame = 0; frame < 120; ++frame) {
      Nimbra_CamEye = view->GetCamera()->cam.eye;  // the renderer draws the view
      ManagerFrames(1);
    }
    const V_t p1 = Body().mvPos, t = Mgr().mvCameraTarget;
    if (c.shared) {
      EXPECT_GT(std::hypot(t.x - p1.x, t.z - p1.z), 0.1f) << "the view's point left player 1";
    } else {
      EXPECT_LT(std::hypot(t.x - p1.x, t.z - p1.z), 0.01f) << "the view's point on player 1";
    }
    EXPECT_EQ(sBroken, "") << "the view's rules broken";
    sBroken.clear();
    if (body != nullptr) {
      HavokPhysics::GetWorld()->removeEntity(body);
      body->removeReference();
    }
  }
  Mgr().mViewRules.SetReport(nullptr, nullptr);
}

// As the join ends the follow view is placed afresh, as after a beam, with
// both players in its picture: it does not glide on from the view it had of
// player 1 alone, with player 2 come in beside him (or above him) outside
// it for a while.
TEST_F(PlayerJoinTest, TheViewIsPlacedAfreshWithBothInItAsTheJoinEnds) {
  const TestStores stores;
  CameraFixed* view = FollowView();
  Mgr().mbJoinAtStart = 1;
  Mgr().mbPlayer2 = 1;
  Mgr().mvSpawnPos.y = 10.0f;  // above the level's box (see above)
  ManagerFrames(2);
  ASSERT_NE(Mgr().mapPlayers[1], nullptr);
  // Held at the preload (its meshes there: see above) while he comes down
  // beside player 1.
  Mgr().mnJoinState = 4;
  sOverlay.preloadFinished = 0;
  ManagerFrames(150);
  const PersonSim* p2 = Mgr().mapPlayers[1]->mpBody;
  ASSERT_NEAR(p2->mvPos.y, Body().mvPos.y, 0.2f) << "player 2 came down";
  sOverlay.preloadFinished = 1;
  int frames = 0;
  while (Mgr().mnJoinState != PlayerMgr::kJoined && frames++ < 10) ManagerFrames(1);
  ASSERT_EQ(Mgr().mnJoinState, PlayerMgr::kJoined);
  ManagerFrames(1);
  EXPECT_TRUE(view->PlacedAtLastUpdate()) << "placed afresh, not glided";
  const Cam& cam = view->GetCamera()->cam;
  for (const V_t& feet : {Body().mvPos, p2->mvPos}) {
    EXPECT_TRUE(viewpicture::InPicture(cam, V_t{feet.x, feet.y + BaseCamera::kChestHeight, feet.z}))
        << "a chest at " << feet.x << " " << feet.y << " " << feet.z;
  }
}

}  // namespace
}  // namespace playertest
