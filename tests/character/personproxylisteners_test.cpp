// The person proxy listeners' rules on synthetic solver input and contacts:
// walls for steep slopes and the walkable-contact flag, thrown bodies,
// hurting surfaces, pushes and seeker fumes, and the post-collide
// integration.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "character/personproxylisteners.h"
#include "physics/surfacepropertiescomponent.h"
#include "tests/character/proxyperson_fixture.h"

namespace persontest {
namespace {

// Makes a contact plane whose unit normal leans toward +x. ny is the cosine of the slope, so
// 0.7071 is 45 degrees, and it must lie within -1 to 1 for the square root. The velocity is not
// zero, so that a callback that clears it can be noticed.
hkpSurfaceConstraintInfo Slope(float ny, float distance = 0.2f) {
  hkpSurfaceConstraintInfo c;
  const float side = std::sqrt(1 - ny * ny);
  c.m_plane.set(side, ny, 0, distance);
  c.m_velocity.set(1, 2, 3);
  return c;
}

struct RuleCase {
  const char* name;
  std::vector<float> normalsY;
  int walls;  // walls appended
  int noWalkable;
};

TEST_F(ProxyPersonTest, StepSlopesGetWallsAndDecideWalkableContact) {
  // The limit lies between 0.859 and 0.86. A steep plane gets a wall even beside flat ground, but
  // the flat plane still counts as walkable. A normal with a y of 0.005 is already as good as a
  // wall, so it gets none and gives no footing either.
  const RuleCase cases[] = {
      {"flat ground", {1.0f}, 0, 0},
      {"a 45-degree slope only", {0.7071f}, 1, 1},
      {"0.86 is walkable", {0.86f}, 0, 0},
      {"0.859 is steep", {0.859f}, 1, 1},
      {"a slope beside flat ground", {0.7071f, 1.0f}, 1, 0},
      {"only walls: nothing upward", {0.0f, 0.005f}, 0, 1},
      {"nothing at all", {}, 0, 1},
      // The fifth steep plane is neither walled nor counted; the flat one
      // after it is not examined, so nothing walkable was seen.
      {"five steep, then flat", {0.5f, 0.6f, 0.7f, 0.8f, 0.5f, 1.0f}, 4, 1},
  };
  // One listener serves all the cases, so the callback must set its flag afresh on each call and
  // not carry it over.
  PersonProxyInteractionListener listener(mPerson);
  hkArray<hkpRootCdPoint> manifold;
  for (const RuleCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<hkpSurfaceConstraintInfo> planes;
    for (float ny : c.normalsY) planes.push_back(Slope(ny));
    const int count = static_cast<int>(planes.size());
    // The callback appends its walls behind the real planes in the same array, so four free slots
    // are added. This must come before data() is taken, because the resize may move the planes.
    planes.resize(planes.size() + 4);
    hkpSimplexSolverInput input;
    input.m_constraints = planes.data();
    input.m_numConstraints = count;
    input.m_maxNumConstraints = static_cast<int>(planes.size());
    listener.processConstraintsCallback(manifold, input);
    EXPECT_EQ(input.m_numConstraints - count, c.walls);
    EXPECT_EQ(listener.mbNoWalkableContact, c.noWalkable);
    EXPECT_FLOAT_EQ(input.m_maxSurfaceVelocity.x, 10);
    // The planes from count on are the appended walls: upright, of unit length and at rest,
    // although the slopes they come from move.
    for (int i = count; i < input.m_numConstraints; ++i) {
      const hkVector4& wall = planes[i].m_plane;
      EXPECT_EQ(wall.y, 0);
      EXPECT_NEAR(wall.x, 1, 1e-5f) << "a unit horizontal normal";
      EXPECT_EQ(planes[i].m_velocity.length3(), 0);
    }
  }
  // The wall of a 45-degree slope keeps the plane's place: its distance is
  // scaled with its normal.
  std::vector<hkpSurfaceConstraintInfo> planes{Slope(0.7071f, 0.3f), {}};
  hkpSimplexSolverInput input;
  input.m_constraints = planes.data();
  input.m_numConstraints = 1;
  input.m_maxNumConstraints = 2;
  listener.processConstraintsCallback(manifold, input);
  // Making the horizontal part 0.7071 a unit normal divides it by 0.7071, and the distance must be
  // divided as well: 0.3 becomes about 0.424. With the old distance the wall would stand in
  // another place.
  EXPECT_NEAR(planes[1].m_plane.w, 0.3f / 0.7071f, 1e-3f);
}

TEST_F(ProxyPersonTest, AThrownBodyCarriesNobodyAlong) {
  hkpShape* shape = new hkpBoxShape(hkVector4(0.5f, 0.5f, 0.5f));
  const V_t at{0, 5, 20};
  hkpRigidBody* body = AddBody(HavokPhysics::CreateRigidBody(shape, &at, nullptr, 5, hkpMotion::MOTION_DYNAMIC, 1, 0.5f,
                                                             0, 0, 0, nullptr, nullptr));
  // The test gives up its own reference once the body has been made from the shape.
  shape->removeReference();
  PersonProxyInteractionListener listener(mPerson);
  hkArray<hkpRootCdPoint> manifold;
  // One contact for the one plane below. The listener can reach the body, and so its properties,
  // through this collidable.
  manifold.pushBack(hkpRootCdPoint{{}, nullptr, HK_INVALID_SHAPE_KEY, body->getCollidable(), HK_INVALID_SHAPE_KEY});
  // The pass without the property must come first, because the property stays on the body once it
  // is added.
  for (bool thrown : {false, true}) {
    if (thrown) body->addProperty(PersonProxyInteractionListener::kPropertyThrown, hkpPropertyValue(1));
    std::vector<hkpSurfaceConstraintInfo> planes{Slope(1.0f), {}, {}, {}, {}};
    hkpSimplexSolverInput input;
    input.m_constraints = planes.data();
    input.m_numConstraints = 1;
    input.m_maxNumConstraints = 5;
    listener.processConstraintsCallback(manifold, input);
    // The plane's velocity is what would carry the person along. It is cleared for the thrown body
    // and kept for the same body before that.
    EXPECT_EQ(planes[0].m_velocity.length3() == 0, thrown);
  }
}

TEST_F(ProxyPersonTest, HurtingSurfacesDamageThePersonOnContact) {
  SurfacePropertiesRecord hurts{};
  hurts.harmful = 1u;
  hurts.damage = 0.25f;
  SurfacePropertiesRecord harmless{};
  auto* hurting = new SurfacePropertiesComponent(0, nullptr, &hurts);
  auto* safe = new SurfacePropertiesComponent(0, nullptr, &harmless);
  HavokLocoMotion* loco = MakePerson({-8, proxylevel::kRest, 0});
  hkpShape* shape = new hkpBoxShape(hkVector4(0.2f, 0.2f, 0.2f));
  std::vector<hkpRigidBody*> boxes;
  // The boxes stand on the line the person walks, with their near faces at x -6.2 and -4.2. The
  // second walk starts between them, so it meets the hurting box alone.
  for (float x : {-6.0f, -4.0f}) {
    const V_t at{x, 0.3f, 0};
    boxes.push_back(AddBody(HavokPhysics::CreateRigidBody(shape, &at, nullptr, 1, hkpMotion::MOTION_FIXED, 1, 0.5f, 0,
                                                          0, 0, nullptr, nullptr)));
  }
  shape->removeReference();
  HavokPhysics::SetObjectSurfaceComponent(boxes[0], safe);
  HavokPhysics::SetObjectSurfaceComponent(boxes[1], hurting);
  mPerson->mfHealth = 1.0f;
  Walk(loco, {2, 0, 0}, 30);  // up to the harmless box
  EXPECT_EQ(mPerson->mfHealth, 1.0f);
  mPerson->mvPos = V_t{-5, proxylevel::kRest, 0};
  V_t at{-5, proxylevel::kRest + kRadius, 0};
  // The record and the proxy are moved together. The proxy's position lies kRadius above the one
  // in mvPos.
  loco->Beam(&at);
  Walk(loco, {2, 0, 0}, 40);  // into the hurting one, and staying against it
  // 1 - 0.25 = 0.75: the frames spent pressing against the box after the first contact take
  // nothing more.
  EXPECT_FLOAT_EQ(mPerson->mfHealth, 0.75f) << "one contact, one hit";
  EXPECT_EQ(mPerson->mnDamageKind, 0u);
  delete hurting;
  delete safe;
}

// The hook is a plain function without a context argument, so the test hands it the answer through
// this static.
int sFumeAnswer = 0;
int FumeHook(u32, PersonSim*, int hit) {
  EXPECT_EQ(hit, 1);
  return sFumeAnswer;
}

TEST_F(ProxyPersonTest, SeekerFumesArePushedUnlessTheyRefuse) {
  PersonProxy_SetSeekerFumeHook(FumeHook);
  PersonProxyInteractionListener listener(mPerson);
  mPerson->mvPos = V_t{0, 0, 0};
  hkpShape* shape = new hkpSphereShape(0.3f);
  // The person is at the origin, so away from it is +z.
  const V_t at{0, 0, 4};
  hkpRigidBody* fume = AddBody(HavokPhysics::CreateRigidBody(shape, &at, nullptr, 5, hkpMotion::MOTION_DYNAMIC, 1, 0.5f,
                                                             0, 0, 0, nullptr, nullptr));
  shape->removeReference();
  fume->addProperty(PersonProxyInteractionListener::kPropertySeekerFume, hkpPropertyValue(0x1234));
  for (int answer : {0, 1}) {
    sFumeAnswer = answer;
    hkpCharacterObjectInteractionEvent event{};
    event.m_body = fume;
    // The impulse handed in points toward the person. Neither result keeps it: an answer of 0
    // turns it into a push of 3 away, and an answer of 1 leaves no impulse.
    hkpCharacterObjectInteractionResult result{hkVector4(0, 0, -9), hkVector4()};
    listener.objectInteractionCallback(nullptr, event, result);
    if (answer == 0) {
      EXPECT_NEAR(result.m_objectImpulse.z, 3, 1e-5f) << "away from the person";
      EXPECT_NEAR(result.m_objectImpulse.x, 0, 1e-5f);
    } else {
      EXPECT_EQ(result.m_objectImpulse.length3(), 0);
    }
  }
  // The hook is global and would otherwise stay in place for the tests that follow.
  PersonProxy_SetSeekerFumeHook(nullptr);
}

TEST_F(ProxyPersonTest, PostCollideIntegratesSkippedStepsAtOnce) {
  std::srand(3);
  HavokLocoMotion* loco = MakePerson({-8, proxylevel::kRest, 0}, 0);
  PersonProxy* proxy = loco->GetProxy();
  // With 3 steps skipped, the proxy is moved on every fourth step, here steps 4 and 8.
  PersonProxyPostCollideListener listener(proxy, 3);
  // Starting the count at a known frame fixes which steps integrate; the checks below rely on it
  // being 0 again at each multiple of 4.
  listener.mnFrame = 0;
  HavokPhysics::GetWorld()->addWorldPostCollideListener(&listener);
  listener.mvPendingVel = V_t{2, 0, 0};
  const float start = proxy->getPosition().x;
  for (int step = 1; step <= 8; ++step) {
    HavokPhysics::Update(kStep);
    if (step % 4 == 0) {
      EXPECT_EQ(listener.mnFrame, 0);
      // The move makes up for the skipped steps: 8 * kStep after step 4 and 16 * kStep after step
      // 8, the same as moving at speed 2 throughout.
      EXPECT_NEAR(proxy->getPosition().x - start, 2 * kStep * step, 1e-3f) << "the summed velocity over one step";
      EXPECT_NEAR(listener.mvOutVel.x, 2 * 4 / 4.0f, 1e-3f);
      // The smoothed position is one step's share past the place of the previous integration: 2 *
      // kStep after step 4 and 8 + 2 = 10 * kStep after step 8, while the proxy itself is already
      // further on.
      EXPECT_NEAR(listener.mvSmoothPos.x - start, 2 * kStep * (step - 4) + 2 * kStep * 4 / 4.0f, 1e-3f);
    }
  }
  // The listener lives on the stack, so the world must let go of it before the test returns.
  HavokPhysics::GetWorld()->removeWorldPostCollideListener(&listener);
}

}  // namespace
}  // namespace persontest
