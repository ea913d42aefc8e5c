// What collision queries and filters see of the kit's objects: a body (a
// shape, or a part of a shape collection), the collidable at the root of every
// body with its 32-bit filter word, and the collision filter interface.
#pragma once

#include "host/physics/kitmath.h"
#include "host/physics/kitmemory.h"
#include "host/types.h"

class hkpShape;
class hkpWorldObject;
class hkpRigidBody;
class hkpPhantom;
class hkpCollidable;
struct hkpWorldRayCastInput;

// Identifies a part of a shape collection: a child of a list shape, or a
// triangle of a mesh.
using hkpShapeKey = u32;
constexpr hkpShapeKey HK_INVALID_SHAPE_KEY = 0xFFFFFFFFu;

// A body in a collision query. A part of a list shape or mesh is a body whose
// parent is the body of the whole; the root of every chain is a collidable.
class hkpCdBody {
 public:
  explicit hkpCdBody(const hkpShape* shape, hkpShapeKey key = HK_INVALID_SHAPE_KEY, const hkpCdBody* parent = nullptr)
      : m_shape(shape), m_shapeKey(key), m_parent(parent) {}

  const hkpShape* getShape() const { return m_shape; }
  hkpShapeKey getShapeKey() const { return m_shapeKey; }
  const hkpCdBody* getParent() const { return m_parent; }
  const hkpCollidable* getRootCollidable() const;

 protected:
  const hkpShape* m_shape;
  hkpShapeKey m_shapeKey;
  const hkpCdBody* m_parent;
};

// A contact point: its position on body B, the normal pointing from B
// towards A, and the distance between the bodies (negative when they
// penetrate) in the normal's fourth component.
struct hkpContactPoint {
  hkVector4 m_position;
  hkVector4 m_separatingNormal;

  const hkVector4& getPosition() const { return m_position; }
  const hkVector4& getNormal() const { return m_separatingNormal; }
  hkReal getDistance() const { return m_separatingNormal.w; }
};

// What owns a collidable, as its broadphase handle records it.
enum hkpCollidableType : u8 {
  HK_BROAD_PHASE_INVALID = 0,
  HK_BROAD_PHASE_ENTITY = 1,
  HK_BROAD_PHASE_PHANTOM = 2,
};

// The collision side of a world object: its shape, its owner and its filter
// word. The filter word takes effect in a world through the world's
// updateCollisionFilterOn... calls (or when the object is added).
class hkpCollidable : public hkpCdBody {
 public:
  hkpCollidable(hkpWorldObject* owner, const hkpShape* shape, hkpCollidableType type)
      : hkpCdBody(shape), m_owner(owner), m_type(type) {}

  hkpWorldObject* getOwner() const { return m_owner; }
  hkpCollidableType getType() const { return m_type; }
  u32 getCollisionFilterInfo() const { return m_filterInfo; }
  void setCollisionFilterInfo(u32 info) { m_filterInfo = info; }

 private:
  friend class hkpWorldObject;
  void setShape(const hkpShape* shape) { m_shape = shape; }
  hkpWorldObject* m_owner;
  u32 m_filterInfo = 0;
  hkpCollidableType m_type;
};

inline const hkpCollidable* hkpCdBody::getRootCollidable() const {
  const hkpCdBody* body = this;
  while (body->m_parent != nullptr) body = body->m_parent;
  return static_cast<const hkpCollidable*>(body);
}

// The rigid body or phantom a collidable belongs to, or null.
hkpRigidBody* hkpGetRigidBody(const hkpCollidable* collidable);
hkpPhantom* hkpGetPhantom(const hkpCollidable* collidable);

// Decides which objects interact. The world asks it for every candidate pair
// its broadphase finds and for every candidate of a world ray cast. The parts
// of list shapes and meshes are never filtered one by one: Bullet tests them
// as a whole, which is the only mode the layer offers.
class hkpCollisionFilter : public hkReferencedObject {
 public:
  virtual bool isCollisionEnabled(const hkpCollidable& a, const hkpCollidable& b) const = 0;
  virtual bool isCollisionEnabled(const hkpWorldRayCastInput& ray, const hkpCollidable& collidable) const = 0;
};
