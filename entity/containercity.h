// What component containers ask of the city manager about the city objects
// they were made for: locks that keep an object in the city, its place in
// the city's dynamic-object table, and its end. The city's grid instance
// (CityGridInstance) belongs to world streaming, which installs these calls
// at start-up; until then a container made for a grid instance has nobody to
// ask, and every call does nothing (a lock count reads 0).
#pragma once

#include "host/types.h"

struct CityGridInstance;

struct ContainerCityHooks {
  void (*lockObject)(CityGridInstance* inst);
  void (*unlockObject)(CityGridInstance* inst);
  void (*destroyCityInstance)(CityGridInstance* inst);
  void (*setObjectDynamicState)(CityGridInstance* inst, int dynamic);
  u32 (*lockCount)(const CityGridInstance* inst);
};

// Installs the calls (null removes them).
void ContainerCity_SetHooks(const ContainerCityHooks* hooks);

namespace ContainerCity {

void LockObject(CityGridInstance* inst);
void UnlockObject(CityGridInstance* inst);
void DestroyCityInstance(CityGridInstance* inst);
void SetObjectDynamicState(CityGridInstance* inst, int dynamic);
u32 LockCount(const CityGridInstance* inst);

}  // namespace ContainerCity
