/*
 * Runs a body that is either dynamic, and moves its container, or key-framed, and follows it.
 * Requests set flags that Update carries out: FLAG_PHYSICAL against FLAG_IN_WORLD decides whether
 * the body enters or leaves, and FLAG_PLACE makes it take the container's pose on re-entry.
 * SetDynamic switches between the two modes and may take the body out, leaving its return to the
 * next Update. An optional action enters after the body and leaves before it. Loading and
 * resetting stop the body and take it out, so that it comes back through the same path.
 */
#include "physics/physicaldynamiccomponent.h"

#include <cmath>

#include "entity/archetypes.h"
#include "entity/componentcontainer.h"
#include "physics/havokphysics.h"
#include "physics/collisionshaperef.h"

static_assert(PhysicalDynamicComponent::kType == 0x0B6C8F2Bu);

// The field's name and its offset both come from the member's name, so renaming a member of the
// block also changes the name passed to ComponentField.
#define PDC_FIELD(name, kind) ComponentField(#name, kind, offsetof(PhysicalDynamicComponentParams, name))
const ComponentStructDescEntry aPhysicalDynamicComponentStructDesc[14] = {
    PDC_FIELD(isactive, FieldWord),         PDC_FIELD(isdynamic, FieldWord),
    PDC_FIELD(isdeactivated, FieldWord),    PDC_FIELD(createmessage, FieldWord),
    PDC_FIELD(destroymessage, FieldWord),   PDC_FIELD(dynamicmessage, FieldWord),
    PDC_FIELD(nondynamicmessage, FieldWord), PDC_FIELD(collisionsurface, FieldWord),
    PDC_FIELD(collisionlayer, FieldWord),   PDC_FIELD(mass, FieldFloat),
    PDC_FIELD(friction, FieldFloat),        PDC_FIELD(restitution, FieldFloat),
    PDC_FIELD(lineardamping, FieldFloat),   PDC_FIELD(angulardamping, FieldFloat),
};
#undef PDC_FIELD

PhysicalDynamicComponent::PhysicalDynamicComponent(u32 name, ComponentContainer* owner, const void* params)
    : PhysicalBaseComponent(name, owner) {
  kParams.Copy(&mParams, params);
}

PhysicalDynamicComponent::~PhysicalDynamicComponent() {
  if (GetOwner() != nullptr) GetOwner()->EnableOcclusion(1);
  // The action works on the body, so it is removed and released while the body still exists.
  RemoveAction();
  PhysicalBody_Delete(mpBody, mpShapeEntry, (mvFlags & FLAG_IN_WORLD) ? 1 : 0);
  mpBody = nullptr;
  mpShapeEntry = nullptr;
}

void PhysicalDynamicComponent::LoadParams(const ComponentHeader* items, int existed) {
  kParams.Load(&mParams, this, items, existed);
}

void PhysicalDynamicComponent::Init() { mpShapeEntry = RequestShape(mParams.collisionsurface, "PhysicalDynamicComponent"); }

// ---- the body and its action in the world ----

void PhysicalDynamicComponent::AddActionToWorld() {
  hkpWorld* world = HavokPhysics::GetWorld();
  if (mpAction == nullptr || (mvFlags & FLAG_ACTION_IN_WORLD) || world == nullptr) return;
  world->addAction(mpAction);
  mvFlags |= FLAG_ACTION_IN_WORLD;
}

void PhysicalDynamicComponent::RemoveActionFromWorld() {
  hkpWorld* world = HavokPhysics::GetWorld();
  if (!(mvFlags & FLAG_ACTION_IN_WORLD)) return;
  if (world != nullptr) world->removeAction(mpAction);
  mvFlags &= ~FLAG_ACTION_IN_WORLD;
}

// The body goes in before its action, which works on it.
void PhysicalDynamicComponent::AddBody(bool asleep) {
  HavokPhysics::GetWorld()->addEntity(mpBody, asleep ? HK_ENTITY_ACTIVATION_DO_NOT_ACTIVATE
                                                     : HK_ENTITY_ACTIVATION_DO_ACTIVATE);
  mvFlags |= FLAG_IN_WORLD;
  AddActionToWorld();
}

void PhysicalDynamicComponent::TakeOut() {
  // The reverse of AddBody. The action object itself is kept in mpAction, so the next AddBody can
  // put it back. Callers make sure that there is a body in the world.
  RemoveActionFromWorld();
  if (hkpWorld* world = HavokPhysics::GetWorld()) world->removeEntity(mpBody);
  mvFlags &= ~FLAG_IN_WORLD;
}

void PhysicalDynamicComponent::CreateBody() {
  ComponentContainer* c = GetOwner();
  const f32 mass = mParams.mass;
  // The shape entry's inertia is for a mass of 1, so it grows with the mass: a value of 0.4 with a
  // mass of 5 gives 2. Update has already checked the owner, the entry and its shape.
  const V_t inertia{mpShapeEntry->mvInertia.x * mass, mpShapeEntry->mvInertia.y * mass,
                    mpShapeEntry->mvInertia.z * mass};
  const V_t centre = mpShapeEntry->mvCentreOfMass;
  const unsigned layer = HavokPhysics::Crc32ToCollisionLayer(mParams.collisionlayer);
  V_t position;
  Q_t rotation;
  MatrixPose(c->mWorld, &position, &rotation);
  mpBody = HavokPhysics::CreateRigidBody(mpShapeEntry->mpShape, &position, &rotation,
                                         HavokPhysics::GetCollisionFilter(layer, 0), hkpMotion::MOTION_BOX_INERTIA,
                                         mass, mParams.friction, mParams.restitution, mParams.lineardamping,
                                         mParams.angulardamping, &inertia, &centre);
  if (mpBody == nullptr) return;
  AttachProperties(mpBody);
  mvFlags &= ~FLAG_POSE_RESTORED;
  // The body enters asleep when isdeactivated is set; a key-framed one is
  // then woken by the change of motion type, which activates it. Only a
  // re-entry (Update) leaves a key-framed body asleep.
  if (mvFlags & FLAG_PHYSICAL) {
    // The body was just built at the container's pose, so a pending placement is already done.
    mvFlags &= ~FLAG_PLACE;
    AddBody(mParams.isdeactivated != 0u);
  }
  c->EnableMovable();
  // The body is made with box inertia in both modes, so a key-framed one has its mass and inertia
  // set should SetDynamic switch it later.
  if (!IsDynamic()) {
    mpBody->setMotionType(hkpMotion::MOTION_KEYFRAMED, HK_ENTITY_ACTIVATION_DO_ACTIVATE,
                          HK_UPDATE_FILTER_ON_ENTITY_FULL_CHECK);
  }
}

void PhysicalDynamicComponent::Update(float dt) {
  // While a loaded pose waits in the container for a body to be made from it, the base update is
  // held back; CreateBody clears the flag.
  if (!(mvFlags & FLAG_POSE_RESTORED)) Component::Update(dt);
  ComponentContainer* c = GetOwner();
  if (HavokPhysics::GetWorld() == nullptr || c == nullptr) return;
  if (mpBody == nullptr && mpShapeEntry != nullptr && mpShapeEntry->mpShape != nullptr) CreateBody();
  if (mpBody == nullptr) return;

  if ((mvFlags & FLAG_IN_WORLD) && !(mvFlags & FLAG_PHYSICAL)) {
    TakeOut();
  } else {
    if (!(mvFlags & FLAG_IN_WORLD) && (mvFlags & FLAG_PHYSICAL)) {
      if (mvFlags & FLAG_PLACE) {
        Beam();
        mvFlags &= ~FLAG_PLACE;
      }
      // On re-entry a dynamic body is awake whatever isdeactivated says, unlike on its first entry
      // in CreateBody.
      AddBody(mParams.isdeactivated != 0u && !IsDynamic());
    }
    // A key-framed body follows its container, and is stopped once there.
    if ((mvFlags & FLAG_IN_WORLD) && !IsDynamic()) {
      V_t target;
      Q_t targetRotation;
      MatrixPose(c->mWorld, &target, &targetRotation);
      V_t position;
      Q_t rotation;
      BodyPose(mpBody, &position, &rotation);
      if (PosesDiffer(position, rotation, target, targetRotation)) {
        KeyFrameBody(mpBody, target, targetRotation, dt);
        mvFlags |= FLAG_KEYFRAMING;
      } else if (mvFlags & FLAG_KEYFRAMING) {
        // The velocity of the last key frame would carry the body past its target. The flag makes
        // this happen once on arrival, so a body at rest is not woken at each update.
        StopBody(mpBody);
        mvFlags &= ~FLAG_KEYFRAMING;
      }
    }
  }

  // A dynamic body moves its container (the container's scale is not kept).
  if (IsDynamic()) {
    // This also runs for a body that is out of the world, so its container stays at the body's
    // pose.
    V_t position;
    Q_t rotation;
    BodyPose(mpBody, &position, &rotation);
    Mtx_QV(&c->mWorld, &rotation, &position);
  }
}

// ---- switching ----

void PhysicalDynamicComponent::SetDynamic(int dynamic) {
  const bool want = dynamic != 0;
  if (IsDynamic() == want) return;
  if (want) {
    mvFlags |= FLAG_DYNAMIC;
  } else {
    mvFlags &= ~FLAG_DYNAMIC;
  }
  if (GetOwner() != nullptr) GetOwner()->EnableOcclusion(want ? 0 : 1);
  // Without a body the flag is enough, as CreateBody picks the motion type from it.
  if (mpBody == nullptr) return;
  mpBody->setMotionType(want ? hkpMotion::MOTION_BOX_INERTIA : hkpMotion::MOTION_KEYFRAMED,
                        HK_ENTITY_ACTIVATION_DO_ACTIVATE, HK_UPDATE_FILTER_ON_ENTITY_FULL_CHECK);
  // A body turned key-framed leaves the world here. If FLAG_PHYSICAL is still set, the next Update
  // places it on the container and adds it again, asleep when isdeactivated is set.
  if ((mvFlags & FLAG_IN_WORLD) && !want) TakeOut();
  mvFlags |= FLAG_PLACE;
}

void PhysicalDynamicComponent::ActivateDynamic() {
  SetDynamic(1);
  // SetDynamic returns early when the body is dynamic already, so waking it here lets a repeated
  // dynamic message rouse a sleeping body.
  if (mpBody != nullptr) mpBody->activate();
}

void PhysicalDynamicComponent::AddAction(hkpAction* action) {
  // One action at a time: a second one is ignored and stays the caller's. An accepted one brings
  // its reference along, since none is added here and RemoveAction drops one.
  if (action == nullptr || mpAction != nullptr) return;
  mpAction = action;
  // If the body is not in the world yet, AddBody adds the action when it enters.
  if (mvFlags & FLAG_IN_WORLD) AddActionToWorld();
}

void PhysicalDynamicComponent::RemoveAction() {
  if (mpAction == nullptr) return;
  // The world has to let go of the action before its reference is dropped, because removeAction is
  // still given the pointer.
  RemoveActionFromWorld();
  mpAction->removeReference();
  mpAction = nullptr;
}

void PhysicalDynamicComponent::Beam() {
  if (mpBody == nullptr || GetOwner() == nullptr) return;
  V_t position;
  Q_t rotation;
  MatrixPose(GetOwner()->mWorld, &position, &rotation);
  PlaceBody(mpBody, position, rotation);
}

void PhysicalDynamicComponent::Message(u32 msg) {
  if (msg == 0) return;
  if (msg == mParams.createmessage) {
    CreatePhysical();
  } else if (msg == mParams.destroymessage) {
    DestroyPhysical();
  }
  // The two pairs are tested separately, so one message can both put the body into the world and
  // make it dynamic.
  if (msg == mParams.dynamicmessage) {
    ActivateDynamic();
  } else if (msg == mParams.nondynamicmessage) {
    SetDynamic(0);
  }
}

// ---- persistence ----

void* PhysicalDynamicComponent::PersistenceSave(void* p) {
  auto* record = static_cast<PhysicalDynamicSave*>(p);
  record->physical = (mvFlags & FLAG_PHYSICAL) ? 1 : 0;
  record->dynamic = IsDynamic() ? 1 : 0;
  if (mpBody != nullptr && IsDynamic() && !(mvFlags & FLAG_PLACE)) {
    V_t position;
    Q_t rotation;
    BodyPose(mpBody, &position, &rotation);
    record->rotation[0] = rotation.x;
    record->rotation[1] = rotation.y;
    record->rotation[2] = rotation.z;
    record->rotation[3] = rotation.w;
    record->position[0] = position.x;
    record->position[1] = position.y;
    record->position[2] = position.z;
    record->poseValid = 1;
  } else {
    // The pose fields are left as the buffer had them, so a reader has to look at poseValid before
    // using them.
    record->poseValid = 0;
  }
  return static_cast<u8*>(p) + sizeof(PhysicalDynamicSave);
}

const void* PhysicalDynamicComponent::PersistenceLoad(const void* p) {
  const auto* record = static_cast<const PhysicalDynamicSave*>(p);
  if (record->physical != 0) {
    mvFlags |= FLAG_PHYSICAL;
  } else {
    mvFlags &= ~FLAG_PHYSICAL;
  }
  // The mode is set before the pose is looked at, because a saved pose is used only for a dynamic
  // body.
  SetDynamic(record->dynamic != 0 ? 1 : 0);
  if (mpBody != nullptr) {
    StopBody(mpBody);
    if (mvFlags & FLAG_IN_WORLD) TakeOut();
  }
  const Q_t rotation{record->rotation[0], record->rotation[1], record->rotation[2], record->rotation[3]};
  const V_t position{record->position[0], record->position[1], record->position[2]};
  // A saved pose is used only when every number of it is a number.
  bool poseValid = record->poseValid != 0;
  for (f32 v : {rotation.x, rotation.y, rotation.z, rotation.w, position.x, position.y, position.z})
    poseValid = poseValid && std::isfinite(v);
  if (mpBody != nullptr && poseValid && IsDynamic()) {
    PlaceBody(mpBody, position, rotation);
  } else {
    mvFlags |= FLAG_PLACE;
    // With no body yet, the saved pose goes into the container's matrix, from which CreateBody
    // later builds the body. FLAG_POSE_RESTORED guards it until then.
    if (poseValid && IsDynamic() && GetOwner() != nullptr) {
      mvFlags |= FLAG_POSE_RESTORED;
      Mtx_QV(&GetOwner()->mWorld, &rotation, &position);
    }
  }
  return static_cast<const u8*>(p) + sizeof(PhysicalDynamicSave);
}

void PhysicalDynamicComponent::PersistenceReset() {
  if (mParams.isactive != 0u) {
    mvFlags |= FLAG_PHYSICAL;
  } else {
    mvFlags &= ~FLAG_PHYSICAL;
  }
  SetDynamic(mParams.isdynamic != 0u ? 1 : 0);
  if (mpBody != nullptr) {
    StopBody(mpBody);
    if (mvFlags & FLAG_IN_WORLD) TakeOut();
  }
  // A reset has no saved pose to use, so the body takes the container's pose when it enters again.
  mvFlags |= FLAG_PLACE;
}

// ---- factory ----

template class ComponentFactoryOf<PhysicalDynamicComponent, 10>;
