// A shape phantom that keeps the set of bodies its shape truly touches and
// tells a listener when a body enters or leaves that set. It is refreshed on
// demand (refreshNarrowPhaseCollisions), outside the world's step: each
// refresh asks the kit which overlapping bodies penetrate the shape, so a
// body is entered once when it begins to touch and not again until it has
// left. Weapon and limb hit volumes are made of it.
//
// A body that leaves the world (or the phantom's broadphase box) is left at
// once, while it still exists: the set never names a freed body, and a new
// body made where a freed one was is entered as new.
//
// Bodies that share the phantom's "owner" property, or failing that its
// "componentcontainer" property, are never reported: a weapon does not hit
// its own wielder or its own object.
#pragma once

#include "core/crc32.h"
#include "host/physics/phantom.h"
#include "host/physics/world.h"

class hkpCollidable;

struct PhantomCollisionEvent {
  const hkpCollidable* m_phantom;  // the phantom's own collidable
  const hkpCollidable* m_other;    // the other body's root collidable
  u32 m_unused;
};

class PhantomCollisionListener {
 public:
  virtual void collisionEnterCallback(const PhantomCollisionEvent& event) = 0;
  virtual void collisionExitCallback(const PhantomCollisionEvent& event) = 0;
  virtual ~PhantomCollisionListener() = default;
};

// Collects the root collidables of the bodies that penetrate a phantom,
// leaving out those of the phantom's own owner or object.
class HitObjectsCollection : public hkpCdBodyPairCollector {
 public:
  static constexpr u32 kPropertyOwner = Halvoran::Crc32("owner").Value();
  static constexpr u32 kPropertyComponentContainer = Halvoran::Crc32("componentcontainer").Value();

  void addCdBodyPair(const hkpCdBody& bodyA, const hkpCdBody& bodyB) override;
  // Two objects of one owner, or (without owners) of one container.
  static bool SameOwner(const hkpWorldObject* a, const hkpWorldObject* b);

  hkArray<const hkpCollidable*> m_collidables;
};

class NarrowPhaseOverlapPhantom : public hkpSimpleShapePhantom, private hkpPhantomOverlapListener {
 public:
  NarrowPhaseOverlapPhantom(const hkpShape* shape, const hkTransform& transform, u32 filterInfo,
                            PhantomCollisionListener* listener);
  ~NarrowPhaseOverlapPhantom() override;

  // Enters the bodies that began to penetrate the shape since the last
  // refresh and leaves those that stopped; 1 when anything entered.
  int refreshNarrowPhaseCollisions();
  // The bodies now touching (root collidables, each once).
  const hkArray<const hkpCollidable*>& getTracked() const { return m_tracked; }

 private:
  void collidableAddedCallback(const hkpCollidableAddedEvent& event) override;
  void collidableRemovedCallback(const hkpCollidableRemovedEvent& event) override;

  PhantomCollisionListener* m_listener;
  hkArray<const hkpCollidable*> m_tracked;
  HitObjectsCollection m_collection;  // kept between refreshes: no allocation once grown
};
