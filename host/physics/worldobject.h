// Base of everything a physics world holds (rigid bodies and phantoms): the
// collidable, the world it is in, and its properties, 32-bit keys with 64-bit
// values that let a query lead back from a kit object to the game's objects.
#pragma once

#include "host/physics/collidable.h"
#include "host/physics/kitmemory.h"

class hkpWorld;
class btCollisionObject;

struct hkpPropertyValue {
  u64 m_data = 0;

  hkpPropertyValue() = default;
  explicit hkpPropertyValue(u64 data) : m_data(data) {}
  static hkpPropertyValue fromInt(s32 value) { return hkpPropertyValue(static_cast<u64>(static_cast<s64>(value))); }
  s32 getInt() const { return static_cast<s32>(m_data); }
  u64 getData() const { return m_data; }
};

struct hkpProperty {
  u32 m_key;
  u32 m_alignmentPadding;
  hkpPropertyValue m_value;
};

class hkpWorldObject : public hkReferencedObject {
 public:
  ~hkpWorldObject() override;

  // The world the object is in (also while its removal waits for a step to end).
  hkpWorld* getWorld() const { return m_world; }
  const hkpCollidable* getCollidable() const { return &m_collidable; }
  hkpCollidable* getCollidableRw() { return &m_collidable; }

  // Properties: the list keeps its order; lookups return the first match.
  void addProperty(u32 key, hkpPropertyValue value);
  // Removes the first property of key and returns its value (0 when none).
  hkpPropertyValue removeProperty(u32 key);
  // Replaces the value of the first property of key, or adds it.
  void editProperty(u32 key, hkpPropertyValue value);
  bool hasProperty(u32 key) const;
  hkpPropertyValue getProperty(u32 key) const;
  int getNumProperties() const { return m_properties.getSize(); }
  const hkpProperty& getPropertyAt(int i) const { return m_properties[i]; }

  u64 getUserData() const { return m_userData; }
  void setUserData(u64 data) { m_userData = data; }

 protected:
  // The object keeps a reference on its shape.
  hkpWorldObject(const hkpShape* shape, hkpCollidableType type, u32 filterInfo);
  // Takes a reference on the new shape and drops the one on the old.
  void replaceShape(const hkpShape* shape);

  friend class hkpWorld;
  friend struct hkpBulletAccess;

  hkpWorld* m_world = nullptr;
  hkpCollidable m_collidable;
  btCollisionObject* m_bulletObject = nullptr;

 private:
  hkArray<hkpProperty> m_properties;
  u64 m_userData = 0;
};
