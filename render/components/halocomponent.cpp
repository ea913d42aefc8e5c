/*
 * Creates, places and fades one halo for its owner. Init fills a RomHalo record and hands it to
 * the halo manager with the addresses of mHaloMtx and mGroundY, which Update rewrites for a
 * movable owner. Messages, persistence loads and resets only set mOn and the two fade ends; Update
 * turns those into the record's intensity. Without a record Update has nothing to drive.
 */
#include "render/components/halocomponent.h"

#include <algorithm>
#include <cstring>

#include "core/descmgr.h"
#include "core/snipheap.h"
#include "entity/componentcontainer.h"
#include "host/os.h"
#include "physics/havokphysics.h"
#include "render/halodesc.h"
#include "render/halomgr.h"

static_assert(HaloComponent::kType == 0x8286F985u);

namespace {

// The ray from a movable halo to the ground below it: 5 units long.
constexpr f32 kGroundRayLength = 5.0f;
constexpr unsigned kGroundRayFilter = 22;

}  // namespace

// FieldPosQuat covers position and rotation together, 28 bytes, so five entries fill the 44-byte
// block: 28 + 4 * 4.
const ComponentStructDescEntry aHaloComponentStructDesc[5] = {
    ComponentField("position", FieldPosQuat, offsetof(HaloParams, position)),
    ComponentField("isActive", FieldWord, offsetof(HaloParams, isActive)),
    ComponentStructDescEntry{0x8541406C, FieldWord, offsetof(HaloParams, onMsg), 0, nullptr, 0},
    ComponentStructDescEntry{0xF7BE9018, FieldWord, offsetof(HaloParams, offMsg), 0, nullptr, 0},
    ComponentField("type", FieldWord, offsetof(HaloParams, haloType)),
};

HaloComponent::HaloComponent(u32 name, ComponentContainer* owner, const void* params) : Component(name, owner) {
  kParams.Copy(&mParams, params);
  Mtx_EulerY(&mHaloMtx, 0.0f);
}

HaloComponent::~HaloComponent() {
  // Null when Init never got a record. Otherwise the manager has to let go of the record before
  // its memory is freed.
  if (mpRomHalo == nullptr) return;
  HaloMgr::RemoveHalo(mpRomHalo);
  Mem_Free(mpRomHalo);
  mpRomHalo = nullptr;
}

void HaloComponent::LoadParams(const ComponentHeader* items, int existed) {
  kParams.Load(&mParams, this, items, existed);
}

void HaloComponent::PlaceHalo() {
  Mtx_t local;
  const Q_t q{mParams.rotation[0], mParams.rotation[1], mParams.rotation[2], mParams.rotation[3]};
  const V_t at{mParams.position[0], mParams.position[1], mParams.position[2]};
  Mtx_QV(&local, &q, &at);
  // The halo's own placement is applied first and the owner's world matrix second, so the halo
  // turns and moves with its owner.
  PSMTX44Concat(local.m, GetOwner()->mWorld.m, mHaloMtx.m);
}

void HaloComponent::Init() {
  // A repeated Init keeps the registered record instead of adding a second halo.
  if (mpRomHalo != nullptr || GetOwner() == nullptr) return;
  // The record the halo manager draws from comes from the engine heaps.
  mpRomHalo = static_cast<RomHalo*>(_Mem_AllocAlign(sizeof(RomHalo), ALIGN_16));
  // mpRomHalo stays null, which Update and the destructor test for; messages still set mOn, so the
  // on state can still be saved.
  if (mpRomHalo == nullptr) {
    OSReport("HaloComponent %08X of container %u: no room for its halo; it is not drawn\n", GetName(),
             GetOwner()->mvId);
    return;
  }
  std::memset(static_cast<void*>(mpRomHalo), 0, sizeof(RomHalo));
  mpRomHalo->intensity = mParams.isActive != 0 ? 1.0f : 0.0f;
  mpRomHalo->direction[2] = 1.0f;
  mpRomHalo->desc = mParams.haloType;
  PlaceHalo();
  mGroundY = 0.0f;
  // The ray is wanted only if the descriptor is found and has a reflection texture; otherwise
  // mGroundY keeps the 0 set above.
  const auto* desc = static_cast<const HaloDesc*>(DescMgr::FindID(static_cast<int>(mParams.haloType.get()), static_cast<int>(kHaloDescTypeId)));
  mGroundRay = desc != nullptr && desc->reflectionTexture != 0u ? 1 : 0;
  HaloMgr::AddHalo(mpRomHalo, &mHaloMtx, &mGroundY);
}

f32 HaloComponent::Intensity() const { return mpRomHalo != nullptr ? static_cast<f32>(mpRomHalo->intensity) : 0.0f; }

void HaloComponent::Update(float dt) {
  Component::Update(dt);
  if (mpRomHalo == nullptr) return;
  if (GetOwner()->IsMovable() != 0) {
    PlaceHalo();
    if (mGroundRay != 0) {
      const V_t from{mHaloMtx.m[3][0], mHaloMtx.m[3][1], mHaloMtx.m[3][2]};
      const V_t to{from.x, from.y - kGroundRayLength, from.z};
      f32 fraction = 1.0f;
      // A miss counts as the full length. A hit at fraction 0.4 puts the ground 5 * 0.4 + 0.02 =
      // 2.02 below the halo, a miss 5.02.
      if (HavokPhysics::DoRayCast(&from, &to, kGroundRayFilter, &fraction, nullptr, nullptr) == 0) fraction = 1.0f;
      mGroundY = from.y - (kGroundRayLength * fraction + 0.02f);
    }
  }
  // Towards mFadeTo at the rate that covers from..to in the fade time.
  const f32 now = mpRomHalo->intensity;
  // Equal ends set the value at once. Unequal ends give only direction and rate: the step starts
  // from the current intensity, so switching in mid-fade does not jump. From 0 to 1 with dt 0.1
  // the step is 0.2, and min or max stops it at mFadeTo.
  f32 next = mFadeTo;
  if (mFadeFrom != mFadeTo) {
    const f32 step = (mFadeTo - mFadeFrom) / kFadeTime * dt;
    next = step > 0.0f ? std::min(now + step, mFadeTo) : std::max(now + step, mFadeTo);
  }
  mpRomHalo->intensity = next;
}

void HaloComponent::TurnOn(f32 from, f32 to) {
  mOn = 1;
  mFadeFrom = from;
  mFadeTo = to;
}

void HaloComponent::TurnOff(f32 from, f32 to) {
  mOn = 0;
  mFadeFrom = from;
  mFadeTo = to;
}

void HaloComponent::Switch(bool on) {
  if (on) {
    TurnOn(0.0f, 1.0f);
  } else {
    TurnOff(1.0f, 0.0f);
  }
}

void HaloComponent::Message(u32 msg) {
  // Zero is no message, so an onMsg or offMsg of 0 never matches.
  if (msg == 0) return;
  if (msg == mParams.onMsg) {
    Switch(true);
  } else if (msg == mParams.offMsg) {
    Switch(false);
  }
  // Render-off also goes through TurnOn, with both ends 0: the halo goes dark but mOn stays 1, so
  // a later render-on can light it again and a save still records it as on.
  if (mOn == 0) return;
  if (msg == kRenderOnMsg) {
    TurnOn(1.0f, 1.0f);
  } else if (msg == kRenderOffMsg) {
    TurnOn(0.0f, 0.0f);
  }
}

void HaloComponent::Beam(const Mtx_t*) { PlaceHalo(); }

const void* HaloComponent::PersistenceLoad(const void* p) {
  be_u32 word;
  std::memcpy(&word, p, sizeof word);
  Switch(word != 0u);
  return static_cast<const u8*>(p) + sizeof word;
}

void* HaloComponent::PersistenceSave(void* p) {
  const be_u32 word(mOn);
  std::memcpy(p, &word, sizeof word);
  return static_cast<u8*>(p) + sizeof word;
}

// A halo already at full intensity stays there, since min holds it at 1; a dark one fades in.
void HaloComponent::PersistenceReset() { Switch(mParams.isActive != 0); }

template class ComponentFactoryOf<HaloComponent>;
