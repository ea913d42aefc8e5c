/*
 * Holds one counted reference on the entity through setEntity, which the constructor and
 * destructor both use.
 */
#include "host/physics/action.h"

#include "host/physics/world.h"

hkpUnaryAction::hkpUnaryAction(hkpEntity* entity, u64 userData) : hkpAction(userData) { setEntity(entity); }

hkpUnaryAction::~hkpUnaryAction() { setEntity(nullptr); }

void hkpUnaryAction::setEntity(hkpEntity* entity) {
  // The new reference is taken first, so setting the same entity again cannot drop its last one.
  if (entity != nullptr) entity->addReference();
  if (m_entity != nullptr) m_entity->removeReference();
  m_entity = entity;
}

void hkpUnaryAction::getEntities(hkArray<hkpEntity*>& entitiesOut) {
  if (m_entity != nullptr) entitiesOut.pushBack(m_entity);
}

void hkpUnaryAction::entityRemovedCallback(hkpEntity* /*entity*/) {
  if (getWorld() != nullptr) getWorld()->removeAction(this);
}
