/*
 * Offers the path track in a container's instance record as a ledge that points can be tested
 * against and a person can be attached to. Init finds the track, and the queries then work in its
 * local frame, using the container's world matrix to go in and out. Whether the ledge can be hit
 * depends on the kActive bit in mnFlags, which messages, loading and reset change through shared
 * helpers. The attachment is kept on both sides, in the person's mpLedge and in mpLedgePerson
 * here.
 */
#include "components/ledgecomponent.h"

#include "character/pathtrack.h"
#include "character/personsim.h"
#include "components/pathactiveflag.h"
#include "entity/componentcontainer.h"
#include "player/player.h"

template class ComponentFactoryOf<LedgeComponent>;

#define LDG_FIELD(name, kind) ComponentField(#name, kind, offsetof(LedgeComponentParams, name))
#define LDG_FIELD_ID(id, field, kind) ComponentStructDescEntry{id, kind, offsetof(LedgeComponentParams, field), 0, nullptr, 0}
const ComponentStructDescEntry aLedgeComponentStructDesc[5] = {
    LDG_FIELD(isactive, FieldWord),
    LDG_FIELD(createmessage, FieldWord),
    LDG_FIELD(destroymessage, FieldWord),
    LDG_FIELD_ID(0xCA252094u, pullup, FieldWord),
    LDG_FIELD_ID(0x7913BE01u, radius, FieldFloat),
};
#undef LDG_FIELD_ID
#undef LDG_FIELD

// The bounds read the three vectors after each key's time.
constexpr u32 kLedgeKeyWords = 10;

LedgeComponent::LedgeComponent(u32 name, ComponentContainer* owner, const void* params)
    : PathISectInterface(name, owner) {
  kParams.Copy(&mParams, params);
}

LedgeComponent::~LedgeComponent() {
  // The person may have gone on to another ledge, since AddLedgePerson overwrites its mpLedge
  // without telling the old one; that newer link must survive.
  if (mpLedgePerson != nullptr && mpLedgePerson->mpLedge == this) mpLedgePerson->mpLedge = nullptr;
  // A player's probe may have found it for a grab still to come.
  Player::ForgetWorldObject(nullptr, nullptr, this);
}

void LedgeComponent::LoadParams(const ComponentHeader* items, int existed) {
  kParams.Load(&mParams, this, items, existed);
}

void LedgeComponent::Init() {
  // The track has to be found before InitPath receives it. It can be null, which is why the
  // queries below test for it.
  mpTrack = PathTrack_OfRecord(GetOwner()->GetRomInstance(), kLedgeKeyWords, "LedgeComponent");
  mpLedgePerson = nullptr;
  InitPath(static_cast<int>(mParams.isactive.get()), mpTrack);
}

void LedgeComponent::Message(u32 msg) {
  PathActiveFlag_Message(&mnFlags, kActive, msg, mParams.createmessage, mParams.destroymessage);
}

const void* LedgeComponent::PersistenceLoad(const void* p) { return PathActiveFlag_Load(&mnFlags, kActive, p); }

void* LedgeComponent::PersistenceSave(void* p) { return PathActiveFlag_Save(mnFlags, kActive, p); }

void LedgeComponent::PersistenceReset() { PathActiveFlag_Set(&mnFlags, kActive, mParams.isactive != 0u); }

// Instead of moving the track into the world, the point is brought into the track's frame. The
// radius is not transformed, so it counts in local units.
int LedgeComponent::TestPoint(const V_t* point, f32* time, f32* distance, f32* keyStart, f32* keyEnd) {
  if (!IsActive() || mpTrack == nullptr) return 0;
  Mtx_t inverse;
  Mtx_FastInverse(&inverse, &GetOwner()->mWorld);
  Sphere sphere{};
  Mtx_MulV(&inverse, point, &sphere.centre);
  sphere.radius = mParams.radius;
  // The box test rejects distant points before the costlier search along the track; on this return
  // the output values are untouched.
  if (AABB_x_Sphere(&mBounds, &sphere) == 0) return 0;
  return AnimTrack_HitSphere(mpTrack, &sphere, time, distance, keyStart, keyEnd);
}

// The key is a copy that serves as a starting hint, so the caller's own value does not change.
// Without a track, out keeps its old content.
void LedgeComponent::GetPosVec(f32 t, V_t* out, u16 key) {
  if (mpTrack == nullptr) return;
  const V_t local = PathTrack_Point(mpTrack, t, &key);
  Mtx_MulV(&GetOwner()->mWorld, &local, out);
}

int LedgeComponent::RangeCheck(f32 t) const { return PathTrack_RangeCheck(mpTrack, t); }

f32 LedgeComponent::GetStart() const { return mpTrack != nullptr ? PathTrack_Start(mpTrack) : 0.0f; }

f32 LedgeComponent::GetStop() const { return mpTrack != nullptr ? PathTrack_Stop(mpTrack) : 0.0f; }

// The direction at time 0 stands for the whole ledge: a track starting along (1, 0, 0) gives the
// level normal (0, 0, 1). The result points to a member that the next call rewrites, and without a
// track the stored value is returned as it is.
const V_t* LedgeComponent::GetNormal() {
  if (mpTrack == nullptr) return &mvNormal;
  u16 key = 0;
  V_t direction{0, 0, 0};
  PathMgr::Calc(mpTrack, &GetOwner()->mWorld, 0.0f, &key, &direction);
  // direction x (0, 1, 0)
  mvNormal = V_t{-direction.z, 0.0f, direction.x};
  V_Norm(&mvNormal);
  return &mvNormal;
}

void LedgeComponent::AddLedgePerson(PersonSim* person) {
  // Attaching the same person again changes nothing, so callers may repeat the call.
  if (person->mpLedge == this) return;
  person->mpLedge = this;
  mpLedgePerson = person;
}

// The person's link is cleared whichever ledge it names, but this ledge forgets only the person it
// holds, so a later arrival stays attached.
void LedgeComponent::RemoveLedgePerson(PersonSim* person) {
  person->mpLedge = nullptr;
  if (mpLedgePerson == person) mpLedgePerson = nullptr;
}
