/*
 * Holds up to two locks on the container, one bit of mnFlags for each, so that messages and the
 * player's distance can keep it alive independently. Every take and drop goes through TakeLock and
 * DropLock, which keep the bits in step with the container's Lock and Release calls. Since a drop
 * may delete the component, it has to be the last use of it.
 */
#include "components/objectlockcomponent.h"

#include <cmath>

#include "entity/componentcontainer.h"
#include "player/playermgr.h"

static_assert(ObjectLockComponent::kType == 0x0DAF3E71u);

#define OLC_FIELD_ID(id, field, kind) ComponentStructDescEntry{id, kind, offsetof(ObjectLockComponentParams, field), 0, nullptr, 0}
const ComponentStructDescEntry aObjectLockComponentStructDesc[8] = {
    ComponentField("isactive", FieldWord, offsetof(ObjectLockComponentParams, isactive)),
    OLC_FIELD_ID(0xD21B0463u, lockmessage, FieldWord),
    OLC_FIELD_ID(0xD050838Cu, unlockmessage, FieldWord),
    OLC_FIELD_ID(0x7EE6FD34u, usedistance, FieldWord),
    OLC_FIELD_ID(0xD39C6DD9u, lockdistance, FieldFloat),
    OLC_FIELD_ID(0x12E16620u, releasedistance, FieldFloat),
    OLC_FIELD_ID(0x06DADD3Bu, nearrelease, FieldFloat),
    OLC_FIELD_ID(0xE8329589u, releasedelay, FieldFloat),
};
#undef OLC_FIELD_ID

ObjectLockComponent::ObjectLockComponent(u32 name, ComponentContainer* owner, const void* params)
    : Component(name, owner) {
  kParams.Copy(&mParams, params);
}

void ObjectLockComponent::LoadParams(const ComponentHeader* items, int existed) {
  kParams.Load(&mParams, this, items, existed);
}

void ObjectLockComponent::TakeLock(u32 bit) {
  // A repeated take is ignored, so one bit never stands for two container locks.
  if ((mnFlags & bit) != 0) return;
  GetOwner()->Lock();
  mnFlags |= bit;
}

void ObjectLockComponent::DropLock(u32 bit) {
  if ((mnFlags & bit) == 0) return;
  // The bit is cleared before Release, as the member may be gone afterwards.
  mnFlags &= ~bit;
  GetOwner()->Release();  // may delete this component
}

void ObjectLockComponent::ForceUnlock() {
  // Only the last drop can delete the component, so the second call is safe
  // whenever the first one leaves a lock behind.
  if ((mnFlags & kMessageLock) == 0) {
    // Without a message lock this drop may be the last one, so nothing is read after it.
    DistanceUnlock();
    return;
  }
  DistanceUnlock();
  MessageUnlock();
}

void ObjectLockComponent::Message(u32 msg) {
  if (msg == 0) return;
  if (msg == mParams.lockmessage.get()) {
    MessageLock();
  } else if (msg == mParams.unlockmessage.get()) {
    MessageUnlock();
  }
}

void ObjectLockComponent::Update(float dt) {
  Component::Update(dt);
  if (mParams.usedistance.get() == 0) return;
  if (const V_t* player = PlayerMgr::GetPos(0)) DistanceRule(*player, dt);
}

// With lock distance 10, near release 15, release distance 20 and delay 2, the lock is taken at 9,
// kept at 12, dropped at 17 once 2 seconds have passed there, and dropped at once at 21.
void ObjectLockComponent::DistanceRule(const V_t& player, float dt) {
  const V_t at = GetOwner()->GetWorldPosition();
  const f32 dx = player.x - at.x, dy = player.y - at.y, dz = player.z - at.z;
  const f32 d = std::sqrt(dx * dx + dy * dy + dz * dz);
  if ((mnFlags & kDistanceLock) == 0) {
    mfTimer = 0.0f;
    if (d < mParams.lockdistance) DistanceLock();
    return;
  }
  if (d > mParams.releasedistance) {
    DistanceUnlock();
    return;
  }
  const f32 nearRelease = mParams.nearrelease;
  // Coming back within the near release distance restarts the delay, so the time beyond it must be
  // unbroken.
  if (nearRelease <= 0.0f || d <= nearRelease) {
    mfTimer = 0.0f;
    return;
  }
  mfTimer += dt;
  if (mfTimer >= mParams.releasedelay) DistanceUnlock();
}

const void* ObjectLockComponent::PersistenceLoad(const void* p) {
  const auto* bytes = static_cast<const u8*>(p);
  if (host::ReadBig<u32>(bytes) != 0) {
    MessageLock();
  } else {
    // May delete the component; the return value uses only the local pointer.
    MessageUnlock();
  }
  return bytes + 4;
}

void* ObjectLockComponent::PersistenceSave(void* p) {
  auto* bytes = static_cast<u8*>(p);
  host::WriteBig<u32>(bytes, mnFlags & kMessageLock);
  return bytes + 4;
}

void ObjectLockComponent::PersistenceReset() {
  if (mParams.isactive.get() != 0) {
    MessageLock();
  } else {
    MessageUnlock();
  }
}

void ObjectLockComponent_ForceUnlockAll() {
  ComponentFactory& factory = ObjectLockComponentFactory::mFactory;
  for (int depth = 0; depth < kComponentDepths; ++depth) {
    Component* head = factory.GetListHead(depth);
    if (head == nullptr) continue;
    // The walk starts behind the head, which is not itself treated as a lock component.
    for (Component* c = head->mpNext; c != nullptr;) {
      Component* next = c->mpNext;  // the drops may delete c
      static_cast<ObjectLockComponent*>(c)->ForceUnlock();
      c = next;
    }
  }
}

template class ComponentFactoryOf<ObjectLockComponent>;
