/*
 * Turns the kit's momentary list of penetrations into enter and exit calls. Each refresh fills
 * m_collection afresh, with bodies of the phantom's own owner or container left out, and compares
 * it with m_tracked, the set kept from before. The phantom is also its own overlap listener, so a
 * body that drops out of the broadphase overlap between refreshes is taken from the set at once.
 */
#include "physics/narrowphaseoverlapphantom.h"

#include "host/physics/collidable.h"
#include "physics/havokphysics.h"

bool HitObjectsCollection::SameOwner(const hkpWorldObject* a, const hkpWorldObject* b) {
  const unsigned ownerA = HavokPhysics::GetObjectProperty(a, kPropertyOwner);
  const unsigned ownerB = HavokPhysics::GetObjectProperty(b, kPropertyOwner);
  // Different owners do not settle it: the objects still count as one when their containers match.
  if (ownerA != 0 && ownerA == ownerB) return true;
  // Two objects that lack the property are not of one object.
  const unsigned containerA = HavokPhysics::GetObjectProperty(a, kPropertyComponentContainer);
  return containerA != 0 && containerA == HavokPhysics::GetObjectProperty(b, kPropertyComponentContainer);
}

void HitObjectsCollection::addCdBodyPair(const hkpCdBody& bodyA, const hkpCdBody& bodyB) {
  const hkpCollidable* own = bodyA.getRootCollidable();
  const hkpCollidable* other = bodyB.getRootCollidable();
  if (SameOwner(own->getOwner(), other->getOwner())) return;
  // No check for repeats: a body reported through several parts may be listed more than once, and
  // the refresh sorts that out.
  m_collidables.pushBack(other);
}

NarrowPhaseOverlapPhantom::NarrowPhaseOverlapPhantom(const hkpShape* shape, const hkTransform& transform,
                                                     u32 filterInfo, PhantomCollisionListener* listener)
    : hkpSimpleShapePhantom(shape, transform, filterInfo), m_listener(listener) {
  addPhantomOverlapListener(this);
}

NarrowPhaseOverlapPhantom::~NarrowPhaseOverlapPhantom() { removePhantomOverlapListener(this); }

// Meeting boxes do not prove a touch, so entering is left to the refresh.
void NarrowPhaseOverlapPhantom::collidableAddedCallback(const hkpCollidableAddedEvent& /*event*/) {}

void NarrowPhaseOverlapPhantom::collidableRemovedCallback(const hkpCollidableRemovedEvent& event) {
  const int i = m_tracked.indexOf(event.m_collidable);
  if (i < 0) return;
  m_tracked.removeAt(i);
  if (m_listener != nullptr) m_listener->collisionExitCallback(PhantomCollisionEvent{getCollidable(), event.m_collidable, 0});
}

int NarrowPhaseOverlapPhantom::refreshNarrowPhaseCollisions() {
  m_collection.m_collidables.clear();
  m_collection.reset();
  getPenetrations(m_collection);
  const hkpCollidable* own = getCollidable();
  int entered = 0;
  // Tracking a body before its callback also stops repeats. With A, B tracked and B, C, C
  // collected, C enters once; the second loop then drops A, C moves into its slot, and C, B
  // remain. The result is 1 because of C; exits alone give 0.
  for (const hkpCollidable* other : m_collection.m_collidables) {
    if (m_tracked.indexOf(other) >= 0) continue;
    m_tracked.pushBack(other);
    entered = 1;
    if (m_listener != nullptr) m_listener->collisionEnterCallback(PhantomCollisionEvent{own, other, 0});
  }
  for (int i = 0; i < m_tracked.getSize();) {
    const hkpCollidable* other = m_tracked[i];
    if (m_collection.m_collidables.indexOf(other) >= 0) {
      ++i;
      continue;
    }
    // The last entry takes its place and is looked at in its turn.
    m_tracked.removeAt(i);
    if (m_listener != nullptr) m_listener->collisionExitCallback(PhantomCollisionEvent{own, other, 0});
  }
  return entered;
}
