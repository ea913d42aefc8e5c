// The person's physics side: the key-framed sphere body through which
// attacks, zones and event boxes find it, its body-trigger container, the
// switch between physical and non-physical locomotion, freezing, and the
// rays cast straight down for the ground under its feet.
#include "character/character.h"
#include "character/locomotion.h"
#include "character/personmath.h"
#include "character/personsim.h"
#include "character/personsimdesc.h"
#include "entity/componentcontainer.h"
#include "entity/componentcontainermgr.h"
#include "host/physics/rigidbody.h"
#include "host/physics/shapes.h"
#include "host/physics/world.h"
#include "physics/havokphysics.h"
#include "physics/surfacepropertiescomponent.h"

using namespace personmath;

namespace {

constexpr u32 kBodyTriggerArchetype = 0x09DB5CDDu;
constexpr unsigned kLayerPlayer = 20;
constexpr unsigned kLayerTriggerPlayer = 27;
constexpr unsigned kLayerTriggerAi = 28;
constexpr f32 kSphereRadius = 0.4f;
constexpr f32 kInWorldRayLength = 2000.0f;

// Keeps the component even when it has no record, but sets the flag only for a record with a
// nonzero groundFlag. A body without a surface component stores null and clears the flag, so
// nothing stays from the ground stood on before.
void SetSurface(PersonSim* p, hkpRigidBody* body) {
  const SurfacePropertiesComponent* surface = HavokPhysics::GetObjectSurfaceComponent(body);
  p->mpGroundSurface = surface;
  if (surface != nullptr && surface->mpRecord != nullptr && surface->Record().groundFlag != 0u) {
    p->mnFlags |= kPsfGroundSurfaceFlag;
  } else {
    p->mnFlags &= ~kPsfGroundSurfaceFlag;
  }
}

// Empty until installed. Each use tests its own hook for null, so without hooks InitPhysical makes
// no zone list and IsInZone answers 0.
PersonZoneListHooks sZoneListHooks{};

}  // namespace

// A zone list is destroyed through the hooks in place at that moment, not those that made it, so
// hooks must not change kind while a person has a list.
void PersonSim_SetZoneListHooks(const PersonZoneListHooks& hooks) { sZoneListHooks = hooks; }

int PersonSim::IsInZone(int id) const {
  return mpZoneList != nullptr && sZoneListHooks.isInZone != nullptr ? sZoneListHooks.isInZone(mpZoneList, id) : 0;
}

// Hands the key-framed body to the hook, so it must run before that body's reference is given up.
// The pointer is cleared even when no hook is there to destroy the list.
void PersonSim::DestroyZoneList() {
  if (mpZoneList != nullptr && sZoneListHooks.destroy != nullptr) sZoneListHooks.destroy(mpZoneList, mpKeyFrameBody);
  mpZoneList = nullptr;
}

// Can be called again on a person already set up: the old trigger, body and zone list are torn
// down first, then built anew from the current position, flags and descriptor.
void PersonSim::InitPhysical(int proxyArg) {
  if (mpBodyTrigger != nullptr) {
    mpBodyTrigger->Release();
    mpBodyTrigger = nullptr;
  }
  if (mpKeyFrameBody != nullptr) {
    // A body that SetEvents(0) took out is no longer in the world and must not be removed a second
    // time.
    if ((mnFlags & kPsfBodyRemoved) == 0 && HavokPhysics::GetWorld() != nullptr) {
      HavokPhysics::GetWorld()->removeEntity(mpKeyFrameBody);
    }
    DestroyZoneList();
    mpKeyFrameBody->removeReference();
    mpKeyFrameBody = nullptr;
  }
  mpBodyTrigger = ComponentContainerMgr::mpMgr != nullptr
                      ? ComponentContainerMgr::CreateContainer(&mMtx, kBodyTriggerArchetype, 1, 0, 0, nullptr)
                      : nullptr;
  if (mpLocoMotion != nullptr) mpLocoMotion->InitPhysical(proxyArg);
  if ((mnFlags & kPsfKeyFrameBody) != 0 && HavokPhysics::GetWorld() != nullptr) {
    auto* shape = new hkpSphereShape(kSphereRadius);
    // The centre height comes from the descriptor while the sphere's radius is fixed: with a
    // proxyradius of 0.5 the sphere's lowest point lies 0.1 above mvPos.
    const V_t centre{mvPos.x, mvPos.y + static_cast<f32>(mpDesc->proxyradius), mvPos.z};
    const unsigned layer = mnPlayer > 0 ? kLayerTriggerPlayer : kLayerTriggerAi;
    mpKeyFrameBody = HavokPhysics::CreateRigidBody(shape, &centre, nullptr, layer, hkpMotion::MOTION_KEYFRAMED, 1.0f,
                                                   0.5f, 0.4f, 0.0f, 0.05f, nullptr, nullptr);
    // Gives up the reference that new made, whether or not a body came of it.
    shape->removeReference();
    if (mpKeyFrameBody != nullptr) {
      HavokPhysics::SetObjectName(mpKeyFrameBody, static_cast<int>(mnName));
      // The list is made before the body enters the world, so the world cannot report on a body
      // whose list does not exist yet.
      if (sZoneListHooks.create != nullptr) mpZoneList = sZoneListHooks.create(mpKeyFrameBody, this);
      HavokPhysics::GetWorld()->addEntity(mpKeyFrameBody, HK_ENTITY_ACTIVATION_DO_ACTIVATE);
      mnFlags &= ~kPsfBodyRemoved;
    }
  }
  // An earlier set-up's physics object is not kept by this engine.
  mpOldPhysics = nullptr;
}

// The flag changes first, because the call to the locomotion carries no argument for the new
// state.
void PersonSim::SetPhysical(int on) {
  if (on != 0) {
    mnFlags |= kPsfPhysical;
  } else {
    mnFlags &= ~kPsfPhysical;
  }
  if (mpLocoMotion != nullptr) mpLocoMotion->ProcessPhysicalStateChange();
}

// The flag mirrors whether the body is in the world, so repeating a call does nothing. The person
// keeps its own reference and the zone list while the body is out, which lets the same body go
// back in.
void PersonSim::SetEvents(int on) {
  if (mpKeyFrameBody == nullptr || HavokPhysics::GetWorld() == nullptr) return;
  const bool removed = (mnFlags & kPsfBodyRemoved) != 0;
  if (on != 0 && removed) {
    HavokPhysics::GetWorld()->addEntity(mpKeyFrameBody, HK_ENTITY_ACTIVATION_DO_ACTIVATE);
    mnFlags &= ~kPsfBodyRemoved;
  } else if (on == 0 && !removed) {
    HavokPhysics::GetWorld()->removeEntity(mpKeyFrameBody);
    mnFlags |= kPsfBodyRemoved;
  }
}

int PersonSim::SwapPhantomShape(hkpShape* shape, const hkVector4& offset) {
  return mpLocoMotion != nullptr ? mpLocoMotion->SwapPhantomShape(shape, offset) : 0;
}

hkpRigidBody* PersonSim::GetRigidBody() { return mpLocoMotion != nullptr ? mpLocoMotion->GetRigidBody() : nullptr; }

void PersonSim::Freeze() {
  mnFlags |= kPsfFrozen;
  if (mpLocoMotion != nullptr) mpLocoMotion->Freeze();
  if (mpKeyFrameBody != nullptr) {
    mpKeyFrameBody->activate();
    // A key-framed body keeps moving at its last velocity until given another, so it would drift
    // away from the frozen person.
    mpKeyFrameBody->setLinearVelocity(hkVector4(0, 0, 0, 0));
  }
}

void PersonSim::Unfreeze() {
  if ((mnFlags & kPsfKeepFrozen) != 0) return;
  mnFlags &= ~kPsfFrozen;
  // A frozen pose holds the models' animation at a phase: it ends here, for
  // the hair as for the body (a frozen pose holds both).
  if (mpCharacter != nullptr) mpCharacter->hold = 0;
  if (mpHairCharacter != nullptr) mpHairCharacter->hold = 0;
}

// Surface and ground velocity are refreshed on each call; ground heights and normal change only
// with updateGround. The result is the body under the feet, or the one the pelvis ray hit, and may
// be null even after a hit.
hkpRigidBody* PersonSim::DoRayCast(int updateGround) {
  const f32 radius = mpDesc->proxyradius;
  // The ray starts one radius above the feet, so it reaches 1 + maxgrounddist below them: radius
  // 0.4 and maxgrounddist 0.5 give a length of 1.9, ending 1.5 under mvPos.
  const f32 r = 1.0f + static_cast<f32>(mpDesc->maxgrounddist) + radius;
  hkpRigidBody* last = nullptr;

  const V_t a{mvPos.x, mvPos.y + radius, mvPos.z};
  const V_t aEnd{a.x, a.y - r, a.z};
  f32 fraction = 1.0f;
  V_t normal{0, 1, 0};
  hkpRigidBody* body = nullptr;
  if (HavokPhysics::DoRayCast(&a, &aEnd, kLayerPlayer, &fraction, &normal, &body) != 0) {
    if (updateGround != 0) {
      // With the feet at 10, radius 0.4 and length 1.9, a fraction of 0.25 gives 10.4 - 0.475 =
      // 9.925.
      mfGroundY = a.y - fraction * r;
      mvGroundNormal = normal;
    }
    mvGroundVel = V_t{0, 0, 0};
    if (body != nullptr) {
      mvGroundVel = HavokPhysics::FromKitVector(body->getLinearVelocity());
      const V_t w = HavokPhysics::FromKitVector(body->getAngularVelocity());
      if (LenSq(w) != 0.0f) {
        const V_t arm = Sub(mvPos, HavokPhysics::FromKitVector(body->getCenterOfMassInWorld()));
        // Adds the speed of the point under the person on a turning body: a spin of 1 about y with
        // the person 2 along x from the centre of mass adds 2 along -z.
        mvGroundVel = Add(mvGroundVel, Cross(w, arm));
      }
      SetSurface(this, body);
    } else {
      mpGroundSurface = nullptr;
      mnFlags &= ~kPsfGroundSurfaceFlag;
    }
    last = body;
  } else {
    if (updateGround != 0) {
      // Walking off a ledge the ground sinks step by step.
      if (aEnd.y < mfGroundY) mfGroundY = aEnd.y;
      mvGroundNormal = V_t{0, 1, 0};
    }
    mnFlags &= ~kPsfGroundSurfaceFlag;
    mvGroundVel = V_t{0, 0, 0};
    mpGroundSurface = nullptr;
  }

  // A pelvis hit replaces the normal, and its body's surface replaces the one found under the
  // feet; the ground velocity stays that of the first ray. On a miss the earlier pelvis height is
  // kept.
  if (updateGround != 0 && PelvisStandsIn()) {
    const V_t p = RootPosition();  // the offset is in body space
    const V_t pEnd{p.x, p.y - r, p.z};
    hkpRigidBody* pelvisBody = nullptr;
    if (HavokPhysics::DoRayCast(&p, &pEnd, kLayerPlayer, &fraction, &normal, &pelvisBody) != 0) {
      mfPelvisGroundY = p.y - fraction * r;
      mvGroundNormal = normal;
      if (pelvisBody != nullptr) SetSurface(this, pelvisBody);
      last = pelvisBody;
    }
  }
  return last;
}

int PersonSim::IsInWorld_RayCast() {
  const V_t from{mvPos.x, mvPos.y + static_cast<f32>(mpDesc->proxyradius), mvPos.z};
  const V_t to{from.x, from.y - kInWorldRayLength, from.z};
  f32 fraction = 1.0f;
  V_t normal{0, 1, 0};
  if (HavokPhysics::DoRayCast(&from, &to, kLayerPlayer, &fraction, &normal, nullptr) != 0) return 1;
  // Answers 0 only when nothing lies below and kPsfInWorld is set; without the flag a miss still
  // counts as in the world.
  return (mnFlags & kPsfInWorld) == 0 ? 1 : 0;
}

int PersonSim::IntersectSegmentCapsules(const V_t* a, const V_t* b, float* t, int* zone, V_t* normal) {
  if (mpCharacter == nullptr) return 0;
  // Tests against the render matrix, so the hit follows the pose as drawn, lean included, as
  // CalcPlayerMtx last left it.
  return mpCharacter->IntersectSegmentCapsules(&mRenderMtx, a, b, t, zone, normal) != 0 ? 1 : 0;
}

// Keeps the body's object name equal to mnName; a body made later takes the name in InitPhysical.
void PersonSim::SetName(int id) {
  mnName = static_cast<u32>(id);
  if (mpKeyFrameBody != nullptr) HavokPhysics::SetObjectName(mpKeyFrameBody, id);
}
