// A segment cast through the physics world and through every non-player
// person; the nearest hits come back in the caller's array, sorted by
// fraction. When the array is full a nearer hit replaces the farthest one, so
// the array always holds the nearest maxHits of what was met.
#include <cmath>
#include <cstdlib>

#include "character/personmath.h"
#include "character/personsim.h"
#include "character/personsimdesc.h"
#include "character/personsimmgr.h"
#include "core/snipgeom.h"
#include "host/physics/world.h"
#include "physics/havokphysics.h"

using namespace personmath;

void PersonRayHitCollector::Rearm(PersonRayCastHitObject* hits, int capacity) {
  m_earlyOutHitFraction = 1.0f;
  mnCount = 0;
  mnCapacity = capacity > 0 ? capacity : 0;
  mpHits = hits;
}

void PersonRayHitCollector::AddHit(const PersonRayCastHitObject& hit) {
  if (mnCount < mnCapacity) {
    mpHits[mnCount++] = hit;
    return;
  }
  if (mnCount == 0) return;
  int farthest = 0;
  for (int i = 1; i < mnCount; ++i) {
    if (mpHits[i].fraction > mpHits[farthest].fraction) farthest = i;
  }
  m_earlyOutHitFraction = mpHits[farthest].fraction;
  if (hit.fraction < mpHits[farthest].fraction) mpHits[farthest] = hit;
}

void PersonRayHitCollector::addRayHit(const hkpCdBody& body, const hkpShapeRayCastCollectorOutput& out) {
  // Only bodies count: a phantom's volume is nothing the ray can meet.
  const hkpCollidable* root = body.getRootCollidable();
  if (root == nullptr || root->getType() != HK_BROAD_PHASE_ENTITY || root->getOwner() == nullptr) return;
  AddHit({root->getOwner(), nullptr, out.m_hitFraction, {out.m_normal.x, out.m_normal.y, out.m_normal.z}, -1});
}

int PersonRayHitCollector::SortCB(const void* a, const void* b) {
  const f32 fa = static_cast<const PersonRayCastHitObject*>(a)->fraction;
  const f32 fb = static_cast<const PersonRayCastHitObject*>(b)->fraction;
  return fa < fb ? -1 : (fa > fb ? 1 : 0);
}

namespace {

constexpr f32 kOnAxis2 = 1e-8f;

// The person as one upright capsule from its feet to proxylength +
// proxyradius above them.
bool HitBigCapsule(const PersonSim* p, const V_t& from, const V_t& to, PersonRayCastHitObject* hit) {
  const PersonSimDesc& d = *p->mpDesc;
  const f32 radius = d.proxyradius;
  const V_t ray = Sub(to, from);
  const V_t body{0.0f, static_cast<f32>(d.proxylength) + radius, 0.0f};
  f32 t1 = 0.0f;
  f32 t2 = 0.0f;
  const f32 dist2 = Dist_SegmentSegment(&from, &ray, &p->mvPos, &body, &t1, &t2);
  if (dist2 > radius * radius) return false;
  const V_t onRay = Add(from, Scale(ray, t1));
  const V_t onBody = Add(p->mvPos, Scale(body, t2));
  const V_t away = Sub(onRay, onBody);
  // A ray through the axis has no side to come from: it faces the ray.
  const V_t normal = LenSq(away) > kOnAxis2 ? Unit(away) : Unit(Scale(ray, -1.0f));
  *hit = {nullptr, const_cast<PersonSim*>(p), t1, normal, -1};
  return true;
}

}  // namespace

int PersonSimMgr::DoRayCastList(const V_t* from, const V_t* to, unsigned int filterInfo,
                                PersonRayCastHitObject* hits, int maxHits) {
  PersonRayHitCollector& collector = *mpRayCollector;
  collector.Rearm(hits, maxHits);

  if (hkpWorld* world = HavokPhysics::GetWorld()) {
    hkpWorldRayCastInput input;
    input.m_from = hkVector4(from->x, from->y, from->z, 0.0f);
    input.m_to = hkVector4(to->x, to->y, to->z, 0.0f);
    input.m_enableShapeCollectionFilter = false;
    input.m_filterInfo = filterInfo;
    world->castRay(input, collector);
  }

  for (int pool = 0; pool < kPersonPools; ++pool) {
    for (int i = 0; i < manCapacity[pool]; ++i) {
      const PoolEntry& e = mapEntries[pool][i];
      if (e.inUse == 0 || e.person->mnPlayer > 0) continue;
      PersonSim* p = e.person;
      PersonRayCastHitObject hit{};
      if (p->mpDesc->raytestbigcapsule != 0) {
        if (HitBigCapsule(p, *from, *to, &hit)) collector.AddHit(hit);
        continue;
      }
      f32 fraction = 0.0f;
      int part = -1;
      V_t normal{};
      if (p->IntersectSegmentCapsules(from, to, &fraction, &part, &normal) != 0) {
        collector.AddHit({nullptr, p, fraction, normal, part});
      }
    }
  }

  if (collector.mnCount > 1) std::qsort(hits, static_cast<std::size_t>(collector.mnCount), sizeof(PersonRayCastHitObject),
             PersonRayHitCollector::SortCB);
  return collector.mnCount;
}
