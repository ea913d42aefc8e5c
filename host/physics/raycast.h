// World ray casts: the input, the closest-hit output and the collector that
// hears every hit.
#pragma once

#include "host/physics/collidable.h"
#include "host/physics/kitmath.h"

// A ray from m_from to m_to, tested against each candidate collidable with
// the world's collision filter, the ray's filter word as the first word.
// The parts of list shapes and meshes are never filtered one by one, so
// m_enableShapeCollectionFilter only records the caller's wish.
struct hkpWorldRayCastInput {
  hkVector4 m_from;
  hkVector4 m_to;
  bool m_enableShapeCollectionFilter = false;
  u32 m_filterInfo = 0;
};

// The nearest hit: its fraction along the ray (0 at the start, 1 at the end),
// the surface normal in world space and the collidable hit. A hit may be a
// rigid body or a shape phantom (AABB phantoms have no surface to hit).
struct hkpWorldRayCastOutput {
  hkReal m_hitFraction = 1.0f;
  hkVector4 m_normal;
  hkpShapeKey m_shapeKey = HK_INVALID_SHAPE_KEY;
  const hkpCollidable* m_rootCollidable = nullptr;

  bool hasHit() const { return m_rootCollidable != nullptr; }
  void reset() { *this = hkpWorldRayCastOutput(); }
};

// One hit as a collector hears it.
struct hkpShapeRayCastCollectorOutput {
  hkReal m_hitFraction = 1.0f;
  hkVector4 m_normal;
  hkpShapeKey m_shapeKey = HK_INVALID_SHAPE_KEY;
};

// Hears every hit nearer than its early-out fraction; lowering the fraction
// from addRayHit narrows the rest of the cast to nearer hits.
class hkpRayHitCollector {
 public:
  virtual ~hkpRayHitCollector() = default;
  virtual void addRayHit(const hkpCdBody& cdBody, const hkpShapeRayCastCollectorOutput& hitInfo) = 0;
  void reset() { m_earlyOutHitFraction = 1.0f; }

  hkReal m_earlyOutHitFraction = 1.0f;
  // Set by a collector that drops every hit but those of fixed bodies: the
  // cast then leaves the shapes of everything else untested (the ray's test
  // against a convex shape is the dearest part of a cast, wasted on a hit
  // that is dropped), choosing by what the broadphase hands it, at no cost
  // of its own.
  bool m_fixedBodiesOnly = false;
};
