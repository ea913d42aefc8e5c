/*
 * Drops boxes over a floor and prints their motion to be read by eye; neither test states an
 * expectation.
 */
#include "tests/physics/physics_fixture.h"
#include <cstdio>
TEST_F(PhysicsTest, DebugA) {
  AddFloor();
  const unsigned group = HavokPhysics::GetNewCollisionGroup();
  hkpRigidBody* lands = AddBox({0, 1, 0}, HavokPhysics::GetCollisionFilter(5, group));
  hkpRigidBody* same = AddBox({0, 3, 0}, HavokPhysics::GetCollisionFilter(5, group));
  for (int i = 0; i < 240; ++i) {
    Step(1);
    // Printing follows the step, so i = 0 shows the state after one Step call and the last line, i
    // = 220, after 221.
    if (i % 20 == 0) { auto p = same->getPosition(); auto q = lands->getPosition(); 
      printf("%d same %.3f %.3f %.3f lands %.3f %.3f\n", i, p.x, p.y, p.z, q.x, q.y); }
  }
}
TEST_F(PhysicsTest, DebugB) {
  AddFloor();
  hkpRigidBody* box = AddBox({0.3f, 3, -0.2f}, 5);
  for (int i = 0; i < 240; ++i) {
    Step(1);
    if (i % 20 == 0) { auto p = box->getPosition(); auto r = box->getRotation(); auto t = box->getTransform();
      // Column 1 of the rotation is the box's own y axis in world space: unrotated, it prints 0 1
      // 0.
      printf("%d box %.3f %.3f %.3f q %.3f %.3f %.3f %.3f up %.3f %.3f %.3f\n", i, p.x, p.y, p.z, r.x,r.y,r.z,r.w, t.m_rotation(0,1), t.m_rotation(1,1), t.m_rotation(2,1)); }
  }
}
