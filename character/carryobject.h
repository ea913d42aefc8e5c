// What a person asks of the carried-object component ("carryobject") and of
// the attack components of the weapons it holds. Those components belong to
// the gameplay components above this library, which install these calls at
// start-up. Until they do, a carried object is held at its marker but never
// owned, used or told anything, and a weapon gets no owner.
#pragma once

#include "core/crc32.h"
#include "host/types.h"

class Component;
class ComponentContainer;
class PersonSim;

// The component's report of its events 0 to 6 to its owner.
using CarryObjectEventFn = void (*)(void* arg, int event, int param);

struct CarryObjectOps {
  int (*use)(Component* c);
  void (*equip)(Component* c, int arg);
  void (*unequip)(Component* c, int arg);
  // Non-zero when the person now owns the object.
  int (*ownershipAcquire)(Component* c, PersonSim* person);
  void (*ownershipRelease)(Component* c, PersonSim* person);
  void (*setEventCallback)(Component* c, CarryObjectEventFn fn, void* arg);
  // The container's attack components learn who wields it.
  void (*setWeaponOwner)(ComponentContainer* weapon, PersonSim* person);
  // The person lets go of the weapon (or goes): its attack components stop
  // striking for that person.
  void (*forgetWeaponOwner)(ComponentContainer* weapon, PersonSim* person);
};

constexpr u32 kCarryObjectType = Halvoran::Crc32("carryobject").Value();
static_assert(kCarryObjectType == 0xCC2BCC92u);

// Installs the calls (null: none); the table must outlive its use.
void PersonSim_SetCarryObjectOps(const CarryObjectOps* ops);
const CarryObjectOps* PersonSim_CarryObjectOps();
// The installed calls' setWeaponOwner and forgetWeaponOwner, when there are.
void PersonSim_SetWeaponOwner(ComponentContainer* weapon, PersonSim* person);
void PersonSim_ForgetWeaponOwner(ComponentContainer* weapon, PersonSim* person);
