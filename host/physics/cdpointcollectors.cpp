/*
 * Flattens each reported point to root collidables and keys, then stores the nearest or all.
 */
#include "host/physics/cdpointcollectors.h"

hkpRootCdPoint hkpToRootCdPoint(const hkpCdPoint& point) {
  return {point.m_contact, point.m_cdBodyA->getRootCollidable(), point.m_cdBodyA->getShapeKey(),
          point.m_cdBodyB->getRootCollidable(), point.m_cdBodyB->getShapeKey()};
}

void hkpClosestCdPointCollector::addCdPoint(const hkpCdPoint& point) {
  // Once a hit is held, a tie keeps it: after 0.5, another 0.5 is dropped and 0.4 replaces it.
  if (m_hasHit && !(point.m_contact.getDistance() < m_hit.m_contact.getDistance())) return;
  m_hit = hkpToRootCdPoint(point);
  m_hasHit = true;
  m_earlyOutDistance = point.m_contact.getDistance();
}

void hkpAllCdPointCollector::addCdPoint(const hkpCdPoint& point) { m_hits.pushBack(hkpToRootCdPoint(point)); }
