/*
 * Lets a person follow a path track that is kept in its object's own space. Init fetches the track
 * and sets the active flag; positions go through ToLocal before a search, and points on the track
 * come back through WorldPoint. FindNearestSpline and TestLedgeGrab also look at the splines
 * listed for either end, which Connected finds by container id. The track may be null, so the
 * public methods test for it, while WorldPoint, UnitDerivative and EndGrabs rely on their callers
 * to have done so.
 */
#include "components/splinepathcomponent.h"

#include <cmath>

#include "character/pathtrack.h"
#include "entity/componentcontainer.h"
#include "entity/componentcontainermgr.h"

template class ComponentFactoryOf<SplinePathComponent>;

#define SPL_FIELD_ID(id, field, kind) \
  ComponentStructDescEntry { id, kind, offsetof(SplinePathComponentParams, field), 0, nullptr, 0 }
// The offsets follow the struct when its fields move, but the ids are plain numbers and have to be
// kept with their fields by hand.
const ComponentStructDescEntry aSplinePathComponentStructDesc[7] = {
    SPL_FIELD_ID(0x28A5A514u, isactive, FieldWord),     SPL_FIELD_ID(0x8B630753u, onmessage, FieldWord),
    SPL_FIELD_ID(0xD14A8998u, offmessage, FieldWord),   SPL_FIELD_ID(0xAE72A393u, startsplines, FieldList),
    SPL_FIELD_ID(0xD2F554E3u, endsplines, FieldList),   SPL_FIELD_ID(0x91C25719u, grabstart, FieldWord),
    SPL_FIELD_ID(0x3AD6EE2Eu, grabend, FieldWord),
};
#undef SPL_FIELD_ID

namespace {

// Key type and stride are checked; a key needs its time and a point.
constexpr u32 kSplineKeyWords = 4;
// Starts the searches for a smallest value, so a height or distance must be below it to be taken;
// GetDistanceToSpline returns it when there is no result.
constexpr f32 kNothing = 1e8f;
// The person stands level with a spline closer than this.
constexpr f32 kLevel = 0.15f;
// A grabbable start within this distance across is the one to grab.
constexpr f32 kStartReach = 1.0f;

// An unset list counts as empty, so the loops over it never touch the null pointer.
u32 ListCount(const ComponentListHeader* list) { return list != nullptr ? list->count.get() : 0u; }

}  // namespace

SplinePathComponent::SplinePathComponent(u32 name, ComponentContainer* owner, const void* params)
    : Component(name, owner) {
  kParams.Copy(&mParams, params);
}

void SplinePathComponent::LoadParams(const ComponentHeader* items, int existed) {
  kParams.Load(&mParams, this, items, existed);
}

void SplinePathComponent::Init() {
  // Replaces the whole flags word, where PersistenceReset changes the active bit alone.
  mnFlags = mParams.isactive != 0u ? kActive : 0;
  mpTrack = PathTrack_OfRecord(GetOwner()->GetRomInstance(), kSplineKeyWords, "SplinePathComponent");
}

void SplinePathComponent::Message(u32 msg) {
  // These are two separate tests: with one id for both messages the bit is set and then cleared,
  // so the spline ends inactive.
  if (msg == mParams.onmessage) mnFlags |= kActive;
  if (msg == mParams.offmessage) mnFlags &= static_cast<u16>(~kActive);
}

const void* SplinePathComponent::PersistenceLoad(const void* p) {
  const auto* bytes = static_cast<const u8*>(p);
  // The saved word has 32 bits and the flags 16: the upper half is dropped here, and
  // PersistenceSave writes it as zero.
  mnFlags = static_cast<u16>(host::ReadBig<u32>(bytes) & 0xFFFFu);
  return bytes + 4;
}

void* SplinePathComponent::PersistenceSave(void* p) {
  auto* bytes = static_cast<u8*>(p);
  host::WriteBig<u32>(bytes, mnFlags);
  return bytes + 4;
}

void SplinePathComponent::PersistenceReset() {
  mnFlags = mParams.isactive != 0u ? static_cast<u16>(mnFlags | kActive) : static_cast<u16>(mnFlags & ~kActive);
}

f32 SplinePathComponent::StartTime() const { return mpTrack != nullptr ? PathTrack_Start(mpTrack) : 0.0f; }

f32 SplinePathComponent::EndTime() const { return mpTrack != nullptr ? PathTrack_Stop(mpTrack) : 0.0f; }

V_t SplinePathComponent::ToLocal(const V_t& position) const {
  Mtx_t inverse;
  // The inverse is taken from the owner's matrix on each call, so the result stays right when the
  // object moves.
  Mtx_FastInverse(&inverse, &GetOwner()->mWorld);
  V_t local;
  Mtx_MulV(&inverse, &position, &local);
  return local;
}

bool SplinePathComponent::Closest(const V_t& position, f32* time, f32* distance) const {
  if (mpTrack == nullptr) return false;
  const V_t local = ToLocal(position);
  // A null key and a window of 0 go over the whole track, unlike the search in FindNearestSpline,
  // which stays around the last key.
  return AnimTrack_FindClosest(mpTrack, &local, nullptr, 0, time, distance) != 0;
}

V_t SplinePathComponent::WorldPoint(f32 t, u16* key) const {
  const V_t local = PathTrack_Point(mpTrack, t, key);
  V_t world;
  Mtx_MulV(&GetOwner()->mWorld, &local, &world);
  return world;
}

// The key is a copy, so the caller's cursor does not move. Without a track, out keeps its old
// value.
void SplinePathComponent::GetPosVec(f32 t, V_t* out, u16 key) {
  if (mpTrack != nullptr) *out = WorldPoint(t, &key);
}

V_t SplinePathComponent::UnitDerivative(f32 t) const {
  u16 key = 0;
  V_t d = PathTrack_Derivative(mpTrack, t, &key);
  V_Norm(&d);
  return d;
}

// An unknown id, a container without a spline, an inactive spline and one without a track all give
// null, so callers can use the track of a non-null result untested.
SplinePathComponent* SplinePathComponent::Connected(u32 containerId) {
  ComponentContainer* c = ComponentContainerMgr::FindContainer(containerId);
  auto* spline = c != nullptr ? static_cast<SplinePathComponent*>(c->GetComponentByType(kType)) : nullptr;
  return spline != nullptr && spline->IsActive() && spline->mpTrack != nullptr ? spline : nullptr;
}

// On entry key and time say where the person was on this spline; on return they belong to the
// returned spline, which may be another. A connected spline can win even when this one holds the
// person. Without a track nothing is written.
SplinePath* SplinePathComponent::FindNearestSpline(const V_t* position, u16& key, f32* time, V_t* out) {
  if (mpTrack == nullptr) return this;
  SplinePathComponent* taken = nullptr;
  V_t takenPoint{};
  f32 best = kNothing;
  // A candidate holds the person when it lies below it, or at most a little
  // above, and higher than any other so far.
  auto take = [&](SplinePathComponent* spline, f32 t, u16 k, const V_t& point) {
    // With the person at y 2.0, a spline at 1.5 gives 0.5; one at 1.9 gives 0.1 and replaces it;
    // one at 2.1 gives -0.1 and replaces that; one at 2.2 gives -0.2 and is refused.
    const f32 height = position->y - point.y;
    if (!(height >= -kBelowTolerance && height < best)) return;
    taken = spline;
    *time = t;
    key = k;
    takenPoint = point;
    best = height;
  };

  // 1. This spline, near where the person was.
  if (IsActive()) {
    const V_t local = ToLocal(*position);
    u16 k = key;
    f32 t = 0, distance = 0;
    if (AnimTrack_FindClosest(mpTrack, &local, &k, 2, &t, &distance) != 0) {
      const V_t point = WorldPoint(t, &k);
      take(this, t, k, point);
    }
  }

  // 2, 3. The end the person is nearer to, and the splines connected there.
  const f32 first = StartTime(), last = EndTime(), span = last - first;
  // The time is the one just found if this spline was taken, else the caller's old one. On a track
  // from 0 to 10, time 4 gives 0.4, the start half, and 5 gives 0.5, the end half. A span of 0
  // skips the division and counts as the end half.
  const bool startHalf = span != 0.0f && (*time - first) / span < 0.5f;
  const ComponentListHeader* starts = mParams.startsplines.get();
  const ComponentListHeader* ends = mParams.endsplines.get();
  const ComponentListHeader* list = nullptr;
  if (startHalf) {
    // When this spline does not hold the person, time and out go to its end first; they stay there
    // if no connected spline is found either.
    if (taken == nullptr) {
      if (out != nullptr) GetPosVec(first, out, 0);
      *time = first;
    }
    // An end with no connections uses the list of the other end.
    list = ListCount(starts) != 0 ? starts : ends;
  } else {
    if (taken == nullptr) {
      if (out != nullptr) GetPosVec(last, out, static_cast<u16>(mpTrack->numKeys.get() - 1u));
      *time = last;
    }
    list = ListCount(ends) != 0 ? ends : starts;
  }

  // 4. Each connected spline by height.
  for (u32 i = 0; i < ListCount(list); ++i) {
    SplinePathComponent* spline = Connected(list->Word(i));
    f32 t = 0, distance = 0;
    if (spline == nullptr || !spline->Closest(*position, &t, &distance)) continue;
    u16 k = 0;
    const V_t point = spline->WorldPoint(t, &k);
    take(spline, t, k, point);
  }

  // 5. Taken by height.
  if (taken != nullptr) {
    if (out != nullptr) *out = takenPoint;
    return taken;
  }

  // 6. Else the nearest connected spline, else this one.
  f32 nearest = kNothing;
  // No spline passed the height test, so height no longer counts here and the smallest distance
  // wins; on a tie the earlier one in the list stays.
  for (u32 i = 0; i < ListCount(list); ++i) {
    SplinePathComponent* spline = Connected(list->Word(i));
    f32 t = 0, distance = 0;
    if (spline == nullptr || !spline->Closest(*position, &t, &distance) || !(distance < nearest)) continue;
    taken = spline;
    nearest = distance;
    *time = t;
  }
  // Inactive and with nothing connected, this spline still carries the person.
  if (taken == nullptr) taken = this;
  // The time may now belong to another track, where the old key means nothing. Evaluating from key
  // 0 brings the cursor to that time; the point itself is not needed.
  key = 0;
  (void)PathTrack_Point(taken->mpTrack, *time, &key);
  return taken;
}

f32 SplinePathComponent::GetSplinePosition(V_t* position, u16& key) {
  if (mpTrack == nullptr) return 0.0f;
  f32 t = 0, distance = 0;
  // If the search finds nothing, the position is put at the start of the track, with the cursor
  // set back to match.
  if (!Closest(*position, &t, &distance)) {
    t = StartTime();
    key = 0;
  }
  *position = WorldPoint(t, &key);
  return t;
}

f32 SplinePathComponent::GetSplineTangent(V_t* out, f32 t, u16& key) {
  if (mpTrack == nullptr) {
    *out = V_t{1, 0, 0};
    return 0.0f;
  }
  *out = PathTrack_Derivative(mpTrack, t, &key);
  return V_Norm(out);
}

f32 SplinePathComponent::GetDistanceToSpline(const V_t& position) {
  f32 t = 0, distance = kNothing;
  return Closest(position, &t, &distance) ? distance : kNothing;
}

void SplinePathComponent::GetLedgePosition(const V_t& position, V_t& point, V_t& direction, f32) {
  if (mpTrack == nullptr) return;
  if (mParams.grabstart != 0u) {
    GetPosVec(StartTime(), &point, 0);
    // Height is left out: offsets of 0.3 in x and 0.4 in z make 0.5, within reach whatever y is.
    const f32 dx = position.x - point.x, dz = position.z - point.z;
    if (std::sqrt(dx * dx + dz * dz) <= kStartReach) {
      // The derivative at the start points into the spline, so it is turned round to point out of
      // it, as the one at the end already does.
      const V_t d = UnitDerivative(StartTime());
      direction = V_t{-d.x, -d.y, -d.z};
      return;
    }
  }
  GetPosVec(EndTime(), &point, static_cast<u16>(mpTrack->numKeys.get() - 1u));
  direction = UnitDerivative(EndTime());
}

// The point is written before the distance test, so after a false result it holds the refused end;
// direction is written on success alone. An offset of (3, 0, 4) gives 25 and still grabs with
// radius 5.
bool SplinePathComponent::EndGrabs(const V_t& position, f32 t, bool start, f32 radius, V_t& point,
                                   V_t& direction) {
  GetPosVec(t, &point, start ? 0 : static_cast<u16>(mpTrack->numKeys.get() - 1u));
  const f32 dx = position.x - point.x, dy = position.y - point.y, dz = position.z - point.z;
  if (dx * dx + dy * dy + dz * dz > radius * radius) return false;
  const V_t d = UnitDerivative(t);
  direction = start ? V_t{-d.x, -d.y, -d.z} : d;
  return true;
}

SplinePathComponent* SplinePathComponent::TestLedgeGrab(const V_t& position, V_t& point, V_t& direction, f32 radius,
                                                        int skipOwnEnds) {
  // The start is tried first and a success there skips the end, so point and direction belong to
  // the end that grabbed.
  auto ends = [&](SplinePathComponent* s) {
    return (s->mParams.grabstart != 0u && s->EndGrabs(position, s->StartTime(), true, radius, point, direction)) ||
           (s->mParams.grabend != 0u && s->EndGrabs(position, s->EndTime(), false, radius, point, direction));
  };
  if (skipOwnEnds == 0 && mpTrack != nullptr) {
    f32 t = 0, distance = 0;
    if (!Closest(position, &t, &distance)) t = StartTime();
    V_t nearest{};
    GetPosVec(t, &nearest, 0);
    // Being level with this spline ends the whole search, connections included. A non-zero
    // skipOwnEnds leaves out this test too.
    if (std::fabs(position.y - nearest.y) < kLevel) return nullptr;
    if (ends(this)) return this;
  }
  // Order decides, not distance: start connections come before end connections, and the first that
  // grabs is returned.
  for (const ComponentListHeader* list : {mParams.startsplines.get(), mParams.endsplines.get()}) {
    for (u32 i = 0; i < ListCount(list); ++i) {
      SplinePathComponent* spline = Connected(list->Word(i));
      if (spline != nullptr && ends(spline)) return spline;
    }
  }
  return nullptr;
}
