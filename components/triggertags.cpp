/*
 * Marks a container's trigger with the kind of effect it carries and holds the values behind that
 * effect. Init of each component hands a tag name to TriggerTag_Apply, which turns it into trigger
 * bits, so the trigger component has to be in the container by then. Camera shake and heat keep a
 * live value apart from their parameters: it can change during play, goes into the save data and
 * is put back by a reset. Rumble works out its strength on request, and
 * PointOfInterest_ReadForPerson copies a point's values out.
 */
#include "components/triggertags.h"

#include <cmath>

#include "character/personsim.h"
#include "entity/archetypes.h"
#include "entity/componentcontainer.h"
#include "host/bigendian.h"
#include "host/os.h"
#include "physics/triggercomponent.h"
#include "physics/triggermgr.h"
#include "script/dscriptmgr.h"
#include "script/nativeargs.h"
#include "script/vm.h"

// Stops the build if a changed tag string would give one of these components another type id.
static_assert(CameraShakeComponent::kType == 0xA3C83815u && HeatComponent::kType == 0xBA44E6F8u &&
              RumbleComponent::kType == 0xB095E33Au && PointOfInterestComponent::kType == 0x0BB1CE98u);

VM::VMObject* HeatComponent_pClassTable = nullptr;

// The Init methods ignore the result: without a trigger component the lack is reported and the
// tag's component keeps its values all the same.
bool TriggerTag_Apply(Component* tag, const char* tagName) {
  ComponentContainer* owner = tag->GetOwner();
  auto* trigger = owner != nullptr ? static_cast<TriggerComponent*>(owner->GetComponentByType(TriggerComponent::kType))
                                   : nullptr;
  if (trigger == nullptr) {
    OSReport("%s tag: container %u has no trigger component; nobody feels it\n", tagName, owner ? owner->mvId : 0u);
    return false;
  }
  trigger->AddTriggerBits(TriggerMgr::ParseCollisionFilterStr(tagName));
  return true;
}

namespace {

// Returns the position just after the word, so that reading can go on from there; the 4 bytes have
// to agree with PersistenceSize.
const void* LoadWord(const void* p, u32* word) {
  *word = host::ReadBig<u32>(p);
  return static_cast<const u8*>(p) + 4;
}

void* SaveWord(void* p, u32 word) {
  host::WriteBig<u32>(p, word);
  return static_cast<u8*>(p) + 4;
}

}  // namespace

// Camera shake.

#define F(name, kind) ComponentField(#name, kind, offsetof(CameraShakeComponentParams, name))
// The macro turns the member's own name into the string for ComponentField, so renaming a struct
// member also changes the name its row is built from.
const ComponentStructDescEntry aCameraShakeComponentStructDesc[5] = {
    F(isactive, FieldWord), F(startmessage, FieldWord), F(stopmessage, FieldWord),
    F(time, FieldFloat),    F(strength, FieldFloat),
};
#undef F

CameraShakeComponent::CameraShakeComponent(u32 name, ComponentContainer* owner, const void* params)
    : Component(name, owner) {
  kParams.Copy(&mParams, params);
}

void CameraShakeComponent::LoadParams(const ComponentHeader* items, int existed) {
  kParams.Load(&mParams, this, items, existed);
}

void CameraShakeComponent::Init() {
  // The word is kept as it comes from the data; GetStrength and GetTime take any non-zero value as
  // on.
  mnOn = mParams.isactive;
  TriggerTag_Apply(this, "camerashake");
}

void CameraShakeComponent::Message(u32 msg) {
  if (msg == mParams.stopmessage) {
    mnOn = 0;
  } else if (msg == mParams.startmessage) {
    mnOn = 1;
  }
}

const void* CameraShakeComponent::PersistenceLoad(const void* p) { return LoadWord(p, &mnOn); }
void* CameraShakeComponent::PersistenceSave(void* p) { return SaveWord(p, mnOn); }
void CameraShakeComponent::PersistenceReset() { mnOn = mParams.isactive; }

// Heat.

const ComponentStructDescEntry aHeatComponentStructDesc[1] = {
    ComponentField("heat", FieldFloat, offsetof(HeatComponentParams, heat)),
};

HeatComponent::HeatComponent(u32 name, ComponentContainer* owner, const void* params) : Component(name, owner) {
  kParams.Copy(&mParams, params);
}

void HeatComponent::LoadParams(const ComponentHeader* items, int existed) {
  kParams.Load(&mParams, this, items, existed);
}

void HeatComponent::Init() {
  // Scripts and persons change this copy and not the parameter, which is why a reset can return to
  // the first value.
  mvHeat = mParams.heat;
  TriggerTag_Apply(this, "heat");
}

const void* HeatComponent::PersistenceLoad(const void* p) {
  mvHeat = host::ReadBig<f32>(p);
  return static_cast<const u8*>(p) + 4;
}

void* HeatComponent::PersistenceSave(void* p) {
  host::WriteBig<f32>(p, mvHeat);
  return static_cast<u8*>(p) + 4;
}

// Accepts its own id and whatever the base class accepts, so a heat object also passes where a
// plain component is asked for.
bool HeatComponent::IsTalmyrType(int typeId) { return typeId == kTalmyrTypeId || Component::IsTalmyrType(typeId); }

// The number is stored as given, with no range applied. A missing object or an argument that is
// not a number leaves the heat unchanged.
void HeatComponent::DSet(int nArgs, int retSlot) {
  auto* self = static_cast<HeatComponent*>(TalmyrObject::GetThis(kTalmyrTypeId));
  if (self == nullptr) return;
  if (!VM::IsNumber(nArgs, 1)) {
    VM::Error("Error, syntax is heat:set(1.0)");
    return;
  }
  self->mvHeat = VM::Number(nArgs, 1);
  VM::ReturnNil(retSlot);
}

// The table is made on the first call with the VM running and then shared by all heat components.
// Before that, or when no table can be made, the result is null and a later call tries again.
VM::VMObject* HeatComponent::GetTalmyrClass() {
  if (HeatComponent_pClassTable == nullptr && VM::IsCreated()) {
    VM::VMObject* table = VM::NewTable(nullptr);
    if (table == nullptr) return nullptr;
    VM::LockObject(table);
    HeatComponent_pClassTable = table;
    DScriptMgr::AddClassFunction(table, "set", "heat_set", 2, DSet, nullptr);
  }
  return HeatComponent_pClassTable;
}

// The table is unlocked only while the VM exists and still knows it. The pointer is cleared in any
// case, so the next GetTalmyrClass builds a new table and does not return a stale one.
void HeatComponent::DestroyTalmyrClass() {
  if (HeatComponent_pClassTable != nullptr && VM::IsCreated() && VM::CheckObject(HeatComponent_pClassTable))
    VM::UnlockObject(HeatComponent_pClassTable);
  HeatComponent_pClassTable = nullptr;
}

// Rumble.

#define F(name) ComponentField(#name, FieldFloat, offsetof(RumbleComponentParams, name))
const ComponentStructDescEntry aRumbleComponentStructDesc[3] = {F(innerradius), F(outerradius), F(strength)};
#undef F

RumbleComponent::RumbleComponent(u32 name, ComponentContainer* owner, const void* params) : Component(name, owner) {
  kParams.Copy(&mParams, params);
}

void RumbleComponent::LoadParams(const ComponentHeader* items, int existed) {
  kParams.Load(&mParams, this, items, existed);
}

void RumbleComponent::Init() { TriggerTag_Apply(this, "rumble"); }

float RumbleComponent::CalculateRumbleStrength(const V_t* position) const {
  const V_t at = GetOwner()->GetWorldPosition();
  const f32 dx = position->x - at.x, dy = position->y - at.y, dz = position->z - at.z;
  const f32 d = std::sqrt(dx * dx + dy * dy + dz * dz);
  const f32 inner = mParams.innerradius;
  const f32 outer = mParams.outerradius;
  f32 factor = 0.0f;
  // Testing the inner radius first keeps the division valid: the second branch needs d above inner
  // and at most outer, so outer - inner is above 0 there. With radii 2 and 6 and strength 0.8, a
  // distance of 3 gives 1 - 1/4 = 0.75 and a result of 0.6.
  if (d <= inner) {
    factor = 1.0f;
  } else if (d <= outer) {
    factor = 1.0f - (d - inner) / (outer - inner);
  }
  return factor * mParams.strength;
}

// Point of interest.

#define F(name, kind) ComponentField(#name, kind, offsetof(PointOfInterestComponentParams, name))
#define FID(id, name, kind) ComponentStructDescEntry{id, kind, offsetof(PointOfInterestComponentParams, name), 0, nullptr, 0}
// The rows need not follow the order of the struct, since each carries its own offset: the vector
// comes first here and last in the block.
const ComponentStructDescEntry aPointOfInterestComponentStructDesc[6] = {
    FID(0xDC90051Fu, unused20, FieldVector), F(type, FieldWord),
    F(priority, FieldWord),                  FID(0x735C400Au, reach, FieldFloat),
    FID(0x3E067486u, looktime, FieldFloat),  FID(0xB17EFB09u, againtime, FieldFloat),
};
#undef FID
#undef F

PointOfInterestComponent::PointOfInterestComponent(u32 name, ComponentContainer* owner, const void* params)
    : Component(name, owner) {
  kParams.Copy(&mParams, params);
}

void PointOfInterestComponent::LoadParams(const ComponentHeader* items, int existed) {
  kParams.Load(&mParams, this, items, existed);
}

void PointOfInterestComponent::Init() {
  TriggerTag_Apply(this, "pointofinterest");
  const f32 reach = mParams.reach;
  // Kept squared so that a squared distance can be compared with it without a root: a reach of 5
  // gives 25.
  mvReachSquared = reach * reach;
}

// Goes from the trigger to its container and on to the point there. When any of these is missing,
// out is left untouched. The matrix is a copy from the moment of the call, so a moving object has
// to be read again, while the component pointer still refers to the container's own component.
bool PointOfInterest_ReadForPerson(TriggerComponent* trigger, PersonPoi* out) {
  ComponentContainer* c = trigger != nullptr ? trigger->GetOwner() : nullptr;
  auto* poi = c != nullptr ? static_cast<PointOfInterestComponent*>(c->GetComponentByType(PointOfInterestComponent::kType))
                           : nullptr;
  if (poi == nullptr) return false;
  out->component = poi;
  out->type = poi->mParams.type;
  out->priority = poi->mParams.priority;
  out->reach = poi->mParams.reach;
  out->looktime = poi->mParams.looktime;
  out->againtime = poi->mParams.againtime;
  out->offset = V_t{0, 0, 0};  // a person looks at the container's position (the block's vector is read by nothing)
  out->world = c->mWorld;
  return true;
}

template class ComponentFactoryOf<CameraShakeComponent>;
template class ComponentFactoryOf<HeatComponent>;
template class ComponentFactoryOf<RumbleComponent>;
template class ComponentFactoryOf<PointOfInterestComponent>;
