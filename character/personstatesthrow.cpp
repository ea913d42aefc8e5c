// The throw state (15): the throw animation plays; at its release note the
// object named at the person's creation appears at the throw marker, and in
// the next update it is launched on a ballistic path that reaches the target
// at the asked horizontal speed.
#include <cmath>

#include "character/character.h"
#include "character/cs_skelanim.h"
#include "character/animkeys.h"
#include "character/locomotion.h"
#include "character/notetrack.h"
#include "character/personmath.h"
#include "character/personsim.h"
#include "character/personsimdesc.h"
#include "character/skelbone.h"
#include "entity/componentcontainer.h"
#include "entity/componentcontainermgr.h"
#include "entity/streamedinstance.h"
#include "host/physics/rigidbody.h"
#include "physics/havokphysics.h"
#include "physics/physicalbasecomponent.h"
#include "physics/physicaldynamiccomponent.h"

using namespace personmath;

namespace {

constexpr int kMoveThrow = 73;
constexpr u32 kPropertyThrown = 0x007269B7u;  // the body is being thrown; value: its container
constexpr f32 kGravity = 9.8f;

// Sub-steps.
constexpr s32 kStart = 0, kWaitingNote = 2, kLaunch = 3, kFollowThrough = 4;

void Release(ComponentContainer** c) {
  if (*c != nullptr) (*c)->Release();
  *c = nullptr;
}

}  // namespace

int PersonSim::DoThrow(const V_t* target, float speed) {
  if (mnState == kPsUserAnim) SwitchState(kPsIdle);
  if (mnState != kPsIdle && mnState != kPsRun) return 0;
  mfThrowSpeed = speed;
  mvThrowTarget = *target;
  // The angle between the way to the target and the body's up row.
  const V_t to = Sub(*target, mvPos);
  const f32 lenSq = LenSq(to);
  if (lenSq <= 0.0f) return 0;  // no way to aim at the feet themselves
  f32 cosine = Dot(Scale(to, 1.0f / std::sqrt(lenSq)), Row(mRenderMtx, 1));
  cosine = std::fmax(-1.0f, std::fmin(1.0f, cosine));
  const f32 degrees = 180.0f * std::acos(cosine) / kPi;
  if (degrees < 90.0f - mpDesc->throwanglelimit) return 0;
  SwitchState(kPsThrow);
  return 1;
}

void PersonSim::EnterThrow() {
  mpThrowProjectile = nullptr;
  mnThrowPhase = kStart;
  mfThrowTimer = 0.0f;
}

void PersonSim::ThrowAnimCB(Character*, void* user, SkelAnim* anim) {
  auto* p = static_cast<PersonSim*>(user);
  p->mnThrowPhase += 1;
  p->mfThrowTimer = anim != nullptr ? SkelAnim_Duration(anim) / ANIM_TICKS_PER_SECOND : 0.0f;
}

void PersonSim::StateThrow() {
  if (mpLocoMotion != nullptr) mpLocoMotion->CalcIdleAcc();
  switch (mnThrowPhase) {
    case 1:
      mnThrowPhase = kWaitingNote;
      break;
    case kWaitingNote: {
      if (mnThrowInstance == 0) mnNextState = kPsIdle;
      const u32 note = static_cast<u32>(Notetrack_GetNoteFlag(static_cast<int>(mpDesc->throwNote.get())));
      if (mpCharacter != nullptr && (static_cast<u32>(mpCharacter->GetNotesMainAnim()) & note) != 0u) {
        const Mtx_t* marker = FindMarker(SkelMarker_GetSkelMarker(mpDesc->throwMarker.get()));
        // A body without the throw marker lets go from its feet.
        const Mtx_t at = marker != nullptr ? Mul(*marker, mRenderMtx) : mRenderMtx;
        StreamedInstance* inst = StreamedInstance_Create(static_cast<u32>(mnThrowInstance), 0, 0);
        if (inst != nullptr) {
          if (ComponentContainerMgr::mpMgr != nullptr) {
            mpThrowProjectile = ComponentContainerMgr::CreateContainer(&at, inst, 0, 0, nullptr);
          }
          if (mpThrowProjectile != nullptr) {
            mpThrowProjectile->mLocal = at;
            mpThrowProjectile->mvFlags |= CONTAINER_FLAG_MOVABLE;
          }
          inst->Delete(0);
        }
        mnThrowPhase = kLaunch;
      }
      mfThrowTimer -= mfLastDt;
      // The animation ended before the launch (its release note came in its
      // last frame): the object made is left where it appeared, and leaving
      // the state releases the reference held on it.
      if (mfThrowTimer <= 0.0f) mnNextState = kPsIdle;
      break;
    }
    case kLaunch: {
      hkpRigidBody* body = PhysicalBaseComponent::BodyOf(mpThrowProjectile, PhysicalDynamicComponent::kType);
      if (body != nullptr) {
        HavokPhysics::SetObjectProperty(body, kPropertyThrown, mpThrowProjectile);
        const V_t from = Row(mpThrowProjectile->mWorld, 3);
        const V_t d = Sub(mvThrowTarget, from);
        const f32 h = std::sqrt(d.x * d.x + d.z * d.z);
        // A target straight above or below gets no horizontal push and no lift.
        if (h > 0.0f && mfThrowSpeed > 0.0f) {
          const f32 t = h / mfThrowSpeed;
          const V_t v{d.x * mfThrowSpeed / h, d.y / t + 0.5f * kGravity * t, d.z * mfThrowSpeed / h};
          const f32 mass = body->getMass();
          body->activate();
          body->applyPointImpulse(hkVector4(v.x * mass, v.y * mass, v.z * mass, 0.0f),
                                  hkVector4(from.x, from.y, from.z, 0.0f));
        }
      }
      mfThrowTimer -= mfLastDt;
      mnThrowPhase = kFollowThrough;
      break;
    }
    case kFollowThrough:
      mfThrowTimer -= mfLastDt;
      if (mfThrowTimer <= 0.0f) {
        Release(&mpThrowProjectile);
        mnNextState = kPsIdle;
      }
      break;
    default:  // kStart and any other value
      if (PlayMove(kMoveThrow, 0.0f, ThrowAnimCB, this) == 0) mnThrowPhase = 1;
      break;
  }
}

void PersonSim::ExitThrow() {
  if (mpCharacter != nullptr) mpCharacter->CancelLoadingAnim();
  Release(&mpThrowProjectile);
}
