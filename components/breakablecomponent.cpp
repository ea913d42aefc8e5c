/*
 * Breaks an object into its child containers, throws them and later clears them away. Break
 * creates the children and makes one launch mark for each dynamic one; Update throws those whose
 * bodies exist and, once none is left to throw, watches the distance and view conditions for
 * removing them. mnFlags carries the state between these steps: 0x10 whole, 0x4 still throwing,
 * 0x14 thrown, 0x1C removed. The collision container at the end calls the same Break when its
 * listener has a hit.
 */
#include "components/breakablecomponent.h"

#include <cstdlib>

#include "components/randomfactors.h"
#include "core/vecops.h"
#include "host/bigendian.h"
#include "host/os.h"
#include "host/physics/rigidbody.h"
#include "physics/collisionlistenercomponent.h"
#include "physics/havokphysics.h"
#include "physics/physicaldynamiccomponent.h"
#include "player/playermgr.h"

using namespace vecops;

static_assert(BreakableComponent::kType == 0xB274ECD4u && BreakableCollisionFactory::kNameId == 0x03591E8Cu);
template class ComponentFactoryOf<BreakableComponent>;
// Defining this object registers the factory through its constructor, during static
// initialisation. The registration must therefore not rely on statics of other source files being
// constructed already.
BreakableCollisionFactory BreakableCollisionFactory::mFactory;

#define BRK_FIELD_ID(id, field, kind) \
  ComponentStructDescEntry{id, kind, offsetof(BreakableComponentParams, field), 0, nullptr, 0}
const ComponentStructDescEntry aBreakableComponentStructDesc[10] = {
    BRK_FIELD_ID(0xC374D6F5u, breakmessage, FieldWord),   BRK_FIELD_ID(0xB6D1AAB8u, upspeed, FieldFloat),
    BRK_FIELD_ID(0xAECEA950u, uprange, FieldFloat),       BRK_FIELD_ID(0x5113363Fu, outspeed, FieldFloat),
    BRK_FIELD_ID(0xEDEBA451u, outrange, FieldFloat),      BRK_FIELD_ID(0xF2B27263u, pointrange, FieldFloat),
    BRK_FIELD_ID(0x772D4A75u, breakfactor, FieldFloat),   BRK_FIELD_ID(0x12E16620u, removedistance, FieldFloat),
    BRK_FIELD_ID(0x06DADD3Bu, neardistance, FieldFloat),  BRK_FIELD_ID(0xE8329589u, outofviewdelay, FieldFloat),
};
#undef BRK_FIELD_ID

namespace {

// Decides what counts as a piece. Break and ThrowPieces both use it, which keeps their piece
// numbers in step.
Component* DynamicOf(ComponentContainer* c) { return c->GetComponentByType(PhysicalDynamicComponent::kType); }

}  // namespace

BreakableComponent::BreakableComponent(u32 name, ComponentContainer* owner, const void* params)
    : Component(name, owner) {
  kParams.Copy(&mParams, params);
}

void BreakableComponent::LoadParams(const ComponentHeader* items, int existed) {
  kParams.Load(&mParams, this, items, existed);
}

void BreakableComponent::Message(u32 msg) {
  // A parameter of 0 means no break message, so message 0 never breaks the object.
  if (msg != 0u && msg == mParams.breakmessage) Break(nullptr);
}

void BreakableComponent::Break(const V_t* vector) {
  if (IsBroken()) return;
  ComponentContainer* owner = GetOwner();
  owner->CreateChildren();
  // Set first and cleared by the first dynamic child, so an object without dynamic pieces counts
  // as fully thrown at once.
  mnFlags |= kFlagAllLaunched;
  mLaunched.clear();
  for (ComponentContainer* c = owner->mpFirstChild; c != nullptr; c = c->mpNextSibling) {
    if (DynamicOf(c) == nullptr) continue;
    mnFlags &= ~kFlagAllLaunched;
    // A piece the mask has no room for counts as launched already.
    if (!mLaunched.push_back(0)) OSReport("BreakableComponent: no memory for a piece's launch mark\n");
  }
  mvOutOfViewTime = 0.0f;
  mnFlags = (mnFlags | kFlagBroken) & ~kFlagPiecesRemoved;
  // Copied, because pieces may be thrown several updates later, when the caller's vector may be
  // gone. A zero vector adds nothing to the throw.
  mvBreakVector = vector != nullptr ? *vector : V_t{0, 0, 0};
}

void BreakableComponent::Unbreak() {
  if (!IsBroken()) return;
  GetOwner()->DeleteChildren();
  // The launched flag is set again because it belongs to the whole state; without it Update would
  // go on calling ThrowPieces.
  mnFlags = (mnFlags & ~(kFlagBroken | kFlagPiecesRemoved)) | kFlagAllLaunched;
}

void BreakableComponent::RemovePieces() {
  GetOwner()->DeleteChildren();
  mnFlags |= kFlagPiecesRemoved;
}

void BreakableComponent::Update(float dt) {
  Component::Update(dt);
  ComponentContainer* owner = GetOwner();
  const u32 waiting = kFlagBroken | kFlagAllLaunched;
  // Passes only for 0x14: at 0x4 pieces are still to be thrown, and at 0x1C they are already gone.
  if ((mnFlags & (waiting | kFlagPiecesRemoved)) == waiting) {
    // Without player 1 nobody is near or far: the pieces stay.
    if (const V_t* player = PlayerMgr::GetPos(0)) {
      // Squared, to be compared with squared limits. With removedistance 50 and neardistance 20, a
      // player 30 away gives 900: not above 2500, but above 400, so only the view delay can remove
      // the pieces.
      const f32 d = LenSq(Sub(*player, owner->GetWorldPosition()));
      const f32 removal = mParams.removedistance;
      const f32 nearby = mParams.neardistance;
      if (d > removal * removal) {
        RemovePieces();
      } else if (d > nearby * nearby && (owner->mvFlags & CONTAINER_FLAG_NOT_RENDERED) != 0) {
        mvOutOfViewTime += dt;
        if (mvOutOfViewTime > mParams.outofviewdelay) RemovePieces();
      } else {
        // Being rendered or near again restarts the delay, so it has to pass in one unbroken
        // stretch.
        mvOutOfViewTime = 0.0f;
      }
    }
  }
  if ((mnFlags & kFlagAllLaunched) == 0) ThrowPieces();
}

void BreakableComponent::ThrowPieces() {
  // Assumed done until a piece without a body clears it again below.
  mnFlags |= kFlagAllLaunched;
  std::size_t i = 0;
  for (ComponentContainer* c = GetOwner()->mpFirstChild; c != nullptr; c = c->mpNextSibling) {
    Component* dynamic = DynamicOf(c);
    if (dynamic == nullptr) continue;
    // Counts dynamic children that are thrown or still lack a body too, to match the order in
    // which Break made the marks. The order of the children must not change in between.
    const std::size_t piece = i++;
    if (piece >= mLaunched.size() || mLaunched[piece] != 0) continue;
    if (static_cast<PhysicalDynamicComponent*>(dynamic)->GetRigidBody() == nullptr) {
      mnFlags &= ~kFlagAllLaunched;  // its body comes later: try again next update
      continue;
    }
    Throw(c, dynamic);
    mLaunched[piece] = 1;
  }
}

void BreakableComponent::Throw(ComponentContainer* piece, Component* dynamic) {
  hkpRigidBody* body = static_cast<PhysicalDynamicComponent*>(dynamic)->GetRigidBody();
  const V_t at = piece->GetWorldPosition();
  V_t out = Sub(at, GetOwner()->GetWorldPosition());
  // Flattened, so that the outward speed is purely horizontal and the upward speed is set
  // separately. With outspeed 4, outrange 2 and a factor of 0.5, the piece leaves at 5.
  out.y = 0.0f;
  V_SetLength(&out, &out, mParams.outspeed + mParams.outrange * RandomSignedFactor());
  out.y = mParams.upspeed + mParams.uprange * RandomSignedFactor();
  out = Add(out, Scale(mvBreakVector, mParams.breakfactor));
  const f32 mass = body->getMass();
  // Scaling by mass makes the speed independent of it: a velocity of (3, 5, 0) at mass 10 becomes
  // an impulse of (30, 50, 0).
  const V_t impulse = Scale(out, mass);
  const f32 f3 = RandomSignedFactor();
  const f32 f4 = RandomSignedFactor();
  const f32 f5 = RandomSignedFactor();
  // An impulse away from the centre of mass also spins the piece. A pointrange of 0 applies it
  // exactly at the piece's position.
  const V_t point = Add(at, Scale(V_t{f5, f4, f3}, mParams.pointrange));
  body->activate();
  body->applyPointImpulse(HavokPhysics::ToKitVector(impulse), HavokPhysics::ToKitVector(point));
}

void* BreakableComponent::PersistenceSave(void* p) {
  host::WriteBig<u32>(p, mnFlags & kFlagBroken);
  return static_cast<u8*>(p) + 4;
}

const void* BreakableComponent::PersistenceLoad(const void* p) {
  if (host::ReadBig<u32>(p) != 0u) {
    // Marked as removed as well, so that Update neither throws nor times anything. Pieces left
    // from before the load are deleted.
    mnFlags |= kFlagBroken | kFlagPiecesRemoved;
    GetOwner()->DeleteChildren();
  } else {
    Unbreak();
  }
  return static_cast<const u8*>(p) + 4;
}

// The container.

BreakableCollisionContainer::BreakableCollisionContainer(const Mtx_t* local, Archetype* a, StreamedInstance* inst,
                                                         CityGridInstance* cityInst, u32 id,
                                                         ComponentContainer* parent, int instantDelete,
                                                         int persistent, int globalSave, u32 extra)
    : ComponentContainerGeneral(local, a, inst, cityInst, id, parent, instantDelete, persistent, globalSave, extra) {
  mpBreakable = static_cast<BreakableComponent*>(GetComponentByType(BreakableComponent::kType));
  mpListener = static_cast<CollisionListenerComponent*>(GetComponentByType(CollisionListenerComponent::kType));
}

void BreakableCollisionContainer::Update(float dt) {
  // Break copies the hit vector, so a later hit does not alter a throw still under way.
  if (mpBreakable != nullptr && mpListener != nullptr && mpListener->mnHit != 0) mpBreakable->Break(&mpListener->mvLastHit);
  ComponentContainerGeneral::Update(dt);
}

ComponentContainer* BreakableCollisionFactory::Create(const Mtx_t* local, Archetype* a, StreamedInstance* inst,
                                                      CityGridInstance* cityInst, u32 id, ComponentContainer* parent,
                                                      int instantDelete, int persistent, int globalSave, u32 extra) {
  return new BreakableCollisionContainer(local, a, inst, cityInst, id, parent, instantDelete, persistent, globalSave,
                                         extra);
}
