// Constraints: what joins two bodies (the constraint data: a ball and socket,
// a hinge, a hinge with angle limits, a chain of ball sockets) and the
// instance that applies a data to bodies in a world.
//
// Data and instances are reference counted. An instance keeps a reference on
// its data and on each of its bodies, so none of them goes while it exists;
// the world keeps one on each instance it holds. A body that leaves the world
// takes its constraints out of the world with it.
//
// Over Bullet: the ball and socket and each link of a chain are point-to-point
// constraints, the hinges Bullet's hinge. Bullet has no chain solver, so a
// chain is its point-to-point constraints in sequence, each with an error
// reduction in proportion to the chain's stiffness. Bullet's constraints come from the kit's
// memory like its bodies. Collisions between joined bodies stay as the
// collision filter says.
#pragma once

#include "host/physics/kitmath.h"
#include "host/physics/kitmemory.h"

class hkpEntity;
class hkpWorld;
class btTypedConstraint;

class hkpConstraintData : public hkReferencedObject {
 public:
  enum ConstraintType : int {
    CONSTRAINT_TYPE_BALLANDSOCKET = 0,
    CONSTRAINT_TYPE_HINGE = 1,
    CONSTRAINT_TYPE_LIMITEDHINGE = 2,
    CONSTRAINT_TYPE_RAGDOLL = 7,
    CONSTRAINT_TYPE_BALL_SOCKET_CHAIN = 100,
  };
  virtual ConstraintType getType() const = 0;
};

// Holds a point of body A on a point of body B.
class hkpBallAndSocketConstraintData : public hkpConstraintData {
 public:
  ConstraintType getType() const override { return CONSTRAINT_TYPE_BALLANDSOCKET; }
  // The pivot, a world point, in each body's space as the bodies stand.
  void setInWorldSpace(const hkTransform& bodyATransform, const hkTransform& bodyBTransform, const hkVector4& pivot);
  void setInBodySpace(const hkVector4& pivotA, const hkVector4& pivotB);

  hkVector4 m_pivotA;
  hkVector4 m_pivotB;
};

// Holds a point of A on a point of B and lets them turn about one axis only.
// The hinge's angle is 0 where the bodies stood when it was set in world
// space, and grows as A turns about the axis (right-handed) relative to B.
class hkpHingeConstraintData : public hkpConstraintData {
 public:
  ConstraintType getType() const override { return CONSTRAINT_TYPE_HINGE; }
  // The axis need not be unit length; a zero axis is taken as +y.
  void setInWorldSpace(const hkTransform& bodyATransform, const hkTransform& bodyBTransform, const hkVector4& pivot,
                       const hkVector4& axis);
  // The pivot, the axle and the angle's zero (a perpendicular of the axle)
  // in each body's space. The axles and perpendiculars are made unit.
  void setInBodySpace(const hkVector4& pivotA, const hkVector4& pivotB, const hkVector4& axleA, const hkVector4& axleB,
                      const hkVector4& perpA, const hkVector4& perpB);

  // The hinge's frame in each body's space: the pivot as origin, the axis as
  // column 2, and a perpendicular (the angle's zero) as column 0.
  hkTransform m_frameA;
  hkTransform m_frameB;
};

// A hinge whose angle stays between a minimum and a maximum (radians, on the
// scale of hkpHingeConstraintData). A minimum above the maximum is refused at
// the world's add and leaves the hinge free.
class hkpLimitedHingeConstraintData : public hkpHingeConstraintData {
 public:
  ConstraintType getType() const override { return CONSTRAINT_TYPE_LIMITEDHINGE; }
  void setMinAngle(hkReal angle) { m_minAngle = angle; }
  void setMaxAngle(hkReal angle) { m_maxAngle = angle; }
  hkReal getMinAngle() const { return m_minAngle; }
  hkReal getMaxAngle() const { return m_maxAngle; }

 private:
  hkReal m_minAngle = -3.14159265f;
  hkReal m_maxAngle = 3.14159265f;
};

// A joint of a limp body: holds a point of A on a point of B and limits how
// B turns relative to A. B's twist axis stays within a cone of `coneAngle`
// about A's; its angle out of the plane that has A's plane axis as normal
// (positive toward the plane axis) stays between the plane minimum and
// maximum; its turn about its own twist axis stays between the twist minimum
// and maximum. The angles are 0 where the frames coincide.
//
// Over Bullet: a cone-twist constraint whose frames have the twist axis as x
// and the plane axis as y. Toward the plane axis the swing spans the plane
// range cut by the cone, across it the rest of the cone; the ranges are
// centred on Bullet's zero by turning A's frame by their centres (Bullet's
// cone is an ellipse, so the region is the cone's and the band's overlap
// approximately). The friction torque is kept but not applied (Bullet's
// cone-twist has no joint friction).
class hkpRagdollConstraintData : public hkpConstraintData {
 public:
  ConstraintType getType() const override { return CONSTRAINT_TYPE_RAGDOLL; }
  // The axes are made unit, and each plane axis perpendicular to its twist.
  void setInBodySpace(const hkVector4& pivotA, const hkVector4& pivotB, const hkVector4& planeAxisA,
                      const hkVector4& planeAxisB, const hkVector4& twistAxisA, const hkVector4& twistAxisB);
  void setConeAngle(hkReal angle) { m_coneAngle = angle; }
  void setPlaneMinAngle(hkReal angle) { m_planeMin = angle; }
  void setPlaneMaxAngle(hkReal angle) { m_planeMax = angle; }
  void setTwistMinAngle(hkReal angle) { m_twistMin = angle; }
  void setTwistMaxAngle(hkReal angle) { m_twistMax = angle; }
  void setMaxFrictionTorque(hkReal torque) { m_maxFrictionTorque = torque; }
  hkReal getConeAngle() const { return m_coneAngle; }
  hkReal getPlaneMinAngle() const { return m_planeMin; }
  hkReal getPlaneMaxAngle() const { return m_planeMax; }
  hkReal getTwistMinAngle() const { return m_twistMin; }
  hkReal getTwistMaxAngle() const { return m_twistMax; }
  hkReal getMaxFrictionTorque() const { return m_maxFrictionTorque; }

  // Each body's joint frame: the pivot as origin, the twist axis as column
  // 0, the plane axis as column 1.
  hkTransform m_frameA;
  hkTransform m_frameB;

 private:
  hkReal m_coneAngle = 3.14159265f;
  hkReal m_planeMin = -1.5707964f;
  hkReal m_planeMax = 1.5707964f;
  hkReal m_twistMin = -3.14159265f;
  hkReal m_twistMax = 3.14159265f;
  hkReal m_maxFrictionTorque = 0;
};

// A chain of ball sockets: link i holds a point of entity i on a point of
// entity i + 1 (hkpConstraintChainInstance gives the entities).
class hkpBallSocketChainData : public hkpConstraintData {
 public:
  struct ConstraintInfo {
    hkVector4 m_pivotInA;
    hkVector4 m_pivotInB;
  };

  ConstraintType getType() const override { return CONSTRAINT_TYPE_BALL_SOCKET_CHAIN; }
  void addConstraintInfoInBodySpace(const hkVector4& pivotInA, const hkVector4& pivotInB);
  int getNumConstraintInfos() const { return m_infos.getSize(); }
  const ConstraintInfo& getConstraintInfo(int i) const { return m_infos[i]; }

  // The stiffness (0 to 1; the kit's default 0.6): how firmly the solver
  // closes a link's separation. A value of 0 or below leaves the solver's
  // own default.
  hkReal m_tau = 0.6f;

 private:
  hkArray<ConstraintInfo> m_infos;
};

class hkpConstraintInstance : public hkReferencedObject {
 public:
  enum ConstraintPriority : int {
    PRIORITY_INVALID = 0,
    PRIORITY_PSI = 1,  // solved once a step
    PRIORITY_TOI = 2,
  };

  // Keeps a reference on the data and on both entities (B may be null: A is
  // then held to the world).
  hkpConstraintInstance(hkpEntity* entityA, hkpEntity* entityB, hkpConstraintData* data,
                        ConstraintPriority priority = PRIORITY_PSI);
  ~hkpConstraintInstance() override;

  hkpEntity* getEntityA() const { return m_entityA; }
  hkpEntity* getEntityB() const { return m_entityB; }
  hkpConstraintData* getData() const { return m_data; }
  ConstraintPriority getPriority() const { return m_priority; }
  hkpWorld* getWorld() const { return m_world; }
  // Whether the instance holds e as one of its bodies.
  virtual bool involves(const hkpEntity* e) const { return e != nullptr && (e == m_entityA || e == m_entityB); }
  // Whether every body of the instance is in the world.
  virtual bool entitiesIn(const hkpWorld* world) const;
  // Applies the data's limits anew to an instance in a world (a limited
  // hinge or a ragdoll joint whose limits were changed); the kit reads them
  // at every step, Bullet only when told.
  void limitsChanged();

 protected:
  // For chains, whose entities come later.
  hkpConstraintInstance(hkpConstraintData* data, ConstraintPriority priority);

  friend class hkpWorld;
  // Makes Bullet's constraints for the instance's bodies; false (with a
  // report) when the instance cannot be applied.
  virtual bool buildBullet();
  void releaseBullet();
  void addBullet(btTypedConstraint* constraint);
  // The limits and the frames that centre them, onto the Bullet constraint.
  void applyLimits();

  hkpWorld* m_world = nullptr;
  hkpEntity* m_entityA = nullptr;
  hkpEntity* m_entityB = nullptr;
  hkpConstraintData* m_data;
  ConstraintPriority m_priority;
  hkArray<btTypedConstraint*> m_bullet;
};

// A chain of entities joined by a chain data: entity i to entity i + 1 by
// the data's link i. Entity A and B are the first two entities.
class hkpConstraintChainInstance : public hkpConstraintInstance {
 public:
  explicit hkpConstraintChainInstance(hkpBallSocketChainData* data);
  ~hkpConstraintChainInstance() override;

  // Appends an entity (keeping a reference on it); nothing once the instance
  // is in a world.
  void addEntity(hkpEntity* entity);
  int getNumEntities() const { return m_chainedEntities.getSize(); }
  hkpEntity* getEntity(int i) const { return m_chainedEntities[i]; }
  bool involves(const hkpEntity* e) const override;
  bool entitiesIn(const hkpWorld* world) const override;

 private:
  bool buildBullet() override;

  hkArray<hkpEntity*> m_chainedEntities;
};
