/*
 * Gives a container a volume in the physics world and turns overlaps with it into messages. Update
 * makes or removes the sensor to match the active flag. The sensor is either an AABB phantom heard
 * through the shared listener or a fixed body whose shape calls back. Both routes get back to the
 * component through an arena offset stored on the physics object, test the other body with Accepts
 * and set a pending bit, which Update turns into Hit or Left. Teardown must cut that link when the
 * world defers the removal, since callbacks can come later than the component's end.
 */
#include "components/personeventbox.h"

#include "components/instancebox.h"
#include "entity/archetypes.h"
#include "entity/componentcontainer.h"
#include "host/arena.h"
#include "host/bigendian.h"
#include "host/os.h"
#include "host/physics/collidable.h"
#include "host/physics/rigidbody.h"
#include "host/physics/world.h"
#include "physics/collisionshaperef.h"
#include "physics/havokphysics.h"
#include "physics/physicalbasecomponent.h"

// Pins both hashes: a change to either string or to the hash function stops the build here.
static_assert(PersonEventBoxComponent::kType == 0x49C93775u &&
              PersonEventBoxComponent::kPropertyEventBox == 0x0D10FC55u);

#define F(name) ComponentField(#name, FieldWord, offsetof(PersonEventBoxComponentParams, name))
// FID takes the id as a number, so such a member can be renamed freely. F passes the member's own
// name as text, so renaming one changes what ComponentField is given.
#define FID(id, name) ComponentStructDescEntry{id, FieldWord, offsetof(PersonEventBoxComponentParams, name), 0, nullptr, 0}
const ComponentStructDescEntry aPersonEventBoxComponentStructDesc[9] = {
    F(isactive),
    FID(0xEEBA1609u, shapesensor),
    F(createmessage),
    F(destroymessage),
    FID(0x724FC9E2u, once),
    FID(0x79553286u, namefilter),
    FID(0x992FC97Au, bodyname),
    FID(0xD2B16B66u, entermessage),
    FID(0x2A35F262u, leavemessage),
};
#undef FID
#undef F

namespace {

// Reads back the offset that CreateBoxSensor stored as a property. DestroyPhantom may have removed
// it already, so the callers test the result for null.
PersonEventBoxComponent* BoxOfPhantom(const hkpPhantom* phantom) {
  return static_cast<PersonEventBoxComponent*>(
      host::Arena_FromOffset(HavokPhysics::GetObjectProperty(phantom, PersonEventBoxComponent::kPropertyEventBox)));
}

// The offset sits on the bounding volume, the outer shape of the sensor body, and not on the
// PersonEventPCS child that receives the event.
PersonEventBoxComponent* BoxOfSensor(const hkpCollidable* sensor) {
  const hkpShape* shape = sensor != nullptr ? sensor->getShape() : nullptr;
  if (shape == nullptr) return nullptr;
  return static_cast<PersonEventBoxComponent*>(host::Arena_FromOffset(static_cast<u32>(shape->getUserData())));
}

}  // namespace

void PersonEventPCS::phantomEnterEvent(const hkpCollidable* phantomColl, const hkpCollidable* otherColl,
                                       const hkpCollisionInput& /*env*/) {
  PersonEventBoxComponent* box = BoxOfSensor(phantomColl);
  if (box != nullptr && box->Accepts(otherColl)) box->MarkPending(PersonEventBoxComponent::kFlagEnterPending);
}

void PersonEventPCS::phantomLeaveEvent(const hkpCollidable* phantomColl, const hkpCollidable* otherColl) {
  PersonEventBoxComponent* box = BoxOfSensor(phantomColl);
  if (box != nullptr && box->Accepts(otherColl)) box->MarkPending(PersonEventBoxComponent::kFlagLeavePending);
}

PersonEventBoxListener* PersonEventBox_RequestListener() {
  // No state: one listener serves every box for the life of the program.
  static PersonEventBoxListener listener;
  return &listener;
}

void PersonEventBoxListener::collidableAddedCallback(const hkpCollidableAddedEvent& event) {
  PersonEventBoxComponent* box = BoxOfPhantom(event.m_phantom);
  if (box != nullptr && box->Accepts(event.m_collidable)) box->MarkPending(PersonEventBoxComponent::kFlagEnterPending);
}

void PersonEventBoxListener::collidableRemovedCallback(const hkpCollidableRemovedEvent& event) {
  if (!event.m_collidableWasAdded) return;
  PersonEventBoxComponent* box = BoxOfPhantom(event.m_phantom);
  if (box != nullptr && box->Accepts(event.m_collidable)) box->MarkPending(PersonEventBoxComponent::kFlagLeavePending);
}

PersonEventBoxComponent::PersonEventBoxComponent(u32 name, ComponentContainer* owner, const void* params)
    : Component(name, owner), mpListener(PersonEventBox_RequestListener()) {
  kParams.Copy(&mParams, params);
}

PersonEventBoxComponent::~PersonEventBoxComponent() {
  // Must run while mpListener is still set: a phantom whose removal is deferred is unhooked with
  // it.
  DestroyPhantom();
  mpListener = nullptr;
}

void PersonEventBoxComponent::LoadParams(const ComponentHeader* items, int existed) {
  kParams.Load(&mParams, this, items, existed);
}

bool PersonEventBoxComponent::Accepts(const hkpCollidable* collidable) const {
  if (!NameFilterOn()) return true;
  // The root stands for the whole body, so an overlap reported for a child shape is still judged
  // by its body's name.
  const hkpCollidable* root = collidable->getRootCollidable();
  if (root->getType() != HK_BROAD_PHASE_ENTITY) return false;
  const hkpRigidBody* body = hkpGetRigidBody(root);
  return body != nullptr && static_cast<u32>(HavokPhysics::GetObjectName(body)) == mParams.bodyname;
}

void PersonEventBoxComponent::Message(u32 msg) {
  if (msg == mParams.createmessage) {
    mnFlags |= kFlagActive;
  } else if (msg == mParams.destroymessage) {
    mnFlags &= ~kFlagActive;
  }
}

void PersonEventBoxComponent::CalcMinMax(V_t* min, V_t* max) { InstanceBox_Calc(GetOwner(), min, max); }

void PersonEventBoxComponent::CreatePhantom() {
  // Returning here loses nothing: while the box is active and has no sensor, Update calls again
  // each frame.
  if (HavokPhysics::GetWorld() == nullptr || HasSensor()) return;
  if (mParams.shapesensor != 0u) {
    CreateShapeSensor();
  } else {
    CreateBoxSensor();
  }
}

void PersonEventBoxComponent::CreateBoxSensor() {
  V_t min;
  V_t max;
  // The bounds are taken once, at creation; Update does not move the phantom if the container
  // moves later.
  CalcMinMax(&min, &max);
  const hkAabb box{hkVector4(min.x, min.y, min.z, 0), hkVector4(max.x, max.y, max.z, 0)};
  auto* phantom = new hkpAabbPhantom(box, NameFilterOn() ? kFilterNamed : kFilterPlayers);
  if (phantom == nullptr) return;
  // The property and the listener go on before addPhantom, because adding can report overlaps at
  // once and those must already find this box.
  HavokPhysics::SetObjectProperty(phantom, kPropertyEventBox, this);
  phantom->addPhantomOverlapListener(mpListener);
  mpPhantom = phantom;
  HavokPhysics::GetWorld()->addPhantom(phantom);
}

void PersonEventBoxComponent::CreateShapeSensor() {
  // The reference is kept over frames, so once a request has succeeded later calls only look
  // whether the shape has arrived.
  if (mpShapeRef == nullptr) {
    const u32 name = PhysicalBaseComponent::ShapeName(GetOwner(), 0);
    if (name == 0u) {
      if (!mbShapeReported) {
        OSReport("PersonEventBoxComponent: container %u asks for a shape sensor but its instance has no collision "
                 "shape; it has no sensor\n",
                 GetOwner()->mvId);
        mbShapeReported = true;
      }
      return;
    }
    mpShapeRef = CollisionShape_Request(name, 0, 0);
    if (mpShapeRef == nullptr && !mbShapeReported) {
      OSReport("PersonEventBoxComponent: container %u asks for a shape sensor of collision shape 0x%08x, which is in "
               "no stream file or loaded dataset; it has no sensor\n",
               GetOwner()->mvId, name);
      mbShapeReported = true;
    }
  }
  // Not resident yet: asked again at the next Update.
  if (mpShapeRef == nullptr || mpShapeRef->mpShape == nullptr) return;
  auto* callback = new PersonEventPCS();
  auto* bv = new hkpBvShape(mpShapeRef->mpShape, callback);
  // The bounding volume holds its own reference to the callback, so the one from new is given up
  // and the callback lives as long as bv.
  callback->removeReference();
  if (bv == nullptr) return;
  // Set before addEntity, for the same reason as the phantom's property: the first overlaps may
  // come during the add.
  bv->setUserData(host::Arena_ToOffset(this));
  const unsigned filter = NameFilterOn() ? kShapeFilterNamed : kShapeFilterPlayers;
  hkpRigidBody* body = HavokPhysics::CreateRigidBody(bv, &GetOwner()->mWorld, HavokPhysics::GetCollisionFilter(filter, 0),
                                                     hkpMotion::MOTION_FIXED, 1.0f, 0.5f, 0.4f, 0.0f, 0.05f, nullptr,
                                                     nullptr);
  // From here the body keeps the shape alive and mpBvShape is a plain pointer, valid only as long
  // as mpBody. If no body was made, this drops the reference from new.
  bv->removeReference();
  if (body == nullptr) return;
  mpBody = body;
  mpBvShape = bv;
  HavokPhysics::GetWorld()->addEntity(body, HK_ENTITY_ACTIVATION_DO_ACTIVATE);
}

void PersonEventBoxComponent::DestroyShapeSensor() {
  hkpRigidBody* body = mpBody;
  mpBody = nullptr;
  if (body != nullptr) {
    hkpWorld* world = body->getWorld();
    if (world != nullptr && world->areCriticalOperationsLocked()) {
      // The world removes it after its step, when this box may be gone: the
      // callback finds no box any more.
      mpBvShape->setUserData(0);
    }
    // Removed at once otherwise: the ends of its overlaps set the leave flag now.
    if (world != nullptr) world->removeEntity(body);
    // Gives up the reference from CreateRigidBody, after removeEntity, which still needs a valid
    // body.
    body->removeReference();
  }
  mpBvShape = nullptr;
  // The collision shape goes back after the body that was built around it.
  if (mpShapeRef != nullptr) {
    mpShapeRef->ReleaseShape();
    mpShapeRef = nullptr;
  }
}

void PersonEventBoxComponent::DestroyPhantom() {
  // Called for either kind of sensor. It does nothing about a body that does not exist, but still
  // gives back a shape request that was waiting when the box is destroyed.
  DestroyShapeSensor();
  hkpAabbPhantom* phantom = mpPhantom;
  if (phantom == nullptr) return;
  mpPhantom = nullptr;
  if (phantom->getWorld() != nullptr && !phantom->getWorld()->areCriticalOperationsLocked()) {
    // Removed at once: the ends of its overlaps set the leave flag now.
    phantom->getWorld()->removePhantom(phantom);
  } else {
    // The world removes it after its step, when this box may be gone: the
    // box hears no more of it.
    phantom->removePhantomOverlapListener(mpListener);
    phantom->removeProperty(kPropertyEventBox);
    if (phantom->getWorld() != nullptr) phantom->getWorld()->removePhantom(phantom);
  }
  phantom->removeReference();
}

// With once set, the first Hit finds bit 1 clear, sets it and sends; the second finds it set and
// returns. The flag is set before SendMsg, so a message that leads back here during the send is
// not sent twice. A zero message leaves the flag clear.
void PersonEventBoxComponent::SendOnce(u32 message, u32 sentFlag) {
  if (message == 0u || (mParams.once != 0u && (mnFlags & sentFlag) != 0)) return;
  mnFlags |= sentFlag;
  GetOwner()->SendMsg(message, 0);
}

void PersonEventBoxComponent::Hit() { SendOnce(mParams.entermessage, kFlagEnterSent); }
void PersonEventBoxComponent::Left() { SendOnce(mParams.leavemessage, kFlagLeaveSent); }

void PersonEventBoxComponent::Update(float dt) {
  Component::Update(dt);
  const bool active = (mnFlags & kFlagActive) != 0;
  // The sensor is changed before the pending bits are read, so overlaps reported by an immediate
  // add or removal are sent in this same Update.
  if (active && !HasSensor()) {
    CreatePhantom();
  } else if (!active && HasSensor()) {
    DestroyPhantom();
  }
  if ((mnFlags & kFlagEnterPending) != 0) {
    // Cleared before the send, so an enter event caused by the message stays pending for the next
    // Update and is not wiped out.
    mnFlags &= ~kFlagEnterPending;
    Hit();
  }
  if ((mnFlags & kFlagLeavePending) != 0) {
    mnFlags &= ~kFlagLeavePending;
    Left();
  }
}

const void* PersonEventBoxComponent::PersistenceLoad(const void* p) {
  const auto* words = static_cast<const u8*>(p);
  const u32 active = host::ReadBig<u32>(words);
  const u32 enterSent = host::ReadBig<u32>(words + 4);
  // Pending bits are dropped too: an overlap from before the load must not send a message after
  // it. The sensor itself follows the loaded active flag at the next Update.
  mnFlags &= ~(kFlagActive | kFlagEnterSent | kFlagEnterPending | kFlagLeavePending);
  if (active != 0u) mnFlags |= kFlagActive;
  if (enterSent != 0u) mnFlags |= kFlagEnterSent;
  return words + 8;
}

void* PersonEventBoxComponent::PersistenceSave(void* p) {
  auto* words = static_cast<u8*>(p);
  host::WriteBig<u32>(words, mnFlags & kFlagActive);
  host::WriteBig<u32>(words + 4, mnFlags & kFlagEnterSent);
  return words + 8;
}

void PersonEventBoxComponent::PersistenceReset() {
  // Clearing the enter-sent flag lets a once box send its enter message again after a reset.
  mnFlags &= ~(kFlagActive | kFlagEnterSent | kFlagEnterPending | kFlagLeavePending);
  if (mParams.isactive != 0u) mnFlags |= kFlagActive;
}

template class ComponentFactoryOf<PersonEventBoxComponent>;
