#include "host/physics/boundsquery.h"

#include "host/physics/bulletaccess.h"
#include "host/physics/raycast.h"
#include "host/physics/shapes.h"

namespace {

// Visits the leaves of a broadphase tree whose boxes overlap the query's,
// and notes whether one of them is a candidate that `accept` takes.
struct CandidateNear : btDbvt::ICollide {
  void Process(const btDbvtNode* leaf) override {
    if (mbFound) return;
    const auto* proxy = static_cast<const btBroadphaseProxy*>(leaf->data);
    const hkpCollidable* collidable = hkpBulletAccess::collidable(proxy);
    // As a ray chooses what it tests (host/physics/world.cpp).
    if (collidable == nullptr || collidable->getShape() == nullptr) return;
    if (hkpSensorCallbackOf(collidable->getShape()) != nullptr) return;
    if (mpFilter != nullptr && !mpFilter->isCollisionEnabled(mRay, *collidable)) return;
    mbFound = mpAccept(*collidable);
  }

  const hkpCollisionFilter* mpFilter = nullptr;
  hkpWorldRayCastInput mRay;
  bool (*mpAccept)(const hkpCollidable&) = nullptr;
  bool mbFound = false;
};

}  // namespace

bool hkpAnyRayCandidateNear(const hkpWorld* world, const hkAabb& box, u32 filterInfo,
                            bool (*accept)(const hkpCollidable& root)) {
  if (world == nullptr || accept == nullptr) return false;
  btDbvtBroadphase& broadphase = hkpBulletAccess::world(world)->broadphase;
  const btDbvtVolume volume = btDbvtVolume::FromMM(ToBullet(box.m_min), ToBullet(box.m_max));
  CandidateNear near;
  near.mpFilter = world->getCollisionFilter();
  near.mRay.m_from = box.m_min;
  near.mRay.m_to = box.m_max;
  near.mRay.m_filterInfo = filterInfo;
  near.mpAccept = accept;
  // The moving objects' tree and the one of those that stand still.
  for (const btDbvt& set : broadphase.m_sets) {
    set.collideTV(set.m_root, volume, near);
    if (near.mbFound) return true;
  }
  return false;
}
