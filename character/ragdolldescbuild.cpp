// A ragdoll's bodies and joints from its "ragdoll" descriptor. The record's
// body frames are the skeleton's bind pose; each body keeps its place
// against its bone, so it is built where that bone stands in the pose.
#include <algorithm>
#include <cmath>

#include "character/ragdoll.h"
#include "character/ragdolldesc.h"
#include "character/ragdollkit.h"
#include "character/ragdollprobes.h"
#include "host/physics/constraint.h"
#include "host/physics/shapes.h"

using namespace personmath;
using ragdollkit::Kit;
using ragdollkit::Unscaled;

namespace {

constexpr f32 kDefaultMass = 5.0f;
// The radius of a body the descriptor does not make a box.
constexpr f32 kRoundRadius = 0.1f;

bool AllPositive(const V_t& v) { return v.x > 0.0f && v.y > 0.0f && v.z > 0.0f; }

// The record's rotation made unit; one of no length turns nothing.
Q_t UnitRotation(Q_t q) {
  const f32 len = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
  if (!(len > 1e-6f)) return Q_t{0.0f, 0.0f, 0.0f, 1.0f};
  return Q_t{q.x / len, q.y / len, q.z / len, q.w / len};
}

// The radius of a body that is not a box: the smaller of its x and y half
// extents (or the larger, or a ball's without extents).
f32 RoundRadius(const V_t& half) {
  f32 radius = std::fmin(half.x, half.y);
  if (!(radius > 0.0f)) radius = std::fmax(half.x, half.y);
  if (!(radius > 0.0f)) radius = kRoundRadius;
  return radius;
}

// How thick a body's shape is: a box's smallest half extent, a capsule's
// radius.
f32 Thickness(const RagdollBodyDesc& b) {
  const V_t half = b.halfExtents.get();
  return b.isBox.get() != 0 ? std::fmin(half.x, std::fmin(half.y, half.z)) : RoundRadius(half);
}

// The record gives a box its shape; any other body becomes a capsule along
// its z as long as its half extents, as thick as the smaller of the other
// two (or a ball when it has no extents).
hkpShape* ShapeOf(const RagdollBodyDesc& b, f32 mass, V_t* inertia) {
  const V_t half = b.halfExtents.get();
  if (b.isBox.get() != 0) {
    *inertia = ragdollkit::BoxInertia(mass, half);
    return new hkpBoxShape(Kit(half));
  }
  const f32 radius = RoundRadius(half);
  const f32 h = std::fmax(0.01f, half.z - radius);
  *inertia = ragdollkit::BoxInertia(mass, V_t{radius, radius, h + radius});
  return new hkpCapsuleShape(hkVector4(0, 0, -h), hkVector4(0, 0, h), radius);
}

}  // namespace

void RagDoll::BuildFromDesc(const Mtx_t* world, const Mtx_t* boneMtx, const Mtx_t* invBind, unsigned filter) {
  const RagdollDesc_t& desc = *mpDesc;
  for (int p = 0; p < kPieces; ++p) {
    const int bone = manBones[p];
    if (bone < 0) continue;
    const RagdollBodyDesc& b = desc.bodies[p];
    Mtx_t frame;
    const Q_t q = UnitRotation(b.rotation.get());
    const V_t at = b.position.get();
    Mtx_QV(&frame, &q, &at);
    Mtx_t bindInv;
    if (invBind != nullptr) {
      bindInv = invBind[bone];
    } else {
      Mtx_Inverse(&bindInv, &boneMtx[bone]);
    }
    const Mtx_t boneWorld = Unscaled(Mul(boneMtx[bone], *world));
    // The body against its bone as in the bind pose, on the bone as it stands.
    const Mtx_t body = Unscaled(Mul(Mul(frame, bindInv), boneWorld));
    // A dynamic body of no mass would stand still in the air.
    const f32 mass = b.mass.get() > 0.0f ? b.mass.get() : kDefaultMass;
    V_t inertia;
    hkpShape* shape = ShapeOf(b, mass, &inertia);
    if (AllPositive(b.inertia.get())) inertia = b.inertia.get();
    const V_t centre = b.centreOfMass.get();
    AddBody(p, shape, body, boneWorld, mass, b.friction.get(), b.restitution.get(), b.linearDamping.get(),
            b.angularDamping.get(), inertia, &centre, filter);
  }
  // The pieces below the chest feel what presses into them.
  mpProbes = new RagdollProbes;
  for (int p = kHead; p < kPieces; ++p) {
    if (mapBodies[p] != nullptr) mpProbes->Add(p, mapBodies[p], Thickness(desc.bodies[p]), filter);
  }

  auto bodiesOf = [this](u32 a, u32 b, hkpRigidBody** bodyA, hkpRigidBody** bodyB) {
    *bodyA = mapBodies[a];
    *bodyB = mapBodies[b];
    return a != b && *bodyA != nullptr && *bodyB != nullptr;
  };
  for (u32 i = 0; i < desc.numRagdollConstraints.get(); ++i) {
    const RagdollConstraintDesc& c = desc.ragdollConstraints[i];
    hkpRigidBody* a;
    hkpRigidBody* b;
    if (!bodiesOf(c.bodyA.get(), c.bodyB.get(), &a, &b)) continue;
    auto* data = new hkpRagdollConstraintData;
    data->setInBodySpace(Kit(c.pivotA.get()), Kit(c.pivotB.get()), Kit(c.planeA.get()), Kit(c.planeB.get()),
                         Kit(c.twistA.get()), Kit(c.twistB.get()));
    data->setMaxFrictionTorque(c.friction.get());
    const f32 limits[5] = {c.twistMin.get(), c.twistMax.get(), c.planeMin.get(), c.planeMax.get(), c.coneMin.get()};
    AddJoint(new hkpConstraintInstance(a, b, data), static_cast<int>(c.bodyB.get()), 0, limits);
    data->removeReference();
  }
  for (u32 i = 0; i < desc.numHingeConstraints.get(); ++i) {
    const RagdollHingeDesc& h = desc.hingeConstraints[i];
    hkpRigidBody* a;
    hkpRigidBody* b;
    if (!bodiesOf(h.bodyA.get(), h.bodyB.get(), &a, &b)) continue;
    auto* data = new hkpLimitedHingeConstraintData;
    data->setInBodySpace(Kit(h.pivotA.get()), Kit(h.pivotB.get()), Kit(h.axleA.get()), Kit(h.axleB.get()),
                         Kit(h.perpA1.get()), Kit(h.perpB.get()));
    const f32 limits[5] = {h.minAngle.get(), h.maxAngle.get(), 0.0f, 0.0f, 0.0f};
    AddJoint(new hkpConstraintInstance(a, b, data), static_cast<int>(h.bodyB.get()), 1, limits);
    data->removeReference();
  }
}
