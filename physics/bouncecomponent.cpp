/*
 * Moves an object along a timed arc and holds it at the end. Start solves the whole flight in
 * advance from the container's position, and Update then evaluates that solution at the elapsed
 * time instead of adding up steps. FLAG_FLYING decides whether Update writes the position at all
 * and stays set after landing until StopFlying clears it; FLAG_LANDED limits the landing message
 * to one for each flight.
 */
#include "physics/bouncecomponent.h"

#include <cmath>

#include "entity/archetypes.h"
#include "entity/componentcontainer.h"

static_assert(BounceComponent::kType == 0x823CF459u);

// Text name and offset come from one token, so the two cannot drift apart.
#define BNC_FIELD(name, kind) ComponentField(#name, kind, offsetof(BounceComponentParams, name))
const ComponentStructDescEntry aBounceComponentStructDesc[6] = {
    BNC_FIELD(isactive, FieldWord),          BNC_FIELD(startmessage, FieldWord), BNC_FIELD(stopmessage, FieldWord),
    BNC_FIELD(bouncedonemessage, FieldWord), BNC_FIELD(targetpos, FieldVector),  BNC_FIELD(archeight, FieldFloat),
};
#undef BNC_FIELD
static_assert(Halvoran::Crc32("bouncedonemessage").Value() == 0x4F526E60u &&
              Halvoran::Crc32("targetpos").Value() == 0xF31628FAu && Halvoran::Crc32("archeight").Value() == 0xBDB50570u);

BounceComponent::BounceComponent(u32 name, ComponentContainer* owner, const void* params) : Component(name, owner) {
  kParams.Copy(&mParams, params);
}

void BounceComponent::LoadParams(const ComponentHeader* items, int existed) {
  kParams.Load(&mParams, this, items, existed);
}

// y(t) = u t - g/2 t^2 rises to the height at its apex (u = sqrt(2 g h)) and
// comes back down to dy at T, the later root of y(T) = dy.
void BounceComponent::Start() {
  mvStart = GetOwner()->GetWorldPosition();
  const float height = mParams.archeight;
  const float dy = mParams.targetpos[1];
  mvU = height > 0.0f ? std::sqrt(kGravity * 2.0f * height) : 0.0f;
  // For height 4.9 and dy 0, mvU is 9.8, the roots are 0 and 2, and T is 2; a targetpos x of 6
  // then gives a horizontal speed of 3. With dy 8 this is negative, as the apex lies below the
  // target.
  const float discriminant = mvU * mvU - 2.0f * kGravity * dy;
  mvT = 0.0f;
  if (discriminant >= 0.0f) {
    const float root = std::sqrt(discriminant);
    const float t1 = (-mvU + root) / -kGravity;
    const float t2 = (-mvU - root) / -kGravity;
    mvT = t1 > t2 ? t1 : t2;
  }
  if (mvT > 0.0f) {
    mvVelocity = V_t{mParams.targetpos[0] / mvT, 0.0f, mParams.targetpos[2] / mvT};
  } else {
    mvT = 0.0f;
    mvVelocity = V_t{0, 0, 0};
  }
  mvElapsed = 0.0f;
  mvFlags &= ~FLAG_LANDED;
}

void BounceComponent::StartFlying() {
  mvFlags |= FLAG_FLYING;
  Start();
}

// The container's own placement would put the object back where its flight
// began at the next matrix update: it takes over the place the flight left.
void BounceComponent::StopFlying() {
  // Must be asked before the flag is cleared; an object that was not flying keeps its own
  // placement.
  if (IsFlying()) GetOwner()->KeepWorldPlacement();
  mvFlags &= ~FLAG_FLYING;
}

void BounceComponent::Init() {
  mvFlags = 0;
  mvU = mvT = mvElapsed = 0.0f;
  if (mParams.isactive != 0u) StartFlying();
  GetOwner()->EnableMovable();
}

void BounceComponent::Update(float dt) {
  Component::Update(dt);
  if (!IsFlying()) return;
  ComponentContainer* c = GetOwner();
  // Held at mvT so the last step lands on the target however long the frame was.
  mvElapsed = mvElapsed + dt < mvT ? mvElapsed + dt : mvT;
  if (mvT > 0.0f) {
    const float t = mvElapsed;
    c->SetWorldPosition(V_t{mvStart.x + mvVelocity.x * t, mvStart.y + mvU * t - 0.5f * kGravity * t * t,
                            mvStart.z + mvVelocity.z * t});
  } else {
    // The offset is added to the stored start, so repeating this every frame does not carry the
    // object further.
    c->SetWorldPosition(V_t{mvStart.x + mParams.targetpos[0], mvStart.y + mParams.targetpos[1],
                            mvStart.z + mParams.targetpos[2]});
  }
  if (mvElapsed >= mvT && !(mvFlags & FLAG_LANDED) && mParams.bouncedonemessage != 0u) {
    // Set before the send: a handler that restarts the flight clears it again in Start, and that
    // must stand.
    mvFlags |= FLAG_LANDED;
    c->SendMsg(mParams.bouncedonemessage, 0);
  }
}

void BounceComponent::Message(u32 msg) {
  if (msg == 0) return;
  if (msg == mParams.startmessage) {
    // Also ignored while the object is held at its landing point; a stop has to come first.
    if (!IsFlying()) StartFlying();
  } else if (msg == mParams.stopmessage) {
    StopFlying();
  }
}

const void* BounceComponent::PersistenceLoad(const void* p) {
  if (host::ReadBig<u32>(p) != 0) {
    // Progress is not saved, so a restored flight begins anew from the container's current
    // position.
    StartFlying();
  } else {
    StopFlying();
  }
  return static_cast<const u8*>(p) + 4;
}

void* BounceComponent::PersistenceSave(void* p) {
  *static_cast<be_u32*>(p) = IsFlying() ? 1u : 0u;
  return static_cast<u8*>(p) + 4;
}

void BounceComponent::PersistenceReset() {
  if (mParams.isactive != 0u) {
    StartFlying();
  } else {
    StopFlying();
  }
}

template class ComponentFactoryOf<BounceComponent, 20>;
