/*
 * Keeps a hotspot's state and answers where its person stands, which way that person faces and
 * whether a point lies in its acceptance area. Init derives the cached position and facing from
 * the owner's matrix, and for movable owners Update and the two person getters refresh them from
 * the world matrix. Messages switch the activity, which is saved and restored together with the
 * entered mark. All instances are chained in one static list, so that a holder can ask whether its
 * pointer still refers to an existing hotspot.
 */
#include "ai/hotspotcomponent.h"

#include <cmath>
#include <cstddef>

#include "ai/aimath.h"
#include "character/personmath.h"
#include "entity/componentcontainer.h"
#include "physics/triggercomponent.h"

template class ComponentFactoryOf<HotspotComponent>;

// The type id is a checksum of the component's name, so a change to the name or to the hash stops
// the build here.
static_assert(HotspotComponent::kType == 0x48B38313u);

namespace {

using aimath::Dot;
using aimath::kPi;

using HotspotParams = HotspotComponentParams;

constexpr float kMinAxisLengthSq = 0.00001f;

// Every hotspot that exists, newest first.
HotspotComponent* spLive = nullptr;

// The saved form, in big-endian order. Its size has to agree with PersistenceSize, because load
// and save step over exactly one record.
struct HotspotRecord {
  be_s16 active;
  be_s16 entered;
};
static_assert(sizeof(HotspotRecord) == 4);

// The angle of axis 2 on the ground, counted from +x towards +z: an axis of (1, 0, 0) gives 0 and
// (0, 0, 1) gives pi / 2.
float FacingOf(const Mtx_t& m) { return std::atan2(m.m[2][2], m.m[2][0]); }

// An axis of the matrix flattened onto the ground and made unit.
V_t FlatAxis(const Mtx_t& m, int row) {
  // A nearly vertical axis leaves almost nothing on the ground, and it is then kept unnormalised
  // to avoid dividing by zero.
  V_t a{m.m[row][0], 0.0f, m.m[row][2]};
  const float sq = a.x * a.x + a.z * a.z;
  if (sq > kMinAxisLengthSq) {
    const float len = std::sqrt(sq);
    a.x /= len;
    a.z /= len;
  }
  return a;
}

}  // namespace

// The two entries without a name share the options word, each with its own bit. The array size is
// repeated in the header and has to change with it.
const ComponentStructDescEntry aHotspotComponentStructDesc[15] = {
    ComponentField("isActive", FieldWord, offsetof(HotspotParams, isActive)),
    ComponentField("startmessage", FieldWord, offsetof(HotspotParams, startmessage)),
    ComponentField("stopmessage", FieldWord, offsetof(HotspotParams, stopmessage)),
    ComponentField("entermessage", FieldWord, offsetof(HotspotParams, entermessage)),
    ComponentField("angleleft", FieldCosAngle, offsetof(HotspotParams, angleleft)),
    ComponentField("angleright", FieldCosAngle, offsetof(HotspotParams, angleright)),
    ComponentField("rangemax", FieldFloat, offsetof(HotspotParams, rangemax)),
    ComponentField("rangemin", FieldFloat, offsetof(HotspotParams, rangemin)),
    ComponentField("heightmax", FieldFloat, offsetof(HotspotParams, heightmax)),
    ComponentField("heightmin", FieldFloat, offsetof(HotspotParams, heightmin)),
    ComponentField("type", FieldWord, offsetof(HotspotParams, type)),
    ComponentField("influence", FieldFloat, offsetof(HotspotParams, influence)),
    {0xEC0A7F24u, FieldFlag, offsetof(HotspotParams, options), HotspotComponent::kOptionA, nullptr, 0},
    {0xCB361537u, FieldFlag, offsetof(HotspotParams, options), HotspotComponent::kOptionB, nullptr, 0},
    ComponentField("personpos", FieldPosQuat, offsetof(HotspotParams, personpos)),
};

HotspotComponent::HotspotComponent(u32 name, ComponentContainer* owner, const void* params)
    : Component(name, owner) {
  kParams.Copy(&mParams, params);
  mpNextLive = spLive;
  spLive = this;
}

HotspotComponent::~HotspotComponent() {
  // Walking the links instead of the nodes lets the head and a middle node be removed by the same
  // assignment.
  for (HotspotComponent** link = &spLive; *link != nullptr; link = &(*link)->mpNextLive) {
    if (*link == this) {
      *link = mpNextLive;
      break;
    }
  }
}

bool HotspotComponent::IsLive(const HotspotComponent* hotspot) {
  // Compares addresses and does not read through the argument, so a pointer to a destroyed hotspot
  // may be passed. Null gives false.
  for (const HotspotComponent* h = spLive; h != nullptr; h = h->mpNextLive) {
    if (h == hotspot) return true;
  }
  return false;
}

void HotspotComponent::LoadParams(const ComponentHeader* items, int existed) {
  kParams.Load(&mParams, this, items, existed);
}

void HotspotComponent::Init() {
  ComponentContainer* owner = GetOwner();
  if (owner == nullptr) return;
  if (auto* trigger = static_cast<TriggerComponent*>(owner->GetComponentByType(TriggerComponent::kType)))
    trigger->AddTriggerBits(kTriggerBits);
  // The first three values of personpos are the position and the last four the rotation, both in
  // the owner's space.
  const V_t local{mParams.personpos[0], mParams.personpos[1], mParams.personpos[2]};
  Mtx_MulV(&owner->mLocal, &local, &mvPersonPos);
  mvPos = owner->GetWorldPosition();
  mfFacing = FacingOf(owner->mLocal);
  const Q_t q{mParams.personpos[3], mParams.personpos[4], mParams.personpos[5], mParams.personpos[6]};
  Mtx_t spot;
  Mtx_QV(&spot, &q, &local);
  const Mtx_t person = personmath::Mul(spot, owner->mLocal);
  mfFacingOffset = mfFacing - FacingOf(person);
}

void HotspotComponent::Update(float dt) {
  Component::Update(dt);
  // For an owner that does not move, the position taken in Init stays valid.
  if (GetOwner() != nullptr && GetOwner()->IsMovable() != 0) mvPos = GetOwner()->GetWorldPosition();
}

void HotspotComponent::Message(u32 msg) {
  // A message parameter holding 0 would otherwise match message 0. When start and stop share one
  // value, start wins.
  if (msg == 0) return;
  if (msg == mParams.startmessage) {
    mnActive = 1;
  } else if (msg == mParams.stopmessage) {
    mnActive = 0;
  }
}

// Each call needs one matching Unlock, because the owner is locked and released along with the
// count.
void HotspotComponent::Lock() {
  ++mnLocks;
  if (GetOwner() != nullptr) GetOwner()->Lock();
}

void HotspotComponent::Unlock() {
  --mnLocks;
  if (GetOwner() != nullptr) GetOwner()->Release();
}

// The entered mark stays set until PersistenceReset clears it or a load replaces it, while the
// message goes out on each call.
void HotspotComponent::Enter() {
  mnEntered = 1;
  if (mParams.entermessage != 0u && GetOwner() != nullptr) GetOwner()->SendMsg(mParams.entermessage, 0);
}

int HotspotComponent::TstArea(const V_t* point) const {
  V_t d{point->x - mvPos.x, point->y - mvPos.y, point->z - mvPos.z};
  // Both height limits are relative to the hotspot and inclusive. The height is then dropped, so
  // that the range and angle tests work on the ground plane.
  if (d.y > mParams.heightmax || d.y < mParams.heightmin) return 0;
  d.y = 0.0f;
  const float h = V_Norm(&d);
  if (h < mParams.rangemin || h > mParams.rangemax) return 0;
  const Mtx_t& w = GetOwner() != nullptr ? GetOwner()->mWorld : Mtx_t{};
  const V_t x = FlatAxis(w, 0);
  const V_t z = FlatAxis(w, 2);
  // The side of the object picks the limit. With unrotated axes and d = (0.6, 0, 0.8), the x part
  // is positive, so angleleft applies; at 0.5 it accepts the point, since 0.8 >= 0.5.
  const float limit = Dot(d, x) > 0.0f ? mParams.angleleft : mParams.angleright;
  return Dot(d, z) >= limit ? 1 : 0;
}

// The pointer refers to the member itself, so a later call for a movable owner changes the value
// that the caller sees.
const V_t* HotspotComponent::GetPersonPos() {
  ComponentContainer* owner = GetOwner();
  if (owner != nullptr && owner->IsMovable() != 0) {
    const V_t local{mParams.personpos[0], mParams.personpos[1], mParams.personpos[2]};
    Mtx_MulV(&owner->mWorld, &local, &mvPersonPos);
  }
  return &mvPersonPos;
}

float HotspotComponent::GetPersonAngle() {
  if (GetOwner() != nullptr && GetOwner()->IsMovable() != 0) mfFacing = FacingOf(GetOwner()->mWorld);
  float a = mfFacing + mfFacingOffset;
  // One turn is enough: the facing lies within pi and the offset within 2 pi, so the sum stays
  // within 3 pi. A sum of 4.0 becomes about -2.28.
  if (a > kPi) {
    a -= 2.0f * kPi;
  } else if (a < -kPi) {
    a += 2.0f * kPi;
  }
  return a;
}

const void* HotspotComponent::PersistenceLoad(const void* p) {
  const auto* r = static_cast<const HotspotRecord*>(p);
  mnActive = r->active != 0 ? 1 : 0;
  // The inner cast takes the value out of its big-endian wrapper before it is narrowed.
  mnEntered = static_cast<s8>(static_cast<s16>(r->entered));
  return r + 1;
}

void* HotspotComponent::PersistenceSave(void* p) {
  auto* r = static_cast<HotspotRecord*>(p);
  r->active = mnActive;
  r->entered = mnEntered;
  return r + 1;
}

void HotspotComponent::PersistenceReset() {
  // The constructor and Init leave the hotspot inactive, so isActive takes effect here.
  mnActive = mParams.isActive != 0u ? 1 : 0;
  mnEntered = 0;
}
