/*
 * Moves a person through the physics world, either as a dynamic rigid body or as a shape phantom
 * steered by a character proxy; the person's description picks which. The Calc...Acc methods leave
 * a velocity in mvLocoVel, CalcNewPosition hands it to the body or proxy, and UpdateMotion copies
 * the resulting position and velocity back to the person. Physics positions lie one radius above
 * the person's own, so PhysicsPosition adds the radius and UpdateMotion takes it off. The flag
 * kPsfInWorld records whether the objects are in the world, and entering, leaving and releasing go
 * by it.
 */
#include "character/havoklocomotion.h"

#include <cfloat>

#include "character/character.h"
#include "character/personmath.h"
#include "character/personsim.h"
#include "character/personsimdesc.h"
#include "character/ragdoll.h"
#include "host/os.h"
#include "physics/havokphysics.h"
#include "physics/surfacepropertiescomponent.h"

namespace {

// Positive here; the code that uses it subtracts or negates it, as y points up.
constexpr f32 kGravity = 9.8f;
// Idle and walking bodies are pulled toward this height above the ground.
constexpr f32 kGroundHover = 0.01f;
constexpr f32 kGroundPull = 20.0f;
// Ground normals with a smaller y are too steep to walk along.
constexpr f32 kFollowGroundMinY = 0.4f;
// Without a proxy, a body this close above the ground has landed.
constexpr f32 kLandedHeight = 0.05f;
// With an inertia this large about each axis, contacts hardly turn the body, so a capsule stays
// close to upright.
constexpr f32 kUprightInertia = 100000.0f;

using personmath::Add;
using personmath::Dot;
using personmath::Row;
using personmath::Scale;
using personmath::Sub;

bool Flag(const PersonSim* p, u64 bit) { return (p->mnFlags & bit) != 0; }
void SetFlag(PersonSim* p, u64 bit, bool on) { p->mnFlags = on ? (p->mnFlags | bit) : (p->mnFlags & ~bit); }

// The character proxy settings every person proxy is made with.
hkpCharacterProxyCinfo PersonProxyInfo(const hkVector4& position, hkpShapePhantom* phantom) {
  hkpCharacterProxyCinfo info;
  info.m_position = position;
  info.m_velocity.setZero4();
  info.m_dynamicFriction = 1.0f;
  info.m_staticFriction = 0.0f;
  info.m_keepContactTolerance = 0.1f;
  info.m_up.set(0, 1, 0);
  info.m_extraUpStaticFriction = 0;
  info.m_extraDownStaticFriction = 0;
  info.m_shapePhantom = phantom;
  info.m_keepDistance = 0.01f;
  info.m_contactAngleSensitivity = 10;
  info.m_userPlanes = 4;
  info.m_maxCharacterSpeedForSolver = 10;
  info.m_characterStrength = FLT_MAX;
  info.m_characterMass = 0;
  // 90 degrees, so the proxy itself rules out no incline. IsSupported asks the interaction
  // listener about walkable contacts instead.
  info.m_maxSlope = 3.14159265f / 2;
  info.m_penetrationRecoverySpeed = 1.0f;
  info.m_maxCastIterations = 10;
  info.m_refreshManifoldInCheckSupport = false;
  return info;
}

}  // namespace

// The caller owns the result. The person must outlive it, because the destructor still reads the
// person's flags.
LocoMotion* CreateHavokLocoMotion(PersonSim* person) { return new HavokLocoMotion(person); }

// A player's proxy is integrated on each frame with a positive dt; the others let
// kNonPlayerSkipFrames frames pass between steps, as UpdateMotion shows.
HavokLocoMotion::HavokLocoMotion(PersonSim* person)
    : mpPerson(person), mnSkipFrames(person->mnPlayer > 0 ? 0 : kNonPlayerSkipFrames) {}

HavokLocoMotion::~HavokLocoMotion() { Release(); }

f32 HavokLocoMotion::Radius() const { return mpPerson->mpDesc->proxyradius.get(); }

// The shape's origin is the centre of its lower sphere, hence the radius: a person at y 2.0 with
// radius 0.3 gives 2.3.
hkVector4 HavokLocoMotion::PhysicsPosition() const {
  const V_t& p = mpPerson->mvPos;
  return hkVector4(p.x, p.y + Radius(), p.z);
}

// The caller owns one reference to the new shape. With length 1.2 and radius 0.3 the capsule is
// 1.8 tall and the crouching sphere 0.6. Both have their lowest point one radius below the origin,
// so changing between them leaves the feet in place.
hkpShape* HavokLocoMotion::MakeShape(bool crouch) const {
  const f32 length = mpPerson->mpDesc->proxylength.get();
  if (!crouch && length > 0) return new hkpCapsuleShape(hkVector4(0, 0, 0), hkVector4(0, length, 0), Radius());
  return new hkpSphereShape(Radius());
}

u32 HavokLocoMotion::FilterWord() const {
  return HavokPhysics::GetCollisionFilter(mpPerson->mnPlayer > 0 ? kLayerPlayer : kLayerAi, 0);
}

void HavokLocoMotion::SetProperties(hkpWorldObject* object) const {
  HavokPhysics::SetObjectProperty(object, kPropertyPerson, mpPerson);
  HavokPhysics::SetObjectProperty(object, HavokPhysics::kPropertyContainer, mpPerson);
  HavokPhysics::SetObjectName(object, static_cast<int>(mpPerson->mnName));
  HavokPhysics::SetObjectSurfaceComponent(object, SurfacePropertiesComponent::FromComponentContainer(mpPerson->mpContainer));
}

// Needs mpPhantom, which the proxy moves. The listener must live as long as the proxy, since
// IsSupported reads its result.
void HavokLocoMotion::CreateProxy() {
  mpProxy = new PersonProxy(PersonProxyInfo(PhysicsPosition(), mpPhantom), mnSkipFrames);
  mpInteractionListener = new PersonProxyInteractionListener(mpPerson);
  mpProxy->addCharacterProxyListener(mpInteractionListener);
}

// The listener is unhooked before it is deleted, because the proxy may live on if something else
// holds a reference to it.
void HavokLocoMotion::ReleaseProxy() {
  if (mpProxy == nullptr) return;
  mpProxy->removeCharacterProxyListener(mpInteractionListener);
  delete mpInteractionListener;
  mpInteractionListener = nullptr;
  mpProxy->removeReference();
  mpProxy = nullptr;
}

// Can be repeated, as each pointer is cleared when its object goes. The proxy is released before
// the phantom it works on. With no world left, nothing is removed from it and just the references
// are dropped.
void HavokLocoMotion::Release() {
  hkpWorld* world = HavokPhysics::GetWorld();
  const bool inWorld = Flag(mpPerson, kPsfInWorld) && world != nullptr;
  if (mpRigidBody != nullptr) {
    if (mpCollisionListener != nullptr) mpRigidBody->removeCollisionListener(mpCollisionListener);
    if (inWorld) world->removeEntity(mpRigidBody);
    mpRigidBody->removeReference();
    mpRigidBody = nullptr;
  }
  delete mpCollisionListener;
  mpCollisionListener = nullptr;
  ReleaseProxy();
  if (mpPhantom != nullptr) {
    if (inWorld) world->removePhantom(mpPhantom);
    mpPhantom->removeReference();
    mpPhantom = nullptr;
  }
}

void HavokLocoMotion::InitPhysical(int inWorld) {
  // This must come before the flags change: Release needs the old kPsfInWorld to know whether the
  // old objects are in the world.
  Release();
  hkpWorld* world = HavokPhysics::GetWorld();
  if (inWorld && world == nullptr) {
    OSReport("HavokLocoMotion: person 0x%08X is made physical with no physics world; it stays out of the world\n",
             mpPerson->mnName);
    inWorld = 0;
  }
  SetFlag(mpPerson, kPsfInWorld, inWorld != 0);
  // Set together with kPsfInWorld, so that, with kPsfPhysical on, the next
  // ProcessPhysicalStateChange finds the wanted and the actual state equal.
  SetFlag(mpPerson, kPsfPhysicalInternal, inWorld != 0);
  SetFlag(mpPerson, kPsfForcePhysical, false);
  hkpShape* shape = MakeInitialShape();
  const hkVector4 position = PhysicsPosition();

  if (mpPerson->mpDesc->rigidbody.get() != 0) {
    const V_t at = HavokPhysics::FromKitVector(position);
    const V_t inertia{kUprightInertia, kUprightInertia, kUprightInertia};
    mpRigidBody = HavokPhysics::CreateRigidBody(shape, &at, nullptr, FilterWord(), hkpMotion::MOTION_DYNAMIC, 1.0f, 0.0f,
                                                0.0f, 0.002f, 0.0f, &inertia, nullptr);
    // Gives back the reference that came with making the shape; the body keeps the shape alive
    // through its own.
    shape->removeReference();
    SetProperties(mpRigidBody);
    mpCollisionListener = new PersonCollisionListener(mpPerson);
    mpRigidBody->addCollisionListener(mpCollisionListener);
    if (inWorld) {
      world->addEntity(mpRigidBody, HK_ENTITY_ACTIVATION_DO_ACTIVATE);
      HavokPhysics::AddAntiGravityAction(mpRigidBody);
    }
    if (mpPerson->mpBodyTrigger != nullptr)
      HavokPhysics::SetObjectSurfaceComponent(mpRigidBody,
                                              SurfacePropertiesComponent::FromComponentContainer(mpPerson->mpBodyTrigger));
    return;
  }
  hkTransform transform;
  transform.setIdentity();
  transform.m_translation = position;
  mpPhantom = new hkpCachingShapePhantom(shape, transform, FilterWord());
  shape->removeReference();
  SetProperties(mpPhantom);
  // Outside the world the phantom has no proxy; ProcessPhysicalStateChange makes one when the
  // person enters.
  if (inWorld) {
    world->addPhantom(mpPhantom);
    CreateProxy();
  }
}

void HavokLocoMotion::SetPhysicalInternal(int on) {
  SetFlag(mpPerson, kPsfPhysicalInternal, on != 0);
  ProcessPhysicalStateChange();
}

void HavokLocoMotion::ForcePhysicalInternal(int on) {
  SetFlag(mpPerson, kPsfForcePhysical, on != 0);
  ProcessPhysicalStateChange();
}

// The two ordinary switches must both be on, while the force flag is enough alone.
bool HavokLocoMotion::WantsPhysical() const {
  return (Flag(mpPerson, kPsfPhysical) && Flag(mpPerson, kPsfPhysicalInternal)) || Flag(mpPerson, kPsfForcePhysical);
}

// Acts only when the wanted state differs from kPsfInWorld. Without a world or an object the flag
// is left as it was, so a later call can try again.
void HavokLocoMotion::ProcessPhysicalStateChange() {
  const bool wanted = WantsPhysical();
  if (wanted == Flag(mpPerson, kPsfInWorld)) return;
  hkpWorld* world = HavokPhysics::GetWorld();
  if (world == nullptr || (mpRigidBody == nullptr && mpPhantom == nullptr)) return;
  SetFlag(mpPerson, kPsfInWorld, wanted);
  if (wanted) {
    if (mpRigidBody != nullptr) {
      // The person may have moved while the body was out of the world, so the body is placed
      // before it goes in.
      mpRigidBody->setPosition(PhysicsPosition());
      world->addEntity(mpRigidBody, HK_ENTITY_ACTIVATION_DO_ACTIVATE);
      HavokPhysics::AddAntiGravityAction(mpRigidBody);
    } else {
      world->addPhantom(mpPhantom);
      CreateProxy();
    }
    return;
  }
  if (mpRigidBody != nullptr) {
    world->removeEntity(mpRigidBody);
  } else {
    // The phantom stays for a later return; the proxy goes.
    world->removePhantom(mpPhantom);
    ReleaseProxy();
  }
}

// The pointer leads to a member that the next call overwrites.
V_t* HavokLocoMotion::GetDirection() {
  mvDirection = Row(mpPerson->mMtx, 2);
  return &mvDirection;
}

// Moves the proxy but not mvSmoothPos, so the person follows through the smoothing in
// UpdateMotion, whereas Beam sets both. The radius is not added here.
void HavokLocoMotion::SetPosition(V_t* pos) {
  if (mpProxy != nullptr) mpProxy->setPosition(HavokPhysics::ToKitVector(*pos));
}

void HavokLocoMotion::IncrVelocity(const V_t* add) { mvLocoVel = Add(mvLocoVel, *add); }

// Kept apart from mvLocoVel, which the Calc...Acc methods overwrite, so the change lasts until
// CalcNewPosition adds it once and clears it.
void HavokLocoMotion::IncrVelChange(const V_t* add) { mvLocoVelChange = Add(mvLocoVelChange, *add); }

void HavokLocoMotion::CalcIdleAcc() {
  mvLocoVel = mpPerson->mvGroundVel;
  // The height error becomes a vertical speed: 0.1 below the hover height with mfLastDt 0.05 adds
  // 20 * 0.1 * 0.05 = 0.1 upward. Above that height the term is negative.
  mvLocoVel.y += kGroundPull * ((mpPerson->mfGroundY + kGroundHover) - mpPerson->mvPos.y) * mpPerson->mfLastDt;
}

// Leaves out the ground pull of CalcIdleAcc, which would drag a climber toward the ground height.
void HavokLocoMotion::CalcClimbIdleAcc() { mvLocoVel = mpPerson->mvGroundVel; }

void HavokLocoMotion::CalcMoveAcc(const V_t* move) {
  V_t m = *move;
  const V_t& n = mpPerson->mvGroundNormal;
  // Removes the part of the move along the normal, so that it follows the slope. A move of (1, 0,
  // 0) on normal (-0.6, 0.8, 0) has the dot product -0.6 and becomes (0.64, 0.48, 0). The normal
  // must have unit length.
  if (Flag(mpPerson, kPsfFollowGround) && n.y > kFollowGroundMinY) m = Sub(m, Scale(n, Dot(m, n)));
  m.y += kGroundPull * ((mpPerson->mfGroundY + kGroundHover) - mpPerson->mvPos.y) * mpPerson->mfLastDt;
  mvLocoVel = Add(m, mpPerson->mvGroundVel);
}

// Steers the current velocity toward wanted; null means no steering, just the vertical
// acceleration.
void HavokLocoMotion::CalcAirAcc(const V_t* wanted) {
  const PersonSimDesc& desc = *mpPerson->mpDesc;
  V_t acc{0, 0, 0};
  if (wanted != nullptr) {
    const V_t d = Sub(*wanted, mpPerson->mvVel);
    const V_t side = Row(mpPerson->mMtx, 0);
    const V_t forward = Row(mpPerson->mMtx, 2);
    const bool standing = Flag(mpPerson, kPsfStandingJump);
    const f32 sideAccel = standing ? desc.standsideaccel.get() : desc.movesideaccel.get();
    const f32 fwdAccel = standing ? desc.standfwdaccel.get() : desc.movefwdaccel.get();
    // The velocity error is split along the person's side and forward axes, each with its own
    // factor. An error of 2 straight ahead with a forward factor of 3 gives an acceleration of 6.
    acc = Add(Scale(side, Dot(side, d) * sideAccel), Scale(forward, Dot(forward, d) * fwdAccel));
  }
  // Assigned, not added, so any vertical part of the steering is dropped. An airExtraGravity of -2
  // gives -11.8, a faster fall.
  acc.y = desc.airExtraGravity.get() - kGravity;
  mvLocoVel = Add(mpPerson->mvVel, Scale(acc, mpPerson->mfLastDt));
}

void HavokLocoMotion::UpdateMotion(float dt) {
  if (!Flag(mpPerson, kPsfInWorld)) {
    // A limp body is where its ragdoll lies; any other keeps the
    // locomotion's velocity.
    RagDoll* ragdoll = mpPerson->mpCharacter != nullptr ? mpPerson->mpCharacter->GetRagDoll() : nullptr;
    if (ragdoll != nullptr) {
      ragdoll->GetPos(&mpPerson->mvPos);
    } else {
      mpPerson->mvVel = mvLocoVel;
    }
    return;
  }
  if (mpRigidBody != nullptr) {
    mpPerson->mvPos = HavokPhysics::FromKitVector(mpRigidBody->getPosition());
    mpPerson->mvVel = HavokPhysics::FromKitVector(mpRigidBody->getLinearVelocity());
  } else if (mpProxy != nullptr) {
    PersonProxy& proxy = *mpProxy;
    // A dt of 0 must not integrate, as the inverse step time could divide by zero.
    if (dt > 0) {
      ++proxy.mnFrame;
      proxy.mfAccumTime += dt;
      // Skipped frames are made up for by their summed time: with mnSkipFrames 2, the third frame
      // integrates the time of all three.
      if (proxy.mnFrame > proxy.mnSkipFrames) {
        proxy.setLinearVelocity(HavokPhysics::ToKitVector(proxy.mvPendingVel));
        hkStepInfo step;
        step.m_deltaTime = proxy.mfAccumTime;
        step.m_invDeltaTime = 1.0f / proxy.mfAccumTime;
        hkpWorld* world = mpPhantom->getWorld();
        proxy.integrate(step, world != nullptr ? world->getGravity() : hkVector4(0, -kGravity, 0));
        proxy.mnFrame = 0;
        proxy.mfAccumTime = 0;
      }
      const V_t target = HavokPhysics::FromKitVector(proxy.getPosition());
      // Spreads the jump of a step over the frames until the next one. With mnSkipFrames 2 the
      // shares of the remaining way are 1/3, 1/2 and 1, so the target is reached just before the
      // next step. With 0 the share is 1 at once.
      const f32 glide = 1.0f / static_cast<f32>(proxy.mnSkipFrames - proxy.mnFrame + 1);
      proxy.mvSmoothPos = Add(proxy.mvSmoothPos, Scale(Sub(target, proxy.mvSmoothPos), glide));
    }
    mpPerson->mvPos = proxy.mvSmoothPos;
    mpPerson->mvVel = HavokPhysics::FromKitVector(proxy.getLinearVelocity());
  } else {
    return;
  }
  // The body and the proxy both gave a physics position; the paths that did not have returned
  // already.
  mpPerson->mvPos.y -= Radius();
}

void HavokLocoMotion::CalcNewPosition(float dt) {
  // A held ledge takes nothing of its velocity (the jump that took the
  // ledge, the climb under way): it waits, whole, for the frame after.
  if (mpPerson->IsLedgeHeld()) return;
  const V_t v = Add(mvLocoVel, mvLocoVelChange);
  mvLocoVelChange = V_t{0, 0, 0};
  // Out of the world no physics step moves the person, so the position is advanced here.
  if (!Flag(mpPerson, kPsfInWorld)) {
    mpPerson->mvPos = Add(mpPerson->mvPos, Scale(v, dt));
    return;
  }
  if (mpRigidBody != nullptr) {
    // A sleeping body is not simulated, so it is woken to take the velocity.
    mpRigidBody->activate();
    mpRigidBody->setLinearVelocity(HavokPhysics::ToKitVector(v));
  } else if (mpProxy != nullptr) {
    // Just stored: UpdateMotion passes it on at the next integrated frame, so during skipped
    // frames the latest value replaces earlier ones.
    mpProxy->mvPendingVel = v;
  }
}

// Contact below is not enough: the listener must also not have flagged the lack of a walkable
// contact.
bool HavokLocoMotion::IsSupported() {
  if (mpProxy == nullptr) return false;
  hkpSurfaceInfo ground;
  mpProxy->checkSupport(hkVector4(0, -1, 0), ground);
  return ground.m_supportedState != hkpSurfaceInfo::UNSUPPORTED && mpInteractionListener->mbNoWalkableContact == 0;
}

// Sums the time without support for IsInAir; a single supported call sets it back to 0.
void HavokLocoMotion::CheckSupport(float dt) {
  if (mpProxy == nullptr) {
    mfUnsupportedTime = 0;
    return;
  }
  mfUnsupportedTime = IsSupported() ? 0 : mfUnsupportedTime + dt;
}

int HavokLocoMotion::IsHitGround() {
  if (mpProxy != nullptr) return IsSupported() ? 1 : 0;
  // A person below mfGroundY has a negative height and counts as landed too.
  return mpPerson->mvPos.y - mpPerson->mfGroundY < kLandedHeight ? 1 : 0;
}

// With a proxy and both ray cast flags, time and height must both exceed their limits: for limits
// 0.2 and 0.5, a person unsupported for 0.3 at height 0.4 is not in the air. Otherwise the
// arguments are ignored and maxgrounddist decides.
int HavokLocoMotion::IsInAir(float minTime, float minHeight) {
  const f32 height = mpPerson->mvPos.y - mpPerson->mfGroundY;
  if (mpProxy != nullptr && Flag(mpPerson, kPsfForceRayCast) && Flag(mpPerson, kPsfRayCastEnable))
    return mfUnsupportedTime > minTime && height > minHeight ? 1 : 0;
  return height > mpPerson->mpDesc->maxgrounddist.get() ? 1 : 0;
}

void HavokLocoMotion::Beam(V_t* pos) {
  if (mpRigidBody != nullptr) {
    mpRigidBody->setPosition(HavokPhysics::ToKitVector(*pos));
    mpRigidBody->setRotation(hkQuaternion::getIdentity());
  } else if (mpProxy != nullptr) {
    mpProxy->setPosition(HavokPhysics::ToKitVector(*pos));
    // The smoothed position jumps along, or the person would glide across the distance.
    mpProxy->mvSmoothPos = *pos;
    // Counts the skipped frames as over, so the next UpdateMotion with a positive dt integrates at
    // once.
    mpProxy->mnFrame = mpProxy->mnSkipFrames;
  }
}

void HavokLocoMotion::Freeze() {
  if (mpRigidBody != nullptr) {
    mpRigidBody->activate();
    mpRigidBody->setLinearVelocity(hkVector4());
  } else if (mpProxy != nullptr) {
    mpProxy->mvPendingVel = V_t{0, 0, 0};
  }
}

// Returns 0 only when the new shape does not fit, for example when standing up under a low
// ceiling. A rigid body, or a person without a proxy, changes nothing and gives 1.
int HavokLocoMotion::SetCrouch(int crouch) {
  if (mpPerson->mpDesc->rigidbody.get() != 0 || mpProxy == nullptr) return 1;
  hkpShape* shape = MakeShape(crouch != 0);
  // The person's own swap entry leads straight here.
  if (!SwapPhantomShape(shape, mpProxy->getPosition())) {
    // A refused shape still belongs to this method; for an accepted one SwapPhantomShape has
    // dropped the reference.
    shape->removeReference();
    return 0;
  }
  return 1;
}

// Tries shape at pos and goes back to the old shape and position if it sinks too deep into
// something. On success it uses up the caller's reference to shape; on 0 the caller keeps it.
int HavokLocoMotion::SwapPhantomShape(hkpShape* shape, const hkVector4& pos) {
  if (mpPhantom == nullptr || shape == nullptr) return 0;
  const hkpShape* old = mpPhantom->getCollidable()->getShape();
  // Held until the outcome is known, as setShape may drop the last other reference.
  old->addReference();
  const hkVector4 oldPos = mpProxy != nullptr ? mpProxy->getPosition() : mpPhantom->getTransform().m_translation;
  mpPhantom->setShape(shape);
  hkpLinearCastInput input;
  input.m_to = pos;
  input.m_maxExtraPenetration = 0.01f;
  input.m_startPointTolerance = 0.01f;
  hkpClosestCdPointCollector cast;
  hkpAllCdPointCollector start(8);
  // The cast starts and ends at pos, so it covers no distance. What counts is the start collector,
  // which gathers the contacts of the new shape at pos.
  mpPhantom->setPositionAndLinearCast(pos, input, cast, &start);
  for (const hkpRootCdPoint& hit : start.getHits()) {
    // A negative distance is a penetration depth: with a limit of 0.05, a hit at -0.03 is
    // tolerated and one at -0.08 refuses the swap.
    if (hit.m_contact.getDistance() < -kMaxSwapPenetration) {
      mpPhantom->setShape(old);
      old->removeReference();
      if (mpProxy != nullptr) {
        mpProxy->setPosition(oldPos);
      } else {
        mpPhantom->setPosition(oldPos);
      }
      return 0;
    }
  }
  old->removeReference();
  shape->removeReference();
  if (hkpWorld* world = mpPhantom->getWorld()) {
    // Taken out and put back, so that its overlaps are found anew.
    mpPhantom->addReference();
    world->removePhantom(mpPhantom);
    world->addPhantom(mpPhantom);
    mpPhantom->removeReference();
  }
  if (mpProxy != nullptr) mpProxy->setPosition(pos);
  return 1;
}

// Sets the phantom's transform alone: there is no overlap test as in SwapPhantomShape, and the
// proxy is not told.
void HavokLocoMotion::RotatePhantomShape(const hkRotation& rotation, const hkVector4& pos) {
  if (mpPhantom == nullptr) return;
  hkTransform transform;
  transform.m_rotation = rotation;
  transform.m_translation = pos;
  mpPhantom->setTransform(transform);
}
