// What a person holds: containers at its hands, feet and head, and the one
// carried object it owns and uses (the player's items), with the exchange of
// carried objects, the events the carried object reports and the light steps
// of a carried flashlight.
#include "character/carryobject.h"
#include "character/character.h"
#include "character/personmarkers.h"
#include "character/personmath.h"
#include "character/personsim.h"
#include "entity/component.h"
#include "entity/componentcontainer.h"
#include "entity/componentcontainermgr.h"
#include "entity/instancerecord.h"
#include "entity/streamedinstance.h"
#include "render/components/meshcomponent.h"

using namespace personmath;

namespace {

constexpr u32 kSoundEquip = 0x8A1A7912u;
constexpr u32 kSoundUnequip = 0xB1887579u;
constexpr u32 kMsgWeaponHeld = 0x4BD19A03u;
constexpr u32 kFlashlight = 0x0D7A22BFu;

// The flashlight's light messages: the up sequence of step k lights its
// levels from the top, the down sequence puts out the levels above k.
constexpr u32 kLightUp[3] = {0x9F5EB839u, 0x0657E983u, 0x7150D915u};
constexpr u32 kLightDown[3] = {0xDF76F24Du, 0xA871C2DBu, 0x31789361u};

const CarryObjectOps* sOps = nullptr;

}  // namespace

void PersonSim_SetCarryObjectOps(const CarryObjectOps* ops) { sOps = ops; }
const CarryObjectOps* PersonSim_CarryObjectOps() { return sOps; }

void PersonSim_SetWeaponOwner(ComponentContainer* weapon, PersonSim* person) {
  if (weapon != nullptr && sOps != nullptr && sOps->setWeaponOwner != nullptr) sOps->setWeaponOwner(weapon, person);
}

void PersonSim_ForgetWeaponOwner(ComponentContainer* weapon, PersonSim* person) {
  if (weapon != nullptr && sOps != nullptr && sOps->forgetWeaponOwner != nullptr) {
    sOps->forgetWeaponOwner(weapon, person);
  }
}

void PersonSim::SendLightSequence(int step, bool up) {
  if (mpCarry == nullptr || mpCarry->GetOwner() == nullptr) return;
  ComponentContainer* light = mpCarry->GetOwner();
  if (up) {
    // Step 4 sends all three, step 1 none.
    for (int i = 4 - step; i < 3; ++i) {
      if (i >= 0) light->SendMsg(kLightUp[i], 0);
    }
  } else {
    // Step 1 sends all three, step 4 none.
    for (int i = step - 1; i < 3; ++i) {
      if (i >= 0) light->SendMsg(kLightDown[i], 0);
    }
  }
}

void PersonSim::ReleaseHand(int location) {
  ComponentContainer*& held = mapWeapon[location];
  if (held != nullptr) {
    // The carried object lives in the held container, which the hand's lock
    // may be the last to keep: its ownership is given back and the link
    // cleared while it is still there.
    if (mpCarry != nullptr && mpCarry->GetOwner() == held) HoldCarried(nullptr);
    PersonSim_ForgetWeaponOwner(held, this);
    held->EnableOcclusion(1);
    held->Release();
    held = nullptr;
  }
  if (location == kWeaponLeftHand) mpLeftHandMesh = nullptr;
  if (location == kWeaponRightHand) mpRightHandMesh = nullptr;
}

void PersonSim::SetWeapon(int location, ComponentContainer* c, int lock) {
  ComponentContainer* old = mapWeapon[location];
  if (old != nullptr && old != c) {
    // The container held there before stays in the world, no longer held:
    // it is given back what holding it changed, as a weapon let go of is, so
    // that it neither strikes for this person nor is carried by it.
    if (mpCarry != nullptr && mpCarry->GetOwner() == old) HoldCarried(nullptr);
    PersonSim_ForgetWeaponOwner(old, this);
    old->EnableOcclusion(1);
  }
  PersonSim_SetWeaponOwner(c, this);
  auto* mesh = static_cast<MeshComponent*>(c->GetComponentByType(MeshComponent::kType));
  if (location == kWeaponLeftHand) mpLeftHandMesh = mesh;
  if (location == kWeaponRightHand) mpRightHandMesh = mesh;
  // A body without the place's marker holds it at its feet.
  const Mtx_t* marker = FindMarker(kWeaponMarkers[location]);
  c->mWorld = marker != nullptr ? Mul(*marker, mMtx) : mMtx;
  c->KeepWorldPlacement();
  c->mvFlags |= CONTAINER_FLAG_MOVABLE;
  mapWeapon[location] = c;
  if (lock != 0) c->Lock();
  c->EnableOcclusion(0);
  c->EnableMovable();
  c->SendMsg(kMsgWeaponHeld, 0);
}

void PersonSim::HoldCarried(ComponentContainer* holder) {
  if (mpCarry != nullptr && sOps != nullptr) sOps->ownershipRelease(mpCarry, this);
  mpCarry = holder != nullptr ? holder->GetComponentByType(kCarryObjectType)
                              : nullptr;
}

int PersonSim::TakeOwnership(int equipArg) {
  if (mpCarry == nullptr || sOps == nullptr || sOps->ownershipAcquire(mpCarry, this) == 0) return 0;
  sOps->setEventCallback(mpCarry, CarryObjectEventCB, this);
  sOps->equip(mpCarry, equipArg);
  return 1;
}

ComponentContainer* PersonSim::CreateAtHand(u32 instanceId, int location, const Mtx_t& base) {
  StreamedInstance* inst = StreamedInstance_Create(instanceId, 0, 0);
  if (inst == nullptr) return nullptr;
  const Mtx_t* marker = FindMarker(kWeaponMarkers[location]);
  const Mtx_t at = marker != nullptr ? Mul(*marker, base) : base;
  ComponentContainer* c =
      ComponentContainerMgr::mpMgr != nullptr ? ComponentContainerMgr::CreateContainer(&at, inst, 1, 0, nullptr)
                                              : nullptr;
  inst->Delete(0);
  return c;
}

int PersonSim::DoItemUse() {
  if (mpCarry == nullptr || sOps == nullptr) return 0;
  return sOps->use(mpCarry);
}

int PersonSim::DoItemEquip(u32 instanceId) {
  if (mpCarry != nullptr) {
    // The held item is put away first; the update equips this one when the
    // carried object reports the change.
    if (sOps != nullptr) sOps->unequip(mpCarry, instanceId != 0u ? 1 : 0);
    PersonSim_PlaySound(kSoundUnequip, mvPos);
    mnPendingCarryId = instanceId;
    return 1;
  }
  if (instanceId == 0u) return 0;
  if (ComponentContainer* c = CreateAtHand(instanceId, kWeaponRightHand, mMtx)) {
    ReleaseHand(kWeaponRightHand);
    SetWeapon(kWeaponRightHand, c, 0);
    HoldCarried(c);
  }
  if (TakeOwnership(0) != 0) PersonSim_PlaySound(kSoundEquip, mvPos);
  return 1;
}

int PersonSim::DoItemEquip(ComponentContainer* c) {
  if (mpCarry != nullptr) {
    if (sOps != nullptr) sOps->unequip(mpCarry, 1);
    PersonSim_PlaySound(kSoundUnequip, mvPos);
    SetPendingCarry(c);
    return 1;
  }
  if (c == nullptr) return 0;
  ReleaseHand(kWeaponRightHand);
  SetWeapon(kWeaponRightHand, c, 1);
  HoldCarried(c);
  if (TakeOwnership(0) != 0) PersonSim_PlaySound(kSoundEquip, mvPos);
  return 1;
}

void PersonSim::SetPendingCarry(ComponentContainer* c) {
  if (c != nullptr) c->Lock();
  if (mpPendingCarry != nullptr) mpPendingCarry->Release();
  mpPendingCarry = c;
}

u32 PersonSim::CarryObjectName() const {
  return mpCarry != nullptr && mpCarry->GetOwner() != nullptr ? mpCarry->GetOwner()->mvId : 0u;
}

void PersonSim::CarryObjectQuickRelease() {
  if (mpCarry == nullptr) return;
  if (mpCharacter != nullptr) mpCharacter->StopMaskOverrideAnim();
  if ((mnFlags & kPsfFlashlightOn) != 0) {
    mnFlags &= ~(kPsfFlashlightOn | kPsfWalkOnly);
    SendLightSequence(mnFlashlightStep, false);
  }
  if (sOps != nullptr) sOps->ownershipRelease(mpCarry, this);
  mpCarry = nullptr;
  ReleaseHand(kWeaponRightHand);
}

void PersonSim::CarryObjectEventCB(void* user, int event, int param) {
  auto* p = static_cast<PersonSim*>(user);
  int forward = event;
  switch (event) {
    case 0:
      if (static_cast<u32>(param) == kFlashlight) {
        p->mnFlags |= kPsfFlashlightOn | kPsfWalkOnly;
        p->SendLightSequence(p->mnFlashlightStep, true);
      }
      break;
    case 1:
    case 3:
      break;
    case 2:
      if (static_cast<u32>(param) == kFlashlight) {
        p->mnFlags &= ~(kPsfFlashlightOn | kPsfWalkOnly);
        p->SendLightSequence(p->mnFlashlightStep, false);
      }
      break;
    case 6:
      p->mnFlags |= kPsfCarryChange;
      forward = 4;
      break;
    default:
      return;
  }
  if (p->mpfCarryEventCB != nullptr) p->mpfCarryEventCB(p->mpCarryEventArg, forward, param);
}

void PersonSim::SetFlashlightHalo(float meter) {
  if (mpCarry == nullptr) return;
  int step = 1;
  if (meter > 0.67f) {
    step = 4;
  } else if (meter > 0.33f) {
    step = 3;
  } else if (meter > 0.0f) {
    step = 2;
  }
  SendLightSequence(step, step >= mnFlashlightStep);
  mnFlashlightStep = step;
}

void PersonSim::ServeCarryChange() {
  mnFlags &= ~kPsfCarryChange;
  ComponentContainer* carriedBefore = mpCarry != nullptr ? mpCarry->GetOwner() : nullptr;
  // Put back where its record placed it while the person still holds it:
  // letting go below may delete it.
  if ((mnFlags & kPsfCarryReset) != 0) {
    mnFlags &= ~kPsfCarryReset;
    if (carriedBefore != nullptr && carriedBefore->mpInstance != nullptr) {
      if (const RomInstance* record = carriedBefore->mpInstance->RomInstance()) {
        const Q_t q{record->rotation[0], record->rotation[1], record->rotation[2], record->rotation[3]};
        const V_t v{record->position[0], record->position[1], record->position[2]};
        Mtx_QV(&carriedBefore->mLocal, &q, &v);
        carriedBefore->mWorld = carriedBefore->mLocal;
        carriedBefore->mvFlags |= CONTAINER_FLAG_MOVABLE;
        carriedBefore->PersistenceReset();
      }
    }
  }
  if (mnPendingCarryId != 0u || mpPendingCarry != nullptr) {
    HoldCarried(nullptr);
    if (mnPendingCarryId != 0u) {
      if (ComponentContainer* c = CreateAtHand(mnPendingCarryId, kWeaponRightHand, mMtx)) {
        ReleaseHand(kWeaponRightHand);
        SetWeapon(kWeaponRightHand, c, 0);
        HoldCarried(c);
      }
      mnPendingCarryId = 0;
    } else {
      // The pending lock keeps the container while the hand lets go (it may
      // be the one held now) and becomes the hand's lock.
      ComponentContainer* next = mpPendingCarry;
      mpPendingCarry = nullptr;
      ReleaseHand(kWeaponRightHand);
      SetWeapon(kWeaponRightHand, next, 0);
      HoldCarried(next);
    }
    TakeOwnership(1);
  } else {
    HoldCarried(nullptr);
    ReleaseHand(kWeaponRightHand);
  }
}
