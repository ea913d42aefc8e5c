// Actions: objects the world calls once per step, before it moves its bodies,
// to apply forces or drive bodies (a unary action works on one body).
#pragma once

#include "host/physics/kitmath.h"
#include "host/physics/kitmemory.h"

class hkpEntity;
class hkpPhantom;
class hkpWorld;

struct hkStepInfo {
  hkReal m_startTime = 0;
  hkReal m_endTime = 0;
  hkReal m_deltaTime = 0;
  hkReal m_invDeltaTime = 0;
};

class hkpAction : public hkReferencedObject {
 public:
  explicit hkpAction(u64 userData = 0) : m_userData(userData) {}

  virtual void applyAction(const hkStepInfo& stepInfo) = 0;
  // The entities the action works on; the world removes the action when one
  // of them leaves it, through entityRemovedCallback.
  virtual void getEntities(hkArray<hkpEntity*>& entitiesOut) = 0;
  virtual void getPhantoms(hkArray<hkpPhantom*>& /*phantomsOut*/) {}
  virtual void entityRemovedCallback(hkpEntity* entity) = 0;
  // A copy working on other entities; null when the action cannot be copied.
  virtual hkpAction* clone(const hkArray<hkpEntity*>& newEntities, const hkArray<hkpPhantom*>& newPhantoms) const = 0;

  hkpWorld* getWorld() const { return m_world; }
  u64 getUserData() const { return m_userData; }

 private:
  friend class hkpWorld;
  hkpWorld* m_world = nullptr;
  u64 m_userData;
};

// An action on one entity, which it keeps a reference on.
class hkpUnaryAction : public hkpAction {
 public:
  explicit hkpUnaryAction(hkpEntity* entity = nullptr, u64 userData = 0);
  ~hkpUnaryAction() override;

  hkpEntity* getEntity() const { return m_entity; }
  void setEntity(hkpEntity* entity);

  void getEntities(hkArray<hkpEntity*>& entitiesOut) override;
  // The entity left the world: the action leaves it too.
  void entityRemovedCallback(hkpEntity* entity) override;

 protected:
  hkpEntity* m_entity = nullptr;
};
