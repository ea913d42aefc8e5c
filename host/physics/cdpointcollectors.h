// Collectors of closest points and linear-cast hits that outlive the query:
// each point records the root collidables and shape keys instead of the
// query's temporary bodies.
#pragma once

#include "host/physics/phantom.h"

// A point between a query's own object (A) and another (B), kept by root
// collidable and shape key. For a linear cast the contact's distance is the
// hit fraction along the cast.
struct hkpRootCdPoint {
  hkpContactPoint m_contact;
  const hkpCollidable* m_rootCollidableA;
  hkpShapeKey m_shapeKeyA;
  const hkpCollidable* m_rootCollidableB;
  hkpShapeKey m_shapeKeyB;

  const hkpContactPoint& getContact() const { return m_contact; }
};

// Keeps only the nearest point; narrows the query to nearer ones.
class hkpClosestCdPointCollector : public hkpCdPointCollector {
 public:
  void addCdPoint(const hkpCdPoint& point) override;
  void reset() {
    hkpCdPointCollector::reset();
    m_hasHit = false;
  }
  bool hasHit() const { return m_hasHit; }
  const hkpRootCdPoint& getHit() const { return m_hit; }

 private:
  bool m_hasHit = false;
  hkpRootCdPoint m_hit{};
};

// Keeps every point it hears, in order. Room for a few points is reserved
// up front; more make the array grow.
class hkpAllCdPointCollector : public hkpCdPointCollector {
 public:
  explicit hkpAllCdPointCollector(int reserve = 8) { m_hits.reserve(reserve); }
  void addCdPoint(const hkpCdPoint& point) override;
  void reset() {
    hkpCdPointCollector::reset();
    m_hits.clear();
  }
  int getNumHits() const { return m_hits.getSize(); }
  const hkpRootCdPoint& getHit(int i) const { return m_hits[i]; }
  const hkArray<hkpRootCdPoint>& getHits() const { return m_hits; }

 private:
  hkArray<hkpRootCdPoint> m_hits;
};

hkpRootCdPoint hkpToRootCdPoint(const hkpCdPoint& point);
