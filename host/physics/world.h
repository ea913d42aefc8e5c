// The physics world: its settings, the objects it holds, its collision filter,
// ray casts and the step.
//
// A world over Bullet: a dynamic-tree broadphase whose pair cache asks the
// installed hkpCollisionFilter, a collision dispatcher with small pools (the
// physics heap is small), the sequential-impulse solver, and a discrete
// dynamics world stepped once per stepDeltaTime. Key-framed bodies move by
// their velocities before Bullet's step; actions run before that.
//
// Calls that change the world while it is locked (inside its step, or inside
// a listener that an add or remove calls) wait in a queue and run, in order,
// when the outermost locked call ends.
#pragma once

#include "host/physics/action.h"
#include "host/physics/broadphase.h"
#include "host/physics/constraint.h"
#include "host/physics/kitmath.h"
#include "host/physics/phantom.h"
#include "host/physics/raycast.h"
#include "host/physics/rigidbody.h"
#include "host/physics/shapes.h"

struct hkpWorldBullet;

// The kit's version, which the world constructor is given to check that the
// caller was built against this kit.
constexpr unsigned HK_KIT_VERSION = 0x0B0C0003;

struct hkpWorldCinfo {
  hkVector4 m_gravity{0, -9.8f, 0};
  // The broadphase covers a cube of this side centred on the origin. Bullet's
  // dynamic tree has no bounds, so objects outside it still collide.
  hkReal m_broadPhaseWorldSize = 1000.0f;
  // Closest-point queries report points closer than this.
  hkReal m_collisionTolerance = 0.1f;

  void setBroadPhaseWorldSize(hkReal size) { m_broadPhaseWorldSize = size; }
};

enum hkpUpdateCollisionFilterOnWorldMode : int {
  HK_UPDATE_FILTER_ON_WORLD_FULL_CHECK = 0,
  HK_UPDATE_FILTER_ON_WORLD_DISABLE_ENTITY_ENTITY_COLLISIONS_ONLY = 1,
};

enum hkpUpdateCollectionFilterMode : int {
  HK_UPDATE_COLLECTION_FILTER_IGNORE_SHAPE_COLLECTIONS = 0,
  HK_UPDATE_COLLECTION_FILTER_PROCESS_SHAPE_COLLECTIONS = 1,
};

class hkpCollisionDispatcher;
class hkpWorld;

// Hears the end of each world step's collision detection and solve, inside
// the step (changes to the world it makes wait until the step ends).
class hkpWorldPostCollideListener {
 public:
  virtual ~hkpWorldPostCollideListener() = default;
  virtual void postCollideCallback(hkpWorld* world, const hkStepInfo& stepInfo) = 0;
};

class hkpWorld : public hkReferencedObject {
 public:
  explicit hkpWorld(const hkpWorldCinfo& info, unsigned kitVersion = HK_KIT_VERSION);
  ~hkpWorld() override;

  // The world keeps a reference on each object it holds.
  hkpEntity* addEntity(hkpEntity* entity, hkpEntityActivation activation = HK_ENTITY_ACTIVATION_DO_ACTIVATE);
  bool removeEntity(hkpEntity* entity);
  hkpPhantom* addPhantom(hkpPhantom* phantom);
  void removePhantom(hkpPhantom* phantom);
  hkpAction* addAction(hkpAction* action);
  void removeAction(hkpAction* action);
  // Applies the constraint to its bodies, which must be in this world; the
  // world keeps a reference. Refused (null, with a report) when a body is
  // not in the world or the instance cannot be applied.
  hkpConstraintInstance* addConstraint(hkpConstraintInstance* constraint);
  bool removeConstraint(hkpConstraintInstance* constraint);

  // Installs the filter (the world keeps a reference). A full update re-finds
  // every pair under the new filter; the consistency check reports pairs of
  // the world's objects that the filter does not treat symmetrically.
  void setCollisionFilter(hkpCollisionFilter* filter, bool runConsistencyCheck = true,
                          hkpUpdateCollisionFilterOnWorldMode updateMode = HK_UPDATE_FILTER_ON_WORLD_FULL_CHECK,
                          hkpUpdateCollectionFilterMode collectionMode =
                              HK_UPDATE_COLLECTION_FILTER_PROCESS_SHAPE_COLLECTIONS);
  const hkpCollisionFilter* getCollisionFilter() const { return m_filter; }
  // Applies a changed filter word of an object in the world.
  void updateCollisionFilterOnEntity(hkpEntity* entity, hkpUpdateCollisionFilterOnEntityMode mode);
  void updateCollisionFilterOnPhantom(hkpPhantom* phantom);

  // The world does not own its listeners.
  void addWorldPostCollideListener(hkpWorldPostCollideListener* listener);
  void removeWorldPostCollideListener(hkpWorldPostCollideListener* listener);

  void castRay(const hkpWorldRayCastInput& input, hkpWorldRayCastOutput& output) const;
  void castRay(const hkpWorldRayCastInput& input, hkpRayHitCollector& collector) const;

  // Advances the world by deltaTime seconds in one step.
  void stepDeltaTime(hkReal deltaTime);

  hkVector4 getGravity() const { return m_info.m_gravity; }
  void setGravity(const hkVector4& gravity);
  const hkpWorldCinfo& getInfo() const { return m_info; }
  hkpCollisionDispatcher* getCollisionDispatcher() { return m_dispatcher; }
  // The broadphase for handles the program adds itself (host/physics/broadphase.h);
  // they pair only with each other, never with the world's own objects.
  hkpBroadPhase* getBroadPhase() { return m_broadPhase; }

  int getNumEntities() const { return m_numEntities; }
  int getNumPhantoms() const { return m_numPhantoms; }
  int getNumActions() const { return m_actions.getSize(); }
  int getNumConstraints() const { return m_constraints.getSize(); }

  void lockCriticalOperations() { ++m_lockCount; }
  void unlockAndAttemptToExecutePendingOperations();
  bool areCriticalOperationsLocked() const { return m_lockCount > 0; }

 private:
  friend struct hkpBulletAccess;
  friend class hkpRigidBody;
  friend class hkpPhantom;
  enum PendingKind : int {
    kAddEntity,
    kRemoveEntity,
    kAddPhantom,
    kRemovePhantom,
    kAddAction,
    kRemoveAction,
    kSetMotionType,
    kReinsert,
    kUpdatePhantom,
    kAddConstraint,
    kRemoveConstraint,
  };
  // A change that waits for the world to unlock; the world holds a
  // reference on the object until the change is made.
  struct PendingOperation {
    int kind;
    hkReferencedObject* object;
    int arg0;
    int arg1;
  };

  void queue(int kind, hkReferencedObject* object, int arg0 = 0, int arg1 = 0);
  void addEntityNow(hkpEntity* entity, hkpEntityActivation activation);
  void removeEntityNow(hkpEntity* entity);
  void addPhantomNow(hkpPhantom* phantom);
  void removePhantomNow(hkpPhantom* phantom);
  void addActionNow(hkpAction* action);
  void removeActionNow(hkpAction* action);
  void addConstraintNow(hkpConstraintInstance* constraint);
  void removeConstraintNow(hkpConstraintInstance* constraint);
  void reinsertNow(hkpWorldObject* object);
  void moveKeyframedBodies(hkReal deltaTime);
  void keyframedChanged(hkpRigidBody* body);

  hkpWorldCinfo m_info;
  hkpWorldBullet* m_bullet;
  hkpCollisionDispatcher* m_dispatcher;
  hkpCollisionFilter* m_filter = nullptr;
  hkpBroadPhase* m_broadPhase;
  int m_lockCount = 0;
  hkReal m_time = 0;
  hkArray<hkpAction*> m_actions;
  hkArray<hkpConstraintInstance*> m_constraints;
  hkArray<hkpRigidBody*> m_keyframedBodies;
  hkArray<PendingOperation> m_pending;
  hkArray<hkpWorldPostCollideListener*> m_postCollideListeners;
  int m_numEntities = 0;
  int m_numPhantoms = 0;
  int m_numCollisionListeners = 0;  // on entities in this world
};

class hkpAgentRegisterUtil {
 public:
  // Bullet's dispatcher has every collision algorithm from construction; this
  // call only checks that the dispatcher exists.
  static void registerAllAgents(hkpCollisionDispatcher* dispatcher);
};
