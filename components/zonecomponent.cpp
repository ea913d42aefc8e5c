/*
 * Ties a zone's sensor in the physics world to its property components and to the persons' zone
 * lists. The listener finds the zone through the sensor's mark and the list through the body's,
 * and the list calls back into UpdatePersonSim and SetPersonSimDefaults. Messages, resets and
 * loads all end in CreatePhantom or DestroyPhantom, and mpPhantom alone records whether the zone
 * is on. Zone and properties point at each other, so whichever goes first clears the other's
 * pointer.
 */
#include "components/zonecomponent.h"

#include <cstring>

#include "components/instancebox.h"
#include "components/zonelist.h"
#include "entity/archetypes.h"
#include "entity/componentcontainer.h"
#include "entity/instancerecord.h"
#include "host/arena.h"
#include "host/bigendian.h"
#include "host/physics/world.h"
#include "physics/havokphysics.h"

static_assert(ZoneComponent::kType == 0xA0EBC007u && ZoneComponent::kPropertyZoneComponent == 0x4F8268AAu);

#define ZNC_FIELD(name) ComponentField(#name, FieldWord, offsetof(ZoneComponentParams, name))
const ComponentStructDescEntry aZoneComponentStructDesc[3] = {
    ZNC_FIELD(isactive),
    ZNC_FIELD(createmessage),
    ZNC_FIELD(destroymessage),
};
#undef ZNC_FIELD

namespace {

// The zone a sensor is marked with, or null.
ZoneComponent* ZoneOfPhantom(const hkpPhantom* phantom) {
  // CreatePhantom stores a ZoneComponent pointer, and the cast back must name the same class: with
  // two base classes, a pointer to the second base can be a different address.
  return static_cast<ZoneComponent*>(
      host::Arena_FromOffset(HavokPhysics::GetObjectProperty(phantom, ZoneComponent::kPropertyZoneComponent)));
}

}  // namespace

ZoneListener* ZoneComponent_RequestListener() {
  // No state: one listener serves every zone for the life of the program.
  static ZoneListener listener;
  return &listener;
}

void ZoneListener::collidableAddedCallback(const hkpCollidableAddedEvent& event) {
  ZoneList* list = ZoneList::OfCollidable(event.m_collidable);
  ZoneComponent* zone = ZoneOfPhantom(event.m_phantom);
  if (list != nullptr && zone != nullptr) list->AddZoneComponent(zone);
}

void ZoneListener::collidableRemovedCallback(const hkpCollidableRemovedEvent& event) {
  ZoneList* list = ZoneList::OfCollidable(event.m_collidable);
  ZoneComponent* zone = ZoneOfPhantom(event.m_phantom);
  if (list != nullptr && zone != nullptr) list->RemoveZoneComponent(zone);
}

ZoneComponent::ZoneComponent(u32 name, ComponentContainer* owner, const void* params)
    : Component(name, owner), mpListener(ZoneComponent_RequestListener()) {
  kParams.Copy(&mParams, params);
}

ZoneComponent::~ZoneComponent() {
  // Must come first: it still needs mpListener, and the persons inside get their defaults from the
  // properties in mapProperties.
  DestroyPhantom();
  // Properties that outlive the zone would otherwise call RemoveZoneProperties on freed memory
  // from their destructors.
  for (u32 i = 0; i < mnProperties; ++i) mapProperties[i]->mpZone = nullptr;
  mpListener = nullptr;
}

void ZoneComponent::LoadParams(const ComponentHeader* items, int existed) {
  kParams.Load(&mParams, this, items, existed);
}

void ZoneComponent::Message(u32 msg) {
  if (msg == mParams.createmessage) {
    CreatePhantom();
  } else if (msg == mParams.destroymessage) {
    DestroyPhantom();
  }
}

const void* ZoneComponent::PersistenceLoad(const void* p) {
  // Both calls do nothing when the zone is already in the wanted state, so loading over a live
  // zone neither rebuilds its sensor nor disturbs the lists.
  if (host::ReadBig<u32>(p) != 0u) {
    CreatePhantom();
  } else {
    DestroyPhantom();
  }
  return static_cast<const u8*>(p) + 4;
}

void* ZoneComponent::PersistenceSave(void* p) {
  host::WriteBig<u32>(p, mpPhantom != nullptr ? 1u : 0u);
  return static_cast<u8*>(p) + 4;
}

void ZoneComponent::PersistenceReset() {
  if (mParams.isactive != 0u) {
    CreatePhantom();
  } else {
    DestroyPhantom();
  }
}

void ZoneComponent::CalcMinMax(V_t* min, V_t* max) { InstanceBox_Calc(GetOwner(), min, max); }

float ZoneComponent::GetPriority() {
  const RomInstance* record = GetOwner()->GetRomInstance();
  // As smaller values are stronger, a zone without a record outranks every zone with a positive
  // priority.
  return record != nullptr ? static_cast<float>(record->zonePriority) : 0.0f;
}

void ZoneComponent::CreatePhantom() {
  hkpWorld* world = HavokPhysics::GetWorld();
  // Without a world the zone stays off, and nothing here tries again later: it takes another
  // create message, reset or load.
  if (mpPhantom != nullptr || world == nullptr) return;
  V_t min;
  V_t max;
  CalcMinMax(&min, &max);
  const hkAabb box{hkVector4(min.x, min.y, min.z, 0), hkVector4(max.x, max.y, max.z, 0)};
  auto* phantom = new hkpAabbPhantom(box, kFilterInfo);
  if (phantom == nullptr) return;
  // Mark, listener and mpPhantom are all set before addPhantom, because the world can report
  // overlaps inside that call. The callbacks need the mark to find the zone, and GetAABBMinMax
  // reads mpPhantom.
  HavokPhysics::SetObjectProperty(phantom, kPropertyZoneComponent, this);
  phantom->addPhantomOverlapListener(mpListener);
  mpPhantom = phantom;
  world->addPhantom(phantom);
}

void ZoneComponent::DestroyPhantom() {
  hkpAabbPhantom* phantom = mpPhantom;
  if (phantom == nullptr) return;
  // Cleared before the lists change, so that a nested call, set off by a property applied below,
  // finds no sensor and returns.
  mpPhantom = nullptr;
  // The persons inside lose the zone now, whether or not the world can take
  // the sensor out at once (inside its step the removal waits, and this zone
  // may be gone by then): the unmarked sensor's removal changes no list.
  for (int i = phantom->getNumOverlappingCollidables() - 1; i >= 0; --i) {
    // A list that does not hold this zone, for instance because it was full when the person
    // entered, is left as it is.
    if (ZoneList* list = ZoneList::OfCollidable(phantom->getOverlappingCollidable(i))) list->RemoveZoneComponent(this);
  }
  phantom->removeProperty(kPropertyZoneComponent);
  phantom->removePhantomOverlapListener(mpListener);
  if (phantom->getWorld() != nullptr) phantom->getWorld()->removePhantom(phantom);
  // Gives up the reference held since `new`. If the removal is waiting, the world's own reference
  // keeps the sensor alive until then.
  phantom->removeReference();
}

void ZoneComponent::AddZoneProperties(ZonePropertiesComponent* property) {
  // An ignored property keeps a null mpZone, so its destructor has nothing to detach from.
  if (mnProperties >= static_cast<u32>(kMaxProperties)) return;
  mapProperties[mnProperties++] = property;
  property->mpZone = this;
}

void ZoneComponent::RemoveZoneProperties(ZonePropertiesComponent* property) {
  u32 at = 0;
  while (at < mnProperties && mapProperties[at] != property) ++at;
  if (at == mnProperties) return;
  // Closes the gap and keeps the order of attachment, which decides which of two properties of one
  // type acts.
  for (u32 i = at + 1; i < mnProperties; ++i) mapProperties[i - 1] = mapProperties[i];
  mapProperties[--mnProperties] = nullptr;
  property->mpZone = nullptr;
}

namespace {

bool IsApplied(const int* applied, int count, int type) {
  for (int i = 0; i < count; ++i)
    if (applied[i] == type) return true;
  return false;
}

}  // namespace

void ZoneComponent::UpdatePersonSim(PersonSim* person, int* applied, int* appliedCount, int capacity) {
  for (u32 i = 0; i < mnProperties; ++i) {
    ZonePropertiesComponent* property = mapProperties[i];
    const int type = static_cast<int>(property->GetType());
    // ZoneList runs the pass from the smallest priority value up, so a type found here was already
    // applied by a stronger zone, or by an earlier property of this one. With zones of priority 2
    // and 5 that both have fog, only the fog of 2 acts. A property that is inactive is recorded
    // too, and so still hides the weaker zones' properties of its type.
    if (IsApplied(applied, *appliedCount, type)) continue;
    property->UpdatePersonSim(person);
    // With the list full the type acts but is not recorded, so a stronger
    // zone later in the pass may apply it again (and its value stands).
    if (*appliedCount < capacity) applied[(*appliedCount)++] = type;
  }
}

void ZoneComponent::SetPersonSimDefaults(PersonSim* person, const int* applied, int appliedCount) {
  for (u32 i = 0; i < mnProperties; ++i) {
    ZonePropertiesComponent* property = mapProperties[i];
    // If the zone being left has fog and wind and a remaining zone applied fog, only wind goes
    // back to its default.
    if (!IsApplied(applied, appliedCount, static_cast<int>(property->GetType()))) property->SetPersonSimDefaults(person);
  }
}

void ZoneComponent::GetAABBMinMax(V_t& min, V_t& max) {
  const hkAabb& box = mpPhantom->getAabb();
  min = V_t{box.m_min.x, box.m_min.y, box.m_min.z};
  max = V_t{box.m_max.x, box.m_max.y, box.m_max.z};
}

ZonePropertiesComponent::~ZonePropertiesComponent() {
  // The derived part is already destroyed here, so its virtual methods can no longer run; this
  // only detaches. After LeaveZone mpZone is null and nothing is left to do.
  if (mpZone != nullptr) mpZone->RemoveZoneProperties(this);
}

void ZonePropertiesComponent::LeaveZone() {
  if (mpZone == nullptr) return;
  mpZone->DestroyPhantom();
  mpZone->RemoveZoneProperties(this);
}

void ZonePropertiesComponent::Init() {
  // The lookup by kType is what makes the static_cast valid.
  auto* zone = static_cast<ZoneComponent*>(GetOwner()->GetComponentByType(ZoneComponent::kType));
  if (zone != nullptr) zone->AddZoneProperties(this);
}

template class ComponentFactoryOf<ZoneComponent>;
