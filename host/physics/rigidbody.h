// Rigid bodies: their motion (type, mass, velocities, forces and impulses),
// construction settings, activation, contact listeners, and the hard
// key-frame helper that drives a body to a target pose in one step.
#pragma once

#include "host/physics/kitmath.h"
#include "host/physics/worldobject.h"

class btRigidBody;
class btCollisionShape;
class hkpRigidBody;

// The kit's motion types. The numbers are the kit's, which game code tests
// (1, 2 and 4 can be pushed; 6 key-framed and 7 fixed are the immovable ones).
class hkpMotion {
 public:
  enum MotionType : int {
    MOTION_INVALID = 0,
    MOTION_DYNAMIC = 1,
    MOTION_SPHERE_INERTIA = 2,
    MOTION_STABILIZED_SPHERE_INERTIA = 3,
    MOTION_BOX_INERTIA = 4,
    MOTION_STABILIZED_BOX_INERTIA = 5,
    MOTION_KEYFRAMED = 6,
    MOTION_FIXED = 7,
    MOTION_THIN_BOX_INERTIA = 8,
    MOTION_CHARACTER = 9,
  };

  MotionType getType() const { return m_type; }
  // The mass of a body the solver moves; 0 for key-framed and fixed bodies,
  // whose mass is infinite.
  hkReal getMass() const;
  // The force acts for deltaTime: the velocity changes at once by
  // force x deltaTime / mass (through the centre of mass, or at a point).
  void applyForce(hkReal deltaTime, const hkVector4& force);
  void applyForce(hkReal deltaTime, const hkVector4& force, const hkVector4& point);
  void applyTorque(hkReal deltaTime, const hkVector4& torque);
  void applyLinearImpulse(const hkVector4& impulse);
  void applyPointImpulse(const hkVector4& impulse, const hkVector4& point);
  void applyAngularImpulse(const hkVector4& impulse);

 private:
  friend class hkpEntity;
  friend class hkpRigidBody;
  explicit hkpMotion(hkpRigidBody* body) : m_body(body) {}

  hkpRigidBody* m_body;
  MotionType m_type = MOTION_DYNAMIC;
  hkReal m_mass = 1;
  hkVector4 m_inertiaDiagonal{1, 1, 1};
  hkVector4 m_centerOfMass;
};

// Construction settings of a rigid body; the defaults are the kit's.
struct hkpRigidBodyCinfo {
  const hkpShape* m_shape = nullptr;
  u32 m_collisionFilterInfo = 0;
  hkVector4 m_position;
  hkQuaternion m_rotation;
  hkVector4 m_linearVelocity;
  hkVector4 m_angularVelocity;
  hkpMotion::MotionType m_motionType = hkpMotion::MOTION_DYNAMIC;
  hkReal m_mass = 1;
  hkVector4 m_centerOfMass;  // in the body's space
  hkMatrix3 m_inertiaTensor = IdentityInertia();
  hkReal m_friction = 0.5f;
  hkReal m_restitution = 0.4f;
  hkReal m_linearDamping = 0;
  hkReal m_angularDamping = 0.05f;

  static hkMatrix3 IdentityInertia() {
    hkMatrix3 m;
    m.setIdentity();
    return m;
  }
};

enum hkpEntityActivation : int {
  HK_ENTITY_ACTIVATION_DO_NOT_ACTIVATE = 0,
  HK_ENTITY_ACTIVATION_DO_ACTIVATE = 1,
};

enum hkpUpdateCollisionFilterOnEntityMode : int {
  HK_UPDATE_FILTER_ON_ENTITY_FULL_CHECK = 0,
  HK_UPDATE_FILTER_ON_ENTITY_DISABLE_ENTITY_ENTITY_COLLISIONS_ONLY = 1,
};

// A contact point that appeared in this step between two bodies. The
// projected velocity is the velocity of A relative to B along the normal at
// the point, before the solver acts: negative when they approach.
struct hkpContactPointAddedEvent {
  const hkpCdBody* m_bodyA;
  const hkpCdBody* m_bodyB;
  const hkpContactPoint* m_contactPoint;
  hkReal m_projectedVelocity;
};

// Hears the contacts of the bodies it is added to. The world calls it inside
// its step, on the main thread; world changes made from the callback
// (adding, removing, changing motion types) wait until the step ends.
class hkpCollisionListener {
 public:
  virtual ~hkpCollisionListener() = default;
  virtual void contactPointAddedCallback(hkpContactPointAddedEvent& event) = 0;
};

class hkpEntity : public hkpWorldObject {
 public:
  hkpMotion* getMotion() { return &m_motion; }
  const hkpMotion* getMotion() const { return &m_motion; }

  // Wakes the body (and whatever rests on it) so the solver moves it.
  void activate();
  bool isActive() const;

  // The entity does not own its listeners.
  void addCollisionListener(hkpCollisionListener* listener);
  void removeCollisionListener(hkpCollisionListener* listener);
  int getNumCollisionListeners() const { return m_collisionListeners.getSize(); }
  hkpCollisionListener* getCollisionListener(int i) const { return m_collisionListeners[i]; }

 protected:
  hkpEntity(const hkpShape* shape, u32 filterInfo)
      : hkpWorldObject(shape, HK_BROAD_PHASE_ENTITY, filterInfo), m_motion(nullptr) {}

  friend struct hkpBulletAccess;
  friend class hkpMotion;
  hkpMotion m_motion;
  hkArray<hkpCollisionListener*> m_collisionListeners;
};

class hkpRigidBody : public hkpEntity {
 public:
  explicit hkpRigidBody(const hkpRigidBodyCinfo& info);
  ~hkpRigidBody() override;

  const hkpShape* getShape() const { return m_collidable.getShape(); }
  hkpMotion* getRigidMotion() { return &m_motion; }
  hkpMotion::MotionType getMotionType() const { return m_motion.getType(); }
  // Changes how the body moves, keeping its mass and inertia for a later
  // return to a dynamic type. Inside a world step the change waits until the
  // step ends.
  void setMotionType(hkpMotion::MotionType type,
                     hkpEntityActivation activation = HK_ENTITY_ACTIVATION_DO_ACTIVATE,
                     hkpUpdateCollisionFilterOnEntityMode filterMode = HK_UPDATE_FILTER_ON_ENTITY_FULL_CHECK);

  // Pose: the position is the origin of the body's space (its shape's space).
  hkVector4 getPosition() const;
  hkQuaternion getRotation() const;
  hkTransform getTransform() const;
  void setPosition(const hkVector4& position);
  void setRotation(const hkQuaternion& rotation);
  void setPositionAndRotation(const hkVector4& position, const hkQuaternion& rotation);

  hkVector4 getLinearVelocity() const;
  hkVector4 getAngularVelocity() const;
  void setLinearVelocity(const hkVector4& velocity);
  void setAngularVelocity(const hkVector4& velocity);
  // The velocity of a world point moving with the body.
  hkVector4 getPointVelocity(const hkVector4& point) const;

  hkReal getMass() const { return m_motion.getMass(); }
  void setMass(hkReal mass);
  const hkVector4& getCenterOfMassLocal() const { return m_motion.m_centerOfMass; }
  hkVector4 getCenterOfMassInWorld() const;
  void getInertiaLocal(hkMatrix3& inertia) const;

  hkReal getFriction() const;
  void setFriction(hkReal friction);
  hkReal getRestitution() const;
  void setRestitution(hkReal restitution);
  hkReal getLinearDamping() const { return m_linearDamping; }
  hkReal getAngularDamping() const { return m_angularDamping; }
  void setLinearDamping(hkReal damping);
  void setAngularDamping(hkReal damping);

  void applyForce(hkReal deltaTime, const hkVector4& force) { m_motion.applyForce(deltaTime, force); }
  void applyLinearImpulse(const hkVector4& impulse) { m_motion.applyLinearImpulse(impulse); }
  void applyPointImpulse(const hkVector4& impulse, const hkVector4& point) { m_motion.applyPointImpulse(impulse, point); }
  void applyAngularImpulse(const hkVector4& impulse) { m_motion.applyAngularImpulse(impulse); }

 private:
  friend struct hkpBulletAccess;
  friend class hkpMotion;
  friend class hkpWorld;
  friend class hkpKeyFrameUtility;

  btRigidBody* body() const;
  void setMotionTypeNow(hkpMotion::MotionType type, hkpEntityActivation activation);
  // Makes Bullet's body match the motion record (mass, inertia, flags).
  void applyMotionToBullet();
  void placeBullet(const hkVector4& position, const hkQuaternion& rotation);

  btCollisionShape* m_offsetShape = nullptr;  // the shape moved to the centre of mass
  hkReal m_linearDamping;
  hkReal m_angularDamping;
};

class hkpKeyFrameUtility {
 public:
  // Sets the body's velocities so that one step of 1 / invDeltaTime seconds
  // brings it to the position and orientation given.
  static void applyHardKeyFrame(const hkVector4& nextPosition, const hkQuaternion& nextOrientation,
                                hkReal invDeltaTime, hkpRigidBody* body);
};
