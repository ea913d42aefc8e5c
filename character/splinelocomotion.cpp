#include "character/splinelocomotion.h"

#include <cmath>

#include "character/animkeys.h"
#include "character/personmath.h"
#include "character/personsim.h"
#include "character/personsimdesc.h"
#include "entity/instancerecord.h"
#include "entity/streamedinstance.h"
#include "host/os.h"

V_t SplineLocoMotion::m_zerovec = {0.0f, 0.0f, 0.0f};

namespace {

// The entry of an instance record that holds its path: the same track the
// world's spline paths walk. A record without one offers its first track.
constexpr u32 kPathTrackEntry = ROMINSTANCE_ENTRY_FIRST_TRACK + 3;

using personmath::Dot;

// The path track of a resident record, checked against the bytes of its entry;
// null (reported) when there is none fit to walk: a vector track with keys.
const AnimTrack* PathTrackOf(const RomInstance* record, int instanceId) {
  u32 size = 0;
  const be_u32* data = RomInstance_FindStreamEntry(record, kPathTrackEntry, &size);
  for (u32 k = 0; data == nullptr && k < ROMINSTANCE_NUM_TRACKS; ++k) {
    data = RomInstance_FindStreamEntry(record, ROMINSTANCE_ENTRY_FIRST_TRACK + k, &size);
  }
  if (data == nullptr) {
    OSReport("SplineLocoMotion: instance 0x%08X has no animation track to walk\n", static_cast<u32>(instanceId));
    return nullptr;
  }
  const auto* track = reinterpret_cast<const AnimTrack*>(data);
  const char* why = nullptr;
  if (!AnimTrack_Check(track, size, &why)) {
    OSReport("SplineLocoMotion: the track of instance 0x%08X is refused: %s\n", static_cast<u32>(instanceId),
             why != nullptr ? why : "bad track");
    return nullptr;
  }
  if (track->numKeys.get() == 0 || AnimKeyType_OutputFloats(track->keyType) != 3) {
    OSReport("SplineLocoMotion: the track of instance 0x%08X is no path (key type %u, %u keys)\n",
             static_cast<u32>(instanceId), track->keyType, track->numKeys.get());
    return nullptr;
  }
  return track;
}

}  // namespace

SplineLocoMotion::SplineLocoMotion(PersonSim* person, int instanceId) : mpPerson(person) {
  StreamedInstance* entry = StreamedInstance_Create(static_cast<u32>(instanceId), 0, 0);
  const RomInstance* record = entry != nullptr ? entry->RomInstance() : nullptr;
  if (record == nullptr) {
    OSReport("SplineLocoMotion: instance 0x%08X is not resident; the person stays where it is\n",
             static_cast<u32>(instanceId));
  } else if ((mpTrack = PathTrackOf(record, instanceId)) != nullptr) {
    const Q_t q{record->rotation[0].get(), record->rotation[1].get(), record->rotation[2].get(),
                record->rotation[3].get()};
    Mtx_Q(&mPathMtx, &q);
    for (int c = 0; c < 3; ++c) mPathMtx.m[3][c] += record->position[c].get();
    mfStartTime = AnimTrack_KeyTime(mpTrack, 0);
    mfEndTime = AnimTrack_KeyTime(mpTrack, mpTrack->numKeys.get() - 1u);
  }
  if (entry != nullptr) entry->Delete(0);
  if (mpTrack != nullptr) mpPerson->mvPos = PathPoint(mfStartTime);
}

V_t SplineLocoMotion::PathPoint(f32 t) {
  f32 value[3] = {0.0f, 0.0f, 0.0f};
  AnimTrack_Interp(mpTrack, &mnKey, &t, value);
  const V_t local{value[0], value[1], value[2]};
  V_t world;
  Mtx_MulV(&mPathMtx, &local, &world);
  return world;
}

V_t SplineLocoMotion::Derivative(f32 t) {
  f32 value[3] = {0.0f, 0.0f, 0.0f};
  AnimTrack_InterpD(mpTrack, &mnKey, t, value);
  const V_t local{value[0], value[1], value[2]};
  V_t world;
  Mtx_MulV3(&mPathMtx, &local, &world);
  return world;
}

V_t* SplineLocoMotion::GetDirection() {
  mvDirection = personmath::Row(mpPerson->mMtx, 2);
  return &mvDirection;
}

void SplineLocoMotion::UpdateMotion(float dt) {
  if (mpTrack == nullptr) return;
  mfVertVel = mfVertVel + mfVertVelChange - kGravity * dt;
  mfVertVelChange = 0.0f;
  mpPerson->mvPos.y += mfVertVel * dt;
}

void SplineLocoMotion::CalcNewPosition(float dt) {
  if (mpTrack == nullptr) return;
  PersonSim& person = *mpPerson;
  mfTime = std::fmin(std::fmax(mfTime, mfStartTime), mfEndTime);

  V_t tangent = Derivative(mfTime + dt);
  V_Norm(&tangent);
  const f32 along = Dot(tangent, person.mvMoveDir);
  const bool moving = Dot(person.mvMoveDir, person.mvMoveDir) > 0.0f;
  const int direction = moving && along > kMoveThreshold ? 1 : along < -kMoveThreshold ? -1 : 0;

  if (direction != 0) {
    const V_t d = Derivative(mfTime);
    const f32 length = std::sqrt(Dot(d, d));
    // One over the derivative's length per update, whatever dt. A frame of no
    // time, or a track standing still here, does not advance.
    if (dt > 0.0f && length > 0.0f && std::isfinite(length)) mfTime += static_cast<f32>(direction) / length;
    const f32 speed = person.mpDesc != nullptr ? person.mpDesc->speedMax.get() : 0.0f;
    V_SetLength(&person.mvVel, &d, static_cast<f32>(direction) * speed);
  }

  // The time is clamped at the start of the next update; the body is placed
  // at the end already, so that a track that repeats does not show its start.
  const V_t point = PathPoint(std::fmin(std::fmax(mfTime, mfStartTime), mfEndTime));
  person.mfGroundY = point.y;
  if (point.y < person.mvPos.y) {
    person.mvPos.x = point.x;
    person.mvPos.z = point.z;
  } else {
    person.mvPos = point;
    mfVertVel = 0.0f;
  }
  if (direction == 0) person.mvVel = V_t{0.0f, mfVertVel, 0.0f};
}

int SplineLocoMotion::IsInAir(float, float) {
  constexpr f32 kDefaultGroundDist = 1.5f;
  const f32 groundDist = mpPerson->mpDesc != nullptr ? mpPerson->mpDesc->maxgrounddist.get() : kDefaultGroundDist;
  return mpPerson->mvPos.y - mpPerson->mfGroundY > groundDist ? 1 : 0;
}

int SplineLocoMotion::IsHitGround() { return mpPerson->mvPos.y - mpPerson->mfGroundY < kLandMargin ? 1 : 0; }

LocoMotion* CreateSplineLocoMotion(PersonSim* person, int instanceId) {
  return new SplineLocoMotion(person, instanceId);
}
