/*
 * Runs a spherical trigger volume placed in its container's space, which overlaps listeners
 * through a broadphase handle taken while it is on. Init turns the parameters into a filter word,
 * a radius and a centre but does not switch anything on; messages and persistence do that through
 * TurnOn and TurnOff. Adding or removing the handle calls listeners back at once, and such a
 * callback may switch the trigger again or delete it. Members are therefore settled before those
 * calls, and a TriggerLifeGuard tells whether the object still exists after a removal.
 */
#include "physics/triggercomponent.h"

#include <cstddef>

#include "entity/archetypes.h"
#include "entity/componentcontainer.h"
#include "physics/triggermgr.h"

static_assert(TriggerComponent::kType == 0x1A6B0F5Du);

namespace {

constexpr int kPlayerCallbackCrc = static_cast<int>(Halvoran::Crc32("playercallback").Value());

}  // namespace

const ComponentStructDescEntry aTriggerComponentStructDesc[8] = {
    ComponentField("isactive", FieldWord, offsetof(TriggerComponentParams, isactive)),
    ComponentField("startmessage", FieldWord, offsetof(TriggerComponentParams, startmessage)),
    ComponentField("stopmessage", FieldWord, offsetof(TriggerComponentParams, stopmessage)),
    ComponentField("objectlist", FieldConvertedList, offsetof(TriggerComponentParams, objectlist), 0,
                   ParseTriggerList),
    ComponentField("range", FieldFloat, offsetof(TriggerComponentParams, range)),
    ComponentField("entermessage", FieldWord, offsetof(TriggerComponentParams, entermessage)),
    ComponentField("exitmessage", FieldWord, offsetof(TriggerComponentParams, exitmessage)),
    ComponentField("triggerpos", FieldVector, offsetof(TriggerComponentParams, triggerpos)),
};

// Parses the ids one at a time and ORs the results, so order and duplicates don't matter; a null
// or empty list gives 0.
u32 ParseTriggerList(const ComponentListHeader* list) {
  if (list == nullptr) return 0;
  u32 word = 0;
  for (u32 i = 0; i < list->count; ++i) {
    const int id = static_cast<int>(list->Word(i));
    word |= TriggerMgr::ParseCollisionFilterCrc32(&id, 1);
  }
  return word;
}

// ---- TriggerComponent ----

TriggerComponent::TriggerComponent(u32 name, ComponentContainer* owner, const void* params) : Component(name, owner) {
  kParams.Copy(&mParams, params);
}

// Exits the trigger still owes are heard first, then its pairs end (the
// destroying mark keeps the player's exit message from being sent).
TriggerComponent::~TriggerComponent() {
  // Clears the guards of any TurnOff or ApplyFilter still on the stack for this object, so that
  // they return without touching its members.
  TriggerLifeGuard::Died(this);
  mnDestroying = 1;
  mnOn = 0;
  TriggerMgrHkBroadPhaseHandle* handle = mpHandle;
  mpHandle = nullptr;
  if (handle != nullptr) handle->Destroy();
  TriggerMgrHkBroadPhaseHandle* leaving = mpLeavingHandle;
  if (leaving != nullptr && leaving->Serves(this, mnLeavingId)) {
    // This handle is already marked as destroying, so the call only ends pairs; the outer Destroy
    // still on the stack frees the slot.
    leaving->Destroy();  // the switching off under way: its remaining pairs end now
    leaving->mpOwner = nullptr;
  }
}

void TriggerComponent::LoadParams(const ComponentHeader* items, int existed) {
  kParams.Load(&mParams, this, items, existed);
}

void TriggerComponent::ComputePosition() {
  const V_t local{mParams.triggerpos[0], mParams.triggerpos[1], mParams.triggerpos[2]};
  if (GetOwner() != nullptr) {
    Mtx_MulV(&GetOwner()->mWorld, &local, &mvPos);
  } else {
    mvPos = local;
  }
}

void TriggerComponent::WriteBox() {
  // The box is a cube around the sphere: centre x 5 with radius 2 spans 3 to 7. GetAABB is asked
  // each time because a handle's slot can change when another is destroyed.
  if (mpHandle != nullptr) *mpHandle->GetAABB() = TriggerMgrHkBroadPhaseHandle::SphereBox(mvPos, mvRadius);
}

void TriggerComponent::Init() {
  if (mParams.entermessage != 0u || mParams.exitmessage != 0u)
    mvFilter |= TriggerMgr::ParseCollisionFilterCrc32(&kPlayerCallbackCrc, 1);
  // Only the sides of the list: kinds come from the components that tag the
  // trigger.
  mvFilter |= mParams.objectlist & TriggerMgrHkBroadPhaseHandle::sGroupMask;
  ApplyFilter();
  const f32 range = mParams.range;
  // A range of 0, a negative one or NaN fails the comparison and gives 0.1; 2.5 stays 2.5.
  mvRadius = range > kMinRadius ? range : kMinRadius;
  ComputePosition();
}

void TriggerComponent::ApplyFilter() {
  TriggerMgrHkBroadPhaseHandle* handle = mpHandle;
  const bool readd = mnDestroying == 0 && handle != nullptr && handle->IsInBroadPhase();
  if (readd) {
    TriggerLifeGuard guard(this);
    handle->RemoveFromBroadPhase();  // exits with the old word
    if (!guard.Alive()) return;
  }
  // Also reached while off, so the next TurnOn uses the new word.
  mvActiveFilter = mvFilter;
  // An exit callback may have switched the trigger off meanwhile.
  if (readd && mpHandle == handle) handle->AddToBroadPhase();
}

void TriggerComponent::AddTriggerBits(u32 bits) {
  mvFilter |= bits;
  ApplyFilter();
}

void TriggerComponent::Update(float dt) {
  Component::Update(dt);
  if (mpHandle != nullptr && GetOwner() != nullptr && GetOwner()->IsMovable()) {
    ComputePosition();
    WriteBox();
  }
}

void TriggerComponent::TurnOn() {
  if (mnOn != 0 || mnDestroying != 0) return;
  TriggerMgrHkBroadPhaseHandle* handle =
      TriggerMgrHkBroadPhaseHandle::Create(TriggerMgrHkBroadPhaseHandle::kKindTrigger, this);
  // mnOn is still 0 here, so a later TurnOn can try again.
  if (handle == nullptr) return;
  mnOn = 1;
  mpHandle = handle;
  if (GetOwner() != nullptr && GetOwner()->IsMovable()) ComputePosition();
  WriteBox();
  // Comes last: the broadphase takes the box as written above, and an enter callback may delete
  // this component, so no member is touched afterwards.
  handle->AddToBroadPhase();
}

// The handle is let go before its exits run, so a callback that switches the
// trigger on again gets a handle of its own.
void TriggerComponent::TurnOff() {
  if (mnOn == 0) return;
  mnOn = 0;
  TriggerMgrHkBroadPhaseHandle* handle = mpHandle;
  mpHandle = nullptr;
  if (handle == nullptr) return;
  mpLeavingHandle = handle;
  // Read before Destroy, which zeroes the handle's id.
  mnLeavingId = handle->mnId;
  TriggerLifeGuard guard(this);
  handle->Destroy();
  if (guard.Alive()) mpLeavingHandle = nullptr;
}

void TriggerComponent::UpdateAABB() {
  ComputePosition();
  WriteBox();
}

void TriggerComponent::SendEnterMessage() {
  if (mParams.entermessage != 0u && GetOwner() != nullptr) GetOwner()->SendMsg(mParams.entermessage, 0);
}

void TriggerComponent::SendExitMessage() {
  if (mParams.exitmessage != 0u && mnDestroying == 0 && GetOwner() != nullptr)
    GetOwner()->SendMsg(mParams.exitmessage, 0);
}

void TriggerComponent::Message(u32 msg) {
  // An unset start or stop message is 0 and must not match. If both hold the same value, start
  // wins.
  if (msg == 0) return;
  if (msg == mParams.startmessage) {
    TurnOn();
  } else if (msg == mParams.stopmessage) {
    TurnOff();
  }
}

const void* TriggerComponent::PersistenceLoad(const void* p) {
  if (host::ReadBig<u32>(p) != 0) {
    TurnOn();
  } else {
    TurnOff();
  }
  return static_cast<const u8*>(p) + 4;
}

// Writes the four big-endian bytes that PersistenceLoad reads, and returns the position after
// them.
void* TriggerComponent::PersistenceSave(void* p) {
  *static_cast<be_u32*>(p) = static_cast<u32>(mnOn);
  return static_cast<u8*>(p) + 4;
}

void TriggerComponent::PersistenceReset() {
  if (mParams.isactive != 0u) {
    TurnOn();
  } else {
    TurnOff();
  }
}

// ---- TriggerComponentFactory ----

template class ComponentFactoryOf<TriggerComponent>;
