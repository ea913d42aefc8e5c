/*
 * Turns Havok proxy callbacks into game effects and solver changes for a person, and steps a proxy
 * at a reduced rate. The constraint callback rewrites the solver's input and leaves a support flag
 * behind. The two contact callbacks start from the touched body, look up its surface record or
 * owning container, and pass damage, hits, sounds or an impulse on. The post-collide listener
 * keeps its own state: it sums the velocities handed to it, integrates the proxy once per cycle,
 * and moves a smoothed position toward the result on each step it handles.
 */
#include "character/personproxylisteners.h"

#include <cmath>
#include <cstdlib>

#include "character/locomotion.h"
#include "character/personmath.h"
#include "character/personsim.h"
#include "entity/componentcontainer.h"
#include "physics/collisionlistenercomponent.h"
#include "physics/havokphysics.h"
#include "physics/materialpropertiescomponent.h"
#include "physics/physicalbasecomponent.h"
#include "physics/surfacepropertiescomponent.h"
#include "sound/soundmgr.h"

namespace {

PersonSeekerFumeHitFn sSeekerFumeHook = nullptr;

constexpr u32 kListenerLayerPlayer = 20;
constexpr u32 kLayerAi = 21;

using personmath::Dot;
using personmath::Sub;

// The entity a proxy contact touched: the first root collidable when it is
// an entity other than the person's own body, else the second; phantoms
// give none.
hkpRigidBody* TouchedEntity(const hkpRootCdPoint& point, const PersonSim* person) {
  // Without a locomotion there is no own body to exclude, so the first collidable wins whenever it
  // is an entity.
  const hkpRigidBody* own = person->mpLocoMotion != nullptr ? person->mpLocoMotion->GetRigidBody() : nullptr;
  hkpRigidBody* first = hkpGetRigidBody(point.m_rootCollidableA);
  if (first != nullptr && first != own) return first;
  return hkpGetRigidBody(point.m_rootCollidableB);
}

}  // namespace

void PersonProxy_SetSeekerFumeHook(PersonSeekerFumeHitFn hook) { sSeekerFumeHook = hook; }

PersonProxy::PersonProxy(const hkpCharacterProxyCinfo& info, int skipFrames)
    : hkpCharacterProxy(info),
      mnFrame(std::rand() % (skipFrames + 1)),
      mnSkipFrames(skipFrames),
      mvSmoothPos(HavokPhysics::FromKitVector(getPosition())),
      mvPendingVel{0, 0, 0} {}

// Walls for steep slopes: each upward contact steeper than about 31 degrees
// (normal y below 0.86) gets a vertical copy through the same place, so the
// solver lets the person slide along the slope's foot but not climb it.
void PersonProxyInteractionListener::processConstraintsCallback(const hkArray<hkpRootCdPoint>& manifold,
                                                                hkpSimplexSolverInput& input) {
  input.m_maxSurfaceVelocity.set(kMaxSurfaceVelocity, kMaxSurfaceVelocity, kMaxSurfaceVelocity);
  bool thrownContact = false;
  for (const hkpRootCdPoint& point : manifold) {
    const hkpRigidBody* body = hkpGetRigidBody(point.m_rootCollidableB);
    // A single thrown body in the manifold clears the surface velocity of the constraints visited
    // below, not just that of its own contact.
    if (body != nullptr && body->hasProperty(kPropertyThrown)) thrownContact = true;
  }
  int upward = 0;
  int steep = 0;
  int walls = 0;
  // The count grows as walls are appended; the walls are examined too (their
  // normal y is 0, so they count as nothing).
  for (int i = 0; i < input.m_numConstraints && walls < kMaxWalls; ++i) {
    hkpSurfaceConstraintInfo& c = input.m_constraints[i];
    if (thrownContact) c.m_velocity.setZero4();
    const hkVector4 plane = c.m_plane;
    if (!(plane.y > kUpward)) continue;
    ++upward;
    if (!(plane.y < kWalkable)) continue;
    ++steep;
    const f32 side = std::sqrt(plane.x * plane.x + plane.z * plane.z);
    // The append must stay within the solver's array, and a normal without a horizontal part gives
    // no direction for a wall.
    if (!(side > 0) || input.m_numConstraints >= input.m_maxNumConstraints) continue;
    hkpSurfaceConstraintInfo& wall = input.m_constraints[input.m_numConstraints++];
    // Copying the whole constraint first lets the wall inherit the slope's other settings; only
    // velocity and plane are then replaced.
    wall = c;
    wall.m_velocity.setZero4();
    // Dividing the distance by side as well turns it into the horizontal gap to the slope. A plane
    // (0.8, 0.6, 0) at 0.08 becomes (1, 0, 0) at 0.1, which is how far the person can move
    // sideways before touching it.
    wall.m_plane.set(plane.x / side, 0, plane.z / side, plane.w / side);
    ++walls;
  }
  // This is also 1 when nothing leans upward, since 0 equals 0, so a person in the air counts as
  // unsupported. Two steep contacts and one with normal y 0.9 give 3 against 2, hence 0.
  mbNoWalkableContact = upward == steep ? 1 : 0;
}

void PersonProxyInteractionListener::contactPointAddedCallback(const hkpRootCdPoint& point) {
  hkpRigidBody* entity = TouchedEntity(point, mpPerson);
  if (entity == nullptr) return;
  const SurfacePropertiesComponent* surface = HavokPhysics::GetObjectSurfaceComponent(entity);
  // Harm needs only a surface record, so it is dealt before the checks for a container and
  // listener can end the call.
  if (surface != nullptr && surface->Record().harmful.get() != 0)
    mpPerson->Damage(surface->Record().damage.get(), 0);

  PhysicalBaseComponent* physical = HavokPhysics::GetObjectComponent(entity);
  ComponentContainer* container = physical != nullptr ? physical->GetOwner() : nullptr;
  if (container == nullptr) return;
  auto* listener =
      static_cast<CollisionListenerComponent*>(container->GetComponentByType(CollisionListenerComponent::kType));
  if (listener == nullptr) return;
  const V_t rel = Sub(mpPerson->mvVel, HavokPhysics::FromKitVector(entity->getLinearVelocity()));
  const V_t n = HavokPhysics::FromKitVector(point.m_contact.getNormal());
  const f32 s = Dot(rel, n);
  // Only the part of the relative velocity along the normal is reported, and s keeps its sign. A
  // velocity of (3, 0, -4) against normal (0, 0, 1) gives s = -4 and hit (0, 0, -4).
  const V_t hit{n.x * s, n.y * s, n.z * s};
  listener->HitByPerson(s, &hit, static_cast<int>(mpPerson->mnPlayer > 0 ? kListenerLayerPlayer : kLayerAi));
}

void PersonProxyInteractionListener::objectInteractionCallback(hkpCharacterProxy* /*proxy*/,
                                                               const hkpCharacterObjectInteractionEvent& event,
                                                               hkpCharacterObjectInteractionResult& result) {
  hkpRigidBody* body = event.m_body;
  const SurfacePropertiesComponent* surface = HavokPhysics::GetObjectSurfaceComponent(body);
  // The sound depends on the two materials and the relative speed alone, so it can play for a body
  // that is then refused any impulse.
  if (surface != nullptr && mpPerson->mpMaterial != nullptr) {
    const V_t rel = Sub(mpPerson->mvVel, HavokPhysics::FromKitVector(body->getLinearVelocity()));
    const f32 speed = std::sqrt(Dot(rel, rel));
    const int sound = mpPerson->mpMaterial->GetMaterialAttribute(static_cast<int>(surface->Record().materialId.get()),
                                                                 static_cast<int>(kImpactSoundEvent), speed);
    if (sound != 0) {
      Halvoran::Sound::SoundMgr::Instance()->Play(Halvoran::Crc32::FromValue(static_cast<u32>(sound)),
                                                  Halvoran::Math::Vector3(HavokPhysics::FromKitVector(event.m_position)));
    }
  }
  const bool fume = body->hasProperty(kPropertySeekerFume);
  const bool pushable = surface != nullptr && surface->Record().flag52.get() != 0;
  // A body without a surface record is not pushable, so unless it is a fume its impulse is
  // cleared.
  if (!pushable && !fume) {
    result.m_objectImpulse.setZero4();
    return;
  }
  // An ordinary pushable body keeps the impulse already in result; a fume has it replaced below,
  // even if its surface is pushable.
  if (!fume) return;
  const u32 fumeObject = static_cast<u32>(body->getProperty(kPropertySeekerFume).getData());
  if (sSeekerFumeHook != nullptr && sSeekerFumeHook(fumeObject, mpPerson, 1) != 0) {
    result.m_objectImpulse.setZero4();
    return;
  }
  const V_t away = Sub(HavokPhysics::FromKitVector(body->getPosition()), mpPerson->mvPos);
  const f32 length = std::sqrt(Dot(away, away));
  // Coinciding positions give no direction to push in and would divide by zero.
  if (!(length > 0)) {
    result.m_objectImpulse.setZero4();
    return;
  }
  // Scales the offset to a fixed strength whatever the distance: an offset of (0, 0, 2) gives k =
  // 1.5 and an impulse of (0, 0, 3).
  const f32 k = kSeekerFumePush / length;
  result.m_objectImpulse.set(away.x * k, away.y * k, away.z * k);
}

PersonProxyPostCollideListener::PersonProxyPostCollideListener(hkpCharacterProxy* proxy, int skipFrames,
                                                               const PersonSim* person)
    : mpProxy(proxy),
      mpPerson(person),
      mnFrame(std::rand() % (skipFrames + 1)),
      mnSkipFrames(skipFrames),
      mvSmoothPos(HavokPhysics::FromKitVector(proxy->getPosition())) {}

void PersonProxyPostCollideListener::postCollideCallback(hkpWorld* world, const hkStepInfo& stepInfo) {
  if (mpPerson != nullptr && mpPerson->IsBalanceHeld()) return;
  // The pending velocity is not cleared here, so it is added again on each step until a new one is
  // handed over.
  mvAccumVel = V_t{mvAccumVel.x + mvPendingVel.x, mvAccumVel.y + mvPendingVel.y, mvAccumVel.z + mvPendingVel.z};
  if (++mnFrame > mnSkipFrames) {
    mnFrame = 0;
    // The sum makes one step's integration cover the whole cycle: with two skipped steps and a
    // velocity of 2 each time, the proxy moves at 6 for a single step.
    mpProxy->setLinearVelocity(HavokPhysics::ToKitVector(mvAccumVel));
    mpProxy->integrate(stepInfo, world->getGravity());
    const V_t out = HavokPhysics::FromKitVector(mpProxy->getLinearVelocity());
    // Brings the solved velocity back to a per-step value, so 6 over three steps reads as 2.
    const f32 share = 1.0f / static_cast<f32>(mnSkipFrames + 1);
    mvOutVel = V_t{out.x * share, out.y * share, out.z * share};
    mvAccumVel = V_t{0, 0, 0};
  }
  const V_t target = HavokPhysics::FromKitVector(mpProxy->getPosition());
  // The share grows as the cycle runs out, giving even steps that arrive just before the next
  // integration. With two skipped steps and 9 units to go, the shares 1/3, 1/2 and 1 each move it
  // 3.
  const f32 glide = 1.0f / static_cast<f32>(mnSkipFrames - mnFrame + 1);
  mvSmoothPos = V_t{mvSmoothPos.x + (target.x - mvSmoothPos.x) * glide, mvSmoothPos.y + (target.y - mvSmoothPos.y) * glide,
                    mvSmoothPos.z + (target.z - mvSmoothPos.z) * glide};
}
