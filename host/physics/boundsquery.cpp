#include "host/physics/boundsquery.h"

#include "host/physics/bulletaccess.h"
#include "host/physics/raycast.h"
#include "host/physics/shapes.h"

namespace {

// Visits the leaves of a broadphase tree whose boxes overlap the query's and
// notes whether one of them is a fixed body a ray would be tested against.
struct FixedBodyNear : btDbvt::ICollide {
  void Process(const btDbvtNode* leaf) override {
    if (mbFound) return;
    const auto* proxy = static_cast<const btBroadphaseProxy*>(leaf->data);
    // A fixed body is static to Bullet: read from the object in hand, the
    // flag passes over the moving ones without a read of the body's motion.
    if (!static_cast<const btCollisionObject*>(proxy->m_clientObject)->isStaticObject()) return;
    const hkpCollidable* collidable = hkpBulletAccess::collidable(proxy);
    if (collidable == nullptr || collidable->getType() != HK_BROAD_PHASE_ENTITY) return;
    // As a ray chooses what it tests (host/physics/world.cpp).
    if (collidable->getShape() == nullptr || hkpSensorCallbackOf(collidable->getShape()) != nullptr) return;
    mbFound = mpFilter == nullptr || mpFilter->isCollisionEnabled(mRay, *collidable);
  }

  const hkpCollisionFilter* mpFilter = nullptr;
  hkpWorldRayCastInput mRay;
  bool mbFound = false;
};

}  // namespace

bool hkpAnyFixedBodyNear(const hkpWorld* world, const hkAabb& box, u32 filterInfo) {
  if (world == nullptr) return false;
  btDbvtBroadphase& broadphase = hkpBulletAccess::world(world)->broadphase;
  const btDbvtVolume volume = btDbvtVolume::FromMM(ToBullet(box.m_min), ToBullet(box.m_max));
  FixedBodyNear near;
  near.mpFilter = world->getCollisionFilter();
  near.mRay.m_from = box.m_min;
  near.mRay.m_to = box.m_max;
  near.mRay.m_filterInfo = filterInfo;
  // The tree of the objects that moved lately and the one of those that
  // stand still (where a fixed body goes once it is in).
  for (const btDbvt& set : broadphase.m_sets) {
    set.collideTV(set.m_root, volume, near);
    if (near.mbFound) return true;
  }
  return false;
}
