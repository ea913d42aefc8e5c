// The overlaps of a world's sensor bodies: rigid bodies whose shape is a
// bounding volume around a phantom callback shape. Bullet never makes
// contacts for their pairs; instead each step tests every broadphase pair of
// a sensor with what may enter it (bodies that move, shape phantoms) and
// tells the callback shape which overlaps began and which ended. Removing a
// sensor or a body from the world ends its overlaps at once, so no record
// outlives either body.
#pragma once

#include "host/physics/kitmemory.h"

class btCollisionWorld;
class btCollisionObject;
class btOverlappingPairCache;
class hkpCollidable;
class hkpWorldObject;

class hkpSensorOverlaps {
 public:
  void sensorAdded() { ++m_numSensors; }
  // Ends every overlap of the object, sensor or other, with its leave event.
  void objectRemoved(const hkpWorldObject* object, bool isSensor);
  // Tests the pairs of the step's broadphase: new overlaps are entered,
  // those no pair holds any more are left.
  void update(btOverlappingPairCache* pairs, btCollisionWorld* world);

  int getNumOverlaps() const { return m_overlaps.getSize(); }

 private:
  struct Overlap {
    const hkpCollidable* sensor;
    const hkpCollidable* other;
    bool seen;
  };

  int find(const hkpCollidable* sensor, const hkpCollidable* other) const;
  void leave(int index);

  int m_numSensors = 0;
  hkArray<Overlap> m_overlaps;
};

// Whether the object is a sensor body (contacts, rays and queries pass it).
bool hkpIsSensorObject(const btCollisionObject* object);
