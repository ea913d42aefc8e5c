/*
 * Forwards each city call to a table of function pointers, testing the pointer first so that a
 * table may be filled only in part.
 */
#include "entity/containercity.h"

namespace {

ContainerCityHooks sHooks = {};

}  // namespace

// The table is copied whole, so the caller need not keep it, and a null entry replaces an earlier
// function.
void ContainerCity_SetHooks(const ContainerCityHooks* hooks) { sHooks = hooks != nullptr ? *hooks : ContainerCityHooks{}; }

namespace ContainerCity {

void LockObject(CityGridInstance* inst) {
  if (sHooks.lockObject != nullptr) sHooks.lockObject(inst);
}

void UnlockObject(CityGridInstance* inst) {
  if (sHooks.unlockObject != nullptr) sHooks.unlockObject(inst);
}

void DestroyCityInstance(CityGridInstance* inst) {
  if (sHooks.destroyCityInstance != nullptr) sHooks.destroyCityInstance(inst);
}

void SetObjectDynamicState(CityGridInstance* inst, int dynamic) {
  if (sHooks.setObjectDynamicState != nullptr) sHooks.setObjectDynamicState(inst, dynamic);
}

u32 LockCount(const CityGridInstance* inst) { return sHooks.lockCount != nullptr ? sHooks.lockCount(inst) : 0; }

}  // namespace ContainerCity
