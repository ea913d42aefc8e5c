// Ray casts, the box overlap test and the anti-gravity action.
#include <cmath>
#include <cstdlib>

#include "host/physics/boundsquery.h"
#include "physics/havokphysics.h"

namespace {

hkpWorldRayCastInput RayInput(const V_t* from, const V_t* to, unsigned filterWord) {
  hkpWorldRayCastInput input;
  input.m_from = HavokPhysics::ToKitVector(*from);
  input.m_to = HavokPhysics::ToKitVector(*to);
  input.m_enableShapeCollectionFilter = false;
  input.m_filterInfo = filterWord;
  return input;
}

// Keeps the nearest hit of a fixed body; every other hit (a moving or
// key-framed body, a phantom) is passed over, so however many of them lie
// nearer on the ray they hide nothing behind them. Their shapes are not
// even tested (m_fixedBodiesOnly).
class NearestFixedCollector : public hkpRayHitCollector {
 public:
  NearestFixedCollector() { m_fixedBodiesOnly = true; }
  void addRayHit(const hkpCdBody& cdBody, const hkpShapeRayCastCollectorOutput& hitInfo) override {
    hkpRigidBody* body = hkpGetRigidBody(cdBody.getRootCollidable());
    if (body == nullptr || body->getMotionType() != hkpMotion::MOTION_FIXED) return;
    if (hitInfo.m_hitFraction >= m_earlyOutHitFraction) return;
    m_earlyOutHitFraction = hitInfo.m_hitFraction;
    mNormal = hitInfo.m_normal;
    mbHit = true;
  }

  bool mbHit = false;
  hkVector4 mNormal;
};

// The fixed bodies a ray enters, each with the fraction of the way at which
// it enters (a ray that starts inside a body does not enter it).
class FixedEntriesCollector : public hkpRayHitCollector {
 public:
  static constexpr int kMost = 16;
  FixedEntriesCollector() { m_fixedBodiesOnly = true; }
  void addRayHit(const hkpCdBody& cdBody, const hkpShapeRayCastCollectorOutput& hitInfo) override {
    hkpRigidBody* body = hkpGetRigidBody(cdBody.getRootCollidable());
    if (body == nullptr || body->getMotionType() != hkpMotion::MOTION_FIXED) return;
    for (int i = 0; i < mnCount; ++i) {
      if (mapBodies[i] == body) {
        if (hitInfo.m_hitFraction < mafEntries[i]) mafEntries[i] = hitInfo.m_hitFraction;
        return;
      }
    }
    if (mnCount == kMost) return;
    mapBodies[mnCount] = body;
    mafEntries[mnCount] = hitInfo.m_hitFraction;
    ++mnCount;
  }
  // The fraction at which the ray enters body, or a negative number.
  float EntryOf(const hkpRigidBody* body) const {
    for (int i = 0; i < mnCount; ++i) {
      if (mapBodies[i] == body) return mafEntries[i];
    }
    return -1.0f;
  }

  const hkpRigidBody* mapBodies[kMost] = {};
  float mafEntries[kMost] = {};
  int mnCount = 0;
};

}  // namespace

int HavokPhysics::DoRayCast(const V_t* from, const V_t* to, unsigned filterWord, float* fraction, V_t* normal,
                            hkpRigidBody** body) {
  if (mpWorld == nullptr) return 0;
  hkpWorldRayCastOutput output;
  mpWorld->castRay(RayInput(from, to, filterWord), output);
  // The nearest hit may be a phantom; a body behind it does not count.
  hkpRigidBody* hit = output.hasHit() ? hkpGetRigidBody(output.m_rootCollidable) : nullptr;
  if (hit == nullptr) return 0;
  if (fraction != nullptr) *fraction = output.m_hitFraction;
  if (normal != nullptr) *normal = FromKitVector(output.m_normal);
  if (body != nullptr) *body = hit;
  return 1;
}

int HavokPhysics::DoRayCastFixed(const V_t* from, const V_t* to, unsigned filterWord, float* fraction, V_t* normal) {
  if (mpWorld == nullptr) return 0;
  NearestFixedCollector collector;
  mpWorld->castRay(RayInput(from, to, filterWord), collector);
  if (!collector.mbHit) return 0;
  if (fraction != nullptr) *fraction = collector.m_earlyOutHitFraction;
  if (normal != nullptr) *normal = FromKitVector(collector.mNormal);
  return 1;
}

void HavokPhysics::RayHitCollector::Prepare(RayCastHitObject* hits, int capacity, const V_t* from, const V_t* to) {
  m_earlyOutHitFraction = 1.0f;
  mnHits = 0;
  mnMaxHits = capacity;
  mpHits = hits;
  mvFrom = *from;
  mvTo = *to;
}

void HavokPhysics::RayHitCollector::addRayHit(const hkpCdBody& cdBody, const hkpShapeRayCastCollectorOutput& hitInfo) {
  hkpRigidBody* body = hkpGetRigidBody(cdBody.getRootCollidable());
  if (body == nullptr) return;
  RayCastHitObject* entry;
  if (mnHits < mnMaxHits) {
    entry = &mpHits[mnHits++];
  } else {
    int farthest = 0;
    float best = -1.0f;
    for (int i = 0; i < mnHits; ++i) {
      if (mpHits[i].fraction > best) {
        best = mpHits[i].fraction;
        farthest = i;
      }
    }
    // A full array keeps the nearest hits: a hit no nearer than all of them
    // is dropped rather than put in place of a nearer one.
    if (hitInfo.m_hitFraction >= best) return;
    entry = &mpHits[farthest];
  }
  entry->body = body;
  entry->fraction = hitInfo.m_hitFraction;
  entry->normal = FromKitVector(hitInfo.m_normal);
  if (mnHits == mnMaxHits) {
    float farthest = -1.0f;
    for (int i = 0; i < mnHits; ++i)
      if (mpHits[i].fraction > farthest) farthest = mpHits[i].fraction;
    m_earlyOutHitFraction = farthest;
  }
}

int HavokPhysics::RayHitCollector::SortCB(const void* a, const void* b) {
  const float fa = static_cast<const RayCastHitObject*>(a)->fraction;
  const float fb = static_cast<const RayCastHitObject*>(b)->fraction;
  return fa < fb ? -1 : (fa > fb ? 1 : 0);
}

int HavokPhysics::DoRayCastList(const V_t* from, const V_t* to, unsigned filterWord, RayCastHitObject* hits,
                                int maxHits) {
  if (mpWorld == nullptr || mpRayHitCollector == nullptr || hits == nullptr || maxHits < 1) return 0;
  RayHitCollector& collector = *mpRayHitCollector;
  collector.Prepare(hits, maxHits, from, to);
  mpWorld->castRay(RayInput(from, to, filterWord), collector);
  std::qsort(hits, static_cast<std::size_t>(collector.mnHits), sizeof(RayCastHitObject), RayHitCollector::SortCB);
  return collector.mnHits;
}

int HavokPhysics::DoPhantomTest(const V_t* min, const V_t* max, unsigned filterWord, const hkpRigidBody* ignore,
                                const hkpPhantom* ignorePhantom) {
  if (mpWorld == nullptr) return 0;
  hkAabb box;
  box.m_min = ToKitVector(*min);
  box.m_max = ToKitVector(*max);
  auto* phantom = new hkpAabbPhantom(box, filterWord);
  PhantomListener listener;
  listener.mBox = box;
  listener.mpIgnore = ignore;
  listener.mpIgnorePhantom = ignorePhantom;
  phantom->addPhantomOverlapListener(&listener);
  // Adding the phantom reports every overlapping object that the filter lets
  // meet the word; removing it reports them again as removed.
  mpWorld->addPhantom(phantom);
  const int count = listener.mnCount;
  mpWorld->removePhantom(phantom);
  phantom->removePhantomOverlapListener(&listener);
  phantom->removeReference();
  return count;
}

// The world's gravity is the kit's default, 9.8 down along y.
void HavokPhysics::AntiGravityAction::applyAction(const hkStepInfo& stepInfo) {
  auto* body = static_cast<hkpRigidBody*>(getEntity());
  const float mass = body->getRigidMotion()->getMass();
  body->activate();
  body->getRigidMotion()->applyForce(stepInfo.m_deltaTime, hkVector4(0, 9.8f * mass, 0));
}

void HavokPhysics::AddAntiGravityAction(hkpRigidBody* body) {
  if (mpWorld == nullptr || body == nullptr) return;
  auto* action = new AntiGravityAction(body);
  mpWorld->addAction(action);
  action->removeReference();
}

// A point far out beyond the segment's end: rays from there to its start
// enter every body that holds a point of it, and rays from its start out
// there enter every such body that does not hold its start. A body entered
// coming in but not going out holds the start; one entered going out no
// further than the segment's end holds that stretch of it. What a body
// seems to hold is told again along a level line through that point.
//
// A body holds no point of the segment unless its bounds (which hold all of
// its shape) come near the segment, and most segments asked about (a chest,
// an eye) have no fixed body's bounds near them at all: then no ray is cast.
// The nearness allows for the hair past the segment's end that a point may
// be told again at.
bool HavokPhysics::FixedBodyOnSegment(const V_t* from, const V_t* to, unsigned filterWord) {
  if (mpWorld == nullptr) return false;
  constexpr float kNear = 0.05f;
  hkAabb around;
  around.m_min = hkVector4(std::fmin(from->x, to->x) - kNear, std::fmin(from->y, to->y) - kNear,
                           std::fmin(from->z, to->z) - kNear);
  around.m_max = hkVector4(std::fmax(from->x, to->x) + kNear, std::fmax(from->y, to->y) + kNear,
                           std::fmax(from->z, to->z) + kNear);
  if (!hkpAnyFixedBodyNear(mpWorld, around, filterWord)) return false;
  constexpr float kBeyond = 40.0f;  // metres past the end, above the highest solid
  V_t dir{to->x - from->x, to->y - from->y, to->z - from->z};
  float length = std::sqrt(dir.x * dir.x + dir.y * dir.y + dir.z * dir.z);
  if (length > 1e-4f) {
    dir = {dir.x / length, dir.y / length, dir.z / length};
  } else {
    dir = {0.0f, 1.0f, 0.0f};
    length = 0.0f;
  }
  const float reach = length + kBeyond;
  const V_t far{from->x + dir.x * reach, from->y + dir.y * reach, from->z + dir.z * reach};
  FixedEntriesCollector comingIn;
  mpWorld->castRay(RayInput(&far, from, filterWord), comingIn);
  if (comingIn.mnCount == 0) return false;
  FixedEntriesCollector goingOut;
  mpWorld->castRay(RayInput(from, &far, filterWord), goingOut);
  const float end = length / reach;
  for (int i = 0; i < comingIn.mnCount; ++i) {
    const hkpRigidBody* body = comingIn.mapBodies[i];
    const float out = goingOut.EntryOf(body);
    if (out >= 0.0f && out > end) continue;
    // The point of the segment the body holds (its start, or a hair past
    // where the body begins), told again along a level line: a ray that
    // grazes a body's side within its rounded skin can be heard going one
    // way and not the other.
    const float along = out < 0.0f ? 0.0f : out * reach + 0.02f;
    const V_t held{from->x + dir.x * along, from->y + dir.y * along, from->z + dir.z * along};
    const V_t side{held.x + kBeyond, held.y, held.z};
    FixedEntriesCollector levelIn;
    mpWorld->castRay(RayInput(&side, &held, filterWord), levelIn);
    if (levelIn.EntryOf(body) < 0.0f) continue;
    FixedEntriesCollector levelOut;
    mpWorld->castRay(RayInput(&held, &side, filterWord), levelOut);
    if (levelOut.EntryOf(body) < 0.0f) return true;
  }
  return false;
}
