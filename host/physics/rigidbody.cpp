/*
 * Bodies are kept in two places: a motion record holds type, mass, inertia and centre of mass,
 * while a btRigidBody holds pose and velocities. Construction fills the record, picks or wraps a
 * shape, makes the Bullet body, copies the record into it and then places it. Later changes of
 * type or mass go to the record first, so the mass outlives a spell as a key-framed or fixed body.
 * Bullet's frame sits at the centre of mass while callers speak of the body's origin, so poses are
 * converted on the way in and out. Type changes asked for while the world is locked are queued.
 */
#include "host/physics/rigidbody.h"

#include <LinearMath/btTransformUtil.h>

#include <algorithm>
#include <cmath>

#include "host/physics/bulletaccess.h"

namespace {

// The remaining types, box, thin box and character ones included, get their mass in Bullet and
// react to impulses.
bool IsSolverDriven(hkpMotion::MotionType type) {
  return type != hkpMotion::MOTION_KEYFRAMED && type != hkpMotion::MOTION_FIXED && type != hkpMotion::MOTION_INVALID;
}

bool IsSphereInertia(hkpMotion::MotionType type) {
  return type == hkpMotion::MOTION_SPHERE_INERTIA || type == hkpMotion::MOTION_STABILIZED_SPHERE_INERTIA;
}

// The kit damps velocities by exp(-damping x dt); Bullet multiplies them by
// (1 - d) to the power dt, so d = 1 - exp(-damping) gives the same decay.
btScalar BulletDamping(hkReal damping) { return damping > 0 ? 1.0f - std::exp(-damping) : 0.0f; }

// A quaternion of length 0 has no direction to keep, so it becomes the identity rather than a
// division by zero.
btQuaternion Normalised(const hkQuaternion& q) {
  btQuaternion b = ToBullet(q);
  const btScalar length = b.length();
  return length > 0 ? b / length : btQuaternion::getIdentity();
}

}  // namespace

// m_mass itself is kept while the body is key-framed or fixed; only the answer turns to 0.
hkReal hkpMotion::getMass() const { return IsSolverDriven(m_type) ? m_mass : 0.0f; }

// Impulse is force times time: a force of 10 over 0.5 s on a mass of 2 changes the velocity by 10
// x 0.5 / 2 = 2.5.
void hkpMotion::applyForce(hkReal deltaTime, const hkVector4& force) { applyLinearImpulse(force * deltaTime); }

void hkpMotion::applyForce(hkReal deltaTime, const hkVector4& force, const hkVector4& point) {
  applyPointImpulse(force * deltaTime, point);
}

void hkpMotion::applyTorque(hkReal deltaTime, const hkVector4& torque) { applyAngularImpulse(torque * deltaTime); }

// Bodies that the solver does not move have no inverse mass in Bullet, so
// impulses on them change nothing, as in the kit.
void hkpMotion::applyLinearImpulse(const hkVector4& impulse) { m_body->body()->applyCentralImpulse(ToBullet(impulse)); }

void hkpMotion::applyPointImpulse(const hkVector4& impulse, const hkVector4& point) {
  btRigidBody* body = m_body->body();
  // The point is in world space, but Bullet wants the arm from the centre of mass, hence the
  // subtraction.
  body->applyImpulse(ToBullet(impulse), ToBullet(point) - body->getCenterOfMassPosition());
}

void hkpMotion::applyAngularImpulse(const hkVector4& impulse) {
  m_body->body()->applyTorqueImpulse(ToBullet(impulse));
}

// A key-framed body sleeps and wakes like a simulated one in the kit; awake,
// Bullet never puts a kinematic body to sleep on its own.
void hkpEntity::activate() {
  const hkpMotion::MotionType type = m_motion.getType();
  if (type == hkpMotion::MOTION_KEYFRAMED) {
    // DISABLE_DEACTIVATION holds until another state is forced on the body. A fixed body matches
    // neither branch and stays asleep.
    m_bulletObject->forceActivationState(DISABLE_DEACTIVATION);
  } else if (IsSolverDriven(type)) {
    static_cast<btRigidBody*>(m_bulletObject)->activate(true);
  }
}

bool hkpEntity::isActive() const { return m_bulletObject->isActive(); }

void hkpEntity::addCollisionListener(hkpCollisionListener* listener) {
  m_collisionListeners.pushBack(listener);
  // The world's total covers only entities inside it. A listener added twice is stored and counted
  // twice, and each removal takes out one entry.
  if (m_world != nullptr) ++hkpBulletAccess::numCollisionListeners(m_world);
}

void hkpEntity::removeCollisionListener(hkpCollisionListener* listener) {
  const int i = m_collisionListeners.indexOf(listener);
  // Leaving early for an unknown listener keeps the world's total from dropping below the real
  // number.
  if (i < 0) return;
  m_collisionListeners.removeAtAndCopy(i);
  if (m_world != nullptr) --hkpBulletAccess::numCollisionListeners(m_world);
}

// The order matters: the choice of shape reads the centre of mass from the motion record, the
// Bullet body needs the shape, and placing the body needs the inertia that applyMotionToBullet
// sets.
hkpRigidBody::hkpRigidBody(const hkpRigidBodyCinfo& info)
    : hkpEntity(info.m_shape, info.m_collisionFilterInfo),
      m_linearDamping(info.m_linearDamping),
      m_angularDamping(info.m_angularDamping) {
  m_motion.m_body = this;
  m_motion.m_type = info.m_motionType == hkpMotion::MOTION_INVALID ? hkpMotion::MOTION_DYNAMIC : info.m_motionType;
  m_motion.m_mass = info.m_mass;
  // Bullet keeps inertia as three moments about the body's axes, so only the tensor's diagonal is
  // taken over.
  m_motion.m_inertiaDiagonal.set(info.m_inertiaTensor(0, 0), info.m_inertiaTensor(1, 1), info.m_inertiaTensor(2, 2));
  m_motion.m_centerOfMass.set(info.m_centerOfMass.x, info.m_centerOfMass.y, info.m_centerOfMass.z);

  btCollisionShape* shape = info.m_shape != nullptr ? hkpBulletAccess::shape(info.m_shape) : nullptr;
  if (info.m_shape == nullptr || info.m_shape->getType() == HK_SHAPE_TRIANGLE_COLLECTION) {
    hkError_Report("hkpRigidBody: %s; the body collides with nothing",
                   info.m_shape == nullptr ? "no shape" : "a bare mesh needs a tree shape over it");
    // An empty compound gives Bullet a valid shape to hold; this body owns it through
    // m_offsetShape.
    m_offsetShape = new btCompoundShape(false, 0);
    shape = m_offsetShape;
  } else if (m_motion.m_centerOfMass.dot3(m_motion.m_centerOfMass) != 0) {
    // Bullet's body frame is its centre of mass: the shape is moved against it.
    auto* offset = new btCompoundShape(false, 1);
    btTransform child;
    child.setIdentity();
    // With the centre of mass at (0, 1, 0) the child sits at (0, -1, 0), and placeBullet puts
    // Bullet's origin 1 above the position, so the shape's origin lands on the position again.
    child.setOrigin(-ToBullet(m_motion.m_centerOfMass));
    offset->addChildShape(child, shape);
    m_offsetShape = offset;
    shape = offset;
  }

  // Mass and inertia start at 0 until applyMotionToBullet fills them in. Without a motion state
  // the pose lives in the Bullet body alone.
  btRigidBody::btRigidBodyConstructionInfo construction(0, nullptr, shape, btVector3(0, 0, 0));
  construction.m_friction = info.m_friction;
  construction.m_restitution = info.m_restitution;
  construction.m_linearDamping = BulletDamping(info.m_linearDamping);
  // The default of 0.05 becomes 1 - exp(-0.05), about 0.0488.
  construction.m_angularDamping = BulletDamping(info.m_angularDamping);
  auto* body = new btRigidBody(construction);
  body->setUserPointer(&m_collidable);
  // Bullet runs its contact-added callback only for pairs with a flagged body;
  // hkpAdjustMeshContact needs it to correct normals at inner mesh edges.
  if (shape->getShapeType() == TRIANGLE_MESH_SHAPE_PROXYTYPE)
    body->setCollisionFlags(body->getCollisionFlags() | btCollisionObject::CF_CUSTOM_MATERIAL_CALLBACK);
  m_bulletObject = body;

  applyMotionToBullet();
  placeBullet(info.m_position, info.m_rotation);
  // A fixed body keeps the zero velocities that applyMotionToBullet gave it, whatever the settings
  // say.
  if (IsSolverDriven(m_motion.m_type) || m_motion.m_type == hkpMotion::MOTION_KEYFRAMED) {
    body->setLinearVelocity(ToBullet(info.m_linearVelocity));
    body->setAngularVelocity(ToBullet(info.m_angularVelocity));
  }
}

hkpRigidBody::~hkpRigidBody() {
  // The Bullet body goes before the shape it points to. m_offsetShape is null when the kit's shape
  // was used directly, and that shape is not deleted here.
  delete m_bulletObject;
  m_bulletObject = nullptr;
  delete m_offsetShape;
}

btRigidBody* hkpRigidBody::body() const { return static_cast<btRigidBody*>(m_bulletObject); }

void hkpRigidBody::applyMotionToBullet() {
  btRigidBody* b = body();
  const hkpMotion::MotionType type = m_motion.m_type;
  // Both immovable bits are cleared and at most one is set again below; other flags, such as the
  // mesh contact callback, survive.
  int flags = b->getCollisionFlags() & ~(btCollisionObject::CF_STATIC_OBJECT | btCollisionObject::CF_KINEMATIC_OBJECT);
  if (IsSolverDriven(type)) {
    if (m_motion.m_mass <= 0) hkError_Report("hkpRigidBody: a moving body needs a mass above 0");
    btVector3 inertia = ToBullet(m_motion.m_inertiaDiagonal);
    if (IsSphereInertia(type)) {
      // Inertia (1, 2, 4) becomes (4, 4, 4), so the body is equally hard to turn about every axis.
      const btScalar largest = std::max({inertia.x(), inertia.y(), inertia.z()});
      inertia.setValue(largest, largest, largest);
    }
    b->setMassProps(m_motion.m_mass, inertia);
    // These states may be left over from a key-framed or fixed spell and would keep the body awake
    // for good or asleep. They are forced, since Bullet's plain setter does not leave
    // DISABLE_DEACTIVATION. A sleeping body whose mass is set wakes here too.
    if (b->getActivationState() == DISABLE_DEACTIVATION || b->getActivationState() == ISLAND_SLEEPING) {
      b->forceActivationState(ACTIVE_TAG);
      b->setDeactivationTime(0);
    }
    // This comes after setMassProps because Bullet turns the acceleration into a force with the
    // current mass.
    if (m_world != nullptr) b->setGravity(ToBullet(m_world->getGravity()));
  } else {
    b->setMassProps(0, btVector3(0, 0, 0));
    if (type == hkpMotion::MOTION_KEYFRAMED) {
      flags |= btCollisionObject::CF_KINEMATIC_OBJECT;
      // A sleeping body stays asleep until it is activated.
      if (b->getActivationState() != ISLAND_SLEEPING) b->forceActivationState(DISABLE_DEACTIVATION);
    } else {
      flags |= btCollisionObject::CF_STATIC_OBJECT;
      b->setLinearVelocity(btVector3(0, 0, 0));
      b->setAngularVelocity(btVector3(0, 0, 0));
      b->forceActivationState(ISLAND_SLEEPING);
    }
  }
  // The flags are written after setMassProps, which sets the static bit itself for mass 0; a
  // key-framed body must not keep that bit.
  b->setCollisionFlags(flags);
  b->updateInertiaTensor();
}

void hkpRigidBody::placeBullet(const hkVector4& position, const hkQuaternion& rotation) {
  btRigidBody* b = body();
  btTransform transform(Normalised(rotation));
  // With the position at the origin, a local centre of mass (1, 0, 0) and a quarter turn about z,
  // Bullet's origin becomes (0, 1, 0). getPosition undoes the same offset.
  transform.setOrigin(ToBullet(position) + transform.getBasis() * ToBullet(m_motion.m_centerOfMass));
  b->setWorldTransform(transform);
  // Both transforms move together, so the jump is not taken for a movement to interpolate.
  b->setInterpolationWorldTransform(transform);
  b->updateInertiaTensor();
  // Refreshing the broadphase box at once lets the body be found at its new place before the next
  // step.
  if (m_world != nullptr) hkpBulletAccess::world(m_world)->dynamics.updateSingleAabb(b);
}

void hkpRigidBody::setMotionType(hkpMotion::MotionType type, hkpEntityActivation activation,
                                 hkpUpdateCollisionFilterOnEntityMode /*filterMode*/) {
  if (type == hkpMotion::MOTION_INVALID) return;
  if (m_world != nullptr && m_world->areCriticalOperationsLocked()) {
    m_world->queue(hkpWorld::kSetMotionType, this, type, activation);
    return;
  }
  hkpWorld* world = m_world;
  // The lock makes world changes asked for during the switch wait until the body is consistent
  // again.
  if (world != nullptr) world->lockCriticalOperations();
  setMotionTypeNow(type, activation);
  if (world != nullptr) world->unlockAndAttemptToExecutePendingOperations();
}

void hkpRigidBody::setMotionTypeNow(hkpMotion::MotionType type, hkpEntityActivation activation) {
  const hkpMotion::MotionType old = m_motion.m_type;
  m_motion.m_type = type;
  btRigidBody* b = body();
  // Bullet keeps fixed bodies apart from moving ones, so crossing that line
  // takes the body out of the Bullet world and back in.
  const bool reinsert = m_world != nullptr && ((old == hkpMotion::MOTION_FIXED) != (type == hkpMotion::MOTION_FIXED));
  btDiscreteDynamicsWorld* dynamics = m_world != nullptr ? &hkpBulletAccess::world(m_world)->dynamics : nullptr;
  // Bullet files a body by its flags when it is added, so it leaves under the old ones and returns
  // under the new. Going from dynamic to key-framed does not cross the line and needs no
  // reinsertion.
  if (reinsert) dynamics->removeRigidBody(b);
  applyMotionToBullet();
  if (reinsert) dynamics->addRigidBody(b, static_cast<int>(m_collidable.getCollisionFilterInfo()), -1);
  if (m_world != nullptr) m_world->keyframedChanged(this);
  // This comes last because activate chooses its action by the new type.
  if (activation == HK_ENTITY_ACTIVATION_DO_ACTIVATE) activate();
}

hkVector4 hkpRigidBody::getPosition() const {
  const btTransform& t = body()->getWorldTransform();
  return FromBullet(t.getOrigin() - t.getBasis() * ToBullet(m_motion.m_centerOfMass));
}

hkQuaternion hkpRigidBody::getRotation() const { return FromBullet(body()->getWorldTransform().getRotation()); }

hkTransform hkpRigidBody::getTransform() const {
  hkTransform t;
  const btMatrix3x3& basis = body()->getWorldTransform().getBasis();
  // Bullet's matrix is indexed by row and the kit's by column, so column j gathers element j of
  // each row.
  for (int j = 0; j < 3; ++j) t.m_rotation.m_col[j].set(basis[0][j], basis[1][j], basis[2][j]);
  t.m_translation = getPosition();
  return t;
}

void hkpRigidBody::setPosition(const hkVector4& position) { placeBullet(position, getRotation()); }

// The turn is about the body's origin, so a centre of mass away from it swings to a new place.
void hkpRigidBody::setRotation(const hkQuaternion& rotation) { placeBullet(getPosition(), rotation); }

void hkpRigidBody::setPositionAndRotation(const hkVector4& position, const hkQuaternion& rotation) {
  placeBullet(position, rotation);
}

hkVector4 hkpRigidBody::getLinearVelocity() const { return FromBullet(body()->getLinearVelocity()); }
hkVector4 hkpRigidBody::getAngularVelocity() const { return FromBullet(body()->getAngularVelocity()); }

// A key-framed body given a velocity (a hard key frame) wakes, so that it moves.
void hkpRigidBody::setLinearVelocity(const hkVector4& velocity) {
  if (m_motion.m_type == hkpMotion::MOTION_FIXED) return;
  body()->setLinearVelocity(ToBullet(velocity));
  // A velocity of zero leaves a sleeping key-framed body asleep.
  if (m_motion.m_type == hkpMotion::MOTION_KEYFRAMED && !body()->getLinearVelocity().isZero()) activate();
}

void hkpRigidBody::setAngularVelocity(const hkVector4& velocity) {
  if (m_motion.m_type == hkpMotion::MOTION_FIXED) return;
  body()->setAngularVelocity(ToBullet(velocity));
  if (m_motion.m_type == hkpMotion::MOTION_KEYFRAMED && !body()->getAngularVelocity().isZero()) activate();
}

hkVector4 hkpRigidBody::getPointVelocity(const hkVector4& point) const {
  // Adds spin times arm to the linear velocity: at 2 rad/s about z, a point 3 along x from the
  // centre of mass gains 6 along y.
  return FromBullet(body()->getVelocityInLocalPoint(ToBullet(point) - body()->getCenterOfMassPosition()));
}

void hkpRigidBody::setMass(hkReal mass) {
  m_motion.m_mass = mass;
  // For a key-framed or fixed body the mass is only recorded, to be used on its return to a
  // dynamic type. The inertia is not rescaled in either case.
  if (IsSolverDriven(m_motion.m_type)) applyMotionToBullet();
}

hkVector4 hkpRigidBody::getCenterOfMassInWorld() const { return FromBullet(body()->getCenterOfMassPosition()); }

void hkpRigidBody::getInertiaLocal(hkMatrix3& inertia) const {
  // These are the moments given at construction, even for sphere types, whose equalised inertia
  // exists only in Bullet's body.
  inertia.setDiagonal(m_motion.m_inertiaDiagonal.x, m_motion.m_inertiaDiagonal.y, m_motion.m_inertiaDiagonal.z);
}

hkReal hkpRigidBody::getFriction() const { return body()->getFriction(); }
void hkpRigidBody::setFriction(hkReal friction) { body()->setFriction(friction); }
hkReal hkpRigidBody::getRestitution() const { return body()->getRestitution(); }
void hkpRigidBody::setRestitution(hkReal restitution) { body()->setRestitution(restitution); }

void hkpRigidBody::setLinearDamping(hkReal damping) {
  m_linearDamping = damping;
  // Bullet takes both dampings in one call, so the other is converted again from its stored kit
  // value.
  body()->setDamping(BulletDamping(m_linearDamping), BulletDamping(m_angularDamping));
}

void hkpRigidBody::setAngularDamping(hkReal damping) {
  m_angularDamping = damping;
  body()->setDamping(BulletDamping(m_linearDamping), BulletDamping(m_angularDamping));
}

void hkpKeyFrameUtility::applyHardKeyFrame(const hkVector4& nextPosition, const hkQuaternion& nextOrientation,
                                           hkReal invDeltaTime, hkpRigidBody* body) {
  // Written as a negated test so that NaN is refused along with zero and negative values.
  if (body == nullptr || !(invDeltaTime > 0)) return;
  const btTransform& now = body->body()->getWorldTransform();
  const btQuaternion target = Normalised(nextOrientation);
  // The centre of mass is offset by the target rotation, because that is where it will be when the
  // step ends.
  const btVector3 targetCentre =
      ToBullet(nextPosition) + btMatrix3x3(target) * ToBullet(body->getCenterOfMassLocal());
  btVector3 linear;
  btVector3 angular;
  // At an invDeltaTime of 60, a centre 0.1 away needs a speed of 0.1 x 60 = 6.
  btTransformUtil::calculateVelocityQuaternion(now.getOrigin(), targetCentre, now.getRotation(), target,
                                               1.0f / invDeltaTime, linear, angular);
  // Going through the setters wakes a sleeping key-framed body and leaves a fixed one still.
  body->setLinearVelocity(FromBullet(linear));
  body->setAngularVelocity(FromBullet(angular));
}
