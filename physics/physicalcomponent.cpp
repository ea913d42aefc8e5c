/*
 * Keeps a fixed or key-framed body in step with its container and moves it into and out of the
 * physics world on request. Messages and persistence calls only change flags and put the component
 * back on the pending list; Update later compares FLAG_PHYSICAL, the wish, with FLAG_IN_WORLD, the
 * fact, and acts on the difference. The factory updates the pending list and then the active one,
 * and leaves settled immovable components alone on the static list. A body is made only after Init
 * has obtained a shape entry and its shape is present.
 */
#include "physics/physicalcomponent.h"

#include <cmath>
#include <cstring>
#include <iterator>

#include "core/snipheap.h"
#include "entity/archetypes.h"
#include "entity/componentcontainer.h"
#include "physics/havokphysics.h"
#include "physics/collisionshaperef.h"

static_assert(PhysicalComponent::kType == 0xD7293008u);

namespace {
// Stands in for a null parameter block, so mpParams can be read without a test. It is not owned,
// so FLAG_OWNS_PARAMS must stay clear while mpParams points here.
constexpr PhysicalComponentParams kZeroParams{};
}

const ComponentStructDescEntry aPhysicalComponentStructDesc[5] = {
    ComponentField("isactive", FieldWord, offsetof(PhysicalComponentParams, isactive)),
    ComponentField("createmessage", FieldWord, offsetof(PhysicalComponentParams, createmessage)),
    ComponentField("destroymessage", FieldWord, offsetof(PhysicalComponentParams, destroymessage)),
    ComponentField("collisionsurface", FieldWord, offsetof(PhysicalComponentParams, collisionsurface)),
    ComponentField("collisionlayer", FieldWord, offsetof(PhysicalComponentParams, collisionlayer)),
};

PhysicalComponent::PhysicalComponent(u32 name, ComponentContainer* owner, const void* params)
    : PhysicalBaseComponent(name, owner),
      mpParams(params != nullptr ? static_cast<const PhysicalComponentParams*>(params) : &kZeroParams) {}

PhysicalComponent::~PhysicalComponent() {
  PhysicalBody_Delete(mpBody, mpShapeEntry, (mvFlags & FLAG_IN_WORLD) ? 1 : 0);
  mpBody = nullptr;
  mpShapeEntry = nullptr;
  if (mvFlags & FLAG_OWNS_PARAMS) Mem_Free(const_cast<PhysicalComponentParams*>(mpParams));
}

void PhysicalComponent::LoadParams(const ComponentHeader* items, int existed) {
  auto* own = static_cast<PhysicalComponentParams*>(_Mem_Alloc(sizeof(PhysicalComponentParams)));
  if (own == nullptr) return;  // the archetype's block stays
  std::memcpy(static_cast<void*>(own), mpParams, sizeof *own);
  Component_InitStruct(own, items, static_cast<unsigned>(std::size(aPhysicalComponentStructDesc)),
                       aPhysicalComponentStructDesc, static_cast<int>(GetName()),
                       GetOwner() ? static_cast<int>(GetOwner()->mvId) : 0, existed);
  // The old block was the source of the copy above, so it can go only now, and only if an earlier
  // load allocated it; the archetype's block is not this component's to free.
  if (mvFlags & FLAG_OWNS_PARAMS) Mem_Free(const_cast<PhysicalComponentParams*>(mpParams));
  mpParams = own;
  mvFlags |= FLAG_OWNS_PARAMS;
}

void PhysicalComponent::Init() { mpShapeEntry = RequestShape(mpParams->collisionsurface, "PhysicalComponent"); }

void PhysicalComponent::CreateBody() {
  hkpWorld* world = HavokPhysics::GetWorld();
  ComponentContainer* c = GetOwner();
  if (world == nullptr || c == nullptr) return;
  const unsigned layer = HavokPhysics::Crc32ToCollisionLayer(mpParams->collisionlayer);
  const bool movable = c->IsMovable() != 0;
  V_t position;
  Q_t rotation;
  MatrixPose(c->mWorld, &position, &rotation);
  mpBody = HavokPhysics::CreateRigidBody(mpShapeEntry->mpShape, &position, &rotation,
                                         HavokPhysics::GetCollisionFilter(layer, 0),
                                         movable ? hkpMotion::MOTION_KEYFRAMED : hkpMotion::MOTION_FIXED, kMass,
                                         kFriction, kRestitution, kLinearDamping, kAngularDamping, nullptr, nullptr);
  if (mpBody == nullptr) return;
  AttachProperties(mpBody);
  // Flags start at 0, so until a create message, a load or a reset sets FLAG_PHYSICAL the body
  // exists but stays out of the world.
  if (mvFlags & FLAG_PHYSICAL) {
    world->addEntity(mpBody, HK_ENTITY_ACTIVATION_DO_NOT_ACTIVATE);
    mvFlags |= FLAG_IN_WORLD;
  }
}

void PhysicalComponent::Update(float dt) {
  Component::Update(dt);
  hkpWorld* world = HavokPhysics::GetWorld();
  ComponentContainer* c = GetOwner();
  if (world == nullptr || c == nullptr) return;
  if (mpBody == nullptr && mpShapeEntry != nullptr && mpShapeEntry->mpShape != nullptr) CreateBody();
  if (mpBody == nullptr) return;

  const bool movable = c->IsMovable() != 0;
  if ((mvFlags & FLAG_IN_WORLD) && !(mvFlags & FLAG_PHYSICAL)) {
    world->removeEntity(mpBody);
    mvFlags &= ~FLAG_IN_WORLD;
    return;
  }
  if (!(mvFlags & FLAG_IN_WORLD) && (mvFlags & FLAG_PHYSICAL)) {
    // The container may have moved while its body was out of the world, so the body is placed
    // before it enters rather than being driven there.
    if (movable) Beam();
    world->addEntity(mpBody, HK_ENTITY_ACTIVATION_DO_NOT_ACTIVATE);
    mvFlags |= FLAG_IN_WORLD;
  }
  if (!(mvFlags & FLAG_IN_WORLD)) return;
  // A snap asked for while the body is out of the world stays set until it is in. The return
  // leaves out FollowContainer for this update, as the body has just been placed.
  if (mvFlags & FLAG_SNAP) {
    if (movable) Beam();
    mvFlags &= ~FLAG_SNAP;
    return;
  }
  if (movable) FollowContainer(dt);
}

// The body is driven to the container's pose while the container moves and
// for a second after it stopped; then the container takes the body's pose,
// keeping its own scale.
void PhysicalComponent::FollowContainer(float dt) {
  ComponentContainer* c = GetOwner();
  V_t target;
  Q_t targetRotation;
  MatrixPose(c->mWorld, &target, &targetRotation);
  V_t position;
  Q_t rotation;
  BodyPose(mpBody, &position, &rotation);
  if (PosesDiffer(position, rotation, target, targetRotation)) {
    mvFlags |= FLAG_KEYFRAMING;
    mvSettleTime = kSettleTime;
  } else if (mvFlags & FLAG_KEYFRAMING) {
    // Time runs only while the poses agree, and any difference starts it again at 1 second. With a
    // dt of 0.25 the fourth matching update reaches 0, which is not below 0, so the body stops at
    // the fifth.
    mvSettleTime -= dt;
    if (mvSettleTime < 0.0f) {
      // A key-framed body keeps its last velocity, so it would drift on if it were merely no
      // longer driven.
      StopBody(mpBody);
      mvFlags &= ~FLAG_KEYFRAMING;
    }
  }

  if (mvFlags & FLAG_KEYFRAMING) {
    const V_t d{target.x - position.x, target.y - position.y, target.z - position.z};
    // The squares are compared to save a root: an offset of (6, 8, 0) gives 100 and is still
    // driven, while (6, 8, 1) gives 101 and is placed. Driving a longer jump would need a very
    // high speed, over 500 units a second at the shortest step.
    if (d.x * d.x + d.y * d.y + d.z * d.z > kJumpDistance * kJumpDistance) {
      PlaceBody(mpBody, target, targetRotation);
    } else {
      KeyFrameBody(mpBody, target, targetRotation, dt);
    }
  }

  // The pose is read again because PlaceBody changes it at once. KeyFrameBody only sets
  // velocities, so in that case the container gets the pose from before the physics step.
  BodyPose(mpBody, &position, &rotation);
  Mtx_t pose;
  Mtx_QV(&pose, &rotation, &position);
  for (int r = 0; r < 3; ++r) {
    const f32* row = c->mWorld.m[r];
    // The scale has to be taken from the old matrix before it is overwritten below, since a pose
    // built from rotation and position alone has none.
    const f32 scale = std::sqrt(row[0] * row[0] + row[1] * row[1] + row[2] * row[2]);
    for (int k = 0; k < 3; ++k) pose.m[r][k] *= scale;
  }
  c->mWorld = pose;
}

void PhysicalComponent::Beam() {
  ComponentContainer* c = GetOwner();
  if (mpBody == nullptr || c == nullptr || c->IsMovable() == 0) return;
  V_t position;
  Q_t rotation;
  MatrixPose(c->mWorld, &position, &rotation);
  PlaceBody(mpBody, position, rotation);
}

void PhysicalComponent::MoveToPending() {
  PhysicalComponentFactory* f = PhysicalComponentFactory::mpFactory;
  if (f == nullptr || GetOwner() == nullptr) return;
  // Static components get no updates, so without this move a changed flag on a settled body would
  // never be applied.
  if (Component* head = f->GetListHead(GetOwner()->mnDepth)) PhysicalComponentFactory::MoveFirst(this, head);
}

void PhysicalComponent::CreatePhysical() {
  mvFlags |= FLAG_PHYSICAL;
  MoveToPending();
}

void PhysicalComponent::DestroyPhysical() {
  mvFlags &= ~FLAG_PHYSICAL;
  MoveToPending();
}

void PhysicalComponent::Message(u32 msg) {
  // An unset message parameter is 0, so message 0 would otherwise match it and switch the body.
  if (msg == 0) return;
  if (msg == mpParams->createmessage) {
    CreatePhysical();
  } else if (msg == mpParams->destroymessage) {
    DestroyPhysical();
  }
}

u32 PhysicalComponent::PersistenceSize() {
  // Without either message there is no switch by message to record. Save and load both ask this
  // size, so they agree on whether the 4 bytes are there.
  return (mpParams->createmessage != 0u || mpParams->destroymessage != 0u) ? 4 : 0;
}

void* PhysicalComponent::PersistenceSave(void* p) {
  if (PersistenceSize() == 0) return p;
  *static_cast<be_u32*>(p) = (mvFlags & FLAG_PHYSICAL) ? 4u : 0u;
  return static_cast<u8*>(p) + 4;
}

const void* PhysicalComponent::PersistenceLoad(const void* p) {
  if (PersistenceSize() == 0) {
    PersistenceReset();
    return p;
  }
  if (host::ReadBig<u32>(p) != 0) {
    mvFlags |= FLAG_PHYSICAL;
  } else {
    mvFlags &= ~FLAG_PHYSICAL;
  }
  MoveToPending();
  mvFlags |= FLAG_SNAP;
  return static_cast<const u8*>(p) + 4;
}

void PhysicalComponent::PersistenceReset() {
  if (mpParams->isactive != 0u) {
    mvFlags |= FLAG_PHYSICAL;
  } else {
    mvFlags &= ~FLAG_PHYSICAL;
  }
  MoveToPending();
  // The container's pose may have been changed by the reset as well, so a movable body is placed
  // on it instead of travelling there through the world.
  mvFlags |= FLAG_SNAP;
}

// ---- factory ----

PhysicalComponentFactory PhysicalComponentFactory::mFactory;
PhysicalComponentFactory* PhysicalComponentFactory::mpFactory = &PhysicalComponentFactory::mFactory;

void PhysicalComponentFactory::Create() {
  ComponentFactoryOf::Create();
  // Heads kept from an earlier creation start empty again.
  for (Component** heads : {mapActive, mapStatic}) {
    for (int depth = 0; depth < kComponentDepths; ++depth) {
      Component*& head = heads[depth];
      // The head is an empty component that is never updated. It gives each linked component a
      // predecessor, so MoveFirst can unlink the first one like the others.
      if (head == nullptr) head = new Component(0, nullptr);
      if (head == nullptr) continue;
      for (Component* c = head->mpNext; c != nullptr;) {
        Component* next = c->mpNext;
        c->mpPrev = nullptr;
        c->mpNext = nullptr;
        c = next;
      }
      head->mpNext = nullptr;
    }
  }
}

void PhysicalComponentFactory::MoveFirst(Component* c, Component* head) {
  if (c == nullptr || head == nullptr || head->mpNext == c) return;
  if (c->mpPrev != nullptr) c->mpPrev->mpNext = c->mpNext;
  if (c->mpNext != nullptr) c->mpNext->mpPrev = c->mpPrev;
  c->mpPrev = head;
  c->mpNext = head->mpNext;
  if (head->mpNext != nullptr) head->mpNext->mpPrev = c;
  head->mpNext = c;
}

void PhysicalComponentFactory::Update(float dt, int depth) {
  Component* pending = GetListHead(depth);
  if (pending == nullptr || depth < 0 || depth >= kComponentDepths) return;
  Component* active = mapActive[depth];
  Component* settled = mapStatic[depth];
  for (Component* c = pending->mpNext; c != nullptr;) {
    // The successor is read before the update because MoveFirst below rewrites the links of c, and
    // following them afterwards would lead into another list.
    Component* next = c->mpNext;
    auto* physical = static_cast<PhysicalComponent*>(c);
    physical->Update(dt);
    if (physical->mvFlags & PhysicalComponent::FLAG_IN_WORLD) {
      const bool moves = (physical->mvFlags & PhysicalComponent::FLAG_SNAP) ||
                         (physical->GetOwner() != nullptr && physical->GetOwner()->IsMovable());
      MoveFirst(c, moves ? active : settled);
    }
    c = next;
  }
  if (active == nullptr) return;
  // Components moved from pending to active above are already in this list, so they are updated a
  // second time in the same call.
  for (Component* c = active->mpNext; c != nullptr;) {
    Component* next = c->mpNext;
    c->Update(dt);
    c = next;
  }
}
