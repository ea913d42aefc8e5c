/*
 * Turns the kit's joints into Bullet constraints. The data classes keep pivots and frames in each
 * body's shape space, and an instance ties data to its bodies, holding references on them.
 * buildBullet moves those frames into Bullet's centre-of-mass space and creates the Bullet
 * objects, which the instance then owns until releaseBullet deletes them. Angular limits are
 * applied at the end of a build and again whenever they change, from the same data. A chain is one
 * instance that owns a point-to-point link for each neighbouring pair of its entities.
 */
#include "host/physics/constraint.h"

#include <cmath>

#include "host/physics/bulletaccess.h"

namespace {

constexpr hkReal kPi = 3.14159265f;
// The kit's default stiffness (0.6) corrects a link's separation as fast as
// Bullet's default error reduction (0.2); stiffer settings scale from there.
// Bullet's reduction acts once a step, so taken at face value a stiffness of
// 0.6 would overcorrect and feed energy into a swinging chain.
constexpr hkReal kErpPerTau = 0.2f / 0.6f;

btRigidBody* BulletBody(hkpEntity* entity) {
  // Null stays null and stands for the world as the second body. The cast relies on the entity's
  // Bullet object being a rigid body.
  return entity != nullptr ? static_cast<btRigidBody*>(hkpBulletAccess::object(entity)) : nullptr;
}

// Bullet's body space is the centre-of-mass frame; the kit's is the shape's.
btVector3 ToBulletBodySpace(hkpEntity* entity, const hkVector4& point) {
  // With the centre of mass at (0, 1, 0), a shape-space pivot (0, 1.5, 0) becomes (0, 0.5, 0).
  return ToBullet(point) - ToBullet(static_cast<hkpRigidBody*>(entity)->getCenterOfMassLocal());
}

btTransform ToBulletBodySpace(hkpEntity* entity, const hkTransform& frame) {
  btTransform t = ToBullet(frame);
  // Only the origin moves: the two spaces have the same axes, so the rotation carries over as it
  // is.
  t.setOrigin(ToBulletBodySpace(entity, frame.m_translation));
  return t;
}

hkVector4 PointInBody(const hkTransform& body, const hkVector4& worldPoint) {
  const btTransform t = ToBullet(body);
  return FromBullet(t.invXform(ToBullet(worldPoint)));
}

// A frame whose columns 0, 1 and 2 are x, y and x cross y, at origin.
hkTransform FrameOf(const btVector3& origin, const btVector3& x, const btVector3& y) {
  // Nothing is normalised here, so x and y must already be unit length and perpendicular or the
  // result is no rotation.
  const btVector3 z = x.cross(y);
  btTransform t;
  // setValue takes its numbers row by row, so each vector is spread over the three rows to form a
  // column.
  t.getBasis().setValue(x.x(), y.x(), z.x(), x.y(), y.y(), z.y(), x.z(), y.z(), z.z());
  t.setOrigin(origin);
  return FromBullet(t);
}

// a made unit, and b made unit and perpendicular to it (any perpendicular
// when b runs along a).
void Orthonormal(btVector3* a, btVector3* b) {
  *a = a->length2() > 0 ? a->normalized() : btVector3(1, 0, 0);
  // Takes out of b its part along a: for a = (1, 0, 0) and b = (1, 1, 0) this leaves (0, 1, 0). A
  // zero b leaves nothing, as a parallel one does, and gets the fallback below.
  btVector3 p = *b - *a * a->dot(*b);
  if (p.length2() < 1e-12f) {
    btVector3 unused;
    btPlaneSpace1(*a, p, unused);
  }
  *b = p.normalized();
}

}  // namespace

// ---- data ----

void hkpBallAndSocketConstraintData::setInWorldSpace(const hkTransform& bodyATransform,
                                                     const hkTransform& bodyBTransform, const hkVector4& pivot) {
  // Both pivots come from one world point, so the joint starts with no separation at the given
  // transforms.
  m_pivotA = PointInBody(bodyATransform, pivot);
  m_pivotB = PointInBody(bodyBTransform, pivot);
}

void hkpBallAndSocketConstraintData::setInBodySpace(const hkVector4& pivotA, const hkVector4& pivotB) {
  m_pivotA = pivotA;
  m_pivotB = pivotB;
}

void hkpHingeConstraintData::setInWorldSpace(const hkTransform& bodyATransform, const hkTransform& bodyBTransform,
                                             const hkVector4& pivot, const hkVector4& axis) {
  btVector3 z = ToBullet(axis);
  // A zero axis cannot be normalised, so the hinge then turns about y.
  z = z.length2() > 0 ? z.normalized() : btVector3(0, 1, 0);
  btVector3 x;
  btVector3 y;
  btPlaneSpace1(z, x, y);
  // Crossing in this order makes x, y, z a right-handed frame with the axle as its third column.
  y = z.cross(x);
  btTransform world;
  world.getBasis().setValue(x.x(), y.x(), z.x(), x.y(), y.y(), z.y(), x.z(), y.z(), z.z());
  world.setOrigin(ToBullet(pivot));
  // Both bodies get the same world frame in their own terms, so the poses given here are the
  // hinge's zero angle.
  m_frameA = FromBullet(ToBullet(bodyATransform).inverse() * world);
  m_frameB = FromBullet(ToBullet(bodyBTransform).inverse() * world);
}

void hkpHingeConstraintData::setInBodySpace(const hkVector4& pivotA, const hkVector4& pivotB, const hkVector4& axleA,
                                            const hkVector4& axleB, const hkVector4& perpA, const hkVector4& perpB) {
  // The axle is passed first to Orthonormal and keeps its direction; the perpendicular is the one
  // bent to fit. FrameOf then gets x and z cross x, whose cross product is z again, so the axle
  // lands in the third column.
  btVector3 za = ToBullet(axleA), xa = ToBullet(perpA), zb = ToBullet(axleB), xb = ToBullet(perpB);
  Orthonormal(&za, &xa);
  Orthonormal(&zb, &xb);
  // Columns x (the angle's zero), z cross x, z (the axle).
  m_frameA = FrameOf(ToBullet(pivotA), xa, za.cross(xa));
  m_frameB = FrameOf(ToBullet(pivotB), xb, zb.cross(xb));
}

void hkpRagdollConstraintData::setInBodySpace(const hkVector4& pivotA, const hkVector4& pivotB,
                                              const hkVector4& planeAxisA, const hkVector4& planeAxisB,
                                              const hkVector4& twistAxisA, const hkVector4& twistAxisB) {
  // The twist axis becomes x and the plane axis y, adjusted to be perpendicular to it. applyLimits
  // depends on this layout: it tilts about z and twists about x.
  btVector3 ta = ToBullet(twistAxisA), pa = ToBullet(planeAxisA), tb = ToBullet(twistAxisB), pb = ToBullet(planeAxisB);
  Orthonormal(&ta, &pa);
  Orthonormal(&tb, &pb);
  m_frameA = FrameOf(ToBullet(pivotA), ta, pa);
  m_frameB = FrameOf(ToBullet(pivotB), tb, pb);
}

void hkpBallSocketChainData::addConstraintInfoInBodySpace(const hkVector4& pivotInA, const hkVector4& pivotInB) {
  // Order matters: entry i links the chain's entities i and i + 1.
  m_infos.pushBack(ConstraintInfo{pivotInA, pivotInB});
}

// ---- instances ----

hkpConstraintInstance::hkpConstraintInstance(hkpEntity* entityA, hkpEntity* entityB, hkpConstraintData* data,
                                             ConstraintPriority priority)
    : m_entityA(entityA), m_entityB(entityB), m_data(data), m_priority(priority) {
  // These references keep the bodies and the data alive as long as the instance; the destructor
  // gives them back. A null second entity means a joint to the world.
  if (m_entityA != nullptr) m_entityA->addReference();
  if (m_entityB != nullptr) m_entityB->addReference();
  if (m_data != nullptr) m_data->addReference();
}

hkpConstraintInstance::hkpConstraintInstance(hkpConstraintData* data, ConstraintPriority priority)
    : m_data(data), m_priority(priority) {
  if (m_data != nullptr) m_data->addReference();
}

hkpConstraintInstance::~hkpConstraintInstance() {
  // Bullet's constraints refer to the bodies, so they go before the references that may be the
  // last ones keeping those bodies alive.
  releaseBullet();
  if (m_entityA != nullptr) m_entityA->removeReference();
  if (m_entityB != nullptr) m_entityB->removeReference();
  if (m_data != nullptr) m_data->removeReference();
}

bool hkpConstraintInstance::entitiesIn(const hkpWorld* world) const {
  // The first body is required, while a missing second one is the world and does not count against
  // the joint.
  return m_entityA != nullptr && m_entityA->getWorld() == world &&
         (m_entityB == nullptr || m_entityB->getWorld() == world);
}

// Takes ownership: releaseBullet deletes what is added here.
void hkpConstraintInstance::addBullet(btTypedConstraint* constraint) { m_bullet.pushBack(constraint); }

void hkpConstraintInstance::releaseBullet() {
  // This only deletes. A Bullet world keeps plain pointers to its constraints, so they must have
  // been taken out of it before.
  for (btTypedConstraint* c : m_bullet) delete c;
  m_bullet.clear();
}

bool hkpConstraintInstance::buildBullet() {
  if (m_entityA == nullptr || m_data == nullptr) {
    hkError_Report("hkpConstraintInstance: a constraint needs data and a first body");
    return false;
  }
  // The list should be empty on entry, since constraints are appended and applyLimits looks at the
  // first one only.
  btRigidBody* a = BulletBody(m_entityA);
  btRigidBody* b = BulletBody(m_entityB);
  switch (m_data->getType()) {
    case hkpConstraintData::CONSTRAINT_TYPE_BALLANDSOCKET: {
      const auto* data = static_cast<const hkpBallAndSocketConstraintData*>(m_data);
      const btVector3 pivotA = ToBulletBodySpace(m_entityA, data->m_pivotA);
      if (b == nullptr) {
        // Without a second body Bullet pins the pivot to the world point where it is at this
        // moment, so m_pivotB plays no part.
        addBullet(new btPoint2PointConstraint(*a, pivotA));
      } else {
        addBullet(new btPoint2PointConstraint(*a, *b, pivotA, ToBulletBodySpace(m_entityB, data->m_pivotB)));
      }
      return true;
    }
    case hkpConstraintData::CONSTRAINT_TYPE_HINGE:
    case hkpConstraintData::CONSTRAINT_TYPE_LIMITEDHINGE: {
      const auto* data = static_cast<const hkpHingeConstraintData*>(m_data);
      const btTransform frameA = ToBulletBodySpace(m_entityA, data->m_frameA);
      const btTransform frameB = b != nullptr ? ToBulletBodySpace(m_entityB, data->m_frameB) : ToBullet(data->m_frameB);
      // The last argument makes A's frame the reference, which decides the sign of Bullet's hinge
      // angle.
      addBullet(b == nullptr ? new btHingeConstraint(*a, frameA, true)
                             : new btHingeConstraint(*a, *b, frameA, frameB, true));
      // A plain hinge passes through this unchanged and stays free; a limited one gets its range
      // and its final frames.
      applyLimits();
      return true;
    }
    case hkpConstraintData::CONSTRAINT_TYPE_RAGDOLL: {
      const auto* data = static_cast<const hkpRagdollConstraintData*>(m_data);
      const btTransform frameA = ToBulletBodySpace(m_entityA, data->m_frameA);
      if (b == nullptr) {
        addBullet(new btConeTwistConstraint(*a, frameA));
      } else {
        addBullet(new btConeTwistConstraint(*a, *b, frameA, ToBulletBodySpace(m_entityB, data->m_frameB)));
      }
      // Needed for the frames as well as the limits: with no second body, this is where m_frameB
      // comes in, read as a world frame.
      applyLimits();
      return true;
    }
    default:
      hkError_Report("hkpConstraintInstance: constraint data of type %d needs its own instance", m_data->getType());
      return false;
  }
}

void hkpConstraintInstance::limitsChanged() {
  // Before a build there is nothing to update, and buildBullet reads the current limits itself.
  if (!m_bullet.isEmpty()) applyLimits();
}

void hkpConstraintInstance::applyLimits() {
  if (m_bullet.isEmpty() || m_data == nullptr) return;
  btRigidBody* b = BulletBody(m_entityB);
  switch (m_data->getType()) {
    case hkpConstraintData::CONSTRAINT_TYPE_LIMITEDHINGE: {
      const auto* data = static_cast<const hkpLimitedHingeConstraintData*>(m_data);
      auto* hinge = static_cast<btHingeConstraint*>(m_bullet[0]);
      // Rebuilt from the data on each call, so the turn below does not add up when limits change
      // repeatedly.
      btTransform frameB = b != nullptr ? ToBulletBodySpace(m_entityB, data->m_frameB) : ToBullet(data->m_frameB);
      const hkReal lo = data->getMinAngle();
      const hkReal hi = data->getMaxAngle();
      if (lo > hi) {
        hkError_Report("hkpLimitedHingeConstraintData: minimum angle %f above maximum %f; the hinge is free",
                       static_cast<double>(lo), static_cast<double>(hi));
        hinge->setLimit(1, -1);  // Bullet's free hinge
      } else if (hi - lo < 2 * kPi) {
        // Bullet measures the angle within (-pi, pi]: the range is centred
        // on Bullet's zero by turning B's reference by the range's centre.
        const hkReal halfRange = (hi - lo) * 0.5f;
        // Limits of 3 to 4 radians reach past pi, yet turning B by their centre, 3.5, leaves
        // Bullet a plain -0.5 to 0.5.
        frameB.setBasis(frameB.getBasis() * btMatrix3x3(btQuaternion(btVector3(0, 0, 1), lo + halfRange)));
        hinge->setLimit(-halfRange, halfRange);
      } else {
        // A range of a full turn or more stops nothing, so the hinge is left free.
        hinge->setLimit(1, -1);
      }
      // Set in the free cases too, which drops the turn an earlier range may have left in B's
      // frame.
      hinge->setFrames(ToBulletBodySpace(m_entityA, data->m_frameA), frameB);
      return;
    }
    case hkpConstraintData::CONSTRAINT_TYPE_RAGDOLL: {
      const auto* data = static_cast<const hkpRagdollConstraintData*>(m_data);
      auto* joint = static_cast<btConeTwistConstraint*>(m_bullet[0]);
      // The twist axis may lean within the cone and within the plane band:
      // along the plane axis the band cut by the cone, centred on Bullet's
      // zero by turning A's frame about z (which tilts x toward y); across
      // it as far as keeps the tilted axis within the cone.
      const hkReal cone = std::fmax(0.0f, data->getConeAngle());
      // The plane band is cut to the cone. With a cone of 1 and a band of -0.2 to 0.6, the centre
      // is 0.2 and the half width 0.4. A band wholly outside the cone leaves low above high, and
      // both become 0.
      const hkReal planeLo = std::fmax(data->getPlaneMinAngle(), -cone);
      const hkReal planeHi = std::fmin(data->getPlaneMaxAngle(), cone);
      const hkReal planeCentre = planeLo <= planeHi ? (planeLo + planeHi) * 0.5f : 0.0f;
      const hkReal planeHalf = planeLo <= planeHi ? (planeHi - planeLo) * 0.5f : 0.0f;
      // Pythagoras on the angles: a cone of 1 with the band centred at 0.2 leaves about 0.98 to
      // each side. The clamp keeps the root's argument from going negative.
      const hkReal across = std::sqrt(std::fmax(0.0f, cone * cone - planeCentre * planeCentre));
      const hkReal twistCentre = (data->getTwistMinAngle() + data->getTwistMaxAngle()) * 0.5f;
      // Twist limits of -0.5 to 1.5 give a centre of 0.5 and a half range of 1. Reversed limits
      // give a half range of 0 instead of a negative one.
      const hkReal twistHalf = std::fmax(0.0f, (data->getTwistMaxAngle() - data->getTwistMinAngle()) * 0.5f);
      btTransform frameA = ToBulletBodySpace(m_entityA, data->m_frameA);
      // Factors on the right turn about the frame's own axes, so the twist is about x after it has
      // been tilted. Swapping the two would change the joint's centre pose.
      frameA.setBasis(frameA.getBasis() * btMatrix3x3(btQuaternion(btVector3(0, 0, 1), planeCentre)) *
                      btMatrix3x3(btQuaternion(btVector3(1, 0, 0), twistCentre)));
      const btTransform frameB =
          b != nullptr ? ToBulletBodySpace(m_entityB, data->m_frameB) : ToBullet(data->m_frameB);
      joint->setFrames(frameA, frameB);
      // swingSpan1 turns about z, swingSpan2 about y.
      joint->setLimit(planeHalf, across, twistHalf);
      return;
    }
    default:
      return;
  }
}

hkpConstraintChainInstance::hkpConstraintChainInstance(hkpBallSocketChainData* data)
    : hkpConstraintInstance(data, PRIORITY_PSI) {}

hkpConstraintChainInstance::~hkpConstraintChainInstance() {
  // The links go first, while the entities they refer to are still held. The base destructor runs
  // after this one and would release A and B a second time if they were not cleared below.
  releaseBullet();
  for (hkpEntity* e : m_chainedEntities) e->removeReference();
  // The base holds no references of its own on the chain's entities.
  m_entityA = nullptr;
  m_entityB = nullptr;
}

void hkpConstraintChainInstance::addEntity(hkpEntity* entity) {
  // The chain is fixed while it is in a world, because its links were built from the list as it
  // stood.
  if (entity == nullptr || m_world != nullptr) return;
  entity->addReference();
  m_chainedEntities.pushBack(entity);
  // The first two entities also serve as the base's A and B, borrowed from the list without a
  // further reference.
  if (m_chainedEntities.getSize() == 1) m_entityA = entity;
  if (m_chainedEntities.getSize() == 2) m_entityB = entity;
}

bool hkpConstraintChainInstance::involves(const hkpEntity* e) const {
  // Searches the whole chain, since A and B name only its first two entities.
  for (const hkpEntity* x : m_chainedEntities)
    if (x == e) return true;
  return false;
}

bool hkpConstraintChainInstance::entitiesIn(const hkpWorld* world) const {
  for (const hkpEntity* x : m_chainedEntities)
    if (x->getWorld() != world) return false;
  // An empty chain passes here; buildBullet is what refuses it.
  return true;
}

bool hkpConstraintChainInstance::buildBullet() {
  const auto* data = static_cast<const hkpBallSocketChainData*>(m_data);
  // Four entities need three links. Fewer than two entities give 0 or less and are refused;
  // surplus entries in the data are ignored.
  const int links = m_chainedEntities.getSize() - 1;
  if (links < 1 || data->getNumConstraintInfos() < links) {
    hkError_Report("hkpConstraintChainInstance: %d entities need %d links; the chain data has %d",
                   m_chainedEntities.getSize(), links, data->getNumConstraintInfos());
    return false;
  }
  for (int i = 0; i < links; ++i) {
    hkpEntity* ea = m_chainedEntities[i];
    hkpEntity* eb = m_chainedEntities[i + 1];
    const hkpBallSocketChainData::ConstraintInfo& info = data->getConstraintInfo(i);
    auto* link = new btPoint2PointConstraint(*BulletBody(ea), *BulletBody(eb), ToBulletBodySpace(ea, info.m_pivotInA),
                                             ToBulletBodySpace(eb, info.m_pivotInB));
    // A tau of 0.6 gives 0.2, and anything from 1 up gives about 0.33. With 0 or less the link
    // keeps Bullet's own default.
    if (data->m_tau > 0) link->setParam(BT_CONSTRAINT_ERP, (data->m_tau > 1 ? 1.0f : data->m_tau) * kErpPerTau);
    addBullet(link);
  }
  return true;
}
