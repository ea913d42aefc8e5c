// The instance factory: turns a ready city instance record into a game
// object. The game says whether an instance is active (the mission manager
// registers the test); the archetype is the record's own, or one chosen by
// the instance's kind and subtype; the component container manager builds
// the container.
#pragma once

#include "host/types.h"

class ComponentContainer;
class RomInstanceStr;
struct CityGridInstance;

class FactoryMgr {
 public:
  // Takes an instance's activity key and says whether it is active (non-zero).
  using ActiveCB = int (*)(u32 activityKey);

  // Null makes every instance active.
  static void RegisterActiveCB(ActiveCB callback);

  // The container made for the instance of a ready entry, holding the
  // creator's lock; null when the entry is not ready, the instance is not
  // active, no archetype fits or the archetype is not registered. The city
  // passes extra = 2.
  static ComponentContainer* CreateObj(RomInstanceStr* entry, CityGridInstance* gridInstance, u32 extra);

  // The archetype that kind and subtype choose for a record that names none;
  // 0 when none.
  static u32 ArchetypeOfKind(u32 kind, u32 subtype);

  static ActiveCB pfActiveCB;
};
