// A collision shape held by reference, as the physical component types use
// it: the shape built from a collision record (null until the record has
// arrived and passed its checks), its centre of mass and the diagonal of its
// inertia. World streaming's collision-shape entries are these; it installs
// where they come from at start-up.
#pragma once

#include "core/snipmath.h"
#include "host/types.h"

class hkpShape;
class hkpRigidBody;

class CollisionShapeRef {
 public:
  hkpShape* mpShape = nullptr;
  V_t mvCentreOfMass{0, 0, 0};
  V_t mvInertia{0, 0, 0};

  // Gives one reference back; the last one deletes the entry and its shape.
  virtual void ReleaseShape() = 0;

 protected:
  ~CollisionShapeRef() = default;
};

// The entry of a collision record's name id, with one more reference; null
// only when there is no memory.
using CollisionShapeSource = CollisionShapeRef* (*)(u32 nameId, int locked, unsigned priority);
void CollisionShape_SetSource(CollisionShapeSource source);
// The entry from the installed source; null while none is installed.
CollisionShapeRef* CollisionShape_Request(u32 nameId, int locked, unsigned priority);

// A physical component's body leaves the physics world (when inWorld) and is
// released, and its shape's reference is given back.
void PhysicalBody_Delete(hkpRigidBody* body, CollisionShapeRef* shape, int inWorld);
