/*
 * Steers a person's physics body along a spline path. CalcNewPosition adds the one-shot change to
 * the wanted velocity, bends the sum through Correct and, in the world, leaves it on the rigid
 * body or in the post-collide listener's mvPendingVel; UpdateMotion later copies the listener's
 * mvSmoothPos and mvOutVel back into the person. The listener lives from CreateProxy to
 * ReleaseProxy, so code using it tests for null first. mpSpline, mnSplineKey and mfSplineTime
 * carry the place on the path between updates, and SwitchSpline and Destroy keep one container
 * lock for the current spline.
 */
#include "character/havoksplinelocomotion.h"

#include <cmath>

#include "character/personmath.h"
#include "character/personsim.h"
#include "character/personsimdesc.h"
#include "character/splinepath.h"
#include "entity/component.h"
#include "entity/componentcontainer.h"
#include "entity/componentcontainermgr.h"
#include "host/os.h"
#include "physics/havokphysics.h"

namespace {

using personmath::Add;
using personmath::Cross;
using personmath::Dot;
using personmath::Row;
using personmath::Scale;
using personmath::Sub;

bool HasFlag(const PersonSim* p, u64 bit) { return (p->mnFlags & bit) != 0; }

// v set to length len along dir (V_SetLength: a direction of no length gives
// (len, 0, 0)).
V_t WithLength(const V_t& dir, f32 len) {
  V_t out;
  V_SetLength(&out, &dir, len);
  return out;
}

// The rotation by angle about the unit axis u (columns: the axes' images).
hkRotation AxisAngle(const V_t& u, f32 angle) {
  // The formula needs u of length 1. For u = (0, 1, 0) and a quarter turn, c = 0 and s = 1, so the
  // x axis lands on (0, 0, -1).
  const f32 c = std::cos(angle), s = std::sin(angle), k = 1.0f - c;
  hkRotation r;
  r.m_col[0].set(c + u.x * u.x * k, u.y * u.x * k + u.z * s, u.z * u.x * k - u.y * s);
  r.m_col[1].set(u.x * u.y * k - u.z * s, c + u.y * u.y * k, u.z * u.y * k + u.x * s);
  r.m_col[2].set(u.x * u.z * k + u.y * s, u.y * u.z * k - u.x * s, c + u.z * u.z * k);
  return r;
}

}  // namespace

LocoMotion* CreateHavokSplineLocoMotion(PersonSim* person, int splineId) {
  return new HavokSplineLocoMotion(person, splineId);
}

HavokSplineLocoMotion::HavokSplineLocoMotion(PersonSim* person, int splineId) : HavokLocoMotion(person) {
  if (splineId == 0) return;
  SplinePath* spline = SplinePath::OfContainer(ComponentContainerMgr::FindContainer(static_cast<u32>(splineId)));
  if (spline == nullptr) {
    OSReport("HavokSplineLocoMotion: 0x%08X is no spline path; person 0x%08X stands until it is given one\n",
             static_cast<u32>(splineId), person->mnName);
    return;
  }
  SwitchSpline(spline);
  const f32 t = mpSpline->GetSplinePosition(&person->mvPos, mnSplineKey);
  const V_t tangent = WorldTangent(mpSpline, t, mnSplineKey);
  // Along the spline in the sense nearer the person's facing.
  const bool ahead = Dot(Row(person->mMtx, 2), tangent) > 0.0f;
  // Angle 0 looks along +x and pi/2 along +z: a tangent of (0, 0, 1) gives pi/2, or -pi/2 when the
  // person faces the other way.
  person->mfAngle = ahead ? std::atan2(tangent.z, tangent.x) : std::atan2(-tangent.z, -tangent.x);
}

HavokSplineLocoMotion::~HavokSplineLocoMotion() {
  // The base's destructor releases the proxy without this class's part.
  ReleaseProxy();
  Destroy();
}

// Runs twice in a normal teardown, from the person and from the destructor; nulling mpSpline keeps
// the lock from being given back a second time.
void HavokSplineLocoMotion::Destroy() {
  if (mpSpline == nullptr) return;
  mpSpline->SplineContainer()->Release();
  mpSpline = nullptr;
}

void HavokSplineLocoMotion::SwitchSpline(SplinePath* spline) {
  // Without this return, setting the current spline again would release its lock before retaking
  // it, and the container could go in between.
  if (spline == mpSpline) return;
  if (mpSpline != nullptr) mpSpline->SplineContainer()->Release();
  mpSpline = spline;
  if (mpSpline != nullptr) mpSpline->SplineContainer()->Lock();
}

void HavokSplineLocoMotion::SetLedgeSpline(SplinePath* spline, bool fromStart) {
  // The key is reset even when the spline is already current, which SwitchSpline alone would pass
  // over.
  if (fromStart) mnSplineKey = 0;
  SwitchSpline(spline);
}

V_t HavokSplineLocoMotion::WorldTangent(SplinePath* spline, f32 t, u16& key) {
  V_t local{};
  spline->GetSplineTangent(&local, t, key);
  // The spline answers in its container's frame; a turned container turns
  // its tangent with it.
  V_t world{};
  Mtx_MulV3(&spline->SplineContainer()->mWorld, &local, &world);
  // Correct reads dot products with this vector as speeds, so any scale in the container's matrix
  // has to be taken out.
  V_Norm(&world);
  return world;
}

hkpShape* HavokSplineLocoMotion::MakeInitialShape() const {
  const f32 length = mpPerson->mpDesc->proxylength.get();
  // The capsule lies along its local x axis, and the radius adds to both ends: length 1.0 with
  // radius 0.3 reaches 1.6 from tip to tip.
  if (mpPerson->mpDesc->HorizontalProxy.get() != 0 && length > 0)
    return new hkpCapsuleShape(hkVector4(length * 0.5f, 0, 0), hkVector4(-length * 0.5f, 0, 0), Radius());
  return MakeShape(false);
}

u32 HavokSplineLocoMotion::FilterWord() const {
  return HavokPhysics::GetCollisionFilter(HasFlag(mpPerson, kPsfPlayerLayer) ? kLayerPlayer : kLayerAi, 0);
}

bool HavokSplineLocoMotion::WantsPhysical() const {
  return HasFlag(mpPerson, kPsfPhysical) || HasFlag(mpPerson, kPsfForcePhysical);
}

void HavokSplineLocoMotion::CreateProxy() {
  // The base goes first because the listener is built around the mpProxy it makes. With no phantom
  // in a world there is no listener, and UpdateMotion falls back to the base's.
  HavokLocoMotion::CreateProxy();
  hkpWorld* world = mpPhantom != nullptr ? mpPhantom->getWorld() : nullptr;
  if (world == nullptr) return;
  mpPostCollideListener = new PersonProxyPostCollideListener(mpProxy, mnSkipFrames, mpPerson);
  world->addWorldPostCollideListener(mpPostCollideListener);
  mpListenerWorld = world;
}

void HavokSplineLocoMotion::ReleaseProxy() {
  if (mpPostCollideListener != nullptr) {
    // A world already gone took its listener list with it.
    if (mpListenerWorld != nullptr && mpListenerWorld == HavokPhysics::GetWorld())
      mpListenerWorld->removeWorldPostCollideListener(mpPostCollideListener);
    delete mpPostCollideListener;
    mpPostCollideListener = nullptr;
    mpListenerWorld = nullptr;
  }
  HavokLocoMotion::ReleaseProxy();
}

void HavokSplineLocoMotion::SetVelChange(V_t* change) {
  HavokLocoMotion::SetVelChange(change);
  // CalcNewPosition clears the change after one use and overwrites mvPendingVel at its next run,
  // so the frame count is moved to its skip limit rather than left partway.
  if (mpPostCollideListener != nullptr) mpPostCollideListener->mnFrame = mpPostCollideListener->mnSkipFrames;
}

void HavokSplineLocoMotion::IncrVelChange(const V_t* add) {
  HavokLocoMotion::IncrVelChange(add);
  if (mpPostCollideListener != nullptr) mpPostCollideListener->mnFrame = mpPostCollideListener->mnSkipFrames;
}

void HavokSplineLocoMotion::UpdateMotion(float dt) {
  if (mpPostCollideListener == nullptr || !HasFlag(mpPerson, kPsfInWorld)) {
    HavokLocoMotion::UpdateMotion(dt);
    return;
  }
  // The world's step integrated the proxy already.
  mpPerson->mvPos = mpPostCollideListener->mvSmoothPos;
  mpPerson->mvVel = mpPostCollideListener->mvOutVel;
  // The listener's position is the shape's origin, while mvPos is the feet: a smoothed height of
  // 1.4 with radius 0.4 gives 1.0.
  mpPerson->mvPos.y -= Radius();
}

void HavokSplineLocoMotion::TurnHorizontalProxy() {
  if (mpPhantom == nullptr || mpPerson->mpDesc->HorizontalProxy.get() == 0) return;
  const PersonSim& p = *mpPerson;
  const f32 target = HasFlag(&p, kPsfUseAltFacing) ? p.mfAltAngle : p.mfAngle;
  // Equal angles mean no turn is pending, so the shape is left as it is.
  if (target == p.mfFacing) return;
  const hkTransform& now = mpPhantom->getTransform();
  const V_t up = HavokPhysics::FromKitVector(now.m_rotation.getColumn(1));
  // The angle is negated because facing grows from +x toward +z, against AxisAngle's sense about
  // +y: facing pi/2 gives s = -1 and carries the capsule's x axis to (0, 0, 1).
  RotatePhantomShape(AxisAngle(up, -p.mfFacing), now.m_translation);
}

void HavokSplineLocoMotion::PlaceBody(const V_t& p) {
  if (mpRigidBody != nullptr) {
    mpRigidBody->setPosition(HavokPhysics::ToKitVector(p));
  } else if (mpProxy != nullptr) {
    mpProxy->setPosition(HavokPhysics::ToKitVector(p));
  }
  if (mpPostCollideListener != nullptr) {
    // UpdateMotion copies mvSmoothPos into the person, so leaving the old value here would undo
    // the move on the next update.
    mpPostCollideListener->mvSmoothPos = p;
    mpPostCollideListener->mnFrame = mpPostCollideListener->mnSkipFrames;
  }
}

V_t HavokSplineLocoMotion::Correct(V_t v) {
  PersonSim& person = *mpPerson;
  const PersonSimDesc& desc = *person.mpDesc;
  const f32 vy = v.y;
  v.y = 0;

  V_t probe = person.mvPos;
  probe.y += Radius();
  V_t point = probe;
  // The switch comes before the tangent is taken, since mfSplineTime belongs to the spline that
  // was found. Null keeps the current one.
  if (SplinePath* nearest = mpSpline->FindNearestSpline(&probe, mnSplineKey, &mfSplineTime, &point))
    SwitchSpline(nearest);
  mvSplineDir = WorldTangent(mpSpline, mfSplineTime, mnSplineKey);

  V_t side = Cross(Row(person.mMtx, 1), mvSplineDir);
  // With side level, the height between point and the feet drops out of d, which is then the
  // signed sideways offset alone.
  side.y = 0;
  V_Norm(&side);
  const f32 d = Dot(Sub(point, person.mvPos), side);
  const V_t lateral = WithLength(side, d);
  const f32 dist = std::fabs(d);
  const f32 along = Dot(mvSplineDir, v);
  const f32 width = desc.SplineWidth.get();
  const f32 pull = desc.CorrectionSpeed.get();
  // The player steering, or a body rising or falling, gets no pull.
  const bool mayPull = !HasFlag(&person, kPsfStickInput) && std::fabs(vy) < kStillVertical;

  if (std::fabs(along) > kAlongSpeed) {
    if (width <= 0) {
      // The offset itself serves as the sideways velocity, so the pull fades near the spline: 0.2
      // off gives 0.2 per second.
      v = Add(Scale(mvSplineDir, along), lateral);
    } else if (dist > width) {
      // Moving away beyond the width: along the tangent at the same speed,
      // pulled back by the excess. The speed keeps the body's own sense along
      // the tangent: one walking against it (back along a plank) is not
      // turned round.
      if (Dot(v, lateral) < 0) {
        const f32 speed = std::sqrt(Dot(v, v));
        // With width 0.5 and an offset of 0.8 the pull is 0.3. A velocity of -3 along and 4
        // outward has speed 5, so it becomes -5 along the tangent.
        v = Add(Scale(mvSplineDir, along < 0 ? -speed : speed), WithLength(lateral, std::fmax(0.0f, dist - width)));
      }
    } else if (mayPull) {
      v = Add(v, WithLength(lateral, pull));
    }
  } else if (width <= 0) {
    v = Scale(mvSplineDir, along);
  } else if (mayPull) {
    v = Add(v, WithLength(lateral, pull));
  }

  // The height part of the tangent and of the pull is dropped here; rising and falling stay with
  // the caller's velocity.
  v.y = vy;
  // With the spline at 2.0, feet at 1.8 are lifted to 2.0, while feet at 1.9 stay.
  if (point.y - kSinkMargin > person.mvPos.y) {
    person.mvPos.y = point.y;
    if (mpProxy != nullptr && v.y < 0) {
      v.y = 0;
      mpProxy->setLinearVelocity(hkVector4(v.x, 0, v.z));
    }
    PlaceBody(V_t{person.mvPos.x, point.y + Radius(), person.mvPos.z});
  }
  return v;
}

void HavokSplineLocoMotion::CalcNewPosition(float dt) {
  // A held balance hands over nothing new: the velocity handed over before
  // waits, untaken (the world's step leaves it too), for the frame after.
  if (mpSpline == nullptr || mpPerson->IsBalanceHeld()) return;
  TurnHorizontalProxy();
  V_t v = Add(mvLocoVel, mvLocoVelChange);
  // Cleared only after the early return above, so a change given during a held balance is kept
  // until the balance lets go.
  mvLocoVelChange = V_t{0, 0, 0};
  if (mpPerson->mnState != kPsLedge && mbSplineCorrection != 0) v = Correct(v);

  if (!HasFlag(mpPerson, kPsfInWorld)) {
    mpPerson->mvPos = Add(mpPerson->mvPos, Scale(v, dt));
  } else if (mpRigidBody != nullptr) {
    mpRigidBody->activate();
    mpRigidBody->setLinearVelocity(HavokPhysics::ToKitVector(v));
  } else if (mpPostCollideListener != nullptr) {
    mpPostCollideListener->mvPendingVel = v;
  }
}

// For a player's proxy with both ray flags set, time and height must both be exceeded: 0.3 s
// unsupported at height 0.1 is not airborne when minHeight is 0.5. Otherwise the arguments are
// ignored and "maxgrounddist" decides.
int HavokSplineLocoMotion::IsInAir(float minTime, float minHeight) {
  const f32 height = mpPerson->mvPos.y - mpPerson->mfGroundY;
  if (mpProxy != nullptr && HasFlag(mpPerson, kPsfForceRayCast) && HasFlag(mpPerson, kPsfRayCastEnable) &&
      mpPerson->mnPlayer > 0)
    return mfUnsupportedTime > minTime && height > minHeight ? 1 : 0;
  return height > mpPerson->mpDesc->maxgrounddist.get() ? 1 : 0;
}

int HavokSplineLocoMotion::IsHitGround() {
  if (mpProxy != nullptr) return IsSupported() ? 1 : 0;
  // Feet below mfGroundY give a negative height and count as landed too.
  return mpPerson->mvPos.y - mpPerson->mfGroundY < kLandedHeight ? 1 : 0;
}

void HavokSplineLocoMotion::Beam(V_t* pos) {
  Component* found[kBeamMaxSplines];
  const int n = ComponentContainerMgr::GetAllComponentsByType(SplinePath::kType, found, kBeamMaxSplines);
  SplinePath* best = nullptr;
  f32 bestDistance = kBeamReach;
  // Distances are squared, so the reach is about 2981 units. Of equally near splines the one with
  // the highest index wins.
  for (int i = n - 1; i >= 0; --i) {
    SplinePath* spline = SplinePath::OfComponent(found[i]);
    if (spline == nullptr) continue;
    const f32 distance = spline->GetDistanceToSpline(*pos);
    if (distance < bestDistance) {
      bestDistance = distance;
      best = spline;
    }
  }
  // With none in reach the current spline stays.
  if (best != nullptr) SwitchSpline(best);
  mpPerson->mvPos = *pos;
  mnSplineKey = 0;
  // The caller has already raised pos by "proxyradius", so it goes to the body unchanged;
  // UpdateMotion lowers the listener's copy again.
  PlaceBody(*pos);
}

void HavokSplineLocoMotion::Freeze() {
  if (mpRigidBody != nullptr) {
    mpRigidBody->activate();
    mpRigidBody->setLinearVelocity(hkVector4());
  } else if (mpPostCollideListener != nullptr) {
    // mvLocoVel is untouched, so the next CalcNewPosition hands it over again unless it is cleared
    // as well.
    mpPostCollideListener->mvPendingVel = V_t{0, 0, 0};
  }
}

void HavokSplineLocoMotion::RenderDebug(float a, float b, float c, float d) {
  if (mpSpline != nullptr) mpSpline->RenderDebug(a, b, c, d);
}
