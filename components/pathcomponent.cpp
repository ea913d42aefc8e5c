/*
 * Answers questions about a path that an object's instance record carries as an animation track.
 * World points are brought into the owner's frame before they meet the track, and results go back
 * out through mWorld, so the path follows its owner. If Init gets no track, TestPoint and
 * FindClosestPoint return 0 and the Calc methods leave their outputs untouched.
 */
#include "components/pathcomponent.h"

#include "character/pathmgr.h"
#include "character/pathtrack.h"
#include "components/pathactiveflag.h"
#include "entity/componentcontainer.h"

template class ComponentFactoryOf<PathComponent>;

#define PTH_FIELD(name, kind) ComponentField(#name, kind, offsetof(PathComponentParams, name))
const ComponentStructDescEntry aPathComponentStructDesc[4] = {
    PTH_FIELD(isactive, FieldWord),
    PTH_FIELD(createmessage, FieldWord),
    PTH_FIELD(destroymessage, FieldWord),
    PTH_FIELD(type, FieldWord),
};
#undef PTH_FIELD

namespace {

constexpr u32 kPathKeyWords = 10;

V_t LocalPoint(ComponentContainer* owner, const V_t* point) {
  Mtx_t inverse;
  Mtx_FastInverse(&inverse, &owner->mWorld);
  V_t local;
  Mtx_MulV(&inverse, point, &local);
  return local;
}

}  // namespace

PathComponent::PathComponent(u32 name, ComponentContainer* owner, const void* params) : Component(name, owner) {
  kParams.Copy(&mParams, params);
}

PathComponent::~PathComponent() {
  // Pointer and flag of each neighbour are cleared together, but the neighbours are not joined:
  // deleting B from A, B, C leaves A without a next and C without a previous path.
  if ((mnFlags & kPrevLink) != 0 && mpPrevPath != nullptr) {
    mpPrevPath->mpNextPath = nullptr;
    mpPrevPath->mnFlags &= ~kNextLink;
  }
  if ((mnFlags & kNextLink) != 0 && mpNextPath != nullptr) {
    mpNextPath->mpPrevPath = nullptr;
    mpNextPath->mnFlags &= ~kPrevLink;
  }
}

void PathComponent::LoadParams(const ComponentHeader* items, int existed) {
  kParams.Load(&mParams, this, items, existed);
}

void PathComponent::Init() {
  mpTrack = PathTrack_OfRecord(GetOwner()->GetRomInstance(), kPathKeyWords, "PathComponent");
  if (mpTrack == nullptr) return;
  // The box is in the track's own frame, so points must go through LocalPoint before they are
  // tested against it.
  mBounds = PathTrack_Bounds(mpTrack, PathMgr::Margin());
}

void PathComponent::Message(u32 msg) {
  PathActiveFlag_Message(&mnFlags, kActive, msg, mParams.createmessage, mParams.destroymessage);
}

const void* PathComponent::PersistenceLoad(const void* p) { return PathActiveFlag_Load(&mnFlags, kActive, p); }

void* PathComponent::PersistenceSave(void* p) { return PathActiveFlag_Save(mnFlags, kActive, p); }

void PathComponent::PersistenceReset() { PathActiveFlag_Set(&mnFlags, kActive, mParams.isactive != 0u); }

int PathComponent::IsMovable() { return GetOwner()->IsMovable(); }

int PathComponent::TestPoint(const V_t* point, f32 radius, f32* time, f32* distance) {
  if (!IsActive() || mpTrack == nullptr) return 0;
  const Sphere sphere{LocalPoint(GetOwner(), point), radius};
  // Rejects far points before the track is searched. Only the centre is tested; the radius counts
  // in the hit test alone.
  if (AABB_x_Point(&mBounds, &sphere.centre) == 0) return 0;
  return AnimTrack_HitSphere(mpTrack, &sphere, time, distance, nullptr, nullptr);
}

// Unlike TestPoint, this works on an inactive path too and has no box or radius to limit it.
int PathComponent::FindClosestPoint(const V_t* point, f32* time, f32* distance) {
  if (mpTrack == nullptr) return 0;
  const V_t local = LocalPoint(GetOwner(), point);
  return AnimTrack_FindClosest(mpTrack, &local, nullptr, 0, time, distance);
}

void PathComponent::Calc(f32* t, u16* key, V_t* out) {
  if (mpTrack == nullptr) return;
  const V_t local = PathTrack_Point(mpTrack, *t, key);
  Mtx_MulV(&GetOwner()->mWorld, &local, out);
}

void PathComponent::CalcD(f32 t, u16* key, V_t* out) {
  if (mpTrack == nullptr) return;
  PathMgr::Calc(mpTrack, &GetOwner()->mWorld, t, key, out);
}

void PathComponent::CalcD2(f32 t, u16* key, V_t* out) {
  if (mpTrack == nullptr) return;
  // Zeroed, so that a component the track does not write reads as 0; only the first three are
  // used.
  f32 d2[16] = {};
  AnimTrack_InterpD2(mpTrack, key, t, d2);
  const V_t local{d2[0], d2[1], d2[2]};
  // A derivative is a direction, so it goes through Mtx_MulV3 and not the Mtx_MulV that Calc uses
  // for positions.
  Mtx_MulV3(&GetOwner()->mWorld, &local, out);
}

void PathComponent::CalcN(f32 t, u16* key, V_t* out) {
  if (mpTrack == nullptr) return;
  V_t local{0, 0, 0};
  SplVTrack_InterpN(mpTrack, key, t, &local);
  Mtx_MulV3(&GetOwner()->mWorld, &local, out);
}

const AnimKey* PathComponent::GetStartPos() const {
  return mpTrack != nullptr && mpTrack->numKeys.get() > 0 ? AnimTrack_Key(mpTrack, 0) : nullptr;
}

const AnimKey* PathComponent::GetStopPos() const {
  // The count is tested first because 0 - 1u would wrap to a huge index; with 3 keys the last is
  // key 2.
  return mpTrack != nullptr && mpTrack->numKeys.get() > 0 ? AnimTrack_Key(mpTrack, mpTrack->numKeys.get() - 1u) : nullptr;
}

int PathComponent::RangeCheck(f32 t) const { return PathTrack_RangeCheck(mpTrack, t); }

f32 PathComponent::GetStart() const { return mpTrack != nullptr ? PathTrack_Start(mpTrack) : 0.0f; }

f32 PathComponent::GetStop() const { return mpTrack != nullptr ? PathTrack_Stop(mpTrack) : 0.0f; }

int PathComponent::IsGoingUp() const {
  if (mpTrack == nullptr) return 0;
  const auto first = reinterpret_cast<const be_f32*>(AnimTrack_Key(mpTrack, 0));
  const auto last = reinterpret_cast<const be_f32*>(AnimTrack_Key(mpTrack, mpTrack->numKeys.get() - 1u));
  // Compares the second float of the last and first keys as stored, without mWorld: 1.0 then 3.5
  // gives 1, equal values give 0.
  return last[1].get() > first[1].get() ? 1 : 0;
}
