/*
 * Runs a physics world on top of Bullet: bodies, phantoms, actions and constraints join and leave
 * it, it steps time, and it answers ray casts. A change asked for while the world is locked goes
 * into a queue, which runs in order when the outermost lock is released. A step holds that lock
 * while it applies the actions, moves the key-framed bodies, runs Bullet and calls the
 * post-collide listeners. Within Bullet's part, the dispatcher finds contacts, then updates the
 * sensors, then tells the collision listeners of new contact points. Members of the world are held
 * by a reference, which their removal gives back as its last act.
 */
#include "host/physics/world.h"

#include <LinearMath/btTransformUtil.h>

#include "host/physics/bulletaccess.h"

btTransform ToBullet(const hkTransform& t) {
  const hkMatrix3& r = t.m_rotation;
  const btMatrix3x3 basis(r(0, 0), r(0, 1), r(0, 2), r(1, 0), r(1, 1), r(1, 2), r(2, 0), r(2, 1), r(2, 2));
  return btTransform(basis, ToBullet(t.m_translation));
}

// Bullet indexes its basis by row, while the kit's rotation is stored by column, so column j is
// gathered across the three rows: column 1 is basis[0][1], basis[1][1], basis[2][1].
hkTransform FromBullet(const btTransform& t) {
  hkTransform out;
  const btMatrix3x3& basis = t.getBasis();
  for (int j = 0; j < 3; ++j) out.m_rotation.m_col[j].set(basis[0][j], basis[1][j], basis[2][j]);
  out.m_translation = FromBullet(t.getOrigin());
  return out;
}

namespace {

// Marks the contact points that listeners have heard of.
char sReportedContact;

// The speed of a body's surface at a world point: its linear velocity plus spin cross offset. The
// offset is taken from the centre of mass along world axes. A body spinning at (0, 2, 0) with the
// point at offset (3, 0, 0) adds (0, 0, -6). Objects that are not rigid bodies count as at rest.
btVector3 VelocityAt(const btCollisionObject* object, const btVector3& point) {
  const btRigidBody* body = btRigidBody::upcast(object);
  if (body == nullptr) return btVector3(0, 0, 0);
  return body->getVelocityInLocalPoint(point - body->getCenterOfMassPosition());
}

// The same event object goes to each listener in turn, for both bodies of the contact. The
// listener count is read again on each pass, so a change to the list during a callback cannot run
// the loop past its end.
void NotifyContact(hkpRigidBody* body, hkpContactPointAddedEvent& event) {
  if (body == nullptr) return;
  for (int i = 0; i < body->getNumCollisionListeners(); ++i) body->getCollisionListener(i)->contactPointAddedCallback(event);
}

// A ray meets bodies and shape phantoms that the filter lets through.
bool IsRayCandidate(const hkpWorldRayCastInput& input, const hkpCollisionFilter* filter,
                    const btBroadphaseProxy* proxy) {
  const hkpCollidable* collidable = hkpBulletAccess::collidable(proxy);
  if (collidable == nullptr || collidable->getShape() == nullptr) return false;
  // Sensors are dropped before the filter is asked, so a ray passes through them whatever the
  // filter would say.
  if (hkpSensorCallbackOf(collidable->getShape()) != nullptr) return false;
  return filter == nullptr || filter->isCollisionEnabled(input, *collidable);
}

// Bullet reports some normals in the space of the object hit. They are turned by the object's
// rotation alone, since a normal is a direction and the object's position must not enter it.
btVector3 WorldNormal(const btCollisionWorld::LocalRayResult& result, bool normalInWorldSpace) {
  return normalInWorldSpace ? result.m_hitNormalLocal
                            : result.m_collisionObject->getWorldTransform().getBasis() * result.m_hitNormalLocal;
}

// Bullet gives part information only for hits on shapes made of parts. Without it the key stays
// invalid, which callers take to mean the body's shape as a whole was hit.
hkpShapeKey KeyOfHit(const btCollisionWorld::LocalRayResult& result) {
  if (result.m_localShapeInfo == nullptr) return HK_INVALID_SHAPE_KEY;
  return ShapeKeyOf(result.m_localShapeInfo->m_shapePart, result.m_localShapeInfo->m_triangleIndex);
}

struct ClosestRayCallback : btCollisionWorld::RayResultCallback {
  ClosestRayCallback(const hkpWorldRayCastInput& input, const hkpCollisionFilter* filter)
      : m_input(input), m_filter(filter) {}

  bool needsCollision(btBroadphaseProxy* proxy) const override { return IsRayCandidate(m_input, m_filter, proxy); }

  btScalar addSingleResult(btCollisionWorld::LocalRayResult& result, bool normalInWorldSpace) override {
    // Keeps the nearest hit so far; the shrinking fraction also lets Bullet skip what lies beyond
    // it. Starting at 1, hits at 0.6, 0.8 and 0.3 leave 0.6, then drop 0.8, then settle on 0.3. At
    // equal fractions the later hit replaces the earlier one.
    if (result.m_hitFraction > m_closestHitFraction) return m_closestHitFraction;
    m_closestHitFraction = result.m_hitFraction;
    m_collisionObject = result.m_collisionObject;
    m_normal = WorldNormal(result, normalInWorldSpace);
    m_key = KeyOfHit(result);
    return m_closestHitFraction;
  }

  const hkpWorldRayCastInput& m_input;
  const hkpCollisionFilter* m_filter;
  btVector3 m_normal{0, 0, 0};
  hkpShapeKey m_key = HK_INVALID_SHAPE_KEY;
};

// Hands hits to the collector, which steers the cast through its early-out fraction: lowering it
// to each hit narrows the search to the nearest, while leaving it alone lets further hits come in.
// Hits arrive in the order Bullet finds them, not sorted by distance.
struct CollectorRayCallback : btCollisionWorld::RayResultCallback {
  CollectorRayCallback(const hkpWorldRayCastInput& input, const hkpCollisionFilter* filter,
                       hkpRayHitCollector& collector)
      : m_input(input), m_filter(filter), m_collector(collector) {
    m_closestHitFraction = collector.m_earlyOutHitFraction;
  }

  bool needsCollision(btBroadphaseProxy* proxy) const override {
    // A fixed body is static to Bullet (a phantom may be too; the collector
    // drops its hits itself). The flag lies with the object the broadphase
    // handed over, which the cast reads in any case, where the body's motion
    // would be one more read from memory for every object on the ray.
    if (m_collector.m_fixedBodiesOnly && !static_cast<const btCollisionObject*>(proxy->m_clientObject)->isStaticObject())
      return false;
    return IsRayCandidate(m_input, m_filter, proxy);
  }

  btScalar addSingleResult(btCollisionWorld::LocalRayResult& result, bool normalInWorldSpace) override {
    // A hit exactly at the early-out fraction is dropped here, unlike in the closest-hit callback.
    // A collector that sets the fraction to 0 therefore hears of no more hits.
    if (result.m_hitFraction >= m_collector.m_earlyOutHitFraction) return m_collector.m_earlyOutHitFraction;
    const hkpCollidable* root = hkpBulletAccess::collidable(result.m_collisionObject);
    hkpShapeRayCastCollectorOutput output;
    output.m_hitFraction = result.m_hitFraction;
    output.m_normal = FromBullet(WorldNormal(result, normalInWorldSpace));
    output.m_shapeKey = KeyOfHit(result);
    if (output.m_shapeKey != HK_INVALID_SHAPE_KEY) {
      // A hit with a key is passed as a child body that points back to its root. The child lives
      // on the stack for this call alone, so a collector has to copy what it needs instead of
      // keeping its address.
      const hkpCdBody child(root->getShape(), output.m_shapeKey, root);
      m_collector.addRayHit(child, output);
    } else {
      m_collector.addRayHit(*root, output);
    }
    m_collisionObject = result.m_collisionObject;
    // Read again after addRayHit, because the collector may have lowered its fraction in that
    // call. Both the stored value and the returned one tell Bullet how far the rest of the cast
    // still has to look.
    m_closestHitFraction = m_collector.m_earlyOutHitFraction;
    return m_closestHitFraction;
  }

  const hkpWorldRayCastInput& m_input;
  const hkpCollisionFilter* m_filter;
  hkpRayHitCollector& m_collector;
};

}  // namespace

// This callback takes the place of Bullet's own group and mask test, so the filter alone decides
// which pairs the broadphase keeps. With no filter, or with an object that has no collidable, the
// pair is kept.
bool hkpPairFilter::needBroadphaseCollision(btBroadphaseProxy* a, btBroadphaseProxy* b) const {
  if (m_filter == nullptr) return true;
  const hkpCollidable* ca = hkpBulletAccess::collidable(a);
  const hkpCollidable* cb = hkpBulletAccess::collidable(b);
  if (ca == nullptr || cb == nullptr) return true;
  return m_filter->isCollisionEnabled(*ca, *cb);
}

// Decides which overlapping pairs get contacts. A refusal here leaves the pair itself in the
// broadphase's cache, which is what lets phantoms and sensors know of overlaps without being
// touched.
bool hkpCollisionDispatcher::needsCollision(const btCollisionObject* a, const btCollisionObject* b) {
  if (a->getInternalType() == btCollisionObject::CO_GHOST_OBJECT ||
      b->getInternalType() == btCollisionObject::CO_GHOST_OBJECT)
    return false;
  // Neither object could be pushed by a contact, so testing the pair would be wasted work.
  if (a->isStaticOrKinematicObject() && b->isStaticOrKinematicObject()) return false;
  // Sensors only hear overlaps (tested after the pairs are dispatched).
  if (hkpIsSensorObject(a) || hkpIsSensorObject(b)) return false;
  return btCollisionDispatcher::needsCollision(a, b);
}

void hkpCollisionDispatcher::dispatchAllCollisionPairs(btOverlappingPairCache* pairs, const btDispatcherInfo& info,
                                                       btDispatcher* dispatcher) {
  // The order matters: Bullet's narrow phase must fill the manifolds before reportNewContacts
  // reads them. The sensors are updated from the same pair cache in between, whether or not there
  // are collision listeners.
  btCollisionDispatcher::dispatchAllCollisionPairs(pairs, info, dispatcher);
  hkpWorldBullet* bullet = hkpBulletAccess::world(m_world);
  bullet->sensors.update(pairs, &bullet->dynamics);
  if (hkpBulletAccess::numCollisionListeners(m_world) > 0) reportNewContacts();
}

// Every contact point Bullet has not shown to the listeners yet is new in this
// step; the velocities are still those before the solver acts.
void hkpCollisionDispatcher::reportNewContacts() {
  for (int i = 0; i < getNumManifolds(); ++i) {
    btPersistentManifold* manifold = getManifoldByIndexInternal(i);
    const btCollisionObject* objectA = manifold->getBody0();
    const btCollisionObject* objectB = manifold->getBody1();
    const hkpCollidable* collidableA = hkpBulletAccess::collidable(objectA);
    const hkpCollidable* collidableB = hkpBulletAccess::collidable(objectB);
    hkpRigidBody* bodyA = hkpGetRigidBody(collidableA);
    hkpRigidBody* bodyB = hkpGetRigidBody(collidableB);
    for (int j = 0; j < manifold->getNumContacts(); ++j) {
      btManifoldPoint& point = manifold->getContactPoint(j);
      // Bullet carries this pointer along while it keeps a contact point alive from step to step,
      // so a marked point is an old one. A point that is lost and found again starts with null and
      // is reported again.
      if (point.m_userPersistentData != nullptr) continue;
      // The mark is set before the listeners are looked at. A point first seen here while neither
      // body listens stays unreported to a listener that joins later.
      point.m_userPersistentData = &sReportedContact;
      if ((bodyA == nullptr || bodyA->getNumCollisionListeners() == 0) &&
          (bodyB == nullptr || bodyB->getNumCollisionListeners() == 0))
        continue;
      hkpContactPoint contact;
      contact.m_position = FromBullet(point.m_positionWorldOnB);
      // The normal points from B towards A, and the fourth component is the signed distance along
      // it, negative when the bodies penetrate.
      contact.m_separatingNormal = FromBullet(point.m_normalWorldOnB, point.getDistance());
      const btVector3 relative =
          VelocityAt(objectA, point.m_positionWorldOnA) - VelocityAt(objectB, point.m_positionWorldOnB);
      // The last value is A's velocity relative to B along the normal, so it is negative while
      // they close in. A falling at 3 onto a fixed B with normal (0, 1, 0) gives -3.
      hkpContactPointAddedEvent event{collidableA, collidableB, &contact, relative.dot(point.m_normalWorldOnB)};
      NotifyContact(bodyA, event);
      NotifyContact(bodyB, event);
    }
  }
}

hkpWorldBullet::hkpWorldBullet(const btDefaultCollisionConstructionInfo& configInfo, hkpWorld* world)
    : config(configInfo), dispatcher(&config, world), dynamics(&dispatcher, &broadphase, &solver, &config) {
  // Bullet's own sphere-triangle test leaves out the mesh's skin (its convex
  // radius) while its sweeps keep it: a sphere would stand 0.05 lower to the
  // one than to the other, and a character proxy whose closest points and
  // casts disagree stops for good where a cast meets the skin at once. The
  // general convex test keeps the skin in both, as it does for every other
  // shape.
  btCollisionAlgorithmCreateFunc* convexTriangle =
      config.getCollisionAlgorithmCreateFunc(CONVEX_HULL_SHAPE_PROXYTYPE, TRIANGLE_SHAPE_PROXYTYPE);
  btCollisionAlgorithmCreateFunc* triangleConvex =
      config.getCollisionAlgorithmCreateFunc(TRIANGLE_SHAPE_PROXYTYPE, CONVEX_HULL_SHAPE_PROXYTYPE);
  // Bullet looks algorithms up by the ordered pair of shape types, so both orders are registered,
  // each with the function made for that order.
  dispatcher.registerCollisionCreateFunc(SPHERE_SHAPE_PROXYTYPE, TRIANGLE_SHAPE_PROXYTYPE, convexTriangle);
  dispatcher.registerCollisionCreateFunc(TRIANGLE_SHAPE_PROXYTYPE, SPHERE_SHAPE_PROXYTYPE, triangleConvex);
  // Closest-point queries have a table of their own, apart from the one for contacts. Changing
  // just one of the two would bring back the disagreement described above.
  dispatcher.registerClosestPointsCreateFunc(
      SPHERE_SHAPE_PROXYTYPE, TRIANGLE_SHAPE_PROXYTYPE,
      config.getClosestPointsAlgorithmCreateFunc(CONVEX_HULL_SHAPE_PROXYTYPE, TRIANGLE_SHAPE_PROXYTYPE));
  dispatcher.registerClosestPointsCreateFunc(
      TRIANGLE_SHAPE_PROXYTYPE, SPHERE_SHAPE_PROXYTYPE,
      config.getClosestPointsAlgorithmCreateFunc(TRIANGLE_SHAPE_PROXYTYPE, CONVEX_HULL_SHAPE_PROXYTYPE));
  broadphase.getOverlappingPairCache()->setOverlapFilterCallback(&pairFilter);
  // Bullet's ghost objects learn of their overlapping pairs through this callback; without it
  // their overlap lists would stay empty.
  broadphase.getOverlappingPairCache()->setInternalGhostPairCallback(&ghostPairs);
  // Check every pair in every step, so that an overlap that ends is reported
  // in the step it ends (the tree checks a tenth of them by default).
  broadphase.m_cupdates = 100;
  // Only moving objects change their boxes; the layer updates the others
  // itself when it moves them.
  dynamics.setForceUpdateAllAabbs(false);
}

hkpWorld::hkpWorld(const hkpWorldCinfo& info, unsigned kitVersion) : m_info(info) {
  // A version mismatch is reported but does not stop the world from being built.
  if (kitVersion != HK_KIT_VERSION)
    hkError_Report("hkpWorld: caller built against kit version %08x, this kit is %08x", kitVersion, HK_KIT_VERSION);
  // Bullet's default pools take 4 MB up front; 64 manifolds and algorithms
  // are pooled and the rest come from the system hooks as needed.
  btDefaultCollisionConstructionInfo config;
  config.m_defaultMaxPersistentManifoldPoolSize = 64;
  config.m_defaultMaxCollisionAlgorithmPoolSize = 64;
  // The block comes from the kit's allocator with the type's own alignment, and the object is
  // built in place. The destructor must therefore call ~hkpWorldBullet itself and return the block
  // with hkMemory::Free; a plain delete would not match.
  void* memory = hkMemory::Allocate(sizeof(hkpWorldBullet), alignof(hkpWorldBullet));
  m_bullet = new (memory) hkpWorldBullet(config, this);
  m_dispatcher = &m_bullet->dispatcher;
  // Bullet gives a moving body the world's gravity when the body is added, so this is set before
  // anything can join.
  m_bullet->dynamics.setGravity(ToBullet(info.m_gravity));
  m_broadPhase = new (hkMemory::Allocate(sizeof(hkpBroadPhase), alignof(hkpBroadPhase))) hkpBroadPhase;
}

hkpWorld::~hkpWorld() {
  // Whatever the removals cause waits and is dropped below.
  ++m_lockCount;
  while (!m_constraints.isEmpty()) removeConstraintNow(m_constraints[m_constraints.getSize() - 1]);
  while (!m_actions.isEmpty()) removeActionNow(m_actions[m_actions.getSize() - 1]);
  btCollisionObjectArray& objects = m_bullet->dynamics.getCollisionObjectArray();
  // Each removal takes an object out of this array, so the last one is fetched afresh every time
  // until none is left. Constraints and actions went first because they refer to the bodies
  // removed here.
  while (objects.size() > 0) {
    const hkpCollidable* collidable = hkpBulletAccess::collidable(objects[objects.size() - 1]);
    if (collidable->getType() == HK_BROAD_PHASE_PHANTOM) {
      removePhantomNow(static_cast<hkpPhantom*>(collidable->getOwner()));
    } else {
      removeEntityNow(static_cast<hkpEntity*>(collidable->getOwner()));
    }
  }
  while (!m_actions.isEmpty()) removeActionNow(m_actions[m_actions.getSize() - 1]);
  // These operations will not run, but each still holds the reference that queue() took, and that
  // has to be given back.
  for (const PendingOperation& op : m_pending) op.object->removeReference();
  m_pending.clear();
  if (m_filter != nullptr) m_filter->removeReference();
  m_broadPhase->~hkpBroadPhase();
  hkMemory::Free(m_broadPhase);
  m_bullet->~hkpWorldBullet();
  hkMemory::Free(m_bullet);
}

// The reference keeps the object alive until its turn comes, even if the caller lets go of it
// meanwhile. The two arguments carry enum values as ints: a motion type change has the type in
// arg0 and the activation in arg1.
void hkpWorld::queue(int kind, hkReferencedObject* object, int arg0, int arg1) {
  object->addReference();
  m_pending.pushBack({kind, object, arg0, arg1});
}

void hkpWorld::unlockAndAttemptToExecutePendingOperations() {
  // Locks nest. Only the outermost unlock, with the count at 1, runs the queue; a ray cast made
  // within a step just lowers the count from 2 to 1.
  if (m_lockCount > 1) {
    --m_lockCount;
    return;
  }
  // The world stays locked while the waiting changes run, so that changes
  // made by the callbacks they cause wait behind them.
  while (!m_pending.isEmpty()) {
    // The operation is copied out and taken off the front before it runs, because callbacks may
    // append to the queue and move its storage. With [add A, remove B] waiting, something queued
    // while A is added runs after B is removed.
    const PendingOperation op = m_pending[0];
    m_pending.removeAtAndCopy(0);
    switch (op.kind) {
      case kAddEntity:
        addEntityNow(static_cast<hkpEntity*>(op.object), static_cast<hkpEntityActivation>(op.arg0));
        break;
      case kRemoveEntity:
        // The entity may have left since the removal was queued. If it was queued twice, the
        // second finds m_world no longer set to this world and is skipped; otherwise the counts
        // and the world's reference would be dropped twice.
        if (static_cast<hkpEntity*>(op.object)->m_world == this) removeEntityNow(static_cast<hkpEntity*>(op.object));
        break;
      case kAddPhantom:
        addPhantomNow(static_cast<hkpPhantom*>(op.object));
        break;
      case kRemovePhantom:
        if (static_cast<hkpPhantom*>(op.object)->m_world == this) removePhantomNow(static_cast<hkpPhantom*>(op.object));
        break;
      case kAddAction:
        addActionNow(static_cast<hkpAction*>(op.object));
        break;
      case kRemoveAction:
        if (static_cast<hkpAction*>(op.object)->m_world == this) removeActionNow(static_cast<hkpAction*>(op.object));
        break;
      case kSetMotionType:
        static_cast<hkpRigidBody*>(op.object)
            ->setMotionTypeNow(static_cast<hkpMotion::MotionType>(op.arg0), static_cast<hkpEntityActivation>(op.arg1));
        break;
      case kReinsert:
        if (static_cast<hkpWorldObject*>(op.object)->m_world == this) reinsertNow(static_cast<hkpWorldObject*>(op.object));
        break;
      case kUpdatePhantom:
        if (static_cast<hkpPhantom*>(op.object)->m_world == this) static_cast<hkpPhantom*>(op.object)->updateBroadPhaseNow();
        break;
      case kAddConstraint:
        addConstraintNow(static_cast<hkpConstraintInstance*>(op.object));
        break;
      case kRemoveConstraint:
        if (static_cast<hkpConstraintInstance*>(op.object)->m_world == this)
          removeConstraintNow(static_cast<hkpConstraintInstance*>(op.object));
        break;
    }
    // Released after the operation, so the object stays whole throughout it. If nothing else holds
    // a reference, the object is destroyed here.
    op.object->removeReference();
  }
  m_lockCount = 0;
}

hkpEntity* hkpWorld::addEntity(hkpEntity* entity, hkpEntityActivation activation) {
  if (entity == nullptr) return nullptr;
  // While the world is locked the entity is only queued, so the caller gets it back before it has
  // joined; its m_world is set when the queue runs.
  if (areCriticalOperationsLocked()) {
    queue(kAddEntity, entity, activation);
    return entity;
  }
  lockCriticalOperations();
  addEntityNow(entity, activation);
  unlockAndAttemptToExecutePendingOperations();
  return entity;
}

bool hkpWorld::removeEntity(hkpEntity* entity) {
  if (entity == nullptr || entity->m_world != this) return false;
  if (areCriticalOperationsLocked()) {
    queue(kRemoveEntity, entity);
    // True here means that the removal was accepted; the entity stays in the world until the lock
    // is released.
    return true;
  }
  lockCriticalOperations();
  removeEntityNow(entity);
  unlockAndAttemptToExecutePendingOperations();
  return true;
}

hkpPhantom* hkpWorld::addPhantom(hkpPhantom* phantom) {
  if (phantom == nullptr) return nullptr;
  if (areCriticalOperationsLocked()) {
    queue(kAddPhantom, phantom);
    return phantom;
  }
  lockCriticalOperations();
  addPhantomNow(phantom);
  unlockAndAttemptToExecutePendingOperations();
  return phantom;
}

void hkpWorld::removePhantom(hkpPhantom* phantom) {
  if (phantom == nullptr || phantom->m_world != this) return;
  if (areCriticalOperationsLocked()) {
    queue(kRemovePhantom, phantom);
    return;
  }
  lockCriticalOperations();
  removePhantomNow(phantom);
  unlockAndAttemptToExecutePendingOperations();
}

hkpAction* hkpWorld::addAction(hkpAction* action) {
  if (action == nullptr) return nullptr;
  // Other code walks the action list by index while the world is locked, as a step does, so the
  // list may not change then. Outside a lock, adding touches just the list and a reference, and
  // needs no lock of its own.
  if (areCriticalOperationsLocked()) {
    queue(kAddAction, action);
    return action;
  }
  addActionNow(action);
  return action;
}

void hkpWorld::removeAction(hkpAction* action) {
  if (action == nullptr || action->m_world != this) return;
  if (areCriticalOperationsLocked()) {
    queue(kRemoveAction, action);
    return;
  }
  removeActionNow(action);
}

void hkpWorld::addEntityNow(hkpEntity* entity, hkpEntityActivation activation) {
  if (entity->m_world != nullptr) {
    hkError_Report("hkpWorld::addEntity: the entity is in a world already");
    return;
  }
  auto* body = static_cast<hkpRigidBody*>(entity);
  entity->addReference();
  entity->m_world = this;
  ++m_numEntities;
  // A running total of the listeners on bodies in this world. The dispatcher walks the manifolds
  // only when it is above zero, and removeEntityNow takes the same share off again.
  m_numCollisionListeners += entity->getNumCollisionListeners();
  btRigidBody* b = body->body();
  // The filter word is passed as Bullet's group with a mask of all bits. Neither decides a pair,
  // since the pair filter set on the broadphase replaces that test.
  m_bullet->dynamics.addRigidBody(b, static_cast<int>(entity->m_collidable.getCollisionFilterInfo()), -1);
  keyframedChanged(body);
  if (hkpSensorCallbackOf(entity->m_collidable.getShape()) != nullptr) m_bullet->sensors.sensorAdded();
  if (!b->isStaticObject()) {
    if (activation == HK_ENTITY_ACTIVATION_DO_ACTIVATE) {
      entity->activate();
    } else {
      // Forced, because Bullet's ordinary setter leaves a body alone when its deactivation is
      // disabled. The body then sleeps until something wakes it.
      b->forceActivationState(ISLAND_SLEEPING);
    }
  }
}

void hkpWorld::removeEntityNow(hkpEntity* entity) {
  // So do the constraints that hold it.
  for (int i = m_constraints.getSize() - 1; i >= 0; --i) {
    // Walking from the end means one removal shifts only constraints already checked: taking out
    // index 1 of three moves index 2 down, and that one is done. The bound is tested again in case
    // a removal shortened the list by more than one.
    if (i < m_constraints.getSize() && m_constraints[i]->involves(entity)) removeConstraintNow(m_constraints[i]);
  }
  // The actions working on the entity leave the world with it.
  for (int i = m_actions.getSize() - 1; i >= 0; --i) {
    hkArray<hkpEntity*> entities;
    m_actions[i]->getEntities(entities);
    // The callers hold the lock, so an action that takes itself out of the world in this callback
    // is queued, and the list keeps its length under this loop.
    if (entities.indexOf(entity) >= 0) m_actions[i]->entityRemovedCallback(entity);
  }
  // Its overlaps with sensors end now, while both bodies are still whole.
  m_bullet->sensors.objectRemoved(entity, hkpSensorCallbackOf(entity->m_collidable.getShape()) != nullptr);
  auto* body = static_cast<hkpRigidBody*>(entity);
  const int keyframed = m_keyframedBodies.indexOf(body);
  // The key-framed list holds plain pointers without references, so the body must leave it before
  // the world's reference goes. The list's order does not matter, as each body is moved on its
  // own.
  if (keyframed >= 0) m_keyframedBodies.removeAt(keyframed);
  m_numCollisionListeners -= entity->getNumCollisionListeners();
  m_bullet->dynamics.removeRigidBody(body->body());
  entity->m_world = nullptr;
  --m_numEntities;
  // The last step, since it may destroy the entity.
  entity->removeReference();
}

void hkpWorld::addPhantomNow(hkpPhantom* phantom) {
  if (phantom->m_world != nullptr) {
    hkError_Report("hkpWorld::addPhantom: the phantom is in a world already");
    return;
  }
  phantom->addReference();
  phantom->m_world = this;
  ++m_numPhantoms;
  m_bullet->dynamics.addCollisionObject(phantom->m_bulletObject,
                                        static_cast<int>(phantom->m_collidable.getCollisionFilterInfo()), -1);
}

void hkpWorld::removePhantomNow(hkpPhantom* phantom) {
  // A phantom is never a sensor itself, hence false, but sensors may still have it among their
  // overlaps and must let go of it before it leaves Bullet.
  m_bullet->sensors.objectRemoved(phantom, false);
  m_bullet->dynamics.removeCollisionObject(phantom->m_bulletObject);
  phantom->m_world = nullptr;
  --m_numPhantoms;
  phantom->removeReference();
}

void hkpWorld::addActionNow(hkpAction* action) {
  if (action->m_world != nullptr) {
    hkError_Report("hkpWorld::addAction: the action is in a world already");
    return;
  }
  action->addReference();
  action->m_world = this;
  m_actions.pushBack(action);
}

void hkpWorld::removeActionNow(hkpAction* action) {
  const int i = m_actions.indexOf(action);
  if (i < 0) return;
  // The remaining actions keep their order, so they are still applied in the order in which they
  // were added.
  m_actions.removeAtAndCopy(i);
  action->m_world = nullptr;
  action->removeReference();
}

hkpConstraintInstance* hkpWorld::addConstraint(hkpConstraintInstance* constraint) {
  if (constraint == nullptr) return nullptr;
  if (areCriticalOperationsLocked()) {
    queue(kAddConstraint, constraint);
    return constraint;
  }
  lockCriticalOperations();
  addConstraintNow(constraint);
  unlockAndAttemptToExecutePendingOperations();
  // addConstraintNow may refuse, and m_world shows whether it did. A constraint that was merely
  // queued is returned above without that answer.
  return constraint->m_world == this ? constraint : nullptr;
}

bool hkpWorld::removeConstraint(hkpConstraintInstance* constraint) {
  if (constraint == nullptr || constraint->m_world != this) return false;
  if (areCriticalOperationsLocked()) {
    queue(kRemoveConstraint, constraint);
    return true;
  }
  lockCriticalOperations();
  removeConstraintNow(constraint);
  unlockAndAttemptToExecutePendingOperations();
  return true;
}

void hkpWorld::addConstraintNow(hkpConstraintInstance* constraint) {
  if (constraint->m_world != nullptr) {
    hkError_Report("hkpWorld::addConstraint: the constraint is in a world already");
    return;
  }
  // Bullet's joints are built on the bodies' Bullet objects. Since the queue runs in order, a body
  // queued before its constraint is in the world by the time this is tested.
  if (!constraint->entitiesIn(this)) {
    hkError_Report("hkpWorld::addConstraint: every body of a constraint must be in the world first");
    return;
  }
  if (!constraint->buildBullet()) {
    // The constraint has neither m_world nor the world's reference yet, so dropping its Bullet
    // side leaves it as it was before the call.
    constraint->releaseBullet();
    return;
  }
  constraint->addReference();
  constraint->m_world = this;
  m_constraints.pushBack(constraint);
  for (btTypedConstraint* c : constraint->m_bullet) {
    // One constraint may stand for several Bullet joints. False leaves collisions between the
    // joined bodies on, so the filter still decides about them.
    m_bullet->dynamics.addConstraint(c, false);
    // A new joint acts at once: the bodies it holds wake.
    for (btRigidBody* b : {&c->getRigidBodyA(), &c->getRigidBodyB()}) {
      if (!b->isStaticOrKinematicObject()) b->activate(true);
    }
  }
}

void hkpWorld::removeConstraintNow(hkpConstraintInstance* constraint) {
  const int i = m_constraints.indexOf(constraint);
  if (i < 0) return;
  m_constraints.removeAtAndCopy(i);
  // Bullet's world keeps plain pointers to the joints, so they are taken out of it before
  // releaseBullet lets go of them.
  for (btTypedConstraint* c : constraint->m_bullet) m_bullet->dynamics.removeConstraint(c);
  constraint->releaseBullet();
  constraint->m_world = nullptr;
  constraint->removeReference();
}

// Taking an object out of Bullet's world and putting it back makes the
// broadphase find its pairs again under the current filter.
void hkpWorld::reinsertNow(hkpWorldObject* object) {
  // Only the membership in Bullet changes; m_world, the counts and the reference stay. The old
  // pairs go with their manifolds, so contacts found again afterwards are unmarked and reach the
  // listeners as new.
  const int word = static_cast<int>(object->m_collidable.getCollisionFilterInfo());
  if (object->m_collidable.getType() == HK_BROAD_PHASE_ENTITY) {
    btRigidBody* b = static_cast<hkpRigidBody*>(object)->body();
    m_bullet->dynamics.removeRigidBody(b);
    m_bullet->dynamics.addRigidBody(b, word, -1);
  } else {
    m_bullet->dynamics.removeCollisionObject(object->m_bulletObject);
    m_bullet->dynamics.addCollisionObject(object->m_bulletObject, word, -1);
  }
}

void hkpWorld::setCollisionFilter(hkpCollisionFilter* filter, bool runConsistencyCheck,
                                  hkpUpdateCollisionFilterOnWorldMode updateMode,
                                  hkpUpdateCollectionFilterMode /*collectionMode*/) {
  // The new filter is referenced before the old one is released, so setting the current filter
  // again cannot destroy it in between.
  if (filter != nullptr) filter->addReference();
  if (m_filter != nullptr) m_filter->removeReference();
  m_filter = filter;
  // The broadphase callback has its own plain pointer to the filter, which must change together
  // with m_filter.
  m_bullet->pairFilter.m_filter = filter;

  btCollisionObjectArray& objects = m_bullet->dynamics.getCollisionObjectArray();
  if (runConsistencyCheck && filter != nullptr) {
    // Every pair is asked in both orders, because the broadphase may present it either way round.
    // Four objects make 6 pairs and 12 filter calls. A mismatch is reported and the filter stays
    // in use.
    for (int i = 0; i < objects.size(); ++i) {
      for (int j = i + 1; j < objects.size(); ++j) {
        const hkpCollidable& a = *hkpBulletAccess::collidable(objects[i]);
        const hkpCollidable& b = *hkpBulletAccess::collidable(objects[j]);
        if (filter->isCollisionEnabled(a, b) != filter->isCollisionEnabled(b, a)) {
          hkError_Report("hkpWorld::setCollisionFilter: the filter treats words %08x and %08x differently by order",
                         a.getCollisionFilterInfo(), b.getCollisionFilterInfo());
        }
      }
    }
  }
  if (updateMode == HK_UPDATE_FILTER_ON_WORLD_FULL_CHECK && objects.size() > 0) {
    hkArray<hkpWorldObject*> all;
    // The owners are copied out first: reinserting an object changes the order of Bullet's array,
    // and a loop over the array itself could miss some and repeat others.
    for (int i = 0; i < objects.size(); ++i) all.pushBack(hkpBulletAccess::collidable(objects[i])->getOwner());
    lockCriticalOperations();
    for (hkpWorldObject* object : all) reinsertNow(object);
    unlockAndAttemptToExecutePendingOperations();
  }
}

void hkpWorld::updateCollisionFilterOnEntity(hkpEntity* entity, hkpUpdateCollisionFilterOnEntityMode /*mode*/) {
  if (entity == nullptr || entity->m_world != this) return;
  if (areCriticalOperationsLocked()) {
    // Waits like any other change; when its turn comes, it is skipped if the entity has left the
    // world by then.
    queue(kReinsert, entity);
    return;
  }
  lockCriticalOperations();
  reinsertNow(entity);
  unlockAndAttemptToExecutePendingOperations();
}

void hkpWorld::updateCollisionFilterOnPhantom(hkpPhantom* phantom) {
  if (phantom == nullptr || phantom->m_world != this) return;
  if (areCriticalOperationsLocked()) {
    queue(kReinsert, phantom);
    return;
  }
  lockCriticalOperations();
  reinsertNow(phantom);
  unlockAndAttemptToExecutePendingOperations();
}

void hkpWorld::castRay(const hkpWorldRayCastInput& input, hkpWorldRayCastOutput& output) const {
  const btVector3 from = ToBullet(input.m_from);
  const btVector3 to = ToBullet(input.m_to);
  // A ray without length has no direction to normalise, so nothing is cast and the output stays as
  // it was.
  if (from == to) return;
  ClosestRayCallback callback(input, m_filter);
  // The search starts from the fraction already in the output, so several casts can share one
  // output and keep the nearest hit. If it holds 0.4, a hit at 0.7 is ignored and one at 0.2
  // replaces it. On a miss the output is untouched.
  callback.m_closestHitFraction = output.m_hitFraction;
  auto* self = const_cast<hkpWorld*>(this);
  // Locked even though the cast is const: a filter called during the walk may ask for changes, and
  // these must not alter Bullet's tree or object array until the walk is over.
  self->lockCriticalOperations();
  m_bullet->dynamics.rayTest(from, to, callback);
  if (callback.hasHit()) {
    output.m_hitFraction = callback.m_closestHitFraction;
    output.m_normal = FromBullet(callback.m_normal);
    output.m_shapeKey = callback.m_key;
    output.m_rootCollidable = hkpBulletAccess::collidable(callback.m_collisionObject);
  }
  self->unlockAndAttemptToExecutePendingOperations();
}

void hkpWorld::castRay(const hkpWorldRayCastInput& input, hkpRayHitCollector& collector) const {
  const btVector3 from = ToBullet(input.m_from);
  const btVector3 to = ToBullet(input.m_to);
  if (from == to) return;
  CollectorRayCallback callback(input, m_filter, collector);
  auto* self = const_cast<hkpWorld*>(this);
  // The collector's addRayHit runs under this lock, so it may ask for bodies to be added or
  // removed; the changes take place at the unlock below, after its last hit.
  self->lockCriticalOperations();
  m_bullet->dynamics.rayTest(from, to, callback);
  self->unlockAndAttemptToExecutePendingOperations();
}

void hkpWorld::moveKeyframedBodies(hkReal deltaTime) {
  for (hkpRigidBody* body : m_keyframedBodies) {
    btRigidBody* b = body->body();
    // A sleeping body is not moved, and one at rest would end where it began.
    if (!b->isActive() || (b->getLinearVelocity().isZero() && b->getAngularVelocity().isZero())) continue;
    // Bullet works out a key-framed body's velocity from where it was and where
    // it is now; the kit moves it by its velocity. Moving it here first makes
    // the two agree.
    btTransform next;
    btTransformUtil::integrateTransform(b->getWorldTransform(), b->getLinearVelocity(), b->getAngularVelocity(),
                                        deltaTime, next);
    // At velocity 2 and a step of 0.5 the body moves by 1 here, and Bullet then recovers 1 / 0.5 =
    // 2 as its velocity.
    b->setWorldTransform(next);
  }
}

// Brings the list in line with the body's present motion type. Calling it again changes nothing,
// and a body is listed at most once, so it would not be moved twice in a step.
void hkpWorld::keyframedChanged(hkpRigidBody* body) {
  const int i = m_keyframedBodies.indexOf(body);
  const bool keyframed = body->getMotionType() == hkpMotion::MOTION_KEYFRAMED;
  if (keyframed && i < 0) m_keyframedBodies.pushBack(body);
  if (!keyframed && i >= 0) m_keyframedBodies.removeAt(i);
}

void hkpWorld::stepDeltaTime(hkReal deltaTime) {
  // Written this way round so that NaN is turned away along with zero and negative times; the
  // division below needs a positive value.
  if (!(deltaTime > 0)) return;
  if (areCriticalOperationsLocked()) {
    hkError_Report("hkpWorld::stepDeltaTime: the world is already stepping");
    return;
  }
  lockCriticalOperations();
  hkStepInfo info;
  info.m_startTime = m_time;
  info.m_endTime = m_time + deltaTime;
  info.m_deltaTime = deltaTime;
  info.m_invDeltaTime = 1.0f / deltaTime;
  // Actions come first so that the velocities they set on key-framed bodies are used by the move
  // that follows, and their forces count in this very step.
  for (int i = 0; i < m_actions.getSize(); ++i) m_actions[i]->applyAction(info);
  moveKeyframedBodies(deltaTime);
  // With a maximum of 0 substeps Bullet takes one step of exactly deltaTime, with no time saved up
  // for later and no interpolation.
  m_bullet->dynamics.stepSimulation(deltaTime, 0, deltaTime);
  // Set before the listeners run, so the world's time already matches the end time in the info
  // they receive.
  m_time = info.m_endTime;
  for (int i = 0; i < m_postCollideListeners.getSize(); ++i) m_postCollideListeners[i]->postCollideCallback(this, info);
  unlockAndAttemptToExecutePendingOperations();
}

void hkpWorld::addWorldPostCollideListener(hkpWorldPostCollideListener* listener) {
  // Adding a listener twice has no effect. The list takes no reference, so a listener must be
  // removed before it is destroyed.
  if (listener != nullptr && m_postCollideListeners.indexOf(listener) < 0) m_postCollideListeners.pushBack(listener);
}

void hkpWorld::removeWorldPostCollideListener(hkpWorldPostCollideListener* listener) {
  const int i = m_postCollideListeners.indexOf(listener);
  if (i >= 0) m_postCollideListeners.removeAtAndCopy(i);
}

void hkpWorld::setGravity(const hkVector4& gravity) {
  m_info.m_gravity = gravity;
  m_bullet->dynamics.setGravity(ToBullet(gravity));
}

void hkpAgentRegisterUtil::registerAllAgents(hkpCollisionDispatcher* dispatcher) {
  // The collision algorithms are registered when hkpWorldBullet is built, so nothing is left to do
  // here but report a null dispatcher.
  if (dispatcher == nullptr) hkError_Report("hkpAgentRegisterUtil::registerAllAgents: no dispatcher");
}
