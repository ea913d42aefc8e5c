/*
 * Turns world positions into times on a spline and times back into world positions, while
 * smoothing the movement between them. Init takes the track from the owner's instance record and
 * SetRail vets it; a null mpRail then stands for having no rail. The closest-point queries go
 * through Search, which sets the target time, and Update moves the current time toward it, so
 * results glide only if both keep being called. A time of -1 means unset, and the first search
 * after ResetRail jumps straight to the nearest point. The spline is in the owner's space, so
 * queries convert on the way in and out.
 */
#include "player/railcameracomponent.h"

#include <cstring>

#include "character/animtrack.h"
#include "entity/componentcontainer.h"
#include "entity/componentcontainermgr.h"
#include "entity/instancerecord.h"
#include "host/os.h"

static_assert(RailCameraComponent::kType == 0x53427A93u);

namespace {

// The instance record's path track is its type-24 entry.
constexpr int kPathTrack = 24 - static_cast<int>(ROMINSTANCE_ENTRY_FIRST_TRACK);

constexpr ComponentStructDescEntry IdField(u32 id, ComponentFieldKind kind, u32 offset) {
  return ComponentStructDescEntry{id, kind, offset, 0, nullptr, 0};
}

}  // namespace

// The member's own name is what ComponentField receives, so renaming a member changes the
// parameter it describes.
#define RC_FIELD(name, kind) ComponentField(#name, kind, offsetof(RailCameraComponentParams, name))
const ComponentStructDescEntry aRailCameraComponentStructDesc[7] = {
    RC_FIELD(isactive, FieldWord),
    RC_FIELD(startmessage, FieldWord),
    RC_FIELD(stopmessage, FieldWord),
    IdField(0x20349034u, FieldFloat, offsetof(RailCameraComponentParams, unused12)),
    IdField(0x8619D141u, FieldFloat, offsetof(RailCameraComponentParams, unused16)),
    RC_FIELD(movespeed, FieldFloat),
    IdField(0x69230A24u, FieldFloat, offsetof(RailCameraComponentParams, offsetscale)),
};
#undef RC_FIELD

RailCameraComponent::RailCameraComponent(u32 name, ComponentContainer* owner, const void* params)
    : Component(name, owner) {
  kParams.Copy(&mParams, params);
}

void RailCameraComponent::LoadParams(const ComponentHeader* items, int existed) {
  kParams.Load(&mParams, this, items, existed);
}

// With both times equal Update has nothing to move, so the -1 mark survives until a query replaces
// it.
void RailCameraComponent::ResetRail() {
  mnCursor = 0;
  mfCurrentTime = -1.0f;
  mfTargetTime = -1.0f;
}

// The old rail is dropped first, so each refusal leaves none. The track is kept by pointer, not
// copied, and must outlive its use here.
void RailCameraComponent::SetRail(const AnimTrack* track, u64 bytes) {
  mpRail = nullptr;
  if (track == nullptr) return;
  const char* why = nullptr;
  if (!AnimTrack_Check(track, bytes, &why)) {
    OSReport("RailCameraComponent: the rail of %08X is refused: %s\n", GetOwner() != nullptr ? GetOwner()->mvId : 0u,
             why != nullptr ? why : "?");
    return;
  }
  const u8 type = track->keyType;
  // GetSpan reads key numKeys - 1, which would wrap around on an empty track.
  if (track->numKeys == 0 || (type != ANIMKEY_SPLV && type != ANIMKEY_BEZV && type != ANIMKEY_BEZV13)) {
    OSReport("RailCameraComponent: the rail of %08X has no spline keys\n", GetOwner() != nullptr ? GetOwner()->mvId : 0u);
    return;
  }
  mpRail = track;
}

void RailCameraComponent::Init() {
  ResetRail();
  mpRail = nullptr;
  const RomInstance* record = GetOwner() != nullptr ? GetOwner()->GetRomInstance() : nullptr;
  if (record == nullptr) return;
  const be_u32* data = record->tracks[kPathTrack].get();
  if (data == nullptr) return;
  // The entry's data follows its two header words, the second its length
  // in words (the two included).
  const u32 words = data[-1];
  // A length of 12 words leaves 10 of data, or 40 bytes. Lengths below 2 give 0 instead of
  // wrapping to a huge size.
  SetRail(reinterpret_cast<const AnimTrack*>(data), words >= 2 ? u64{words - 2u} * 4u : 0u);
}

// Message 0 is ignored, so a start or stop parameter left at 0 cannot match it.
void RailCameraComponent::Message(u32 msg) {
  if (msg == 0) return;
  if (msg == mParams.startmessage) {
    ResetRail();
    mnActive = 1;
  } else if (msg == mParams.stopmessage) {
    mnActive = 0;
  }
}

// Moves by at most one step and stops on the target: from 10 toward 12 with a step of 3 it lands
// on 12. This runs whether or not the rail is active.
void RailCameraComponent::Update(float dt) {
  Component::Update(dt);
  const f32 step = mParams.movespeed * dt;
  if (mfCurrentTime < mfTargetTime) {
    mfCurrentTime = mfCurrentTime + step < mfTargetTime ? mfCurrentTime + step : mfTargetTime;
  } else if (mfCurrentTime > mfTargetTime) {
    mfCurrentTime = mfCurrentTime - step > mfTargetTime ? mfCurrentTime - step : mfTargetTime;
  }
}

// Only the active flag is stored, as 4 big-endian bytes matching PersistenceSize. The times are
// not, so an active rail is reset and finds its place at the next search.
const void* RailCameraComponent::PersistenceLoad(const void* p) {
  be_s32 active;
  std::memcpy(&active, p, sizeof active);
  mnActive = active;
  if (mnActive != 0) ResetRail();
  return static_cast<const u8*>(p) + sizeof active;
}

void* RailCameraComponent::PersistenceSave(void* p) {
  be_s32 active;
  active = mnActive;
  std::memcpy(p, &active, sizeof active);
  return static_cast<u8*>(p) + sizeof active;
}

void RailCameraComponent::PersistenceReset() {
  mnActive = static_cast<s32>(mParams.isactive.get());
  if (mnActive != 0) ResetRail();
}

float RailCameraComponent::GetSpan() const {
  if (mpRail == nullptr) return 0.0f;
  return AnimTrack_KeyTime(mpRail, mpRail->numKeys - 1u) - AnimTrack_KeyTime(mpRail, 0);
}

// The position is taken into the owner's space for the search, so the distance is in that space
// too. On failure time and distance are left unwritten.
bool RailCameraComponent::FindClosestPoint(const V_t* pos, float* time, float* distance) const {
  if (mpRail == nullptr || GetOwner() == nullptr) return false;
  Mtx_t inverse;
  Mtx_FastInverse(&inverse, &GetOwner()->mWorld);
  V_t local;
  Mtx_MulV(&inverse, pos, &local);
  f32 t = 0.0f, d = 0.0f;
  AnimTrack_FindClosest(mpRail, &local, nullptr, 0, &t, &d);
  *time = t;
  if (distance != nullptr) *distance = d;
  return true;
}

void RailCameraComponent::Search(const V_t* pos) {
  f32 t = 0.0f;
  if (!FindClosestPoint(pos, &t, nullptr)) return;
  mfTargetTime = t;
  // Only an unset current time jumps to the target; otherwise Update closes the gap.
  if (mfCurrentTime == -1.0f) mfCurrentTime = mfTargetTime;
}

void RailCameraComponent::CalcPosition(float* time, u16* cursor, V_t* out) const {
  if (GetOwner() == nullptr) return;
  if (mpRail == nullptr) {
    const Mtx_t& w = GetOwner()->mWorld;
    *out = {w.m[3][0], w.m[3][1], w.m[3][2]};
    return;
  }
  f32 value[16] = {};
  // Interpolation works on a copy, so the caller's time is left as it was.
  f32 t = *time;
  AnimTrack_Interp(mpRail, cursor, &t, value);
  const V_t local{value[0], value[1], value[2]};
  Mtx_MulV(&GetOwner()->mWorld, &local, out);
}

void RailCameraComponent::GetClosestPosition(V_t* out, const V_t* pos) {
  Search(pos);
  // Without a rail the time is still -1; it is raised to 0, and CalcPosition answers with the
  // owner's position.
  f32 t = mfCurrentTime < 0.0f ? 0.0f : mfCurrentTime;
  CalcPosition(&t, &mnCursor, out);
}

float RailCameraComponent::GetClosestTime(const V_t* pos) {
  Search(pos);
  // With a span of 200 and a current time of 50 the answer is 0.25.
  const f32 span = GetSpan();
  // A rail of one key (or none) has no span: it is all at its start.
  return span > 0.0f && mfCurrentTime >= 0.0f ? mfCurrentTime / span : 0.0f;
}

void RailCameraComponent::GetPositionAtTime(V_t* out, float fraction) {
  if (mfCurrentTime == -1.0f) {
    mfCurrentTime = fraction;
    mfTargetTime = fraction;
  }
  f32 t = fraction * GetSpan();
  CalcPosition(&t, &mnCursor, out);
}

RailCameraComponent* RailCameraComponent_Find(u32 id) {
  ComponentContainer* c = ComponentContainerMgr::FindContainer(id);
  if (c == nullptr) return nullptr;
  return static_cast<RailCameraComponent*>(c->GetComponentByType(RailCameraComponent::kType));
}
