/*
 * Runs a homing projectile. Launch builds it and hands it to the manager; Release gives it a
 * physics body, a force action and a first push. Update ages the contacts and trail boxes, checks
 * the limits, and has Steer set the acceleration that the action applies in the physics steps.
 * Trail boxes and HitPerson record persons in one contact list, which spaces out the damage, while
 * the heat search picks the target through its callbacks. It ends in stages: ShutDown stops the
 * effects, and the dead flag follows once they have died.
 */
#include "components/seekerfume.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <new>

#include "character/personsim.h"
#include "components/randomfactors.h"
#include "components/seekerfumemgr.h"
#include "components/triggertags.h"
#include "core/vecops.h"
#include "entity/componentcontainer.h"
#include "entity/componentcontainermgr.h"
#include "entity/streamedinstance.h"
#include "host/arena.h"
#include "host/os.h"
#include "host/physics/collidable.h"
#include "host/physics/rigidbody.h"
#include "host/physics/shapes.h"
#include "host/physics/world.h"
#include "physics/havokphysics.h"
#include "physics/triggercomponent.h"
#include "physics/triggerlistener.h"

using namespace vecops;

namespace {

constexpr u32 kPropertySeekerFume = kSeekerFumeDescTypeId;  // the same name id, "seekerfume"
constexpr u32 kPropertyPerson = Halvoran::Crc32("person").Value();
constexpr u32 kMsgStop = Halvoran::Crc32("stop").Value();

constexpr f32 kBodyMass = 0.01f;
constexpr f32 kBodyFriction = 1.0f;
constexpr f32 kBodyRestitution = 0.0f;
constexpr f32 kBodyLinearDamping = 0.002f;
constexpr f32 kBodyAngularDamping = 0.05f;
// A heat that is missing or not above zero still divides.
constexpr f32 kMinHeat = 1e-10f;

V_t Position(const Mtx_t& m) { return V_t{m.m[3][0], m.m[3][1], m.m[3][2]}; }

// The trigger must exist, but its owner or heat component may be missing. Such a source counts as
// 1e-10, so a squared distance of 4 divided by it gives 4e10 and the source loses to real heat.
f32 HeatOf(const TriggerComponent* trigger) {
  ComponentContainer* owner = trigger->GetOwner();
  const auto* heat =
      owner != nullptr ? static_cast<const HeatComponent*>(owner->GetComponentByType(HeatComponent::kType)) : nullptr;
  return std::max(heat != nullptr ? heat->mvHeat : 0.0f, kMinHeat);
}

V_t TriggerPosition(const TriggerComponent* trigger) {
  V_t at;
  trigger->GetPos(&at);
  return at;
}

void SendIfAny(ComponentContainer* c, u32 msg, int recursive) {
  if (c != nullptr) c->SendMsg(msg, recursive);
}

}  // namespace

// The action.

SeekerFumeAction::SeekerFumeAction(hkpRigidBody* body, float topSpeed) : hkpUnaryAction(body), mvTopSpeed(topSpeed) {}

// Scaling by the mass makes mvAcceleration an acceleration whatever the body weighs. Steer sets
// the value during Update, and the physics steps use it until the next change.
void SeekerFumeAction::applyAction(const hkStepInfo& stepInfo) {
  auto* body = static_cast<hkpRigidBody*>(m_entity);
  if (body == nullptr) return;
  body->activate();
  const f32 mass = body->getMass();
  body->applyForce(stepInfo.m_deltaTime, hkVector4(mvAcceleration.x * mass, mvAcceleration.y * mass,
                                                   mvAcceleration.z * mass));
  const hkVector4 v = body->getLinearVelocity();
  const f32 speed = v.length3();
  // Caps the speed and keeps the direction: at a top speed of 10, a velocity of (12, 0, 16) has
  // length 20 and is halved to (6, 0, 8).
  if (speed > mvTopSpeed && speed > 0.0f) body->setLinearVelocity(v * (mvTopSpeed / speed));
}

// The trail boxes' listener.

void SeekerFumeListener::collidableAddedCallback(const hkpCollidableAddedEvent& event) {
  // A fume its emitter let go of has no damage to deal.
  if (mpFume == nullptr || mpFume->mpDesc == nullptr) return;
  const hkpCollidable* root = event.m_collidable->getRootCollidable();
  const hkpWorldObject* object = root != nullptr ? root->getOwner() : nullptr;
  if (object == nullptr || !object->hasProperty(kPropertyPerson)) return;
  auto* person = static_cast<PersonSim*>(host::Arena_FromOffset(HavokPhysics::GetObjectProperty(object, kPropertyPerson)));
  if (person == nullptr || !mpFume->PersonCounts(person)) return;
  mpFume->AddCollidablePerson(person, 0);
  // Leaves the explosion to Update, since exploding takes boxes out of the world that is reporting
  // this overlap.
  mnTouched = 1;
}

void SeekerFumeListener::collidableRemovedCallback(const hkpCollidableRemovedEvent& event) {
  if (mpFume == nullptr) return;
  const hkpCollidable* root = event.m_collidable->getRootCollidable();
  const hkpWorldObject* object = root != nullptr ? root->getOwner() : nullptr;
  if (object == nullptr || !object->hasProperty(kPropertyPerson)) return;
  auto* person = static_cast<PersonSim*>(host::Arena_FromOffset(HavokPhysics::GetObjectProperty(object, kPropertyPerson)));
  for (SeekerFume::Contact& c : mpFume->mContacts) {
    if (c.person == person) {
      // A person can overlap several boxes at once, so leaving one just lowers the count.
      // UpdateContacts drops the record when its timer runs out with no overlap left.
      --c.overlaps;
      return;
    }
  }
}

// The fume.

SeekerFume* SeekerFume::Launch(const Mtx_t* matrix, const V_t* direction, const SeekerFumeDesc* desc,
                               PersonSim* owner) {
  if (SeekerFumeMgr::mpMgr == nullptr || desc == nullptr) {
    OSReport("SeekerFume: no fume manager or no tuning; nothing launched\n");
    return nullptr;
  }
  // The constructor registers the fume itself and leaves the outcome in mbManaged. A fume returned
  // from here belongs to the manager, so the caller must not delete it.
  auto* fume = new SeekerFume(matrix, direction, desc, owner);
  if (fume != nullptr && !fume->mbManaged) {
    // The manager could not take it: nothing would update or free it.
    delete fume;
    fume = nullptr;
  }
  if (fume == nullptr) OSReport("SeekerFume: out of memory; nothing launched\n");
  return fume;
}

SeekerFume::SeekerFume(const Mtx_t* matrix, const V_t* direction, const SeekerFumeDesc* desc, PersonSim* owner)
    : mMtx(*matrix), mpOwner(owner), mpDesc(desc) {
  mvStart = Position(mMtx);
  mvLaunchDirection = *direction;
  // HeatListenerCBEnter compares this with a cosine, so the descriptor's value is used as a
  // cosine, not as an angle.
  mvLockCos = desc->lockangle;
  const f32 wobbleTime = desc->wobbletime;
  // Starts within half a period either side of zero, so that fumes need not wobble in step: a
  // wobbletime of 2 gives -1 to 1.
  mvWobbleClock = 0.5f * wobbleTime * RandomSignedFactor();
  (void)mContacts.reserve(8);  // more as persons touch it
  mpBoxListener = new SeekerFumeListener(this);

  // The count comes from descriptor or instance data: no more boxes than a
  // trail is made of.
  mnBoxCount = static_cast<s32>(std::min<u32>(desc->trailballlength, kSeekerFumeMaxTrailBoxes));
  if (!mBoxes.resize(static_cast<u32>(mnBoxCount))) {
    OSReport("SeekerFume: no memory for its trail boxes; it leaves no trail\n");
    mnBoxCount = 0;
  }
  for (TrailBox& box : mBoxes) {
    box.phantom = new hkpAabbPhantom(BoxAround(mvStart), kTrailBoxFilter);
    box.phantom->addPhantomOverlapListener(mpBoxListener);
    box.inWorld = 0;
    box.age = 0.0f;
  }

  if (const u32 rayid = desc->rayid; rayid != 0u) {
    if (StreamedInstance* entry = StreamedInstance_Create(rayid, 0, 0)) {
      mpVisualObject = ComponentContainerMgr::CreateContainer(&mMtx, entry, 1, 0, nullptr);
      entry->Delete(0);
      SendIfAny(mpVisualObject, MSG_START, 1);
    }
  }

  mbManaged = SeekerFumeMgr::Add(this);
  // Sends the fume on its way; no reference count is involved. It runs even when the manager
  // refused the fume, and the destructor then undoes it.
  Release(direction);
}

SeekerFume::~SeekerFume() {
  if (mpTrailObject != nullptr) mpTrailObject->Release();
  mpTrailObject = nullptr;
  if (mpHeatSearch != nullptr) {
    TriggerListener* search = mpHeatSearch;
    // Must happen while the fume is still whole, as the callbacks write to it through the user
    // pointer.
    search->Destroy();  // its exit callbacks drop the target
    mpHeatSearch = nullptr;
  }
  mpTarget = nullptr;
  if (mpVisualObject != nullptr) mpVisualObject->Release();
  mpVisualObject = nullptr;
  hkpWorld* world = mpBody != nullptr ? mpBody->getWorld() : nullptr;
  if (mpAction != nullptr) {
    if (mpAction->getWorld() != nullptr) mpAction->getWorld()->removeAction(mpAction);
    mpAction->removeReference();
    mpAction = nullptr;
  }
  if (mpBody != nullptr) {
    if (world != nullptr) world->removeEntity(mpBody);
    mpBody->removeReference();
    mpBody = nullptr;
  }
  for (TrailBox& box : mBoxes) {
    RemoveBox(box);
    // Detached here because the listener is deleted below, and no phantom may be left pointing to
    // it.
    box.phantom->removePhantomOverlapListener(mpBoxListener);
    box.phantom->removeReference();
  }
  mBoxes.clear();
  delete mpBoxListener;
}

hkAabb SeekerFume::BoxAround(const V_t& at) const {
  const f32 r = mpDesc != nullptr ? static_cast<f32>(mpDesc->rayradius) : 0.0f;
  hkAabb box;
  box.m_min = hkVector4(at.x - r, at.y - r, at.z - r);
  box.m_max = hkVector4(at.x + r, at.y + r, at.z + r);
  return box;
}

void SeekerFume::Release(const V_t* direction) {
  const SeekerFumeDesc& d = *mpDesc;
  const f32 speed = d.speed;
  hkpWorld* world = HavokPhysics::GetWorld();
  if (world != nullptr) {
    auto* shape = new hkpSphereShape(d.rayradius);
    const V_t at = Position(mMtx);
    const Q_t identity{0, 0, 0, 1};
    mpBody = HavokPhysics::CreateRigidBody(shape, &at, &identity, kBodyFilter, hkpMotion::MOTION_DYNAMIC, kBodyMass,
                                           kBodyFriction, kBodyRestitution, kBodyLinearDamping, kBodyAngularDamping,
                                           nullptr, nullptr);
    shape->removeReference();
  }
  if (mpBody != nullptr) {
    // Set before the body enters the world, so that a contact reported at once can already be
    // traced to this fume.
    HavokPhysics::SetObjectProperty(mpBody, kPropertySeekerFume, this);
    world->addEntity(mpBody);
    mpBody->activate();
    mpAction = new SeekerFumeAction(mpBody, speed);
    world->addAction(mpAction);
  }
  if (const u32 trail = d.trailparticles; trail != 0u) {
    mpTrailObject = ComponentContainerMgr::CreateContainer(&mMtx, trail, 1, 0, 0, nullptr);
    SendIfAny(mpTrailObject, MSG_START, 0);
  }
  mvVelocity = Scale(*direction, speed);
  if (mpBody != nullptr) {
    const f32 mass = mpBody->getMass();
    // The impulse is mass times velocity: a mass of 0.01 at speed 20 gives 0.2, which brings a
    // resting body to mvVelocity. Applied at the sphere's centre, it adds no spin.
    mpBody->applyPointImpulse(hkVector4(mvVelocity.x * mass, mvVelocity.y * mass, mvVelocity.z * mass),
                              mpBody->getPosition());
  }
}

void SeekerFume::CalcMtx() {
  if (mpBody == nullptr) return;
  const V_t at = HavokPhysics::FromKitVector(mpBody->getPosition());
  mvVelocity = HavokPhysics::FromKitVector(mpBody->getLinearVelocity());
  V_t z;
  V_SetLength(&z, &mvVelocity, 1.0f);
  // Either vector is at right angles to z. The first vanishes in flight straight up or down, so a
  // small z.x takes the second: z = (0, 1, 0) gives x = (0, 0, -1).
  V_t x = std::fabs(z.x) > 0.01f ? V_t{z.z, 0, -z.x} : V_t{0, z.z, -z.y};
  V_Norm(&x);
  V_t y = Cross(z, x);
  V_Norm(&y);
  mMtx = Mtx_t{{{x.x, x.y, x.z, 0}, {y.x, y.y, y.z, 0}, {z.x, z.y, z.z, 0}, {at.x, at.y, at.z, 1}}};
}

void SeekerFume::RemoveBox(TrailBox& box) {
  // DropTrailBox sets the flag even when there is no world to add to, so the phantom is asked as
  // well. The phantom itself is kept for reuse.
  if (box.inWorld != 0 && box.phantom->getWorld() != nullptr) box.phantom->getWorld()->removePhantom(box.phantom);
  box.inWorld = 0;
}

// Clearing mpDesc makes later updates and touches return early, so the tuning is no longer read.
// The body and the effects stay until the destructor.
void SeekerFume::Abandon() {
  mnFlags |= kFlagDead;
  for (TrailBox& box : mBoxes) RemoveBox(box);
  mnNextBoxSlot = 0;
  mpDesc = nullptr;
}

// A silent shutdown sends no stop messages and leaves the caller to send its own, as the fade in
// Update does. The fume is not dead yet: Update waits for the effects.
void SeekerFume::ShutDown(int silent) {
  if (silent == 0) {
    SendIfAny(mpTrailObject, kMsgStop, 0);
    SendIfAny(mpVisualObject, kMsgStop, 1);
  }
  mnFlags |= kFlagShutDown;
  for (TrailBox& box : mBoxes) RemoveBox(box);
  mnNextBoxSlot = 0;
}

void SeekerFume::Explode() {
  // Bars a second explosion from Update and further hits through HitPerson. mpDesc must still be
  // set when this runs.
  mnFlags |= kFlagExploded;
  ShutDown(0);
  if (const u32 particle = mpDesc->expparticle; particle != 0u) {
    if (ComponentContainer* blast = ComponentContainerMgr::CreateContainer(&mMtx, particle, 0, 0, 0, nullptr)) {
      blast->SendMsg(MSG_START, 0);
      blast->Release();  // the container manager deletes it once it is dead
    }
  }
}

// Spares the owner when it is not a player; a player can be hurt by its own fume.
bool SeekerFume::PersonCounts(const PersonSim* person) const {
  return !(person == mpOwner && person->mnPlayer == 0);
}

void SeekerFume::Hit(PersonSim* person) { person->HitByFumes(mpDesc->damage); }

// The first contact hits at once. After that, kind 0 just counts overlapping boxes, while another
// kind hits if touched is still 0, once until the timer clears it. Entering two boxes in a row
// thus costs one hit and leaves overlaps at 2.
void SeekerFume::AddCollidablePerson(PersonSim* person, int kind) {
  for (Contact& c : mContacts) {
    if (c.person != person) continue;
    if (kind == 0) {
      ++c.overlaps;
    } else if (c.touched == 0) {
      c.touched = 1;
      Hit(person);
    }
    return;
  }
  // Without room to remember the person it is hit now and again at its next
  // touch, never left out.
  (void)mContacts.push_back(Contact{person, static_cast<s16>(kind == 0 ? 1 : 0), static_cast<s16>(kind == 1 ? 1 : 0),
                                    static_cast<f32>(mpDesc->damagetime)});
  Hit(person);
}

// Returns 1 just for a non-player owner; 0 covers a recorded contact as well as a fume that has
// exploded or been abandoned.
int SeekerFume::HitPerson(PersonSim* person, int kind) {
  if ((mnFlags & kFlagExploded) != 0 || mpDesc == nullptr) return 0;
  if (!PersonCounts(person)) return 1;
  AddCollidablePerson(person, kind);
  mpBoxListener->mnTouched = 1;
  return 0;
}

// With a damagetime of 0.5, a person who stays in the trail is hit on entry and then about twice a
// second. One who steps out and back in before the timer ends is not hit on re-entry, because the
// record is still there.
void SeekerFume::UpdateContacts(float dt) {
  for (std::size_t i = 0; i < mContacts.size();) {
    Contact& c = mContacts[i];
    c.timer -= dt;
    if (c.timer > 0.0f) {
      ++i;
      continue;
    }
    c.touched = 0;
    if (c.overlaps > 0) {
      Hit(c.person);
      c.timer = mpDesc->damagetime;
      ++i;
    } else {
      // i stays put, because the erase moves the next record into this place.
      mContacts.erase(mContacts.begin() + static_cast<std::ptrdiff_t>(i));
    }
  }
}

void SeekerFume::UpdateTrail(float dt) {
  const SeekerFumeDesc& d = *mpDesc;
  const f32 speed = d.speed;
  // The time the fume needs to lay a full set of boxes: 10 boxes, a radius of 0.25 and a speed of
  // 5 give 10 * 1 / 5 = 2 seconds.
  const f32 life = speed > 0.0f ? static_cast<f32>(mnBoxCount) * (2.0f * d.rayradius + 0.5f) / speed : 0.0f;
  for (std::size_t i = 0; i < mBoxes.size(); ++i) {
    TrailBox& box = mBoxes[i];
    if (box.inWorld == 0) continue;
    box.age += dt;
    if (box.age <= life) continue;
    RemoveBox(box);
    // Points the next drop at the freed box if the planned one is still in use, so that one is not
    // pulled out of the trail early.
    if (mBoxes[static_cast<std::size_t>(mnNextBoxSlot)].inWorld != 0) mnNextBoxSlot = static_cast<s32>(i);
  }
}

void SeekerFume::Steer(float dt) {
  const SeekerFumeDesc& d = *mpDesc;
  mpBody->activate();
  const f32 wobbleTime = d.wobbletime;
  mvWobbleClock += dt;
  if (mvWobbleClock > 0.5f * wobbleTime) mvWobbleClock = -0.5f * wobbleTime;
  CalcMtx();
  const V_t at = Position(mMtx);
  const f32 speed = d.speed;
  V_t a{0, 0, 0};
  if (mpTarget != nullptr) {
    const V_t toTarget = Sub(TriggerPosition(mpTarget), at);
    if (LenSq(toTarget) < kBurnDistanceSq && HeatOf(mpTarget) > 1.0f) ShutDown(0);
    V_t want;
    V_SetLength(&want, &toTarget, speed);
    // Steers by the gap between the wanted and the present velocity, and traceaccuracy sets how
    // hard. The way home below uses the gap unscaled.
    a = Scale(Sub(want, mvVelocity), d.traceaccuracy);
  } else if (d.isreturning != 0u) {
    const V_t home = Sub(mvStart, at);
    V_t want;
    V_SetLength(&want, &home, speed);
    a = Sub(want, mvVelocity);
  }
  a.y += kWorldGravity + d.gravity;
  const f32 stop = d.wobblestopdistance;
  // mvTargetDistance is a squared distance, hence the squared stop. Close to the target the wobble
  // ends, and a wobbletime of 0 is kept out of the division.
  if (wobbleTime != 0.0f && (mpTarget == nullptr || mvTargetDistance > stop * stop)) {
    V_t forward;
    V_SetLength(&forward, &mvVelocity, 1.0f);
    const f32 phase = 2.0f * mvWobbleClock / wobbleTime;
    a = Add(a, Add(forward, V_t{phase * d.wobble[0], phase * d.wobble[1], phase * d.wobble[2]}));
  }
  if (mpAction != nullptr) mpAction->mvAcceleration = a;
}

void SeekerFume::StartHeatSearch() {
  const V_t at = Position(mMtx);
  mpHeatSearch = TriggerListener::Create(&at, mpDesc->lockradious, HeatListenerCBEnter, HeatListenerCBExit, this,
                                         nullptr, nullptr, 0);
  if (mpHeatSearch == nullptr) return;
  mpHeatSearch->maSlots[0].mvFilter = kHeatSearchFilter;
  mpHeatSearch->ApplyFilters(1);
  mpHeatSearch->mvRadius = mpDesc->lockradious;
  mpHeatSearch->UpdateAABB();
  mpHeatSearch->Add();
}

void SeekerFume::DropTrailBox() {
  TrailBox& box = mBoxes[static_cast<std::size_t>(mnNextBoxSlot)];
  if (box.inWorld == 0) {
    if (hkpWorld* world = HavokPhysics::GetWorld()) world->addPhantom(box.phantom);
  }
  box.phantom->setAabb(BoxAround(Position(mMtx)));
  box.inWorld = 1;
  box.age = 0.0f;
  mnNextBoxSlot = (mnNextBoxSlot + 1) % mnBoxCount;
  // Spaces the boxes one diameter plus 0.5 apart: a radius of 0.25 at speed 5 makes 0.2 seconds.
  // Adding to the due time, not to the age, keeps a late update from shifting the drops after it.
  mvNextBoxTime += (2.0f * mpDesc->rayradius + 0.5f) / mpDesc->speed;
}

void SeekerFume::Update(float dt) {
  // A fume whose emitter has let it go has no tuning left: it only waits for
  // the manager to delete it.
  if (mpDesc == nullptr) return;
  const SeekerFumeDesc& d = *mpDesc;
  mvAge += dt;

  if (mpBoxListener->mnTouched != 0 && d.isexplodeoncontact != 0u && (mnFlags & kFlagExploded) == 0) Explode();

  UpdateContacts(dt);
  UpdateTrail(dt);

  const f32 range = d.lockonrange;
  const V_t at = Position(mMtx);
  const bool atLimit = LenSq(Sub(at, mvStart)) > range * range || mvAge > d.lifetime;
  if (atLimit) {
    if (d.isreturning != 0u) {
      // Without a target, Steer heads for mvStart.
      mpTarget = nullptr;
      mnRelockRequest = 1;
    } else if (d.isfadeonlimit != 0u) {
      if ((mnFlags & kFlagFaded) == 0) {
        mnFlags |= kFlagFaded;
        ShutDown(1);
        SendIfAny(mpVisualObject, kMsgFade, 1);
        // The trail stops too: a looping trail would otherwise never die,
        // and the faded fume, waiting for it, would live for ever.
        SendIfAny(mpTrailObject, kMsgStop, 0);
      }
    } else if (d.lifetime != 0.0f) {
      ShutDown(0);
    } else if (d.isexplodeoncontact != 0u && (mnFlags & kFlagExploded) == 0) {
      Explode();
    }
  }

  // Keeps the fume until its effects are dead, then marks it for the manager. The return also ends
  // steering and the laying of boxes.
  if ((mnFlags & kFlagShutDown) != 0) {
    const bool trailGone = mpTrailObject == nullptr || mpTrailObject->IsDead() != 0;
    const bool visualGone = mpVisualObject == nullptr || mpVisualObject->IsDead() != 0;
    if (trailGone && visualGone) mnFlags |= kFlagDead;
    return;
  }

  if (mpBody != nullptr) Steer(dt);

  if (SeekerFumeMgr::IsWeaponsDisabled()) {
    SendIfAny(mpTrailObject, kMsgStop, 0);
    SendIfAny(mpVisualObject, kMsgStop, 1);
    mnFlags |= kFlagDead;
  }

  if (d.isnolockon == 0u && mpHeatSearch == nullptr && mvAge >= d.lockwaittime) StartHeatSearch();

  if (mnRelockRequest != 0 && mpHeatSearch != nullptr) {
    mpHeatSearch->Remove();
    mpHeatSearch->Add();
    // Cleared after Remove, because an exit callback for the target would set the request again.
    mnRelockRequest = 0;
  }

  // DropTrailBox takes a remainder by the count and divides by the speed, so neither may be zero.
  if (mvAge > mvNextBoxTime && mnBoxCount != 0 && d.speed > 0.0f) DropTrailBox();

  if (mpTrailObject != nullptr) {
    mpTrailObject->mLocal = mMtx;
    mpTrailObject->mvFlags |= CONTAINER_FLAG_MOVABLE;
  }

  // Tested again because Steer may have shut the fume down in this same update.
  if ((mnFlags & kFlagShutDown) == 0) {
    const V_t now = Position(mMtx);
    if (mpHeatSearch != nullptr) {
      mpHeatSearch->mvRadius = d.lockradious;
      mpHeatSearch->mvPos = now;
      mpHeatSearch->UpdateAABB();
    }
    if (mpTarget != nullptr) mvTargetDistance = LenSq(Sub(TriggerPosition(mpTarget), now));
    if (mpVisualObject != nullptr) {
      mpVisualObject->mLocal = mMtx;
      mpVisualObject->mWorld = mMtx;
      mpVisualObject->mvFlags |= CONTAINER_FLAG_MOVABLE;
    }
  }
}

// The heat search.

V_t SeekerFume::ConeOrigin() const { return mpOwner != nullptr ? Position(mpOwner->mMtx) : mvStart; }

// The cone follows where the owner faces now, not the fume's flight; without an owner it keeps the
// launch direction.
V_t SeekerFume::ConeForward() const {
  return mpOwner != nullptr ? V_t{mpOwner->mMtx.m[2][0], mpOwner->mMtx.m[2][1], mpOwner->mMtx.m[2][2]}
                            : mvLaunchDirection;
}

void SeekerFume::HeatListenerCBEnter(TriggerComponent* trigger, void* user) {
  auto* fume = static_cast<SeekerFume*>(user);
  const V_t origin = fume->ConeOrigin();
  const V_t at = TriggerPosition(trigger);
  V_t d = Sub(at, origin);
  V_t f = fume->ConeForward();
  // Dropping the height judges the cone on the ground plane: (3, 0, 4) against (0, 0, 1) gives 4 /
  // 5 = 0.8, which passes if mvLockCos is 0.8 or less.
  d.y = 0.0f;
  f.y = 0.0f;
  const f32 lengths = std::sqrt(LenSq(d) * LenSq(f));
  // A heat source straight above or below the owner, or an owner facing
  // straight up, has no direction in the cone: refused.
  if (!(lengths > 0.0f) || Dot(d, f) / lengths < fume->mvLockCos) return;
  const f32 heat = HeatOf(trigger);
  const f32 distance = LenSq(Sub(at, origin));
  // The lower squared distance per heat wins: a target at 100 with heat 2 scores 50 and keeps its
  // place against a source at 90 with heat 1.
  if (fume->mpTarget != nullptr && fume->mvTargetDistance / HeatOf(fume->mpTarget) < distance / heat) return;
  if (fume->mpTarget != nullptr) fume->mnRelockRequest = 1;
  fume->mvTargetDistance = distance;
  fume->mpTarget = trigger;
}

void SeekerFume::HeatListenerCBExit(TriggerComponent* trigger, void* user) {
  auto* fume = static_cast<SeekerFume*>(user);
  if (fume->mpTarget != trigger) return;
  fume->mpTarget = nullptr;
  // Has Update take the search out and add it again, so that another source can be picked.
  fume->mnRelockRequest = 1;
}

int SeekerFume_HitPerson(u32 fume, PersonSim* person, int kind) {
  auto* f = static_cast<SeekerFume*>(host::Arena_FromOffset(fume));
  // A result of 0 is also what a recorded contact gives, so the caller cannot tell a missing fume
  // or person from it.
  if (f == nullptr || person == nullptr) return 0;
  return f->HitPerson(person, kind);
}
