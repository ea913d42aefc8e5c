/*
 * Gives each phantom a Bullet ghost object whose overlap list the broadphase fills and the
 * listeners filter, and answers closest-point, penetration and cast queries from that list alone.
 * A move writes the transform to the ghost first and then refreshes the broadphase, which calls
 * the ghost's add and remove hooks and, through them, the listeners. A query can therefore meet an
 * object only if the ghost's broadphase box reached it beforehand, so a cast needs its path
 * covered first. Queries and broadphase updates hold the world's critical-operations lock, so an
 * updateBroadPhase made from a listener or collector is queued instead of nesting.
 */
#include "host/physics/phantom.h"

#include <algorithm>
#include <cmath>

#include <BulletCollision/CollisionShapes/btTriangleInfoMap.h>
#include <BulletCollision/CollisionShapes/btTriangleShape.h>

#include "host/physics/bulletaccess.h"
#include "host/physics/flatcorners.h"

namespace {

const hkpCollidable* CollidableOf(const btBroadphaseProxy* proxy) { return hkpBulletAccess::collidable(proxy); }

// AABB phantoms have no surface (nothing collides with their box), and
// sensor bodies only hear what overlaps them: queries pass through both.
bool HasNoSurface(const btCollisionObject* object) {
  const hkpCollidable* c = hkpBulletAccess::collidable(object);
  // An AABB phantom hands its base a null shape and a shape phantom hands it a real one, so the
  // null test tells them apart; shape phantoms stay visible to queries.
  if (c != nullptr && c->getType() == HK_BROAD_PHASE_PHANTOM && c->getShape() == nullptr) return true;
  return hkpIsSensorObject(object);
}

}  // namespace

// The object joins the list only after the listeners have run, so a listener that counts the
// overlaps during its callback does not find the new one yet. All listeners share one event, and
// the accept value left by the last of them to write it decides.
void hkpPhantomGhost::addOverlappingObjectInternal(btBroadphaseProxy* otherProxy, btBroadphaseProxy* /*thisProxy*/) {
  auto* other = static_cast<btCollisionObject*>(otherProxy->m_clientObject);
  // findLinearSearch returns the list's size when nothing matches, so any other result means the
  // object is already listed, and the listeners are not told twice. A rejected object is not
  // listed and would be announced again.
  if (m_overlappingObjects.findLinearSearch(other) != m_overlappingObjects.size()) return;
  hkpCollidableAddedEvent event{m_phantom, CollidableOf(otherProxy), HK_COLLIDABLE_ACCEPT};
  hkArray<hkpPhantomOverlapListener*>& listeners = m_phantom->m_overlapListeners;
  for (int i = 0; i < listeners.getSize(); ++i) listeners[i]->collidableAddedCallback(event);
  if (event.m_collidableAccept == HK_COLLIDABLE_ACCEPT) m_overlappingObjects.push_back(other);
}

// The object leaves the list before the listeners hear of it, the reverse of the order used when
// adding. Listeners also hear the end of an overlap they rejected, with wasAdded false.
void hkpPhantomGhost::removeOverlappingObjectInternal(btBroadphaseProxy* otherProxy, btDispatcher* /*dispatcher*/,
                                                      btBroadphaseProxy* /*thisProxy*/) {
  auto* other = static_cast<btCollisionObject*>(otherProxy->m_clientObject);
  const int index = m_overlappingObjects.findLinearSearch(other);
  const bool wasAdded = index < m_overlappingObjects.size();
  if (wasAdded) {
    // The last element fills the gap, so the order is not kept: removing A from A, B, C leaves C,
    // B. Indices given to getOverlappingCollidable do not survive a removal.
    m_overlappingObjects[index] = m_overlappingObjects[m_overlappingObjects.size() - 1];
    m_overlappingObjects.pop_back();
  }
  const hkpCollidableRemovedEvent event{m_phantom, CollidableOf(otherProxy), wasAdded};
  hkArray<hkpPhantomOverlapListener*>& listeners = m_phantom->m_overlapListeners;
  for (int i = 0; i < listeners.getSize(); ++i) listeners[i]->collidableRemovedCallback(event);
}

// The ghost has no collision shape yet when this returns. The derived constructors set one, which
// must happen before anything asks for the phantom's box.
hkpPhantom::hkpPhantom(const hkpShape* shape, u32 filterInfo)
    : hkpWorldObject(shape, HK_BROAD_PHASE_PHANTOM, filterInfo) {
  auto* ghost = new hkpPhantomGhost(this);
  ghost->setUserPointer(&m_collidable);
  // The flag is added to those the ghost already has; it lets Bullet find contacts with the ghost
  // without pushing bodies away from it.
  ghost->setCollisionFlags(ghost->getCollisionFlags() | btCollisionObject::CF_NO_CONTACT_RESPONSE);
  m_bulletObject = ghost;
}

hkpPhantom::~hkpPhantom() {
  delete m_bulletObject;
  m_bulletObject = nullptr;
}

// Duplicates are not checked: a listener added twice is called twice per event and needs two
// removals. Overlaps that already exist are not replayed to a new listener.
void hkpPhantom::addPhantomOverlapListener(hkpPhantomOverlapListener* listener) { m_overlapListeners.pushBack(listener); }

void hkpPhantom::removePhantomOverlapListener(hkpPhantomOverlapListener* listener) {
  const int i = m_overlapListeners.indexOf(listener);
  if (i >= 0) m_overlapListeners.removeAtAndCopy(i);
}

int hkpPhantom::getNumOverlappingCollidables() const {
  return static_cast<const btGhostObject*>(m_bulletObject)->getNumOverlappingObjects();
}

const hkpCollidable* hkpPhantom::getOverlappingCollidable(int i) const {
  return hkpBulletAccess::collidable(static_cast<const btGhostObject*>(m_bulletObject)->getOverlappingObject(i));
}

void hkpPhantom::updateBroadPhase() {
  if (m_world == nullptr) return;
  // While the world is locked the broadphase must stay as it is, so the update waits in the
  // world's queue. Until it runs, the transform is new but the overlap list is still the old one.
  if (m_world->areCriticalOperationsLocked()) {
    m_world->queue(hkpWorld::kUpdatePhantom, this);
    return;
  }
  // The unlock goes through this local pointer, so it reaches the world that was locked whatever
  // the callbacks do to m_world.
  hkpWorld* world = m_world;
  world->lockCriticalOperations();
  updateBroadPhaseNow();
  world->unlockAndAttemptToExecutePendingOperations();
}

// Needs a phantom that is in a world and whose transform is already placed, since Bullet computes
// the box from the ghost's shape and transform. This also undoes an earlier widening of the box.
void hkpPhantom::updateBroadPhaseNow() {
  hkpWorldBullet* bullet = hkpBulletAccess::world(m_world);
  bullet->dynamics.updateSingleAabb(m_bulletObject);
  bullet->broadphase.calculateOverlappingPairs(&bullet->dispatcher);
}

// m_box starts as null so that the first placeBox has no old box to delete.
hkpAabbPhantom::hkpAabbPhantom(const hkAabb& aabb, u32 filterInfo) : hkpPhantom(nullptr, filterInfo), m_box(nullptr) {
  m_aabb = aabb;
  placeBox();
}

hkpAabbPhantom::~hkpAabbPhantom() {
  // The ghost goes before the box because it points at it. Clearing the pointer makes the base
  // destructor's delete do nothing.
  delete m_bulletObject;
  m_bulletObject = nullptr;
  delete m_box;
}

void hkpAabbPhantom::setAabb(const hkAabb& aabb) {
  m_aabb = aabb;
  placeBox();
  updateBroadPhase();
}

// The box is a Bullet box of the AABB's half extents without margin, centred
// on the AABB's centre; a reversed AABB becomes a box of no size.
void hkpAabbPhantom::placeBox() {
  btVector3 half;
  btVector3 centre(0, 0, 0);
  for (int k = 0; k < 3; ++k) {
    // For example, min 1 and max 5 on an axis give a half extent of 2 and a centre of 3. Reversed,
    // min 5 and max 1 give -2, which is raised to 0, while the centre is still 3.
    half[k] = std::max(0.0f, (m_aabb.m_max(k) - m_aabb.m_min(k)) * 0.5f);
    centre[k] = (m_aabb.m_max(k) + m_aabb.m_min(k)) * 0.5f;
  }
  auto* box = new btBoxShape(half);
  box->setMargin(0);
  // The ghost is switched to the new box before the old one is deleted, so it does not point at
  // freed memory in between.
  m_bulletObject->setCollisionShape(box);
  delete m_box;
  m_box = box;
  btTransform transform;
  transform.setIdentity();
  transform.setOrigin(centre);
  m_bulletObject->setWorldTransform(transform);
}

// The broadphase is left alone here, as the phantom is in no world yet; only the ghost's shape and
// transform are set.
hkpShapePhantom::hkpShapePhantom(const hkpShape* shape, const hkTransform& transform, u32 filterInfo)
    : hkpPhantom(shape, filterInfo), m_transform(transform) {
  m_bulletObject->setCollisionShape(hkpBulletAccess::shape(shape));
  placeBullet();
}

void hkpShapePhantom::calcAabb(hkAabb& aabb) const {
  btVector3 lo, hi;
  m_bulletObject->getCollisionShape()->getAabb(ToBullet(m_transform), lo, hi);
  // The contact slack Bullet adds to the box of every body it places.
  const btVector3 grow(gContactBreakingThreshold, gContactBreakingThreshold, gContactBreakingThreshold);
  // With a threshold of 0.02, a shape reaching from -0.5 to 0.5 on an axis reports -0.52 to 0.52.
  aabb.m_min = FromBullet(lo - grow);
  aabb.m_max = FromBullet(hi + grow);
}

// m_transform is the master copy and the ghost's transform follows it. Every change to m_transform
// needs this call, or queries would run from the old place.
void hkpShapePhantom::placeBullet() { m_bulletObject->setWorldTransform(ToBullet(m_transform)); }

void hkpShapePhantom::setTransform(const hkTransform& transform) {
  m_transform = transform;
  placeBullet();
  updateBroadPhase();
}

// Only the translation changes; the rotation stays.
void hkpShapePhantom::setPosition(const hkVector4& position) {
  m_transform.m_translation = position;
  placeBullet();
  updateBroadPhase();
}

namespace {

// A closest point on an edge that a mesh triangle shares with a neighbour in
// its own plane, or on a corner inside a flat stretch of the mesh, takes the
// plane's normal. The skin-rounded edge's or corner's own normal tilts toward
// the phantom: as a plane in a character proxy's solver it stands like a
// small ramp on flat ground and lifts whatever slides over it, the more the
// longer the move. Edges at a fold (steps, ledges, creases), open edges and
// corners with any other triangle round them keep their normals.
void FlattenWithinPlane(btManifoldPoint& cp, const btCollisionObjectWrapper* triangle, int part, int index,
                         bool triangleIsB) {
  if (triangle->getCollisionShape()->getShapeType() != TRIANGLE_SHAPE_PROXYTYPE) return;
  // For a mesh, Bullet passes a temporary triangle as the wrapper's shape while the collision
  // object still holds the whole mesh, which is where the edge information hangs.
  const btCollisionShape* parent = triangle->getCollisionObject()->getCollisionShape();
  if (parent->getShapeType() != TRIANGLE_MESH_SHAPE_PROXYTYPE) return;
  const btTriangleInfoMap* edges = static_cast<const btBvhTriangleMeshShape*>(parent)->getTriangleInfoMap();
  if (edges == nullptr || index < 0) return;
  const btTriangleInfo* info = edges->find(btHashInt(hkpTriangleInfoKey(part, index)));
  // Without an entry nothing is known about the neighbours, so Bullet's normal stands.
  if (info == nullptr) return;
  const auto* shape = static_cast<const btTriangleShape*>(triangle->getCollisionShape());
  const btTransform& t = triangle->getWorldTransform();
  // The corners are brought into world space, where the contact's points and normal already are.
  const btVector3 v[3] = {t(shape->m_vertices1[0]), t(shape->m_vertices1[1]), t(shape->m_vertices1[2])};
  btVector3 face = (v[1] - v[0]).cross(v[2] - v[0]);
  // A triangle with next to no area has no usable plane, and normalising its cross product would
  // divide by about zero.
  if (face.length2() < SIMD_EPSILON) return;
  face.normalize();
  // From the triangle toward the phantom, and the point on the triangle
  // itself (inside its skin).
  const btVector3 normal = triangleIsB ? cp.m_normalWorldOnB : -cp.m_normalWorldOnB;
  const btVector3 onSkin = triangleIsB ? cp.m_positionWorldOnB : cp.m_positionWorldOnA;
  // Takes the margin back off: with a margin of 0.04 and the normal straight up, a skin point at
  // height 0.04 gives p at height 0, on the triangle itself.
  const btVector3 p = onSkin - normal * shape->getMargin();
  constexpr btScalar kOnEdge = 1e-3f;
  constexpr btScalar kPlanar = 1e-3f;  // radians between the two triangles
  // The order must match the loop below, where edge e runs from v[e] to v[(e + 1) % 3]; edge 2 is
  // therefore V2 to V0.
  const btScalar angles[3] = {info->m_edgeV0V1Angle, info->m_edgeV1V2Angle, info->m_edgeV2V0Angle};
  int corner = -1;
  // Corners are tried before edges because a corner lies on two edges at once, and those two
  // angles say nothing about the other triangles that meet there.
  for (int k = 0; k < 3 && corner < 0; ++k) {
    if ((v[k] - p).length() <= kOnEdge) corner = k;
  }
  if (corner >= 0) {
    if (!hkpIsFlatCorner(*info, corner)) return;
  } else {
    int onEdges = 0;
    for (int e = 0; e < 3; ++e) {
      const btVector3& a = v[e];
      const btVector3& b = v[(e + 1) % 3];
      const btVector3 ab = b - a;
      // s is how far along the edge the nearest point lies, clamped to its ends. With a at 0, b at
      // 2 on x and p at x 0.5 but 0.0005 to the side, s is 1 / 4 = 0.25 and the distance 0.0005,
      // which counts as on the edge.
      const btScalar s = std::clamp((p - a).dot(ab) / ab.length2(), btScalar(0), btScalar(1));
      if ((a + ab * s - p).length() > kOnEdge) continue;
      // One folded edge is enough to keep the normal, even if a flat edge was found before it. An
      // open edge keeps Bullet's initial angle of a full turn and so fails here too, as would a
      // NaN.
      if (!(std::fabs(angles[e]) < kPlanar)) return;
      ++onEdges;
    }
    // The point is inside the triangle, not on its border, so there is no rounded edge to correct.
    if (onEdges == 0) return;
  }
  // The cross product's side depends on the corner order, so the face normal is turned to the side
  // the contact was on. The contact's position and distance are left as they were.
  if (face.dot(normal) < 0) face = -face;
  cp.m_normalWorldOnB = triangleIsB ? face : -face;
}

// Collects the points Bullet finds between the phantom and one other object
// and hands them on with the phantom as body A.
struct PhantomPairCallback : btCollisionWorld::ContactResultCallback {
  PhantomPairCallback(const btCollisionObject* phantomObject, const hkpCollidable* phantom, const hkpCollidable* other)
      : m_phantomObject(phantomObject), m_phantom(phantom), m_other(other) {}

  btScalar addSingleResult(btManifoldPoint& cp, const btCollisionObjectWrapper* a, int partA, int indexA,
                           const btCollisionObjectWrapper* b, int partB, int indexB) override {
    // Bullet may swap the two objects of a pair, so the phantom's side is found by comparing
    // objects. Normal, position and shape key below must all be chosen by this same flag.
    const bool phantomFirst = a->getCollisionObject() == m_phantomObject;
    if (phantomFirst) {
      // Changes cp in place, so it has to come before the normal is read.
      FlattenWithinPlane(cp, b, partB, indexB, true);
    } else {
      FlattenWithinPlane(cp, a, partA, indexA, false);
    }
    // Bullet's normal points from its second object towards its first.
    const btVector3 normal = phantomFirst ? cp.m_normalWorldOnB : -cp.m_normalWorldOnB;
    hkpContactPoint point;
    // The position is the point on the other body's surface, not on the phantom's.
    point.m_position = FromBullet(phantomFirst ? cp.m_positionWorldOnB : cp.m_positionWorldOnA);
    // The distance travels with the normal as its fourth component and is negative when the shapes
    // penetrate.
    point.m_separatingNormal = FromBullet(normal, cp.getDistance());
    const hkpShapeKey key = phantomFirst ? ShapeKeyOf(partB, indexB) : ShapeKeyOf(partA, indexA);
    report(point, key);
    return 0;
  }

  virtual void report(const hkpContactPoint& point, hkpShapeKey key) = 0;

  const btCollisionObject* m_phantomObject;
  const hkpCollidable* m_phantom;
  const hkpCollidable* m_other;
};

}  // namespace

// A null shape or the one already in use is ignored. The new shape may have another extent, so the
// box is recomputed; if the world is locked, the overlaps follow only when the queue runs.
void hkpShapePhantom::setShape(const hkpShape* shape) {
  if (shape == nullptr || shape == m_collidable.getShape()) return;
  replaceShape(shape);
  m_bulletObject->setCollisionShape(hkpBulletAccess::shape(shape));
  updateBroadPhase();
}

void hkpShapePhantom::getClosestPoints(hkpCdPointCollector& collector) {
  if (m_world == nullptr) return;
  getClosestPoints(collector, m_world->getInfo().m_collisionTolerance);
}

void hkpShapePhantom::getClosestPoints(hkpCdPointCollector& collector, hkReal tolerance) {
  if (m_world == nullptr) return;
  struct Callback : PhantomPairCallback {
    using PhantomPairCallback::PhantomPairCallback;
    // The early-out distance is read again for each point, so a collector can narrow the query as
    // it goes: with a tolerance of 0.1, lowering it to 0.05 drops a later point at 0.07.
    void report(const hkpContactPoint& point, hkpShapeKey key) override {
      // Bullet hands over the closest point of two convex shapes at any
      // distance; only those within the tolerance are reported.
      if (!(point.getDistance() < m_tolerance) || !(point.getDistance() < m_collector->m_earlyOutDistance)) return;
      // Both child and cdPoint live on the stack for this one call, so a collector must copy what
      // it wants to keep. A valid key means part of a compound or mesh was hit, and child then
      // names that part with the whole body as its parent.
      const hkpCdBody child(m_other->getShape(), key, m_other);
      const hkpCdPoint cdPoint{point, m_phantom, key == HK_INVALID_SHAPE_KEY ? m_other : &child};
      m_collector->addCdPoint(cdPoint);
    }
    hkpCdPointCollector* m_collector = nullptr;
    hkReal m_tolerance = 0;
  };
  hkpWorldBullet* bullet = hkpBulletAccess::world(m_world);
  auto* ghost = static_cast<btGhostObject*>(m_bulletObject);
  m_world->lockCriticalOperations();
  for (int i = 0; i < ghost->getNumOverlappingObjects(); ++i) {
    btCollisionObject* other = ghost->getOverlappingObject(i);
    if (HasNoSurface(other)) continue;
    Callback callback(ghost, &m_collidable, hkpBulletAccess::collidable(other));
    callback.m_collector = &collector;
    callback.m_tolerance = tolerance;
    // The threshold makes Bullet produce points across a gap; without it, shapes that are close
    // but apart could be missed before report filters them.
    callback.m_closestDistanceThreshold = tolerance;
    bullet->dynamics.contactPairTest(ghost, other, callback);
  }
  m_world->unlockAndAttemptToExecutePendingOperations();
}

void hkpShapePhantom::getPenetrations(hkpCdBodyPairCollector& collector) {
  if (m_world == nullptr) return;
  struct Callback : PhantomPairCallback {
    using PhantomPairCallback::PhantomPairCallback;
    void report(const hkpContactPoint& point, hkpShapeKey /*key*/) override {
      // Shapes that just touch, at distance 0, do not count as penetrating.
      if (point.getDistance() < 0) m_penetrates = true;
    }
    bool m_penetrates = false;
  };
  hkpWorldBullet* bullet = hkpBulletAccess::world(m_world);
  auto* ghost = static_cast<btGhostObject*>(m_bulletObject);
  m_world->lockCriticalOperations();
  // The early-out is looked at between objects, so a collector that sets it in addCdBodyPair stops
  // the query before the next object is tested.
  for (int i = 0; i < ghost->getNumOverlappingObjects() && !collector.m_earlyOut; ++i) {
    btCollisionObject* other = ghost->getOverlappingObject(i);
    if (HasNoSurface(other)) continue;
    Callback callback(ghost, &m_collidable, hkpBulletAccess::collidable(other));
    callback.m_closestDistanceThreshold = 0;
    bullet->dynamics.contactPairTest(ghost, other, callback);
    // Reported after the pair test, so an object is named once however many of its points
    // penetrate.
    if (callback.m_penetrates) collector.addCdBodyPair(m_collidable, *callback.m_other);
  }
  m_world->unlockAndAttemptToExecutePendingOperations();
}

void hkpShapePhantom::widenBroadPhase(const hkVector4& displacement, hkReal margin) {
  // Also allowed while the world is locked (in a post-collide listener):
  // Bullet's step has ended by then, and moving a box changes no object.
  if (m_world == nullptr) return;
  hkpWorldBullet* bullet = hkpBulletAccess::world(m_world);
  const btCollisionShape* shape = m_bulletObject->getCollisionShape();
  btVector3 lo, hi, toLo, toHi;
  // This is a copy; the ghost itself does not move.
  btTransform to = m_bulletObject->getWorldTransform();
  shape->getAabb(to, lo, hi);
  to.setOrigin(to.getOrigin() + ToBullet(displacement));
  shape->getAabb(to, toLo, toHi);
  // Since the move is straight and without rotation, the box round both ends holds the whole path.
  // A shape from -0.5 to 0.5 moved by 3 gives -0.5 to 3.5, and a margin of 0.1 makes it -0.6 to
  // 3.6.
  lo.setMin(toLo);
  hi.setMax(toHi);
  // At least the slack Bullet gives every box it places itself.
  const btScalar grow = std::max(margin, gContactBreakingThreshold);
  lo -= btVector3(grow, grow, grow);
  hi += btVector3(grow, grow, grow);
  btBroadphaseProxy* handle = m_bulletObject->getBroadphaseHandle();
  if (m_broadPhaseSlack > 0) {
    // Compares the bare need with the box the broadphase holds now. The slack is added only once
    // this fails: with 0.25, the -0.6 to 3.6 above is stored as -0.85 to 3.85, and later needs
    // inside that return early with the overlap list unchanged.
    const bool fits = handle->m_aabbMin.x() <= lo.x() && handle->m_aabbMin.y() <= lo.y() &&
                      handle->m_aabbMin.z() <= lo.z() && hi.x() <= handle->m_aabbMax.x() &&
                      hi.y() <= handle->m_aabbMax.y() && hi.z() <= handle->m_aabbMax.z();
    if (fits) return;
    const btVector3 slack(m_broadPhaseSlack, m_broadPhaseSlack, m_broadPhaseSlack);
    lo -= slack;
    hi += slack;
  }
  m_world->lockCriticalOperations();
  // The box is set directly because updateSingleAabb would compute it from the shape again and
  // lose the widening.
  bullet->broadphase.setAabb(handle, lo, hi, &bullet->dispatcher);
  bullet->broadphase.calculateOverlappingPairs(&bullet->dispatcher);
  m_world->unlockAndAttemptToExecutePendingOperations();
}

void hkpShapePhantom::setBroadPhaseSlack(hkReal slack) {
  // A negative slack or a NaN becomes 0, which turns the slack off. The present box is not touched
  // here.
  m_broadPhaseSlack = slack > 0 ? slack : 0;
  // Bullet's step updates the boxes of active objects only.
  m_bulletObject->forceActivationState(m_broadPhaseSlack > 0 ? ISLAND_SLEEPING : ACTIVE_TAG);
}

// The overlap list stays as it was, so objects outside the covered box are not seen from the new
// position.
void hkpShapePhantom::moveWithinBroadPhase(const hkVector4& position) {
  m_transform.m_translation = position;
  placeBullet();
}

void hkpShapePhantom::setPositionAndLinearCast(const hkVector4& position, const hkpLinearCastInput& input,
                                               hkpCdPointCollector& castCollector,
                                               hkpCdPointCollector* startCollector) {
  m_transform.m_translation = position;
  // Must come before the two calls below, as both measure from the ghost's transform. It is done
  // even outside a world, where no cast follows.
  placeBullet();
  if (m_world == nullptr) return;
  // The start tolerance serves as the margin so that objects near enough to give start points are
  // on the overlap list.
  widenBroadPhase(input.m_to - position, input.m_startPointTolerance);
  linearCast(input, castCollector, startCollector);
}

namespace {

// Hears Bullet's sweep of the phantom's shape against one object.
struct PhantomCastCallback : btCollisionWorld::ConvexResultCallback {
  PhantomCastCallback(const hkpCollidable* phantom, const hkpCollidable* other, const btVector3& direction,
                      hkpCdPointCollector& collector)
      : m_phantom(phantom), m_other(other), m_direction(direction), m_collector(collector) {}

  btScalar addSingleResult(btCollisionWorld::LocalConvexResult& result, bool normalInWorldSpace) override {
    // Only the rotation is applied, because a normal is a direction and must not be shifted by the
    // object's position.
    btVector3 normal = normalInWorldSpace
                           ? result.m_hitNormalLocal
                           : result.m_hitCollisionObject->getWorldTransform().getBasis() * result.m_hitNormalLocal;
    // The normal points from the surface hit back against the cast.
    if (normal.dot(m_direction) > 0) normal = -normal;
    hkpContactPoint point;
    point.m_position = FromBullet(result.m_hitPointLocal);
    // The distance slot holds the hit fraction: a surface met after 1 unit of a 4 unit cast gives
    // 0.25. The collector's early-out distance is thus compared as a fraction as well.
    point.m_separatingNormal = FromBullet(normal, result.m_hitFraction);
    if (!(point.getDistance() < m_collector.m_earlyOutDistance)) return m_closestHitFraction;
    hkpShapeKey key = HK_INVALID_SHAPE_KEY;
    if (result.m_localShapeInfo != nullptr)
      key = ShapeKeyOf(result.m_localShapeInfo->m_shapePart, result.m_localShapeInfo->m_triangleIndex);
    const hkpCdBody child(m_other->getShape(), key, m_other);
    const hkpCdPoint cdPoint{point, m_phantom, key == HK_INVALID_SHAPE_KEY ? m_other : &child};
    m_collector.addCdPoint(cdPoint);
    // The closest fraction is returned unchanged and never lowered, so Bullet goes on reporting
    // farther hits on the same object and the collector does the choosing.
    return m_closestHitFraction;
  }

  const hkpCollidable* m_phantom;
  const hkpCollidable* m_other;
  btVector3 m_direction;
  hkpCdPointCollector& m_collector;
};

}  // namespace

void hkpShapePhantom::linearCast(const hkpLinearCastInput& input, hkpCdPointCollector& castCollector,
                                 hkpCdPointCollector* startCollector) {
  if (m_world == nullptr) return;
  // Start points come first and do not depend on the cast: they are reported even when the path
  // has no length or the shape is not convex.
  if (startCollector != nullptr) getClosestPoints(*startCollector, input.m_startPointTolerance);
  const btCollisionShape* shape = m_bulletObject->getCollisionShape();
  const btTransform from = m_bulletObject->getWorldTransform();
  btTransform to = from;
  to.setOrigin(ToBullet(input.m_to));
  const btVector3 direction = to.getOrigin() - from.getOrigin();
  // A path without length has no direction to turn the hit normals against.
  if (direction.length2() == 0) return;
  if (!shape->isConvex()) {
    hkError_Report("hkpShapePhantom::linearCast: only convex shapes can be cast");
    return;
  }
  const auto* convex = static_cast<const btConvexShape*>(shape);
  auto* ghost = static_cast<btGhostObject*>(m_bulletObject);
  m_world->lockCriticalOperations();
  for (int i = 0; i < ghost->getNumOverlappingObjects(); ++i) {
    btCollisionObject* other = ghost->getOverlappingObject(i);
    if (HasNoSurface(other)) continue;
    PhantomCastCallback callback(&m_collidable, hkpBulletAccess::collidable(other), direction, castCollector);
    // Sweeps against this one object instead of the whole world, so what the listeners rejected is
    // not hit.
    btCollisionWorld::objectQuerySingle(convex, from, to, other, other->getCollisionShape(),
                                        other->getWorldTransform(), callback, input.m_maxExtraPenetration);
  }
  m_world->unlockAndAttemptToExecutePendingOperations();
}
