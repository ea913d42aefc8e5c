/*
 * Turns broadphase pairs into enter and leave events for sensor bodies. Each update clears the
 * marks on the known overlaps, tests the pairs exactly, marks or adds those that touch, and then
 * ends whatever stayed unmarked. Callbacks may change the list while it is being walked, so
 * records are stored or removed before their event fires and the loops check their bounds again.
 */
#include "host/physics/sensoroverlaps.h"

#include "host/physics/bulletaccess.h"

namespace {

const hkpCollidable* SensorOf(const btCollisionObject* object) {
  const hkpCollidable* c = hkpBulletAccess::collidable(object);
  // Phantoms are turned away by type, so only an entity can be a sensor, even if a phantom carries
  // such a shape.
  if (c == nullptr || c->getType() != HK_BROAD_PHASE_ENTITY) return nullptr;
  return hkpSensorCallbackOf(c->getShape()) != nullptr ? c : nullptr;
}

// What can enter a sensor: bodies that move and shape phantoms. Fixed bodies
// never come or go, and an AABB phantom has no surface to test.
bool CanEnter(const hkpCollidable* c) {
  if (c == nullptr || c->getShape() == nullptr) return false;
  if (c->getType() == HK_BROAD_PHASE_PHANTOM) return true;
  // A sensor does not enter another sensor, so a pair of two yields no event whichever is taken
  // first.
  const hkpRigidBody* body = hkpGetRigidBody(c);
  return body != nullptr && body->getMotionType() != hkpMotion::MOTION_FIXED &&
         hkpSensorCallbackOf(c->getShape()) == nullptr;
}

// Overlapping means touching or penetrating: a closest point at distance 0
// or less.
struct OverlapTest : btCollisionWorld::ContactResultCallback {
  btScalar addSingleResult(btManifoldPoint& /*point*/, const btCollisionObjectWrapper* /*a*/, int /*partA*/,
                           int /*indexA*/, const btCollisionObjectWrapper* /*b*/, int /*partB*/,
                           int /*indexB*/) override {
    m_overlaps = true;
    return 0;
  }
  bool m_overlaps = false;
};

}  // namespace

bool hkpIsSensorObject(const btCollisionObject* object) { return SensorOf(object) != nullptr; }

int hkpSensorOverlaps::find(const hkpCollidable* sensor, const hkpCollidable* other) const {
  for (int i = 0; i < m_overlaps.getSize(); ++i)
    if (m_overlaps[i].sensor == sensor && m_overlaps[i].other == other) return i;
  return -1;
}

// The record goes before its callback runs: a callback that removes either
// body finds nothing left to end.
void hkpSensorOverlaps::leave(int index) {
  // Copied, because the removal on the next line shifts the array.
  const Overlap overlap = m_overlaps[index];
  m_overlaps.removeAtAndCopy(index);
  hkpPhantomCallbackShape* callback = hkpSensorCallbackOf(overlap.sensor->getShape());
  if (callback != nullptr) callback->phantomLeaveEvent(overlap.sensor, overlap.other);
}

void hkpSensorOverlaps::objectRemoved(const hkpWorldObject* object, bool isSensor) {
  if (isSensor) --m_numSensors;
  for (int i = m_overlaps.getSize() - 1; i >= 0; --i) {
    // One leave event may remove several records: if 3 are left when i is 4, indices 4 and 3 are
    // skipped.
    if (i >= m_overlaps.getSize()) continue;
    if (m_overlaps[i].sensor->getOwner() == object || m_overlaps[i].other->getOwner() == object) leave(i);
  }
}

void hkpSensorOverlaps::update(btOverlappingPairCache* pairs, btCollisionWorld* world) {
  if (m_numSensors <= 0) return;
  for (Overlap& overlap : m_overlaps) overlap.seen = false;
  const hkpCollisionInput input;
  btBroadphasePair* pair = pairs->getOverlappingPairArrayPtr();
  const int numPairs = pairs->getNumOverlappingPairs();
  for (int i = 0; i < numPairs; ++i) {
    auto* a = static_cast<btCollisionObject*>(pair[i].m_pProxy0->m_clientObject);
    auto* b = static_cast<btCollisionObject*>(pair[i].m_pProxy1->m_clientObject);
    const hkpCollidable* sensor = SensorOf(a);
    if (sensor == nullptr) {
      // The broadphase may store the pair either way round; after the swap, a is the candidate
      // sensor and b the other object.
      std::swap(a, b);
      sensor = SensorOf(a);
    }
    const hkpCollidable* other = hkpBulletAccess::collidable(b);
    if (sensor == nullptr || !CanEnter(other)) continue;
    OverlapTest test;
    world->contactPairTest(a, b, test);
    if (!test.m_overlaps) continue;
    const int known = find(sensor, other);
    if (known >= 0) {
      m_overlaps[known].seen = true;
      continue;
    }
    // Stored as already seen, so the sweep below keeps it, and stored before the event, so a
    // callback that removes either body finds a record to end.
    m_overlaps.pushBack({sensor, other, true});
    hkpPhantomCallbackShape* callback = hkpSensorCallbackOf(sensor->getShape());
    if (callback != nullptr) callback->phantomEnterEvent(sensor, other, input);
  }
  for (int i = m_overlaps.getSize() - 1; i >= 0; --i) {
    // This also ends overlaps whose pair the broadphase has dropped, since nothing marked them.
    if (i < m_overlaps.getSize() && !m_overlaps[i].seen) leave(i);
  }
}
