/*
 * Ties game-side objects to the kit's collidables and back. A collidable's type tag decides which
 * downcast of its owner is allowed, and each object holds one reference on its shape from
 * construction to destruction. Properties sit in an unsorted list that is searched front to back.
 */
#include "host/physics/worldobject.h"

#include "host/physics/bulletaccess.h"

hkpRigidBody* hkpGetRigidBody(const hkpCollidable* collidable) {
  if (collidable == nullptr || collidable->getType() != HK_BROAD_PHASE_ENTITY) return nullptr;
  return static_cast<hkpRigidBody*>(collidable->getOwner());
}

hkpPhantom* hkpGetPhantom(const hkpCollidable* collidable) {
  if (collidable == nullptr || collidable->getType() != HK_BROAD_PHASE_PHANTOM) return nullptr;
  return static_cast<hkpPhantom*>(collidable->getOwner());
}

hkpWorldObject::hkpWorldObject(const hkpShape* shape, hkpCollidableType type, u32 filterInfo)
    : m_collidable(this, shape, type) {
  m_collidable.setCollisionFilterInfo(filterInfo);
  if (shape != nullptr) shape->addReference();
}

hkpWorldObject::~hkpWorldObject() {
  delete m_bulletObject;
  if (m_collidable.getShape() != nullptr) m_collidable.getShape()->removeReference();
}

void hkpWorldObject::replaceShape(const hkpShape* shape) {
  // The new shape gains its reference before the old one loses its own, so passing the shape
  // already held cannot let its count reach zero in between.
  if (shape != nullptr) shape->addReference();
  if (m_collidable.getShape() != nullptr) m_collidable.getShape()->removeReference();
  m_collidable.setShape(shape);
}

// Appends without looking for key, so adding key 5 twice leaves two entries, and the older one
// answers lookups until it is removed.
void hkpWorldObject::addProperty(u32 key, hkpPropertyValue value) { m_properties.pushBack({key, 0, value}); }

hkpPropertyValue hkpWorldObject::removeProperty(u32 key) {
  for (int i = 0; i < m_properties.getSize(); ++i) {
    if (m_properties[i].m_key == key) {
      const hkpPropertyValue value = m_properties[i].m_value;
      m_properties.removeAtAndCopy(i);
      return value;
    }
  }
  return hkpPropertyValue();
}

void hkpWorldObject::editProperty(u32 key, hkpPropertyValue value) {
  for (hkpProperty& property : m_properties) {
    if (property.m_key == key) {
      property.m_value = value;
      return;
    }
  }
  addProperty(key, value);
}

bool hkpWorldObject::hasProperty(u32 key) const {
  for (const hkpProperty& property : m_properties)
    if (property.m_key == key) return true;
  return false;
}

hkpPropertyValue hkpWorldObject::getProperty(u32 key) const {
  for (const hkpProperty& property : m_properties)
    if (property.m_key == key) return property.m_value;
  // A missing key reads the same as a stored zero; hasProperty tells them apart.
  return hkpPropertyValue();
}
