/*
 * Passes requests for collision shapes to one installed source function and takes apart a physical
 * component's body and shape.
 */
#include "physics/collisionshaperef.h"

#include "host/physics/rigidbody.h"
#include "host/physics/world.h"
#include "physics/havokphysics.h"

namespace {

CollisionShapeSource sSource = nullptr;

}  // namespace

void CollisionShape_SetSource(CollisionShapeSource source) { sSource = source; }

CollisionShapeRef* CollisionShape_Request(u32 nameId, int locked, unsigned priority) {
  return sSource != nullptr ? sSource(nameId, locked, priority) : nullptr;
}

void PhysicalBody_Delete(hkpRigidBody* body, CollisionShapeRef* shape, int inWorld) {
  if (body != nullptr) {
    if (inWorld != 0) {
      if (hkpWorld* world = HavokPhysics::GetWorld()) world->removeEntity(body);
    }
    // Released before the shape, because the last ReleaseShape deletes what the body was built on.
    body->removeReference();
  }
  if (shape != nullptr) shape->ReleaseShape();
}
