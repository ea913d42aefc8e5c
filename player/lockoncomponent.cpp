/*
 * Offers a world-space target point to the lock-on manager while registered there, and passes the
 * manager's lock and release on to its object as messages. Init, the start and stop messages and
 * the saved-state calls end in Register or Unregister, where mnRegistered keeps the component from
 * taking a second slot in the manager's table. Update keeps the point current, and the manager
 * reads it in its own frame step.
 */
#include "player/lockoncomponent.h"

#include "entity/componentcontainer.h"
#include "host/bigendian.h"
#include "player/lockonmgr.h"

static_assert(LockonComponent::kType == 0xF0E8C905u);

template class ComponentFactoryOf<LockonComponent>;

#define LOC_FIELD(name, kind) ComponentField(#name, kind, offsetof(LockonComponentParams, name))
#define LOC_FIELD_ID(id, field, kind) \
  ComponentStructDescEntry { id, kind, offsetof(LockonComponentParams, field), 0, nullptr, 0 }
const ComponentStructDescEntry aLockonComponentStructDesc[8] = {
    LOC_FIELD(position, FieldVector),
    LOC_FIELD(isactive, FieldWord),
    LOC_FIELD(start, FieldWord),
    LOC_FIELD(stop, FieldWord),
    LOC_FIELD_ID(0xA75B9050u, lockonmessage, FieldWord),
    LOC_FIELD_ID(0x484E208Du, lockoffmessage, FieldWord),
    LOC_FIELD_ID(0xBFD4870Fu, captureradius, FieldFloat),
    LOC_FIELD_ID(0x63EB903Fu, reach, FieldFloat),
};
#undef LOC_FIELD_ID
#undef LOC_FIELD

LockonComponent::LockonComponent(u32 name, ComponentContainer* owner, const void* params) : Component(name, owner) {
  kParams.Copy(&mParams, params);
}

// Called whether registered or not: the manager ignores a component that is not in its table, and
// drops a lock held on this one.
LockonComponent::~LockonComponent() { LockOnMgr::RemoveLockonTarget(this); }

void LockonComponent::LoadParams(const ComponentHeader* items, int existed) {
  kParams.Load(&mParams, this, items, existed);
}

void LockonComponent::ComputeTargetPoint() {
  const V_t local{mParams.position[0], mParams.position[1], mParams.position[2]};
  Mtx_MulV(&GetOwner()->mWorld, &local, &mvTargetPoint);
}

void LockonComponent::Init() {
  mnRegistered = 0;
  ComputeTargetPoint();
  if (mParams.isactive != 0u) Register();
}

void LockonComponent::Register() {
  if (mnRegistered != 0) return;
  ComputeTargetPoint();
  // With a full table or no manager mnRegistered stays 0, so a later start message tries again.
  if (LockOnMgr::AddLockonTarget(this) < 0) return;
  mnRegistered = 1;
}

void LockonComponent::Unregister() {
  if (mnRegistered == 0) return;
  LockOnMgr::RemoveLockonTarget(this);
  mnRegistered = 0;
}

void LockonComponent::Message(u32 msg) {
  if (msg == mParams.start) {
    Register();
  } else if (msg == mParams.stop) {
    Unregister();
  }
}

void LockonComponent::Update(float dt) {
  Component::Update(dt);
  // For an object that cannot move, the point stays as Init or the last Register computed it.
  if (GetOwner()->IsMovable() != 0) ComputeTargetPoint();
}

void LockonComponent::SendLockon() { GetOwner()->SendMsg(mParams.lockonmessage, 0); }

void LockonComponent::SendLockoff() { GetOwner()->SendMsg(mParams.lockoffmessage, 0); }

const void* LockonComponent::PersistenceLoad(const void* p) {
  if (host::ReadBig<u32>(p) != 0u) {
    Register();
  } else {
    Unregister();
  }
  // Steps over the same 4 bytes that PersistenceSize reports and PersistenceSave writes.
  return static_cast<const u8*>(p) + 4;
}

void* LockonComponent::PersistenceSave(void* p) {
  host::WriteBig<u32>(p, 0u);
  return static_cast<u8*>(p) + 4;
}

void LockonComponent::PersistenceReset() {
  if (mParams.isactive != 0u) {
    Register();
  } else {
    Unregister();
  }
}
