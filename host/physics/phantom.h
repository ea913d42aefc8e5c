// Phantoms: world objects that collide with nothing but report what overlaps
// them. An AABB phantom reports every collidable whose bounding box overlaps
// its box; a shape phantom does the same for its shape's box and answers
// closest-point and penetration queries against what overlaps it. Overlaps
// are found by the world's broadphase through the collision filter, at once
// when either object is added or the phantom moves, and during each step.
#pragma once

#include "host/physics/kitmath.h"
#include "host/physics/worldobject.h"

class hkpPhantom;
class hkpShape;
class btCollisionShape;

enum hkpCollidableAccept : int { HK_COLLIDABLE_ACCEPT = 0, HK_COLLIDABLE_REJECT = 1 };

struct hkpCollidableAddedEvent {
  const hkpPhantom* m_phantom;
  const hkpCollidable* m_collidable;
  // A listener may reject the collidable: it then stays off the phantom's
  // overlap list.
  mutable hkpCollidableAccept m_collidableAccept;
};

struct hkpCollidableRemovedEvent {
  const hkpPhantom* m_phantom;
  const hkpCollidable* m_collidable;
  bool m_collidableWasAdded;  // it was on the overlap list (accepted when added)
};

// Hears a phantom's overlaps begin and end, inside the world calls that cause
// them. The phantom does not own its listeners.
class hkpPhantomOverlapListener {
 public:
  virtual ~hkpPhantomOverlapListener() = default;
  virtual void collidableAddedCallback(const hkpCollidableAddedEvent& event) = 0;
  virtual void collidableRemovedCallback(const hkpCollidableRemovedEvent& event) = 0;
};

enum hkpPhantomType : int { HK_PHANTOM_AABB = 0, HK_PHANTOM_SIMPLE_SHAPE = 1, HK_PHANTOM_CACHING_SHAPE = 2 };

class hkpPhantom : public hkpWorldObject {
 public:
  ~hkpPhantom() override;
  virtual hkpPhantomType getType() const = 0;
  // The box the phantom itself takes up: for an AABB phantom its box, for a
  // shape phantom its shape where it stands, grown as a body's box is. The
  // broadphase box may be wider (a shape phantom's holds its casts' paths
  // and its slack).
  virtual void calcAabb(hkAabb& aabb) const = 0;

  void addPhantomOverlapListener(hkpPhantomOverlapListener* listener);
  void removePhantomOverlapListener(hkpPhantomOverlapListener* listener);

  // The accepted overlapping collidables.
  int getNumOverlappingCollidables() const;
  const hkpCollidable* getOverlappingCollidable(int i) const;

 protected:
  hkpPhantom(const hkpShape* shape, u32 filterInfo);
  // Moves the phantom's broadphase box to its new place and reports the
  // overlaps that begin and end.
  void updateBroadPhase();

  friend struct hkpBulletAccess;
  friend class hkpPhantomGhost;
  friend class hkpWorld;
  void updateBroadPhaseNow();
  hkArray<hkpPhantomOverlapListener*> m_overlapListeners;
};

class hkpAabbPhantom : public hkpPhantom {
 public:
  hkpAabbPhantom(const hkAabb& aabb, u32 filterInfo);
  ~hkpAabbPhantom() override;
  hkpPhantomType getType() const override { return HK_PHANTOM_AABB; }
  void calcAabb(hkAabb& aabb) const override { aabb = m_aabb; }

  const hkAabb& getAabb() const { return m_aabb; }
  void setAabb(const hkAabb& aabb);

 private:
  void placeBox();

  hkAabb m_aabb;
  btCollisionShape* m_box;
};

// A closest point between a shape phantom (body A) and another body (B).
struct hkpCdPoint {
  hkpContactPoint m_contact;
  const hkpCdBody* m_cdBodyA;
  const hkpCdBody* m_cdBodyB;
};

// Receives closest points; points at or beyond the early-out distance are
// not reported.
class hkpCdPointCollector {
 public:
  virtual ~hkpCdPointCollector() = default;
  virtual void addCdPoint(const hkpCdPoint& point) = 0;
  void reset() { m_earlyOutDistance = 3.40282e38f; }

  hkReal m_earlyOutDistance = 3.40282e38f;
};

// Receives the pairs of bodies that penetrate.
class hkpCdBodyPairCollector {
 public:
  virtual ~hkpCdBodyPairCollector() = default;
  virtual void addCdBodyPair(const hkpCdBody& bodyA, const hkpCdBody& bodyB) = 0;
  void reset() { m_earlyOut = false; }

  bool m_earlyOut = false;  // a collector sets it to stop the query
};

// A linear cast of a shape phantom's shape from its position to m_to. Hits
// that the shape already penetrates at the start by up to
// m_maxExtraPenetration are not hits; start points are the closest points
// at the start position nearer than m_startPointTolerance.
struct hkpLinearCastInput {
  hkVector4 m_to;
  hkReal m_maxExtraPenetration = 0.01f;
  hkReal m_startPointTolerance = 0.01f;
};

class hkpShapePhantom : public hkpPhantom {
 public:
  void calcAabb(hkAabb& aabb) const override;
  const hkTransform& getTransform() const { return m_transform; }
  void setTransform(const hkTransform& transform);
  void setPosition(const hkVector4& position);
  // Replaces the phantom's shape (the phantom keeps a reference on the new
  // one and drops the old) and updates its overlaps.
  void setShape(const hkpShape* shape);

  // Closest points between the phantom's shape and each accepted overlapping
  // collidable, within the world's collision tolerance (or the one given).
  void getClosestPoints(hkpCdPointCollector& collector);
  void getClosestPoints(hkpCdPointCollector& collector, hkReal tolerance);

  // Moves the phantom to position, widens its broadphase box over the path
  // to input.m_to and casts its shape along the path against what overlaps
  // it. The cast collector hears each hit with the hit fraction as the
  // contact's distance; the start collector (may be null) hears the start
  // points. The phantom stays at position.
  void setPositionAndLinearCast(const hkVector4& position, const hkpLinearCastInput& input,
                                hkpCdPointCollector& castCollector, hkpCdPointCollector* startCollector);
  // The same cast from where the phantom is, against its current overlaps
  // (the caller has widened its box already).
  void linearCast(const hkpLinearCastInput& input, hkpCdPointCollector& castCollector,
                  hkpCdPointCollector* startCollector);
  // Widens the phantom's broadphase box to hold its shape both where it is
  // and moved by displacement, grown by margin on every side, and updates
  // its overlaps. The box returns to the shape's own at the world's next
  // step or the phantom's next move.
  void widenBroadPhase(const hkVector4& displacement, hkReal margin);
  // With a slack above 0, widenBroadPhase grows the box by the slack on
  // every side and leaves it alone while what it needs fits inside; the
  // world's step no longer shrinks the box. A phantom that moves a little
  // every frame then updates the broadphase every few frames only, and its
  // queries meet objects up to the slack farther away.
  void setBroadPhaseSlack(hkReal slack);
  // Moves the phantom inside the box it has, without updating its overlaps:
  // for queries along a path that widenBroadPhase has covered.
  void moveWithinBroadPhase(const hkVector4& position);
  // Each accepted overlapping collidable that penetrates the phantom's shape.
  void getPenetrations(hkpCdBodyPairCollector& collector);

 protected:
  hkpShapePhantom(const hkpShape* shape, const hkTransform& transform, u32 filterInfo);
  void placeBullet();

  hkTransform m_transform;
  hkReal m_broadPhaseSlack = 0;
};

class hkpSimpleShapePhantom : public hkpShapePhantom {
 public:
  hkpSimpleShapePhantom(const hkpShape* shape, const hkTransform& transform, u32 filterInfo)
      : hkpShapePhantom(shape, transform, filterInfo) {}
  hkpPhantomType getType() const override { return HK_PHANTOM_SIMPLE_SHAPE; }
};

// The kit keeps collision agents between queries for this kind; Bullet keeps
// none, so it answers exactly like the simple kind.
class hkpCachingShapePhantom : public hkpShapePhantom {
 public:
  hkpCachingShapePhantom(const hkpShape* shape, const hkTransform& transform, u32 filterInfo)
      : hkpShapePhantom(shape, transform, filterInfo) {}
  hkpPhantomType getType() const override { return HK_PHANTOM_CACHING_SHAPE; }
};
