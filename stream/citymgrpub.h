// The city manager's calls that component containers make, and the grid
// instance of a streamed city object. STANDIN for the city manager: until it
// is built these calls keep the instance's lock count and dynamic state, and
// the city's instance factory (which makes a container when an instance is
// first locked) is not there.
#pragma once

#include <cstddef>

#include "host/types.h"

class ComponentContainer;
class RomInstanceStr;

struct CityGridInstance {
  u32 id;
  u16 lockCount;  // 0: nobody needs the object
  u16 dynamic;    // 1 while in the city's dynamic-object table
  ComponentContainer* container;  // the object's container, or null
  RomInstanceStr* instance;       // one reference held, or null
};
static_assert(offsetof(CityGridInstance, lockCount) == 4);

class CityMgrPub {
 public:
  // One lock more on the instance.
  static void LockObject(CityGridInstance* inst);
  // One lock less, when it has any.
  static void UnlockObject(CityGridInstance* inst);
  // Takes the instance out of the dynamic-object table; its container loses
  // the city manager's lock and is forgotten; the instance entry's reference
  // is dropped.
  static void DestroyCityInstance(CityGridInstance* inst);
  // Non-zero puts the instance into the dynamic-object table, 0 takes it out.
  static void SetObjectDynamicState(CityGridInstance* inst, int dynamic);
};

// Gives component containers these calls (entity/containercity.h), at
// start-up.
void CityMgrPub_InstallContainerHooks();
