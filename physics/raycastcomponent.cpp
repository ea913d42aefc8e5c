/*
 * Projects a container along its forward axis onto whatever a physics ray hits. Message and the
 * persistence methods decide mnActive; Update reads it, casts the ray through HavokPhysics and
 * passes the hit to SurfaceMatrix, which writes straight into the owner's world matrix. Parameters
 * come from the constructor's block and can then be overlaid by LoadParams.
 */
#include "physics/raycastcomponent.h"

#include <cstring>

#include "core/vecops.h"
#include "entity/archetypes.h"
#include "entity/componentcontainer.h"
#include "physics/havokphysics.h"

static_assert(RayCastComponent::kType == 0xE20D26D7u);

#define RCC_FIELD(name, kind) ComponentField(#name, kind, offsetof(RayCastComponentParams, name))
const ComponentStructDescEntry aRayCastComponentStructDesc[5] = {
    RCC_FIELD(isactive, FieldWord), RCC_FIELD(startmessage, FieldWord),  RCC_FIELD(stopmessage, FieldWord),
    RCC_FIELD(range, FieldFloat),   RCC_FIELD(collisionlayer, FieldWord),
};
#undef RCC_FIELD

using vecops::Cross;

RayCastComponent::RayCastComponent(u32 name, ComponentContainer* owner, const void* params) : Component(name, owner) {
  kParams.Copy(&mParams, params);
}

void RayCastComponent::LoadParams(const ComponentHeader* items, int existed) {
  kParams.Load(&mParams, this, items, existed);
}

void RayCastComponent::Init() {
  if (GetOwner() != nullptr) GetOwner()->EnableMovable();
}

void RayCastComponent::SurfaceMatrix(const V_t& f, const V_t& n, const V_t& h, Mtx_t* out) {
  // With f = (0, 0, 1) and n = (0, 0, -1) this product vanishes; the first fallback then gives s =
  // (-1, 0, 0) and t = (0, 1, 0), so Y still points up.
  V_t s = Cross(f, n);
  // Head-on: a side from the normal alone, first in the horizontal plane.
  if (V_Norm(&s) <= kMinSide) {
    s = V_t{n.z, 0.0f, -n.x};
    if (V_Norm(&s) <= kMinSide) {
      // Reached when n is nearly vertical and the horizontal side vanishes too; n.y is then close
      // to 1 in size, which gives this vector a usable length.
      s = V_t{0.0f, n.z, -n.y};
      V_Norm(&s);
    }
  }
  const V_t t = Cross(n, s);
  const f32 rows[4][4] = {{s.x, s.y, s.z, 0}, {t.x, t.y, t.z, 0}, {n.x, n.y, n.z, 0}, {h.x, h.y, h.z, 1}};
  std::memcpy(out->m, rows, sizeof rows);
}

void RayCastComponent::Update(float dt) {
  Component::Update(dt);
  ComponentContainer* c = GetOwner();
  if (mnActive == 0 || c == nullptr) return;
  const V_t p = c->GetWorldPosition();
  const V_t f{c->mWorld.m[2][0], c->mWorld.m[2][1], c->mWorld.m[2][2]};
  const float range = mParams.range;
  const V_t end{p.x + f.x * range, p.y + f.y * range, p.z + f.z * range};
  float fraction = 0.0f;
  V_t n{0, 0, 0};
  if (!HavokPhysics::DoRayCast(&p, &end, mParams.collisionlayer, &fraction, &n, nullptr)) return;
  // A range of 10 and a fraction of 0.5 give 4.99: the gap is measured along the ray, not along
  // the normal.
  const float along = range * fraction - kStandOff;
  const V_t h{p.x + f.x * along, p.y + f.y * along, p.z + f.z * along};
  SurfaceMatrix(f, n, h, &c->mWorld);
}

void RayCastComponent::Message(u32 msg) {
  // Zero is ignored, so a start or stop message left at 0 can never match.
  if (msg == 0) return;
  if (msg == mParams.startmessage) {
    mnActive = 1;
  } else if (msg == mParams.stopmessage) {
    mnActive = 0;
  }
}

const void* RayCastComponent::PersistenceLoad(const void* p) {
  mnActive = host::ReadBig<u32>(p) != 0 ? 1 : 0;
  return static_cast<const u8*>(p) + 4;
}

void* RayCastComponent::PersistenceSave(void* p) {
  *static_cast<be_u32*>(p) = static_cast<u32>(mnActive);
  return static_cast<u8*>(p) + 4;
}

// The constructor leaves mnActive at 0; isactive takes effect here.
void RayCastComponent::PersistenceReset() { mnActive = mParams.isactive != 0u ? 1 : 0; }

template class ComponentFactoryOf<RayCastComponent, 5>;
