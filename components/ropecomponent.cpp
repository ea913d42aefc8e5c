/*
 * Simulates and draws a hanging rope as a chain of points. Init lays the points out and fixes the
 * rest length between neighbours. While the rope is on, Update integrates the points, pulls
 * neighbours towards the rest length, lifts points out of a known ground plane and then puts held
 * ends back, in that order. Render draws at once or queues RenderCallBack, which reads the points
 * and the two end anchors. Messages switch the rope or cut an end, and a cut may find the ground
 * plane that later updates use.
 */
#include "components/ropecomponent.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "components/randomfactors.h"
#include "host/os.h"
#include "core/snipgeom.h"
#include "core/vecops.h"
#include "entity/componentcontainer.h"
#include "host/bigendian.h"
#include "physics/havokphysics.h"
#include "render/core/nimbra.h"
#include "render/gl/gl.h"
#include "render/rendermgr.h"

using namespace vecops;

static_assert(RopeComponent::kType == 0xB11ED737u);
template class ComponentFactoryOf<RopeComponent>;

#define ROPE_FIELD(name, kind) ComponentField(#name, kind, offsetof(RopeComponentParams, name))
#define ROPE_FIELD_ID(id, field, kind) ComponentStructDescEntry{id, kind, offsetof(RopeComponentParams, field), 0, nullptr, 0}
const ComponentStructDescEntry aRopeComponentStructDesc[10] = {
    ROPE_FIELD(isactive, FieldWord),
    ROPE_FIELD_ID(0x711ABF10u, coiled, FieldWord),
    ROPE_FIELD(startmessage, FieldWord),
    ROPE_FIELD(stopmessage, FieldWord),
    ROPE_FIELD_ID(0x978520BDu, segments, FieldWord),
    ROPE_FIELD(length, FieldFloat),
    ROPE_FIELD_ID(0x34C64A55u, startloose, FieldWord),
    ROPE_FIELD_ID(0xCD87CA01u, cutstartmessage, FieldWord),
    ROPE_FIELD_ID(0x4979FB26u, endloose, FieldWord),
    ROPE_FIELD_ID(0x326181B7u, cutendmessage, FieldWord),
};
#undef ROPE_FIELD_ID
#undef ROPE_FIELD

namespace {

// The segment count comes from instance data: at least one segment (the
// anchors read two points), and few enough that a slip of the data cannot
// ask for an unbounded allocation.
constexpr u32 kMaxSegments = 256;

// A collision filter word that meets the static world.
constexpr unsigned kGroundRayFilter = 5;

}  // namespace

RopeComponent::RopeComponent(u32 name, ComponentContainer* owner, const void* params) : Component(name, owner) {
  kParams.Copy(&mParams, params);
}

void RopeComponent::LoadParams(const ComponentHeader* items, int existed) {
  kParams.Load(&mParams, this, items, existed);
}

V_t RopeComponent::OwnerAxis(int row) const {
  const Mtx_t& m = GetOwner()->mWorld;
  return V_t{m.m[row][0], m.m[row][1], m.m[row][2]};
}

// A length of 10 in 5 segments gives a rest length of 2 and 6 points, one more than the segments.
// A count of 0 from the data becomes 1, which keeps the division and the anchors valid.
void RopeComponent::Init() {
  const f32 length = mParams.length;
  const u32 segments = std::clamp<u32>(mParams.segments, 1u, kMaxSegments);
  const V_t origin = GetOwner()->GetWorldPosition();
  const V_t zAxis = OwnerAxis(2);
  const V_t xAxis = OwnerAxis(0);
  // Worked out once in world space: an owner that moves later takes the held start along, while
  // the held end stays here.
  mvEndPosition = Add(origin, Scale(zAxis, length));
  mvSegmentLength = length / static_cast<f32>(segments);
  if (!mPoints.assign(segments + 1u, Point{})) {
    // No points: the rope neither moves nor draws.
    OSReport("RopeComponent: no memory for %u points\n", segments + 1u);
    return;
  }
  mnMassPoint = -1;
  mnStartLoose = mParams.startloose != 0u ? 1 : 0;
  mnEndLoose = mParams.endloose != 0u ? 1 : 0;
  mnGroundKnown = 0;

  const bool coiled = mParams.coiled != 0u;
  const f32 jitter = coiled ? 0.4f : 0.2f;
  for (u32 i = 0; i < mPoints.size(); ++i) {
    V_t p = coiled ? Add(origin, Scale(xAxis, static_cast<f32>(i % 2) * mvSegmentLength))
                   : Add(origin, Scale(zAxis, static_cast<f32>(i) * mvSegmentLength));
    // Shifts a straight rope by at most 0.2 on an axis, a coiled one by 0.4. The order of the
    // draws is part of the result, so changing it changes a seeded run.
    p.z += jitter * RandomSignedFactor();
    p.y += jitter * RandomSignedFactor();
    p.x += jitter * RandomSignedFactor();
    // Equal current and previous positions start the point at rest.
    mPoints[i] = Point{p, p};
  }

  const std::size_t last = mPoints.size() - 1;
  // The anchors are extra curve points beyond the ends. A held end gets one a segment further out
  // along z; a loose end mirrors its neighbour, so points at 0 and 2 give -2.
  mvStartAnchor = mnStartLoose == 0 ? Sub(mPoints[0].position, Scale(zAxis, mvSegmentLength))
                                    : Sub(Scale(mPoints[0].position, 2.0f), mPoints[1].position);
  mvEndAnchor = mnEndLoose == 0 ? Add(mPoints[last].position, Scale(zAxis, mvSegmentLength))
                                : Sub(Scale(mPoints[last].position, 2.0f), mPoints[last - 1].position);
}

void RopeComponent::Update(float dt) {
  Component::Update(dt);
  if (mnOn == 0 || mPoints.size() < 2) return;

  // Verlet: the velocity is kept at 0.99 of itself each step.
  const f32 fall = -9.8f * dt * dt;
  for (Point& point : mPoints) {
    // The velocity is the gap between the two stored positions: a move from 9 to 10 gives 19.9 -
    // 8.91 = 10.99, a step of 0.99.
    V_t next = Sub(Scale(point.position, 1.99f), Scale(point.previous, 0.99f));
    next.y += fall;
    point.previous = point.position;
    point.position = next;
  }

  // One pass, in place: each pair sees the correction of the pair before it.
  for (std::size_t i = 0; i + 1 < mPoints.size(); ++i) {
    // mnMassPoint is -1 without a mass and then matches no index, which leaves both weights at 1.
    const f32 wa = static_cast<s32>(i) == mnMassPoint ? mvMassWeight : 1.0f;
    const f32 wb = static_cast<s32>(i + 1) == mnMassPoint ? mvMassWeight : 1.0f;
    V_t& a = mPoints[i].position;
    V_t& b = mPoints[i + 1].position;
    const V_t d = Sub(b, a);
    const f32 l = std::sqrt(LenSq(d));
    // Two points at one place have no direction to be pushed apart along.
    if (l <= 0.0f || wa + wb <= 0.0f) continue;
    // Closes half of the error. At rest length 2 and distance 3 with weights of 1, k is -1/6 and
    // both points move 0.25 inwards, leaving 2.5. With weights of 0.25 and 1 (a mass of 4 on a)
    // the moves are 0.1 and 0.4.
    const f32 k = (mvSegmentLength - l) / (l * (wa + wb));
    a = Sub(a, Scale(d, 0.5f * wa * k));
    b = Add(b, Scale(d, 0.5f * wb * k));
  }

  if (mnGroundKnown != 0) {
    for (Point& point : mPoints) {
      // s is the signed height over the plane, negative below it. With an upward normal and a
      // distance of 3, a point at y 2.5 has s = -0.5 and is lifted to 3.
      const f32 s = Dot(point.position, mvGroundNormal) - mvGroundDistance;
      if (s < 0.0f) point.position = Sub(point.position, Scale(mvGroundNormal, s));
    }
  }

  const V_t zAxis = OwnerAxis(2);
  const std::size_t last = mPoints.size() - 1;
  // Held ends are put back last because the steps above move them like the other points. The
  // start's previous position is then the owner's place one update earlier, so a start that is cut
  // carries the owner's motion on.
  if (mnStartLoose == 0) {
    mPoints[0].position = GetOwner()->GetWorldPosition();
    mvStartAnchor = Sub(mPoints[0].position, Scale(zAxis, mvSegmentLength));
  } else {
    mvStartAnchor = Sub(Scale(mPoints[0].position, 2.0f), mPoints[1].position);
  }
  if (mnEndLoose == 0) {
    mPoints[last].position = mvEndPosition;
    mvEndAnchor = Add(mPoints[last].position, Scale(zAxis, mvSegmentLength));
  } else {
    mvEndAnchor = Sub(Scale(mPoints[last].position, 2.0f), mPoints[last - 1].position);
  }
}

int RopeComponent::Render(int pass) {
  if (mnOn == 0 || mPoints.size() < 2) return 0;
  if (pass == 0) {
    RenderCallBack(this);
    return 1;
  }
  const V_t origin = GetOwner()->GetWorldPosition();
  Sphere sphere;
  sphere.centre = Add(origin, Scale(Sub(mvEndPosition, origin), 0.5f));
  sphere.radius = 0.75f * static_cast<f32>(mParams.length);
  const int seen = Frustum_x_Sphere(&Nimbra_ScreenFrustum, &sphere);
  if (seen == FRUSTUM_INSIDE || seen == FRUSTUM_CROSSING) RenderObj_AddCB(kRenderBin, 0, RenderCallBack, this, &origin);
  return seen;
}

namespace {

// v normalised when it is long enough to have a direction, else as it is.
V_t NormalisedIfLong(const V_t& v) { return LenSq(v) > 1e-5f ? Unit(v) : v; }

void EmitPair(const V_t& p, const V_t& side) {
  const V_t a = Add(p, Scale(side, RopeComponent::kHalfWidth));
  const V_t b = Sub(p, Scale(side, RopeComponent::kHalfWidth));
  glVertex3fv(&a.x);
  glVertex3fv(&b.x);
}

// Runs from p1 at t = 0 to p2 at t = 1, while p0 and p3 shape the bend. Evenly spaced points 0, 1,
// 2, 3 at t = 0.5 give 1.5.
V_t CatmullRom(const V_t& p0, const V_t& p1, const V_t& p2, const V_t& p3, f32 t) {
  const f32 t2 = t * t;
  const f32 t3 = t2 * t;
  V_t c = Scale(p1, 2.0f);
  c = Add(c, Scale(Sub(p2, p0), t));
  c = Add(c, Scale(Add(Sub(Scale(p0, 2.0f), Scale(p1, 5.0f)), Sub(Scale(p2, 4.0f), p3)), t2));
  c = Add(c, Scale(Add(Sub(Scale(p1, 3.0f), p0), Sub(p3, Scale(p2, 3.0f))), t3));
  return Scale(c, 0.5f);
}

}  // namespace

void RopeComponent::RenderCallBack(void* rope) {
  const auto* self = static_cast<const RopeComponent*>(rope);
  const HeapVector<Point>& points = self->mPoints;
  if (points.size() < 2) return;
  const V_t camZ{Nimbra_CamToWorldMtx.m[2][0], Nimbra_CamToWorldMtx.m[2][1], Nimbra_CamToWorldMtx.m[2][2]};
  const std::size_t segments = points.size() - 1;
  // Declared outside the loop because the closing pair reuses the side of the last segment.
  V_t side{0, 0, 0};
  glColor3f(0, 0, 0);
  glBegin(GX_TRIANGLESTRIP);
  for (std::size_t i = 0; i < segments; ++i) {
    const bool lastSegment = i + 1 == segments;
    const V_t& p0 = i == 0 ? self->mvStartAnchor : points[i - 1].position;
    const V_t& p1 = points[i].position;
    const V_t& p2 = points[i + 1].position;
    const V_t& p3 = lastSegment ? self->mvEndAnchor : points[i + 2].position;
    const V_t direction = NormalisedIfLong(lastSegment ? Sub(p1, self->mvEndAnchor) : Sub(p0, p2));
    // At right angles to both the rope and the camera's z axis, which turns the flat ribbon to the
    // view.
    side = NormalisedIfLong(Cross(direction, camZ));
    EmitPair(p1, side);
    // Makes five pairs a segment with the one at p1. p2 is left to the next segment or to the
    // closing pair, so 5 segments give 26 pairs.
    for (const f32 t : {0.2f, 0.4f, 0.6f, 0.8f}) EmitPair(CatmullRom(p0, p1, p2, p3, t), side);
  }
  EmitPair(points[segments].position, side);
  glEnd();
}

void RopeComponent::Message(u32 msg) {
  if (msg == 0u) return;
  if (msg == mParams.startmessage) {
    mnOn = 1;
  } else if (msg == mParams.stopmessage) {
    mnOn = 0;
  }
  // Tested apart from the on and off ids, so one message can both switch the rope and cut it.
  if (msg == mParams.cutstartmessage) {
    FreeStart(1);
  } else if (msg == mParams.cutendmessage) {
    FreeEnd(1);
  }
}

void RopeComponent::FindGround(const V_t& from) {
  const f32 reach = kGroundRayExtra + static_cast<f32>(mParams.length);
  const V_t to{from.x, from.y - reach, from.z};
  f32 fraction = 0.0f;
  V_t normal{0, 1, 0};
  // A miss keeps the plane of an earlier cut, if there was one; a hit replaces it.
  if (HavokPhysics::DoRayCast(&from, &to, kGroundRayFilter, &fraction, &normal, nullptr) == 0) return;
  // Turns the ray's fraction back into a point: a length of 10 gives a reach of 60, so a fraction
  // of 0.5 lands 30 below.
  const V_t hit{from.x, from.y - fraction * reach, from.z};
  mvGroundNormal = normal;
  mvGroundDistance = Dot(normal, hit);
  mnGroundKnown = 1;
}

void RopeComponent::FreeStart(int withGround) {
  if (mnStartLoose != 0) return;
  mnStartLoose = 1;
  if (withGround != 0 && !mPoints.empty()) FindGround(mPoints.front().position);
}

void RopeComponent::FreeEnd(int withGround) {
  if (mnEndLoose != 0) return;
  mnEndLoose = 1;
  if (withGround != 0 && !mPoints.empty()) FindGround(mPoints.back().position);
}

// Measured in rest lengths, not in actual stretch: with length 10 and segments of 2, a distance of
// 5 lies halfway between points 2 and 3, and 10 gives the last point. Without points, out is left
// untouched.
void RopeComponent::GetPositionOnRope(V_t* out, float distance) const {
  if (mPoints.empty()) return;
  const f32 d = std::clamp(distance, 0.0f, static_cast<f32>(mParams.length));
  const f32 f = mvSegmentLength > 0.0f ? d / mvSegmentLength : 0.0f;
  const std::size_t i = static_cast<std::size_t>(f);
  if (i + 1 < mPoints.size()) {
    const V_t& a = mPoints[i].position;
    *out = Add(a, Scale(Sub(mPoints[i + 1].position, a), f - static_cast<f32>(i)));
  } else {
    *out = mPoints.back().position;
  }
}

void RopeComponent::AddMass(float mass, float distance) {
  // The weight is 1 / mass: a mass of 0 (or none at all) would give the
  // constraints an infinite weight and the points NaN at the next update.
  if (!(mass > 0.0f) || !std::isfinite(mass)) {
    OSReport("RopeComponent: a mass of %g is refused; the rope keeps its weights\n", static_cast<double>(mass));
    return;
  }
  const f32 d = std::clamp(distance, 0.0f, static_cast<f32>(mParams.length));
  mvMassWeight = 1.0f / mass;
  // Rounds down to a point: 5 over segments of 2 gives point 2. There is one mass slot, so a later
  // call replaces the earlier mass.
  mnMassPoint = mvSegmentLength > 0.0f ? static_cast<s32>(d / mvSegmentLength) : 0;
}

void RopeComponent::Lock() {
  ++mnLockCount;
  GetOwner()->Lock();
}

void RopeComponent::Unlock() {
  --mnLockCount;
  GetOwner()->Release();
}

void* RopeComponent::PersistenceSave(void* p) {
  auto* out = static_cast<u8*>(p);
  out[0] = static_cast<u8>(mnOn);
  out[1] = static_cast<u8>(mnStartLoose);
  out[2] = static_cast<u8>(mnEndLoose);
  out[3] = 0;
  host::WriteBig<f32>(out + 4, mvGroundNormal.x);
  host::WriteBig<f32>(out + 8, mvGroundNormal.y);
  host::WriteBig<f32>(out + 12, mvGroundNormal.z);
  host::WriteBig<f32>(out + 16, mvGroundDistance);
  return out + PersistenceSize();
}

const void* RopeComponent::PersistenceLoad(const void* p) {
  const auto* in = static_cast<const u8*>(p);
  mnOn = static_cast<s8>(in[0]);
  if (in[1] != 0 && in[2] != 0) {
    // Both ends loose: the rope has fallen away.
    mnOn = 0;
  } else if (in[1] != 0 || in[2] != 0) {
    (in[1] != 0 ? mnStartLoose : mnEndLoose) = 1;
    mvGroundNormal = V_t{host::ReadBig<f32>(in + 4), host::ReadBig<f32>(in + 8), host::ReadBig<f32>(in + 12)};
    mvGroundDistance = host::ReadBig<f32>(in + 16);
  }
  // Steps over the full block whichever branch ran, so that the next reader starts in the right
  // place.
  return in + PersistenceSize();
}

// Takes the switches back from the parameters and forgets the ground. The points stay where they
// are, since laying them out is Init's work.
void RopeComponent::PersistenceReset() {
  mvSpare = 0.0f;
  mnStartLoose = mParams.startloose != 0u ? 1 : 0;
  mnEndLoose = mParams.endloose != 0u ? 1 : 0;
  mnGroundKnown = 0;
  mnOn = mParams.isactive != 0u ? 1 : 0;
}
