/*
 * Keeps one person's zones sorted and settles whose properties take effect. Each change of the
 * list runs Apply from the last entry, the smallest priority value, back to the first, with one
 * array of applied types shared by the whole pass, so weaker zones skip what stronger ones have
 * set. A zone taken out then resets the types nobody applied. The physics callbacks reach the list
 * through a property on the body, so that mark has to go before the list is freed.
 */
#include "components/zonelist.h"

#include <cstdio>

#include "components/zonecomponent.h"
#include "core/reversecrc32mgr.h"
#include "entity/componentcontainer.h"
#include "host/arena.h"
#include "host/physics/collidable.h"
#include "host/physics/rigidbody.h"
#include "physics/havokphysics.h"

static_assert(ZoneList::kPropertyZoneList == 0x23ECDF2Eu);

ZoneList::ZoneList(hkpRigidBody* body, PersonSim* person) : mpPerson(person) {
  HavokPhysics::SetObjectProperty(body, kPropertyZoneList, this);
}

ZoneList* ZoneList::OfCollidable(const hkpCollidable* collidable) {
  if (collidable == nullptr) return nullptr;
  // The collidable may be a child of a compound shape; only the root tells whether a body owns it.
  const hkpCollidable* root = collidable->getRootCollidable();
  if (root->getType() != HK_BROAD_PHASE_ENTITY) return nullptr;
  const hkpRigidBody* body = hkpGetRigidBody(root);
  if (body == nullptr) return nullptr;
  return static_cast<ZoneList*>(host::Arena_FromOffset(HavokPhysics::GetObjectProperty(body, kPropertyZoneList)));
}

void ZoneList::Apply(int* applied, int* appliedCount) {
  *appliedCount = 0;
  // A property that makes objects (breath particles) may change this list
  // under the walk (a zone switched by their creation): an emptied slot is
  // passed over.
  for (int i = static_cast<int>(mnCount) - 1; i >= 0; --i) {
    if (ZoneComponent* zone = mapZones[i]) zone->UpdatePersonSim(mpPerson, applied, appliedCount, kMaxAppliedTypes);
  }
}

void ZoneList::AddZoneComponent(ZoneComponent* zone) {
  // A zone turned away is not remembered: it does not move in when a slot becomes free.
  if (mnCount >= static_cast<u32>(kMaxZones)) return;
  const float priority = zone->GetPriority();
  // Stops at the first entry with a smaller value. With 5, 3, 3 listed, a new 4 goes to index 1
  // and a new 3 to index 3, where it is applied before its equals and so wins over them.
  u32 at = 0;
  while (at < mnCount && !(mapZones[at]->GetPriority() < priority)) ++at;
  // Moves from the end downwards, so that no entry is overwritten before it has been copied.
  for (u32 i = mnCount; i > at; --i) mapZones[i] = mapZones[i - 1];
  mapZones[at] = zone;
  ++mnCount;
  int applied[kMaxAppliedTypes];
  int appliedCount = 0;
  Apply(applied, &appliedCount);
}

void ZoneList::RemoveZoneComponent(ZoneComponent* zone) {
  u32 at = 0;
  while (at < mnCount && mapZones[at] != zone) ++at;
  if (at == mnCount) return;
  for (u32 i = at + 1; i < mnCount; ++i) mapZones[i - 1] = mapZones[i];
  // The freed slot is nulled because an Apply further up the call stack may still reach it.
  mapZones[--mnCount] = nullptr;
  UpdatePersonSim(zone);
}

void ZoneList::UpdatePersonSim(ZoneComponent* zone) {
  int applied[kMaxAppliedTypes];
  int appliedCount = 0;
  Apply(applied, &appliedCount);
  // Runs after the pass, since only then is it known which types the remaining zones cover.
  if (zone != nullptr) zone->SetPersonSimDefaults(mpPerson, applied, appliedCount);
}

int ZoneList::IsInZone(int id) const {
  for (u32 i = 0; i < mnCount; ++i)
    if (static_cast<int>(mapZones[i]->GetOwner()->mvId) == id) return 1;
  return 0;
}

// Each removal shifts the rest down, so index 0 holds the next weakest zone until the list is
// empty. With 5, 3, 1 listed, 5 goes first while 3 and 1 are applied again. A null body skips only
// the unmarking.
void ZoneList::Clear(hkpRigidBody* body) {
  // Weakest first: the strongest zone keeps its values until the last goes.
  while (mnCount > 0) RemoveZoneComponent(mapZones[0]);
  if (body != nullptr && body->hasProperty(kPropertyZoneList)) body->removeProperty(kPropertyZoneList);
}

ZoneList* ZoneList_Create(hkpRigidBody* body, PersonSim* person) { return new ZoneList(body, person); }

void ZoneList_Destroy(ZoneList* list, hkpRigidBody* body) {
  if (list == nullptr) return;
  // Clear sets defaults through mpPerson, so the person must still exist when its list is
  // destroyed.
  list->Clear(body);
  delete list;
}

int ZoneList_IsInZone(const ZoneList* list, int id) { return list != nullptr ? list->IsInZone(id) : 0; }

namespace {
ZoneListTextPrinter sTextPrinter = nullptr;
}  // namespace

void ZoneList_SetTextPrinter(ZoneListTextPrinter printer) { sTextPrinter = printer; }

void ZoneList::RenderList() const {
  if (sTextPrinter == nullptr) return;
  Halvoran::ReverseCrc32Mgr* names = Halvoran::ReverseCrc32MgrSingleton::Instance();
  // The strongest zone gets the line at 432; a full list of eight ends at 432 - 7 * 24 = 264.
  f32 y = 432.0f;
  for (int i = static_cast<int>(mnCount) - 1; i >= 0; --i) {
    const ComponentContainer* owner = mapZones[i] != nullptr ? mapZones[i]->GetOwner() : nullptr;
    if (owner == nullptr) continue;
    char fallback[16];
    std::snprintf(fallback, sizeof fallback, "0x%08x", owner->mvId);
    sTextPrinter(32.0f, y, names != nullptr ? names->Get(Halvoran::Crc32::FromValue(owner->mvId)) : fallback);
    y -= 24.0f;
  }
}
