// A person riding on a matrix that is not its own (a platform, a seat, an
// interface frame), and the containers it carries of its own: the hint above
// its head, the gear on its hair and up to two objects on skeleton markers.
// Those containers stream in; the callbacks here take them over when they
// are ready. The person update moves them each frame.
#include <cmath>

#include "character/locomotion.h"
#include "character/personmath.h"
#include "character/personsim.h"
#include "character/skelbone.h"
#include "host/os.h"
#include "entity/componentcontainer.h"
#include "entity/componentcontainermgr.h"
#include "host/physics/rigidbody.h"
#include "render/components/meshcomponent.h"

using namespace personmath;

namespace {

constexpr u32 kAttachStopMsg = 0xB95616B6u;  // "stop"

bool ContainersAvailable() { return ComponentContainerMgr::mpMgr != nullptr; }

void StopAndRelease(ComponentContainer** c) {
  if (*c == nullptr) return;
  (*c)->SendMsg(kAttachStopMsg, 1);
  (*c)->Release();
  *c = nullptr;
}

}  // namespace

void PersonSim::DoAttach(ComponentContainer* container, int followYaw, int followVelocity, const V_t* offset) {
  // The rider reads the container's matrix every frame: the lock keeps the
  // container until DoDetach, whoever else lets go of it.
  container->Lock();
  DoAttach(&container->mWorld, followYaw, followVelocity, offset);
  mpAttachContainer = container;
}

void PersonSim::DoAttach(const Mtx_t* mtx, int followYaw, int followVelocity, const V_t* offset) {
  ReleaseAttachContainer();
  mpAttachMtx = mtx;
  // Kept for callers; the rider follows the matrix's own translation.
  mvAttachOffset = offset != nullptr ? *offset : V_t{0, 0, 0};
  if (mpKeyFrameBody != nullptr) {
    mpKeyFrameBody->activate();
    mpKeyFrameBody->setLinearVelocity(hkVector4(0, 0, 0, 0));
  }
  mnFlags &= ~kPsfPhysical;
  if (mpLocoMotion != nullptr) mpLocoMotion->ProcessPhysicalStateChange();
  const f32 yaw = WrapPi(std::atan2(mtx->m[2][2], mtx->m[2][0]));
  mfAttachYaw = mfTurnFromAngle = yaw;
  mvAttachPrevPos = Row(*mtx, 3);
  mnFlags |= kPsfAttached;
  mnFlags = followYaw != 0 ? (mnFlags | kPsfAttachYaw) : (mnFlags & ~kPsfAttachYaw);
  mnFlags = followVelocity != 0 ? (mnFlags | kPsfAttachVelocity) : (mnFlags & ~kPsfAttachVelocity);
}

void PersonSim::DoDetach() {
  if ((mnFlags & kPsfAttached) == 0) return;
  mnFlags &= ~kPsfAttached;
  mnFlags |= kPsfPhysical;
  if (mpLocoMotion != nullptr) mpLocoMotion->ProcessPhysicalStateChange();
  mfAttachYaw = 0.0f;
  mpAttachMtx = nullptr;
  ReleaseAttachContainer();
  mnFlags &= ~(kPsfAttachVelocity | kPsfAttachYaw | kPsfExternalMtx);
}

void PersonSim::ReleaseAttachContainer() {
  ComponentContainer* c = mpAttachContainer;
  mpAttachContainer = nullptr;
  if (c != nullptr) c->Release();
}

void PersonSim::HintCreationCB(void* user, ComponentContainer* c) {
  auto* person = static_cast<PersonSim*>(user);
  person->mnFlags &= ~kPsfHintPending;
  if (c == nullptr) return;  // the instance named no archetype
  person->mpHint = c;
  c->SendMsg(MSG_START, 1);
}

void PersonSim::HeadGearCB(void* user, ComponentContainer* c) {
  auto* person = static_cast<PersonSim*>(user);
  if (c == nullptr) return;
  // A gear asked for twice before the first arrived: the later one stays.
  StopAndRelease(&person->mpHairGear);
  person->mpHairGear = c;
  c->EnableMovable();
  c->SendMsg(MSG_START, 1);
  c->EnableRendering((person->mnFlags & kPsfDontRender) == 0 ? 1 : 0);
  person->mpHairGearMesh = static_cast<MeshComponent*>(c->GetComponentByType(MeshComponent::kType));
}

void PersonSim::AttachObjectCB(void* user, ComponentContainer* c) {
  auto* request = static_cast<AttachPending*>(user);
  PersonSim* p = request->person;
  if (p == nullptr) {
    if (c != nullptr) c->Release();
    return;
  }
  if (c == nullptr || p->mnAttached >= kMaxAttached) {
    // Not made, or no room left: the request is over all the same.
    if (c != nullptr) c->Release();
    p->mnAttachPending -= 1;
    request->person = nullptr;
    return;
  }
  p->maAttached[p->mnAttached] = {c, request->archetype, request->markerType};
  c->SendMsg(MSG_START, 1);
  c->EnableRendering((p->mnFlags & kPsfDontRender) == 0 ? 1 : 0);
  p->mnAttached += 1;
  p->mnAttachPending -= 1;
  request->person = nullptr;  // the record is free again
}

int PersonSim::RequestAttachObject(u32 markerName, u32 archetype) {
  // Each request is served into its own record, so a record is only reused
  // once its container arrived; both kinds together never exceed the room.
  AttachPending* free = nullptr;
  for (AttachPending& r : maAttachPending) {
    if (r.person == nullptr) {
      free = &r;
      break;
    }
  }
  if (free == nullptr || mnAttached + mnAttachPending >= kMaxAttached || !ContainersAvailable()) {
    OSReport("person: no room for another attached object (archetype 0x%08X)\n", archetype);
    return 0;
  }
  *free = {this, archetype, static_cast<u32>(SkelMarker_GetSkelMarker(markerName))};
  mnAttachPending += 1;
  ComponentContainerMgr::CreateContainer(archetype, &mRenderMtx, 1, AttachObjectCB, free, 0, nullptr);
  return 1;
}

void PersonSim::RemoveAttachedObject(u32 markerName, u32 archetype) {
  const u32 marker = static_cast<u32>(SkelMarker_GetSkelMarker(markerName));
  for (int i = 0; i < mnAttached;) {
    Attached& a = maAttached[i];
    if (a.markerType != marker || (archetype != 0u && a.archetype != archetype)) {
      ++i;
      continue;
    }
    StopAndRelease(&a.container);
    mnAttached -= 1;
    // The last record fills the hole; the same index is looked at again.
    if (i != mnAttached) maAttached[i] = maAttached[mnAttached];
    maAttached[mnAttached] = {};
    if (archetype != 0u) return;
  }
}

void PersonSim::CancelHint() {
  StopAndRelease(&mpHint);
  if ((mnFlags & kPsfHintPending) != 0 && ContainersAvailable()) {
    ComponentContainerMgr::CancelStreamingContainer(this, HintCreationCB);
  }
  mnFlags &= ~kPsfHintPending;
}

void PersonSim::SetHint(u32 archetype, float height) {
  CancelHint();
  if (!ContainersAvailable()) return;
  mfHintHeight = height;
  Mtx_t at = mMtx;
  at.m[3][1] += height;
  ComponentContainerMgr::CreateContainer(archetype, &at, 0, HintCreationCB, this, 0, nullptr);
  mnFlags |= kPsfHintPending;
}

void PersonSim::SetHeadGear(u32 archetype) {
  StopAndRelease(&mpHairGear);
  mpHairGearMesh = nullptr;
  if (!ContainersAvailable()) return;
  ComponentContainerMgr::CreateContainer(archetype, &mRenderMtx, 1, HeadGearCB, this, 0, nullptr);
}

void PersonSim::RemoveHeadGear() {
  StopAndRelease(&mpHairGear);
  mpHairGearMesh = nullptr;
}
