// The zones that hold one person: at most eight, kept in descending order of
// zone priority, so that an application pass that runs from the last entry
// to the first applies the strongest zone (smallest value) last. Among zones
// of equal priority the one that entered last stands after the others.
//
// The person simulation makes a list for each person's trigger body, before
// the body enters the world, and frees it with the body (through the hooks
// of character/personsim.h that game/layerhooks.cpp installs); the body
// carries the list under the property "zonelist".
#pragma once

#include "core/crc32.h"
#include "core/snipheap.h"
#include "host/types.h"

class ZoneComponent;
class PersonSim;
class hkpRigidBody;
class hkpCollidable;

class ZoneList : public HeapAllocated {
 public:
  static constexpr int kMaxZones = 8;
  static constexpr int kMaxAppliedTypes = 32;
  static constexpr u32 kPropertyZoneList = Halvoran::Crc32("zonelist").Value();

  // An empty list of the person, marked on the body.
  ZoneList(hkpRigidBody* body, PersonSim* person);

  // The list of a collidable whose root is a rigid body carrying one; null
  // for phantoms and bodies without a list.
  static ZoneList* OfCollidable(const hkpCollidable* collidable);

  // Lists the zone by its priority and applies every listed zone; a ninth
  // zone is not listed and nothing is applied.
  void AddZoneComponent(ZoneComponent* zone);
  // Takes a listed zone out, applies the others, and sets the defaults of
  // the zone's types that none of them applied.
  void RemoveZoneComponent(ZoneComponent* zone);
  // One application pass over the listed zones; then, for a zone given, its
  // defaults of the types the pass did not apply.
  void UpdatePersonSim(ZoneComponent* zone);
  // 1 when a listed zone belongs to the container of that id.
  int IsInZone(int id) const;
  // A debug listing: a line for each listed zone, its container's name,
  // from the last entry to the first, at x 32 from y 432 upwards in steps
  // of 24, through the installed text printer (nothing without one).
  void RenderList() const;

  // The person leaves every zone (defaults set as each goes), and the body
  // loses its mark, so that removals the world reports later find no list.
  void Clear(hkpRigidBody* body);

  int GetCount() const { return static_cast<int>(mnCount); }
  ZoneComponent* GetZone(int i) const { return mapZones[i]; }
  PersonSim* GetPerson() const { return mpPerson; }

 private:
  void Apply(int* applied, int* appliedCount);

  u32 mnCount = 0;
  ZoneComponent* mapZones[kMaxZones] = {};
  PersonSim* mpPerson;
};

// Where RenderList's lines go: the game's text printer (in a layer above),
// in white, as game/layerhooks.cpp installs it; null to draw nothing.
using ZoneListTextPrinter = void (*)(f32 x, f32 y, const char* text);
void ZoneList_SetTextPrinter(ZoneListTextPrinter printer);

// The person simulation's hooks, as game/layerhooks.cpp installs them.
ZoneList* ZoneList_Create(hkpRigidBody* body, PersonSim* person);
void ZoneList_Destroy(ZoneList* list, hkpRigidBody* body);
int ZoneList_IsInZone(const ZoneList* list, int id);
