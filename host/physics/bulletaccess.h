// The layer's private view of the Bullet objects behind the kit's objects.
// Included by the layer's sources only: nothing outside host/physics sees
// Bullet.
#pragma once

#include <btBulletCollisionCommon.h>
#include <btBulletDynamicsCommon.h>
#include <BulletCollision/CollisionDispatch/btGhostObject.h>

#include "host/physics/sensoroverlaps.h"
#include "host/physics/world.h"

inline btVector3 ToBullet(const hkVector4& v) { return btVector3(v.x, v.y, v.z); }
inline btQuaternion ToBullet(const hkQuaternion& q) { return btQuaternion(q.x, q.y, q.z, q.w); }
inline hkVector4 FromBullet(const btVector3& v, hkReal w = 0) { return hkVector4(v.x(), v.y(), v.z(), w); }
inline hkQuaternion FromBullet(const btQuaternion& q) { return hkQuaternion(q.x(), q.y(), q.z(), q.w()); }
btTransform ToBullet(const hkTransform& t);
hkTransform FromBullet(const btTransform& t);

// The shape key of a part that Bullet names by part and index (a triangle of
// a mesh subpart, a child of a list): the part in the top bits.
inline hkpShapeKey ShapeKeyOf(int part, int index) {
  if (index < 0) return HK_INVALID_SHAPE_KEY;
  return (part > 0 ? static_cast<u32>(part) << 20 : 0u) | static_cast<u32>(index);
}

// Bullet's contact-added hook: corrects contacts on the inside edges of
// meshes.
bool hkpAdjustMeshContact(btManifoldPoint& point, const btCollisionObjectWrapper* a, int partA, int indexA,
                          const btCollisionObjectWrapper* b, int partB, int indexB);

// The Bullet object behind a phantom; tells its phantom about the overlaps
// the broadphase finds and loses.
class hkpPhantomGhost : public btGhostObject {
 public:
  explicit hkpPhantomGhost(hkpPhantom* phantom) : m_phantom(phantom) {}
  void addOverlappingObjectInternal(btBroadphaseProxy* otherProxy, btBroadphaseProxy* thisProxy) override;
  void removeOverlappingObjectInternal(btBroadphaseProxy* otherProxy, btDispatcher* dispatcher,
                                       btBroadphaseProxy* thisProxy) override;

  hkpPhantom* m_phantom;
};

// Bullet's dispatcher, told which pairs need no narrow phase (phantoms, and
// fixed or key-framed bodies against each other), and reporting the contact
// points that each step adds to the listeners of the bodies.
class hkpCollisionDispatcher : public btCollisionDispatcher {
 public:
  hkpCollisionDispatcher(btCollisionConfiguration* config, hkpWorld* world)
      : btCollisionDispatcher(config), m_world(world) {}
  bool needsCollision(const btCollisionObject* a, const btCollisionObject* b) override;
  void dispatchAllCollisionPairs(btOverlappingPairCache* pairs, const btDispatcherInfo& info,
                                 btDispatcher* dispatcher) override;

 private:
  void reportNewContacts();
  hkpWorld* m_world;
};

// Asks the world's collision filter about every candidate pair.
struct hkpPairFilter : btOverlapFilterCallback {
  bool needBroadphaseCollision(btBroadphaseProxy* a, btBroadphaseProxy* b) const override;
  const hkpCollisionFilter* m_filter = nullptr;
};

struct hkpWorldBullet {
  hkpWorldBullet(const btDefaultCollisionConstructionInfo& configInfo, hkpWorld* world);

  // First, so that they outlive the Bullet world, which still calls them
  // while it destroys itself.
  hkpPairFilter pairFilter;
  btGhostPairCallback ghostPairs;
  btDefaultCollisionConfiguration config;
  hkpCollisionDispatcher dispatcher;
  btDbvtBroadphase broadphase;
  btSequentialImpulseConstraintSolver solver;
  btDiscreteDynamicsWorld dynamics;
  hkpSensorOverlaps sensors;
};

struct hkpBulletAccess {
  static btCollisionShape* shape(const hkpShape* shape) { return shape->m_bulletShape; }
  static btCollisionObject* object(const hkpWorldObject* object) { return object->m_bulletObject; }
  static hkpWorldBullet* world(const hkpWorld* world) { return world->m_bullet; }
  static const hkpCollidable* collidable(const btCollisionObject* object) {
    return static_cast<const hkpCollidable*>(object->getUserPointer());
  }
  static const hkpCollidable* collidable(const btBroadphaseProxy* proxy) {
    return collidable(static_cast<const btCollisionObject*>(proxy->m_clientObject));
  }
  static int& numCollisionListeners(hkpWorld* world) { return world->m_numCollisionListeners; }
};
