#include "host/physics/characterproxy.h"

#include <algorithm>
#include <cmath>

#include "host/physics/rigidbody.h"
#include "host/physics/world.h"

namespace {

// A displacement shorter than this is no move.
constexpr hkReal kNoMove = 1e-6f;
// How far beyond its path a proxy's phantom keeps its broadphase box.
constexpr hkReal kBroadPhaseSlack = 0.25f;
// Velocities closer than this are the same for the support test.
constexpr hkReal kSameVelocity = 1e-3f;

bool SamePoint(const hkpRootCdPoint& a, const hkpRootCdPoint& b) {
  return a.m_rootCollidableB == b.m_rootCollidableB && a.m_shapeKeyB == b.m_shapeKeyB;
}

bool Contains(const hkArray<hkpRootCdPoint>& points, const hkpRootCdPoint& point) {
  for (const hkpRootCdPoint& p : points)
    if (SamePoint(p, point)) return true;
  return false;
}

hkVector4 SurfaceVelocity(const hkpRootCdPoint& point) {
  const hkpRigidBody* body = hkpGetRigidBody(point.m_rootCollidableB);
  if (body == nullptr) return hkVector4();
  return body->getPointVelocity(point.m_contact.getPosition());
}

}  // namespace

hkpCharacterProxy::hkpCharacterProxy(const hkpCharacterProxyCinfo& info)
    : m_dynamicFriction(info.m_dynamicFriction),
      m_staticFriction(info.m_staticFriction),
      m_keepContactTolerance(info.m_keepContactTolerance),
      m_up(info.m_up),
      m_extraUpStaticFriction(info.m_extraUpStaticFriction),
      m_extraDownStaticFriction(info.m_extraDownStaticFriction),
      m_keepDistance(info.m_keepDistance),
      m_contactAngleSensitivity(info.m_contactAngleSensitivity),
      m_userPlanes(std::max(0, info.m_userPlanes)),
      m_maxCharacterSpeedForSolver(info.m_maxCharacterSpeedForSolver),
      m_characterStrength(info.m_characterStrength),
      m_characterMass(info.m_characterMass),
      m_maxSlopeCosine(std::cos(info.m_maxSlope)),
      m_penetrationRecoverySpeed(info.m_penetrationRecoverySpeed),
      m_maxCastIterations(std::max(1, info.m_maxCastIterations)),
      m_refreshManifoldInCheckSupport(info.m_refreshManifoldInCheckSupport),
      m_shapePhantom(info.m_shapePhantom),
      m_velocity(info.m_velocity) {
  if (m_shapePhantom == nullptr) {
    hkError_Report("hkpCharacterProxy: no shape phantom");
    return;
  }
  m_shapePhantom->addReference();
  m_shapePhantom->addPhantomOverlapListener(this);
  m_shapePhantom->setPosition(info.m_position);
  // A walking character needs new overlaps every few frames only.
  m_shapePhantom->setBroadPhaseSlack(kBroadPhaseSlack);
}

hkpCharacterProxy::~hkpCharacterProxy() {
  if (m_shapePhantom == nullptr) return;
  m_shapePhantom->setBroadPhaseSlack(0);
  m_shapePhantom->removePhantomOverlapListener(this);
  m_shapePhantom->removeReference();
}

void hkpCharacterProxy::addCharacterProxyListener(hkpCharacterProxyListener* listener) {
  if (listener != nullptr && m_listeners.indexOf(listener) < 0) m_listeners.pushBack(listener);
}

void hkpCharacterProxy::removeCharacterProxyListener(hkpCharacterProxyListener* listener) {
  const int i = m_listeners.indexOf(listener);
  if (i >= 0) m_listeners.removeAtAndCopy(i);
}

void hkpCharacterProxy::setPosition(const hkVector4& position) {
  if (m_shapePhantom == nullptr) return;
  m_shapePhantom->setPosition(position);
  // The surfaces it touched are left behind.
  for (const hkpRootCdPoint& point : m_manifold)
    for (hkpCharacterProxyListener* listener : m_listeners) listener->contactPointRemovedCallback(point);
  m_manifold.clear();
  m_manifoldGathered = false;
}

void hkpCharacterProxy::collidableAddedCallback(const hkpCollidableAddedEvent& /*event*/) {}

// The points on a collidable that no longer overlaps the phantom name an
// object that may be freed right after this call: they go now, and the
// manifold is gathered anew before the next solve.
void hkpCharacterProxy::collidableRemovedCallback(const hkpCollidableRemovedEvent& event) {
  for (int i = m_manifold.getSize() - 1; i >= 0; --i) {
    if (m_manifold[i].m_rootCollidableB != event.m_collidable) continue;
    const hkpRootCdPoint point = m_manifold[i];
    m_manifold.removeAtAndCopy(i);
    for (hkpCharacterProxyListener* listener : m_listeners) listener->contactPointRemovedCallback(point);
    m_manifoldGathered = false;
  }
  for (int i = m_previousManifold.getSize() - 1; i >= 0; --i)
    if (m_previousManifold[i].m_rootCollidableB == event.m_collidable) m_previousManifold.removeAtAndCopy(i);
}

bool hkpCharacterProxy::manifoldHolds() const {
  if (!m_manifoldGathered || m_manifoldShape != m_shapePhantom->getCollidable()->getShape()) return false;
  const hkVector4& p = getPosition();
  if (p.x != m_manifoldPosition.x || p.y != m_manifoldPosition.y || p.z != m_manifoldPosition.z) return false;
  for (int i = 0; i < m_shapePhantom->getNumOverlappingCollidables(); ++i) {
    const hkpRigidBody* body = hkpGetRigidBody(m_shapePhantom->getOverlappingCollidable(i));
    if (body == nullptr || body->getMotionType() != hkpMotion::MOTION_FIXED) return false;
  }
  return true;
}

void hkpCharacterProxy::updateManifold() {
  m_closest.reset();
  m_shapePhantom->getClosestPoints(m_closest, m_keepContactTolerance);
  m_previousManifold.clear();
  for (const hkpRootCdPoint& point : m_manifold) m_previousManifold.pushBack(point);
  m_manifold.clear();
  for (const hkpRootCdPoint& point : m_closest.getHits())
    if (!Contains(m_manifold, point)) m_manifold.pushBack(point);
  for (const hkpRootCdPoint& point : m_previousManifold) {
    if (Contains(m_manifold, point)) continue;
    for (hkpCharacterProxyListener* listener : m_listeners) listener->contactPointRemovedCallback(point);
  }
  for (const hkpRootCdPoint& point : m_manifold) {
    if (Contains(m_previousManifold, point)) continue;
    for (hkpCharacterProxyListener* listener : m_listeners) listener->contactPointAddedCallback(point);
  }
  m_manifoldGathered = true;
  m_manifoldPosition = getPosition();
  m_manifoldShape = m_shapePhantom->getCollidable()->getShape();
}

void hkpCharacterProxy::buildConstraints(hkpSimplexSolverInput& input, hkReal deltaTime) {
  const int numPoints = m_manifold.getSize();
  m_constraints.setSize(numPoints + m_userPlanes);
  for (int i = 0; i < numPoints; ++i) {
    const hkpContactPoint& contact = m_manifold[i].m_contact;
    hkpSurfaceConstraintInfo& c = m_constraints[i];
    c = hkpSurfaceConstraintInfo();
    hkVector4 n = contact.getNormal();
    hkReal distance = contact.getDistance() - m_keepDistance;
    // Too steep to stand on: a vertical wall through the same place.
    const hkReal up = n.dot3(m_up);
    if (up > 0 && up < m_maxSlopeCosine) {
      const hkVector4 side = n - m_up * up;
      const hkReal length = side.length3();
      if (length > 1e-6f) {
        n = side * (1 / length);
        distance /= length;
      }
    }
    c.m_plane.set(n.x, n.y, n.z, distance);
    c.m_velocity = SurfaceVelocity(m_manifold[i]);
    // A character inside a surface leaves it, at most at the recovery speed.
    if (distance < 0 && deltaTime > 0) {
      const hkReal recovery = std::min(m_penetrationRecoverySpeed, -distance / deltaTime);
      c.m_velocity = c.m_velocity + n * recovery;
    }
    c.m_staticFriction = m_staticFriction;
    c.m_extraUpStaticFriction = m_extraUpStaticFriction;
    c.m_extraDownStaticFriction = m_extraDownStaticFriction;
    c.m_dynamicFriction = m_dynamicFriction;
  }
  input.m_position = getPosition();
  input.m_velocity = m_velocity;
  input.m_maxSurfaceVelocity.set(m_maxCharacterSpeedForSolver, m_maxCharacterSpeedForSolver,
                                 m_maxCharacterSpeedForSolver);
  input.m_upVector = m_up;
  input.m_deltaTime = deltaTime;
  input.m_minDeltaTime = 0;
  input.m_constraints = m_constraints.begin();
  input.m_numConstraints = numPoints;
  input.m_maxNumConstraints = numPoints + m_userPlanes;
  for (hkpCharacterProxyListener* listener : m_listeners) listener->processConstraintsCallback(m_manifold, input);
  input.m_numConstraints = std::max(0, std::min(input.m_numConstraints, input.m_maxNumConstraints));
}

void hkpCharacterProxy::integrate(const hkStepInfo& stepInfo, const hkVector4& worldGravity) {
  if (m_shapePhantom == nullptr || m_shapePhantom->getWorld() == nullptr || !(stepInfo.m_deltaTime > 0)) return;
  const hkVector4 wanted = m_velocity;
  // One broadphase update covers the whole step: the path at the wanted
  // velocity, grown by what the surfaces may add.
  const hkReal margin = m_keepContactTolerance + m_penetrationRecoverySpeed * stepInfo.m_deltaTime +
                        m_maxCharacterSpeedForSolver * stepInfo.m_deltaTime;
  m_shapePhantom->widenBroadPhase(wanted * stepInfo.m_deltaTime, margin);

  hkVector4 position = getPosition();
  hkReal remaining = stepInfo.m_deltaTime;
  bool manifoldCurrent = false;
  bool keepManifold = false;
  for (int cast = 0; cast < m_maxCastIterations && remaining > 0; ++cast) {
    // The manifold gathered at the end of the last integration still holds
    // when nothing around can have moved: fixed surfaces are not gathered
    // twice.
    if (!keepManifold && (cast > 0 || !manifoldHolds())) updateManifold();
    keepManifold = false;
    manifoldCurrent = true;
    hkpSimplexSolverInput input;
    buildConstraints(input, remaining);
    hkpSimplexSolverOutput output;
    hkSimplexSolverSolve(input, output);
    m_velocity = output.m_velocity;
    const hkVector4 displacement = output.m_position - position;
    const hkReal length = displacement.length3();
    if (length < kNoMove) break;

    hkpClosestCdPointCollector hit;
    hkpLinearCastInput castInput;
    castInput.m_to = output.m_position;
    // Bullet's sweep lets the shape end up to this far inside what it hits.
    // None: a long move into a step's rounded edge would stop inside its
    // skin, higher up the rounding, where the edge's normal is steep enough
    // to walk on and a step too high is climbed.
    castInput.m_maxExtraPenetration = 0;
    m_shapePhantom->linearCast(castInput, hit, nullptr);
    if (!hit.hasHit()) {
      position = output.m_position;
      m_shapePhantom->moveWithinBroadPhase(position);
      manifoldCurrent = false;
      remaining -= output.m_deltaTime;
      if (output.m_deltaTime <= 0) break;
      continue;
    }
    // Stop short of the surface by the keep distance, measured along its
    // normal, and solve again from there with it in the manifold.
    const hkpContactPoint& contact = hit.getHit().m_contact;
    const hkReal approach = -displacement.dot3(contact.getNormal()) / length;
    hkReal fraction = contact.getDistance();
    if (approach > 1e-4f) fraction -= m_keepDistance / (approach * length);
    fraction = std::max(0.0f, std::min(1.0f, fraction));
    if (fraction * length < kNoMove) {
      // The cast stops at once on a surface that the closest points still
      // see a little further off (the two queries stop at tolerances of
      // their own): solving again without it would ask for the same move for
      // ever. It goes into the manifold as touching, and the next solve
      // slides along it.
      hkpRootCdPoint touching = hit.getHit();
      touching.m_contact.m_separatingNormal.w = m_keepDistance;
      bool known = false;
      for (hkpRootCdPoint& point : m_manifold) {
        if (!SamePoint(point, touching)) continue;
        point = touching;
        known = true;
      }
      if (!known) m_manifold.pushBack(touching);
      keepManifold = true;
      continue;
    }
    position = position + displacement * fraction;
    m_shapePhantom->moveWithinBroadPhase(position);
    manifoldCurrent = false;
    remaining -= output.m_deltaTime * fraction;
  }
  if (!manifoldCurrent) updateManifold();
  pushBodies(wanted, stepInfo, worldGravity);
}

void hkpCharacterProxy::pushBodies(const hkVector4& wantedVelocity, const hkStepInfo& stepInfo,
                                   const hkVector4& gravity) {
  for (int i = 0; i < m_manifold.getSize(); ++i) {
    const hkpRootCdPoint point = m_manifold[i];
    hkpRigidBody* body = hkpGetRigidBody(point.m_rootCollidableB);
    if (body == nullptr || body->getMass() <= 0) continue;
    const hkVector4& n = point.m_contact.getNormal();
    const hkVector4& at = point.m_contact.getPosition();
    // The impulse that makes the body move away along the normal as fast as
    // the character wants to come on, plus the character's weight on it.
    const hkReal projected = (wantedVelocity - body->getPointVelocity(at)).dot3(n);
    hkReal impulse = projected < 0 ? -projected * body->getMass() : 0;
    const hkReal weight = -gravity.dot3(n) * m_characterMass * stepInfo.m_deltaTime;
    if (weight > 0) impulse += weight;
    impulse = std::min(impulse, m_characterStrength * stepInfo.m_deltaTime);
    if (!(impulse > 0)) continue;
    hkpCharacterObjectInteractionEvent event{at, n, impulse, stepInfo.m_deltaTime, 1 / body->getMass(), body};
    hkpCharacterObjectInteractionResult result{n * -impulse, at};
    for (hkpCharacterProxyListener* listener : m_listeners) listener->objectInteractionCallback(this, event, result);
    if (result.m_objectImpulse.dot3(result.m_objectImpulse) == 0) continue;
    body->activate();
    body->applyPointImpulse(result.m_objectImpulse, result.m_impulsePosition);
  }
}

void hkpCharacterProxy::checkSupport(const hkVector4& direction, hkpSurfaceInfo& ground) {
  ground = hkpSurfaceInfo();
  if (m_shapePhantom == nullptr || m_shapePhantom->getWorld() == nullptr) return;
  if (m_refreshManifoldInCheckSupport) updateManifold();
  const hkVector4 velocity = m_velocity;
  m_velocity = direction;
  hkpSimplexSolverInput input;
  buildConstraints(input, 1.0f);
  m_velocity = velocity;
  // Every surface in the manifold counts as touched.
  for (int i = 0; i < input.m_numConstraints; ++i)
    input.m_constraints[i].m_plane.w = std::min(input.m_constraints[i].m_plane.w, 0.0f);
  hkpSimplexSolverOutput output;
  hkSimplexSolverSolve(input, output);

  hkVector4 normal;
  hkVector4 surfaceVelocity;
  int supporting = 0;
  for (int i = 0; i < input.m_numConstraints; ++i) {
    const hkpSurfaceConstraintInfo& c = input.m_constraints[i];
    if (c.m_plane.dot3(direction) >= -kSameVelocity) continue;
    normal = normal + hkVector4(c.m_plane.x, c.m_plane.y, c.m_plane.z);
    surfaceVelocity = surfaceVelocity + c.m_velocity;
    ++supporting;
  }
  const hkVector4 free = output.m_velocity - direction;
  if (supporting == 0 || free.length3() < kSameVelocity) return;
  const hkReal length = normal.length3();
  ground.m_surfaceNormal = length > 0 ? normal * (1 / length) : m_up;
  ground.m_surfaceNormal.w = 0;
  ground.m_surfaceVelocity = surfaceVelocity * (1.0f / supporting);
  const hkVector4 relative = output.m_velocity - ground.m_surfaceVelocity;
  ground.m_supportedState = relative.length3() < kSameVelocity ? hkpSurfaceInfo::SUPPORTED : hkpSurfaceInfo::SLIDING;
}
