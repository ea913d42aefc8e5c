/*
 * Keeps the light manager in step with one on/off word for the light of the owner's instance. Init
 * finds that light and must run before a switch can take effect; after that, messages, persistence
 * loads and resets all go through SetOn, which adds or removes the light on a change of state.
 * While on, Update passes a movable owner's position to the manager, and the destructor undoes
 * whatever is still registered.
 */
#include "render/components/lightcomponent.h"


#include "entity/archetypes.h"
#include "entity/componentcontainer.h"
#include "entity/instancerecord.h"
#include "render/extlightmgr.h"
#include "render/light.h"
#include "render/lightmgr.h"

static_assert(LightComponent::kType == 0x6B1A5CF7u);

const ComponentStructDescEntry aLightComponentStructDesc[3] = {
    ComponentField("isActive", FieldWord, offsetof(LightParams, isActive)),
    ComponentStructDescEntry{0x8541406C, FieldWord, offsetof(LightParams, onMsg), 0, nullptr, 0},
    ComponentStructDescEntry{0xF7BE9018, FieldWord, offsetof(LightParams, offMsg), 0, nullptr, 0},
};

LightComponent::LightComponent(u32 name, ComponentContainer* owner, const void* params) : Component(name, owner) {
  kParams.Copy(&mParams, params);
}

LightComponent::~LightComponent() {
  // SetOn makes mOn nonzero only when there is a light, so mpLight needs no test of its own here.
  if (mOn != 0) {
    LightMgr::RemoveLight(mpLight);
    if (mpExtLight != nullptr) mpExtLight->SetState(0);
  }
  mOn = 0;
  if (mpExtLight != nullptr && GetOwner() != nullptr) {
    if (const RomInstance* record = GetOwner()->GetRomInstance()) ExtLightMgr::RemoveLight(record->id);
  }
  mpExtLight = nullptr;
}

void LightComponent::LoadParams(const ComponentHeader* items, int existed) {
  kParams.Load(&mParams, this, items, existed);
}

void LightComponent::Init() {
  // A second Init keeps the light already found, so an external light is registered once.
  if (GetOwner() == nullptr || mpLight != nullptr) return;
  const RomInstance* record = GetOwner()->GetRomInstance();
  if (record == nullptr) return;
  mpLight = Light_OfInstance(record);
  if (mpLight == nullptr) return;
  const V_t at = GetOwner()->GetWorldPosition();
  // Update moves the lights of movable owners only, so for a fixed owner this is the position that
  // stays.
  mpLight->position[0] = at.x;
  mpLight->position[1] = at.y;
  mpLight->position[2] = at.z;
  if ((mpLight->flags & LIGHT_FLAG_EXTERNAL) != 0) mpExtLight = ExtLightMgr::AddLight(record->id);
}

// The light manager always needs a light record: without one the component
// stays off.
void LightComponent::SetOn(bool on) {
  // A switch that comes before Init has found a light is dropped, not remembered. Equal states
  // return too, which keeps the AddLight and RemoveLight calls in pairs.
  if (mpLight == nullptr || on == (mOn != 0)) return;
  mOn = on ? 1 : 0;
  if (on) {
    LightMgr::AddLight(mpLight);
  } else {
    LightMgr::RemoveLight(mpLight);
  }
  if (mpExtLight != nullptr) mpExtLight->SetState(static_cast<int>(mOn));
}

void LightComponent::TurnOn() { SetOn(true); }
void LightComponent::TurnOff() { SetOn(false); }

void LightComponent::Update(float dt) {
  Component::Update(dt);
  if (mOn != 0 && GetOwner()->IsMovable() != 0) {
    const V_t at = GetOwner()->GetWorldPosition();
    LightMgr::UpdateLight(mpLight, &at);
  }
}

void LightComponent::Message(u32 msg) {
  if (msg == 0) return;  // an unset message key matches nothing
  if (msg == mParams.onMsg) {
    TurnOn();
  } else if (msg == mParams.offMsg) {
    TurnOff();
  }
}

void LightComponent::OnMoveableChanged(bool movable) {
  if (mpLight == nullptr) return;
  const u32 flags = mpLight->flags;
  mpLight->flags = movable ? flags | LIGHT_FLAG_DYNAMIC : flags & ~LIGHT_FLAG_DYNAMIC;
}

const void* LightComponent::PersistenceLoad(const void* p) {
  const auto* word = static_cast<const be_u32*>(p);
  SetOn(word->get() != 0);
  return word + 1;
}

void* LightComponent::PersistenceSave(void* p) {
  auto* word = static_cast<be_u32*>(p);
  *word = mOn;
  return word + 1;
}

void LightComponent::PersistenceReset() { SetOn(mParams.isActive != 0); }

// ---- factory ----

template class ComponentFactoryOf<LightComponent>;
