/*
 * Draws an object towards a trigger that comes near and then keeps it with that trigger. Init
 * creates a listener whose enter and exit callbacks set and clear mpTarget; Update turns that
 * state into a position in mvCurrent and hands it to both the listener and the container.
 * Messages, restored state and resets all go through TurnOn and TurnOff, which keep mnActive in
 * step with the listener's place in the broadphase.
 */
#include "physics/attractcomponent.h"


#include "entity/archetypes.h"
#include "entity/componentcontainer.h"
#include "physics/triggercomponent.h"
#include "physics/triggerlistener.h"
#include "physics/triggermgr.h"

static_assert(AttractComponent::kType == 0xBDD7D5B6u);

namespace {

constexpr u32 kAttractMessageField = 0x9E7F5994;  // the message sent when the attraction starts
constexpr u32 kTriggerBitsField = 0x6B4C15F6;

}  // namespace

u32 AttractComponentParseTriggerList(const ComponentListHeader* list) {
  if (list == nullptr) return 0;
  int ids[32];
  // Ids past the 32 that the array holds are ignored: a list of 40 gives a filter of its first 32.
  const u32 n = list->count < 32u ? static_cast<u32>(list->count) : 32u;
  for (u32 i = 0; i < n; ++i) ids[i] = static_cast<int>(list->Word(i));
  return TriggerMgr::ParseCollisionFilterCrc32(ids, static_cast<int>(n));
}

const ComponentStructDescEntry aAttractComponentStructDesc[7] = {
    ComponentField("isactive", FieldWord, offsetof(AttractComponentParams, isactive)),
    ComponentField("startmessage", FieldWord, offsetof(AttractComponentParams, startmessage)),
    ComponentField("stopmessage", FieldWord, offsetof(AttractComponentParams, stopmessage)),
    ComponentStructDescEntry{kAttractMessageField, FieldWord, offsetof(AttractComponentParams, attractmessage), 0,
                             nullptr, 0},
    ComponentStructDescEntry{kTriggerBitsField, FieldConvertedList, offsetof(AttractComponentParams, triggerbits), 0,
                             AttractComponentParseTriggerList, 0},
    ComponentField("radius", FieldFloat, offsetof(AttractComponentParams, radius)),
    ComponentField("heightoffset", FieldFloat, offsetof(AttractComponentParams, heightoffset)),
};

AttractComponent::AttractComponent(u32 name, ComponentContainer* owner, const void* params) : Component(name, owner) {
  kParams.Copy(&mParams, params);
}

AttractComponent::~AttractComponent() {
  // The listener carries this component as its callback argument, so it must not outlive it.
  if (mpListener != nullptr) mpListener->Destroy();
  mpListener = nullptr;
}

void AttractComponent::LoadParams(const ComponentHeader* items, int existed) {
  kParams.Load(&mParams, this, items, existed);
}

void AttractComponent::Init() {
  ComponentContainer* c = GetOwner();
  mpTarget = nullptr;
  mvT = 0.0f;
  mnActive = mParams.isactive != 0u ? 1 : 0;
  mnAttracted = 0;
  const V_t position = c->GetWorldPosition();
  mpListener = TriggerListener::Create(&position, mParams.radius, ListenerCBEnter, ListenerCBExit, this, nullptr,
                                       nullptr, 0);
  if (mpListener != nullptr) {
    // The "attract" bits are added to whatever the list gave, so an empty list still leaves that
    // filter.
    mpListener->maSlots[0].mvFilter = mParams.triggerbits | TriggerMgr::ParseCollisionFilterStr("attract");
    mpListener->ApplyFilters(TriggerListener::kMaxSlots);
    // When the object starts inactive the listener stays out of the broadphase until TurnOn adds
    // it.
    if (mnActive != 0) mpListener->Add();
  }
  mvCurrent = position;
  c->EnableMovable();
}

void AttractComponent::TurnOn() {
  // Tests the old mnActive, so a repeated start does not add the listener twice; TurnOff mirrors
  // this for removal.
  if (mnActive == 0 && mpListener != nullptr) mpListener->Add();
  mnActive = 1;
}

void AttractComponent::TurnOff() {
  if (mnActive != 0 && mpListener != nullptr) mpListener->Remove();
  mnActive = 0;
}

void AttractComponent::ListenerCBEnter(TriggerComponent* trigger, void* user) {
  auto* self = static_cast<AttractComponent*>(user);
  self->mpTarget = trigger;
  // The ease-in restarts from where the object is now, so a new target taken in mid-flight causes
  // no jump back to the first start.
  self->mvStart = self->mvCurrent;
  trigger->GetPos(&self->mvTargetPos);
  self->mvT = 0.0f;
}

void AttractComponent::ListenerCBExit(TriggerComponent* trigger, void* user) {
  auto* self = static_cast<AttractComponent*>(user);
  // With A then B entered, B is the target, and A leaving must not drop it.
  if (self->mpTarget == trigger) self->mpTarget = nullptr;
}

// The ease-in: k = speed x t^2 (+ a head start), t running to 1 over a
// second, the speed growing with the target's own speed; k is not limited to
// 1, so the object overshoots a target that stands still by the head start.
void AttractComponent::Update(float dt) {
  Component::Update(dt);
  ComponentContainer* c = GetOwner();
  if (mnActive != 0 && mpTarget != nullptr) {
    if (mnAttracted == 0) {
      // Set before the send, so the message goes out once even if its handler leads back here.
      mnAttracted = 1;
      if (mParams.attractmessage != 0u) c->SendMsg(mParams.attractmessage, 0);
    }
    // The message may have switched the attraction off or lost the target.
    if (mpTarget != nullptr) {
      mvT = mvT + dt < 1.0f ? mvT + dt : 1.0f;
      V_t p;
      mpTarget->GetPos(&p);
      p.y += mParams.heightoffset;
      const V_t moved{mvTargetPos.x - p.x, mvTargetPos.y - p.y, mvTargetPos.z - p.z};
      const float radius = mParams.radius > kMinRadius ? static_cast<float>(mParams.radius) : kMinRadius;
      // The squared distance the target moved since the last update, over dt and the radius. With
      // radius 2 and dt 0.05, a move of 0.5 gives 0.25 / 0.05 / 2 = 2.5, while a move of 0.1 gives
      // 0.1 and is raised to 1. A zero dt takes 1 and avoids the division.
      float speed = dt > 0.0f ? (moved.x * moved.x + moved.y * moved.y + moved.z * moved.z) / dt / radius : 1.0f;
      if (speed < 1.0f) speed = 1.0f;
      mvTargetPos = p;
      // At speed 2.5 and mvT 0.5 this is 0.625, and the head start makes it 0.675 of the way from
      // mvStart to the target's present place.
      float k = speed * mvT * mvT;
      if (k > 0.0f) k += kHeadStart;
      mvCurrent = V_t{mvStart.x + k * (p.x - mvStart.x), mvStart.y + k * (p.y - mvStart.y),
                      mvStart.z + k * (p.z - mvStart.z)};
    }
  } else if (mnAttracted == 0) {
    // Until a first attraction the object may be moved by others and is followed; afterwards
    // mvCurrent keeps the place the flight left.
    mvCurrent = c->GetWorldPosition();
  }
  if (mpListener != nullptr) {
    mpListener->mvPos = mvCurrent;
    if (mpListener->IsInBroadPhase()) mpListener->UpdateAABB();
  }
  c->SetWorldPosition(mvCurrent);
}

void AttractComponent::Message(u32 msg) {
  // Zero stands for no message, so a parameter left at 0 cannot match.
  if (msg == 0) return;
  if (msg == mParams.startmessage) {
    TurnOn();
  } else if (msg == mParams.stopmessage) {
    TurnOff();
  }
}

const void* AttractComponent::PersistenceLoad(const void* p) {
  if (host::ReadBig<u32>(p) != 0) {
    TurnOn();
  } else {
    TurnOff();
  }
  return static_cast<const u8*>(p) + 4;
}

void* AttractComponent::PersistenceSave(void* p) {
  *static_cast<be_u32*>(p) = static_cast<u32>(mnActive);
  return static_cast<u8*>(p) + 4;
}

void AttractComponent::PersistenceReset() {
  if (mParams.isactive != 0u) {
    TurnOn();
  } else {
    TurnOff();
  }
}

template class ComponentFactoryOf<AttractComponent, 19>;
