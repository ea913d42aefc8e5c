/*
 * Turns a posed skeleton into jointed rigid bodies and turns their motion back into the pose. The
 * constructor pairs pieces with bones, picks a table, builds bodies and joints, opens the limits
 * wide and only then hands the joints to the physics world. After that Update tightens the limits
 * and takes marked pieces off, while SetBoneVels and MapToBoneMtx carry poses to the bodies and
 * back through maBodyToBone, the offset AddBody records for a body. Removed pieces leave null
 * entries in mapBodies and maJoints, which later passes have to skip.
 */
#include "character/ragdoll.h"

#include <algorithm>
#include <cmath>
#include <iterator>

#include "character/bonearray.h"
#include "character/personmath.h"
#include "character/ragdollkit.h"
#include "character/ragdollprobes.h"
#include "host/os.h"
#include "host/physics/action.h"
#include "host/physics/constraint.h"
#include "host/physics/rigidbody.h"
#include "host/physics/shapes.h"
#include "host/physics/world.h"
#include "physics/havokphysics.h"

using namespace personmath;

// The damping action on the pelvis: fast motion is slowed against the
// horizontal velocity and against the spin. The damping works on the
// velocities themselves (a force of k x mass x v, a torque of c x inertia x
// w): a bare torque of c x w reverses and grows the spin of a body whose
// inertia is small against c x dt, and throws the ragdoll apart.
class RagDollAction : public hkpUnaryAction {
 public:
  RagDollAction(hkpEntity* pelvis, int strong) : hkpUnaryAction(pelvis), mbStrong(strong) {}
  void applyAction(const hkStepInfo& step) override {
    auto* body = static_cast<hkpRigidBody*>(getEntity());
    if (body == nullptr) return;
    const f32 dt = step.m_deltaTime;
    const hkVector4 v = body->getLinearVelocity();
    const f32 speed = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    f32 k = 0.0f;
    // The rates are per second. At 6 m/s with mbStrong set, k is -30, so a step of 1/60 s keeps 1
    // - 30/60 = 0.5 of the horizontal velocity; without it k is -5 and about 0.92 is kept.
    if (speed > 4.0f) {
      k = mbStrong != 0 ? -30.0f : -5.0f;
    } else if (speed > 2.0f) {
      k = mbStrong != 0 ? -5.0f : -1.0f;
    }
    if (k != 0.0f) {
      body->activate();
      // The floor of 0 matters on long steps: with k = -30, any dt above 1/30 s would make the
      // factor negative and turn the motion round.
      const f32 keep = std::fmax(0.0f, 1.0f + k * dt);
      // The vertical part counts toward the speed tested above but is left as it is, so a fall is
      // not slowed.
      body->setLinearVelocity(hkVector4(v.x * keep, v.y, v.z * keep));
    }
    const hkVector4 w = body->getAngularVelocity();
    const f32 spin = std::sqrt(w.x * w.x + w.y * w.y + w.z * w.z);
    f32 c = 0.0f;
    // The spin thresholds and rates are the same whether mbStrong is set or not.
    if (spin > 4.0f) {
      c = -25.0f;
    } else if (spin > 1.5f) {
      c = -5.0f;
    }
    if (c != 0.0f) {
      body->activate();
      const f32 keep = std::fmax(0.0f, 1.0f + c * dt);
      body->setAngularVelocity(hkVector4(w.x * keep, w.y * keep, w.z * keep));
    }
  }
  hkpAction* clone(const hkArray<hkpEntity*>&, const hkArray<hkpPhantom*>&) const override { return nullptr; }

 private:
  int mbStrong;
};

namespace {

using ragdollkit::BodyMtx;
using ragdollkit::FromKit;
using ragdollkit::FromRows;
using ragdollkit::Kit;
using ragdollkit::Unscaled;

constexpr f32 kHalfPi = 1.5707964f;
constexpr f32 kWideCone = 1.7453f;  // 100 degrees
constexpr f32 kMass = 5.0f;
constexpr f32 kFriction = 0.2f;
constexpr unsigned kLayerRagdoll = 12;
constexpr unsigned kLayerRagdollFinish = 13;
// The bone a skeleton without the chest's "spine1" gives the body piece.
constexpr int kSpine = 32;

// Splits a matrix into the kit's position and rotation. The scale is taken out first because a
// quaternion can only be read from a pure rotation.
void Pose(const Mtx_t& m, hkVector4* position, hkQuaternion* rotation) {
  const Mtx_t unit = Unscaled(m);
  Q_t q;
  Q_Mtx(&q, &unit);
  *rotation = HavokPhysics::ToKitRotation(q);
  *position = Kit(Row(m, 3));
}

// Into a body's space: a point and a direction.
V_t PointIn(const Mtx_t& body, const V_t& p) {
  Mtx_t inv;
  Mtx_FastInverse(&inv, &body);
  V_t out;
  Mtx_MulV(&inv, &p, &out);
  return out;
}
V_t DirIn(const Mtx_t& body, const V_t& d) {
  V_t out;
  Mtx_VMul3(&body, &d, &out);
  return out;
}

// k is not clamped here, so callers keep it within 0 to 1; outside that range the result would
// overshoot a or b.
f32 Lerp(f32 a, f32 b, f32 k) { return a + (b - a) * k; }

}  // namespace

// Lengths in metres, angles in radians.
const RagDoll::PieceInfo RagDoll::maPieceInfo[kPieces] = {
    {"pelvis", 31, -1, 0, 1, {0.25f, 0.3f, 0.2f}, {0, 0, 0, 0, 0}, 0.1f},
    {"body", 33, 0, 0, 1, {0.25f, 0.3f, 0.2f}, {-0.087266f, 0.087266f, -1.5708f, 1.5708f, 0.2618f}, 0.1f},
    {"head", 1, 1, 0, 0, {0.1f, 0.1f, 0}, {-0.087266f, 0.087266f, -0.34907f, 1.5708f, 0.34907f}, 50.0f},
    {"upperarm_l", 38, 1, 0, 0, {0.3f, 0.05f, 0}, {-0.087266f, 0.087266f, -0.087266f, 1.1345f, 1.3963f}, 0.1f},
    {"upperarm_r", 57, 1, 0, 0, {0.3f, 0.05f, 0}, {-0.087266f, 0.087266f, -0.087266f, 1.1345f, 1.3963f}, 0.1f},
    {"lowerarm_l", 39, 3, 1, 0, {0.3f, 0.05f, 0}, {-1.3963f, -0.17453f, 0, 0, 0}, 0.1f},
    {"lowerarm_r", 58, 4, 1, 0, {0.3f, 0.05f, 0}, {0.17453f, 1.3963f, 0, 0, 0}, 0.1f},
    {"upperleg_l", 75, 0, 0, 0, {0.4f, 0.08f, 0}, {-0.087266f, 0.087266f, -0.043633f, 0.7854f, 0.95993f}, 0.1f},
    {"upperleg_r", 93, 0, 0, 0, {0.4f, 0.08f, 0}, {-0.087266f, 0.087266f, -0.7854f, 0.043633f, 0.95993f}, 0.1f},
    {"lowerleg_l", 76, 7, 1, 0, {0.4f, 0.07f, 0}, {0.17453f, 1.7453f, 0, 0, 0}, 0.1f},
    {"lowerleg_r", 94, 8, 1, 0, {0.4f, 0.07f, 0}, {0.17453f, 1.7453f, 0, 0, 0}, 0.1f},
};

const RagDoll::PieceInfo RagDoll::maCrouchedConstraints[kPieces] = {
    {"pelvis", 31, -1, 0, 1, {0.25f, 0.3f, 0.2f}, {-1.5708f, 1.5708f, -1.5708f, 1.5708f, 3.1416f}, 0.1f},
    maPieceInfo[1],
    maPieceInfo[2],
    maPieceInfo[3],
    maPieceInfo[4],
    maPieceInfo[5],
    maPieceInfo[6],
    {"upperleg_l", 75, 0, 0, 0, {0.4f, 0.08f, 0}, {-0.087266f, 0.087266f, -0.043633f, 0.7854f, 1.3963f}, 0.1f},
    {"upperleg_r", 93, 0, 0, 0, {0.4f, 0.08f, 0}, {-0.087266f, 0.087266f, -0.7854f, 0.043633f, 1.3963f}, 0.1f},
    {"lowerleg_l", 76, 7, 1, 0, {0.4f, 0.07f, 0}, {-1.5708f, 1.5708f, -1.5708f, 1.5708f, 3.1416f}, 0.1f},
    {"lowerleg_r", 94, 8, 1, 0, {0.4f, 0.07f, 0}, {-1.5708f, 1.5708f, -1.5708f, 1.5708f, 3.1416f}, 0.1f},
};

// The order matters: the bones must be found before the crouch test, the bodies must exist before
// the joints, and the limits must be opened before the joints enter the world.
RagDoll::RagDoll(const RagdollDesc_t* desc, const Mtx_t* world, const BoneArray* bones, const Mtx_t* boneMtx,
                 const Mtx_t* invBind, int strong, int layer13)
    : mpDesc(desc) {
  FindBones(bones);
  const int thigh = manBones[kUpperLegL];
  const int calf = manBones[kLowerLegL];
  // Compares the z axes of the left thigh and calf. A dot product of 0 or less means 90 degrees or
  // more between them; at 60 degrees it is positive and the standing table is used. If either bone
  // is missing the index tests stop the lookup and the pose counts as standing.
  mbCrouched = thigh >= 0 && calf >= 0 && Dot(Row(boneMtx[thigh], 2), Row(boneMtx[calf], 2)) <= 0.0f ? 1 : 0;
  mpTable = mbCrouched != 0 ? maCrouchedConstraints : maPieceInfo;
  // Both tables name the same parents, so the standing one serves for either pose. RemoveRigidBody
  // walks these links.
  for (int p = 0; p < kPieces; ++p) manParent[p] = maPieceInfo[p].parent;

  mnCollisionGroup = HavokPhysics::GetNewCollisionGroup();
  const unsigned filter =
      HavokPhysics::GetCollisionFilter(layer13 != 0 ? kLayerRagdollFinish : kLayerRagdoll, mnCollisionGroup);
  if (mpDesc != nullptr) {
    BuildFromDesc(world, boneMtx, invBind, filter);
  } else {
    BuildFromTables(world, boneMtx, filter);
  }
  // At k = 0 every joint has its widest limits, so the first physics step does not yank a pose
  // that lies outside the final ones.
  ApplyLimits(0.0f);
  hkpWorld* kit = HavokPhysics::GetWorld();
  for (int j = 0; j < mnJoints; ++j)
    if (kit != nullptr) kit->addConstraint(maJoints[j].instance);

  if (mapBodies[kPelvis] != nullptr) {
    // The reference that comes with new belongs to the ragdoll. It is given back in the
    // destructor, or in RemoveRigidBody when the pelvis goes.
    mpAction = new RagDollAction(mapBodies[kPelvis], strong);
    if (kit != nullptr) kit->addAction(mpAction);
  }
}

// Fills two maps that mirror each other: manBones from piece to bone and mnBonePiece from bone to
// piece. Both start at -1, which later code reads as no match.
void RagDoll::FindBones(const BoneArray* bones) {
  std::fill(std::begin(manBones), std::end(manBones), -1);
  std::fill(std::begin(mnBonePiece), std::end(mnBonePiece), -1);
  // mnBonePiece has 256 entries, so bones from index 256 on are never matched to a piece.
  const int numBones = std::min(BoneArray_NumBones(bones), 256);
  auto boneOfType = [&](int type) {
    // The first bone of a type wins when several share it.
    for (int i = 0; i < numBones; ++i)
      if (BoneArray_Bone(bones, i)->type == static_cast<u32>(type)) return i;
    return -1;
  };
  for (int p = 0; p < kPieces; ++p) {
    manBones[p] = boneOfType(maPieceInfo[p].boneType);
    if (p == kBody && manBones[p] < 0) manBones[p] = boneOfType(kSpine);
    // A skeleton may name one bone for two pieces only once.
    if (manBones[p] >= 0 && mnBonePiece[manBones[p]] >= 0) manBones[p] = -1;
    if (manBones[p] >= 0) mnBonePiece[manBones[p]] = p;
  }
}

// Takes over the caller's reference to the shape, whether or not a body results. On failure the
// piece's entry in mapBodies stays null, and the joint pass then leaves the piece out.
hkpRigidBody* RagDoll::AddBody(int piece, hkpShape* shape, const Mtx_t& body, const Mtx_t& bone, f32 mass,
                               f32 friction, f32 restitution, f32 linearDamping, f32 angularDamping,
                               const V_t& inertia, const V_t* centreOfMass, unsigned filter) {
  const V_t position = Row(body, 3);
  Q_t rotation;
  Q_Mtx(&rotation, &body);
  hkpRigidBody* rb =
      HavokPhysics::CreateRigidBody(shape, &position, &rotation, filter, hkpMotion::MOTION_BOX_INERTIA, mass, friction,
                                    restitution, linearDamping, angularDamping, &inertia, centreOfMass);
  // The body holds its own reference to the shape, so the one from new is dropped here.
  shape->removeReference();
  if (rb == nullptr) return nullptr;
  HavokPhysics::SetObjectProperty(rb, kPropertyKey, this);
  if (hkpWorld* kit = HavokPhysics::GetWorld()) kit->addEntity(rb, HK_ENTITY_ACTIVATION_DO_ACTIVATE);
  mapBodies[piece] = rb;
  Mtx_t bodyInv;
  Mtx_FastInverse(&bodyInv, &body);
  // Kept so that offset x body = bone. With no rotation, a bone at height 1.0 and a body centred
  // at 0.8 store an offset of 0.2, and adding it to the body's later height gives the bone back.
  maBodyToBone[piece] = Mul(bone, bodyInv);
  return rb;
}

// Takes over the caller's reference to the instance, which RemoveJoint releases. The count must
// stay within kMaxJoints; the table build adds at most ten, one for each piece with a parent. The
// limits are copied, so a slot does not depend on the table.
void RagDoll::AddJoint(hkpConstraintInstance* instance, int child, int hinge, const f32 limits[5]) {
  JointSlot& slot = maJoints[mnJoints++];
  slot.instance = instance;
  slot.child = child;
  slot.hinge = hinge;
  std::copy(limits, limits + 5, slot.limits);
}

// Works in two passes, bodies first and then joints, since a joint needs the finished poses of
// both its bodies.
void RagDoll::BuildFromTables(const Mtx_t* world, const Mtx_t* boneMtx, unsigned filter) {
  // The bones' world matrices as the pose stands.
  Mtx_t boneWorld[kPieces];
  // Entries for missing bones stay unset, so boneWorld[p] may be read only after checking
  // manBones[p] or the piece's body.
  for (int p = 0; p < kPieces; ++p)
    if (manBones[p] >= 0) boneWorld[p] = Unscaled(Mul(boneMtx[manBones[p]], *world));
  // The piece that continues each piece's limb: where its capsule ends.
  auto nextPiece = [](int p) {
    // The body piece has three children, the head and both upper arms, and only the head continues
    // the spine.
    for (int c = 0; c < kPieces; ++c)
      if (maPieceInfo[c].parent == p && (p != kBody || c == kHead)) return c;
    return -1;
  };

  for (int p = 0; p < kPieces; ++p) {
    if (manBones[p] < 0) continue;
    const PieceInfo& info = mpTable[p];
    const Mtx_t& bone = boneWorld[p];
    const V_t start = Row(bone, 3);
    Mtx_t body;
    hkpShape* shape;
    V_t inertia;
    if (info.isBox != 0) {
      body = bone;
      // The table holds full edges while the box shape wants half of each: 0.25, 0.3, 0.2 becomes
      // 0.125, 0.15, 0.1.
      const V_t half{info.size[0] * 0.5f, info.size[1] * 0.5f, info.size[2] * 0.5f};
      // The chest box stands between its bone and the head.
      const int next = nextPiece(p);
      // Without a head bone the box stays centred on its own bone.
      if (p == kBody && next >= 0 && manBones[next] >= 0)
        SetRow(&body, 3, Scale(Add(start, Row(boneWorld[next], 3)), 0.5f), 1.0f);
      shape = new hkpBoxShape(Kit(half));
      inertia = ragdollkit::BoxInertia(kMass, half);
    } else {
      const f32 radius = info.size[1];
      const int next = nextPiece(p);
      V_t axis;
      f32 length;
      // Here the capsule's full length, caps included, is the distance between the two bones, and
      // the table's length is not used.
      if (next >= 0 && manBones[next] >= 0) {
        axis = Sub(Row(boneWorld[next], 3), start);
        length = std::sqrt(LenSq(axis));
      } else {
        // A limb's last piece goes on the way its parent's bone came.
        const int parent = info.parent;
        axis = parent >= 0 && manBones[parent] >= 0 ? Sub(start, Row(boneWorld[parent], 3)) : Scale(Row(bone, 1), -1.0f);
        // The table's length is the straight part between the cap centres, so both caps are added.
        // For a forearm that is 0.3 + 2 x 0.05 = 0.4.
        length = info.size[0] + 2.0f * radius;
      }
      axis = Unit(axis);
      // Two bones at the same point give no direction, so the limb then points straight down the
      // world's y axis.
      if (LenSq(axis) == 0.0f) axis = V_t{0.0f, -1.0f, 0.0f};
      // The body's z runs along the limb, its x as near the bone's side axis
      // (the knees' and elbows' axle) as the limb allows.
      V_t side = Sub(Row(bone, 0), Scale(axis, Dot(Row(bone, 0), axis)));
      // When the limb runs along the bone's x axis nothing is left of the projection, so a
      // perpendicular is made from the bone's y axis instead.
      if (LenSq(side) < 1e-6f) side = Cross(Row(bone, 1), axis);
      side = Unit(side);
      // The row order keeps the frame right-handed, and the origin sits halfway along the limb
      // because the capsule is centred on its body.
      body = FromRows(side, Cross(axis, side), axis, Add(start, Scale(axis, length * 0.5f)));
      // Half the distance between the cap centres: for the forearm 0.4 / 2 - 0.05 = 0.15. A limb
      // shorter than its two caps would give a negative value, so at least 0.01 is kept.
      const f32 h = std::fmax(0.01f, length * 0.5f - radius);
      shape = new hkpCapsuleShape(hkVector4(0, 0, -h), hkVector4(0, 0, h), radius);
      const f32 full = 2.0f * (h + radius);
      // The capsule is treated as a solid cylinder of its full length. With radius 0.05 and length
      // 0.4 this gives about 0.0698 across the limb and 0.00625 along it.
      const f32 across = kMass * (3.0f * radius * radius + full * full) / 12.0f;
      inertia = V_t{across, across, kMass * radius * radius * 0.5f};
    }
    AddBody(p, shape, body, bone, kMass, kFriction, 0.0f, 0.0f, 0.0f, inertia, nullptr, filter);
  }

  for (int p = 0; p < kPieces; ++p) {
    const int parent = mpTable[p].parent;
    // A piece whose parent got no body is left without a joint and moves freely.
    if (parent < 0 || mapBodies[p] == nullptr || mapBodies[parent] == nullptr) continue;
    const Mtx_t child = BodyMtx(mapBodies[p]);
    const Mtx_t up = BodyMtx(mapBodies[parent]);
    const V_t pivot = Row(boneWorld[p], 3);
    hkpConstraintData* data;
    hkpRigidBody* a = mapBodies[parent];
    hkpRigidBody* b = mapBodies[p];
    if (mpTable[p].hinge != 0) {
      // An elbow bent forward is a negative turn about the left arm's axle;
      // the right arm's axle points the other way, as the table's limits say.
      const V_t axle = p == kLowerArmR ? Scale(Row(child, 0), -1.0f) : Row(child, 0);
      // Both bodies take the same world direction as their zero, so the hinge reads 0 in the pose
      // it is built in. The left elbow's range of -1.3963 to -0.17453 leaves 0 out, which is one
      // reason the limits have to start wide.
      const V_t zero = Row(child, 1);
      auto* hinge = new hkpLimitedHingeConstraintData;
      // The angle is the child's turn about the axle relative to the parent.
      hinge->setInBodySpace(Kit(PointIn(child, pivot)), Kit(PointIn(up, pivot)), Kit(DirIn(child, axle)),
                            Kit(DirIn(up, axle)), Kit(DirIn(child, zero)), Kit(DirIn(up, zero)));
      data = hinge;
      // The hinge data above was given the child's frame first, so the child must be the first
      // entity. The cone-and-twist data takes the parent first and needs no swap.
      std::swap(a, b);
    } else {
      // For a capsule the twist axis runs along the limb, so twist is the limb's roll and the cone
      // bounds how far it swings away.
      const V_t twist = Row(child, 2);
      const V_t plane = Row(child, 0);
      auto* joint = new hkpRagdollConstraintData;
      joint->setInBodySpace(Kit(PointIn(up, pivot)), Kit(PointIn(child, pivot)), Kit(DirIn(up, plane)),
                            Kit(DirIn(child, plane)), Kit(DirIn(up, twist)), Kit(DirIn(child, twist)));
      // The head's 50 makes the neck far stiffer than the other cone joints at 0.1. The friction
      // column is not applied to hinges.
      joint->setMaxFrictionTorque(mpTable[p].friction);
      data = joint;
    }
    AddJoint(new hkpConstraintInstance(a, b, data), p, mpTable[p].hinge, mpTable[p].limits);
    // The instance holds its own reference to the data.
    data->removeReference();
  }
}

// Update hands the probes mapBodies and a pressed array, both sized by RagDoll::kPieces, so the
// two counts have to agree.
static_assert(RagdollProbes::kPieces == RagDoll::kPieces, "a probe a piece");

// Whatever refers to the bodies goes before them: the probes, the action, the joints and last the
// bodies. The getWorld tests let parts that are no longer in the world be released all the same.
RagDoll::~RagDoll() {
  delete mpProbes;
  hkpWorld* kit = HavokPhysics::GetWorld();
  if (mpAction != nullptr) {
    if (kit != nullptr && mpAction->getWorld() != nullptr) kit->removeAction(mpAction);
    mpAction->removeReference();
  }
  for (int j = mnJoints - 1; j >= 0; --j) RemoveJoint(&maJoints[j]);
  for (hkpRigidBody* body : mapBodies) {
    if (body == nullptr) continue;
    if (kit != nullptr && body->getWorld() != nullptr) kit->removeEntity(body);
    body->removeReference();
  }
}

// Slots emptied by RemoveJoint are skipped, so a piece whose joint has gone reads as having none.
const RagDoll::JointSlot* RagDoll::SlotOf(int piece) const {
  for (int j = 0; j < mnJoints; ++j)
    if (maJoints[j].child == piece && maJoints[j].instance != nullptr) return &maJoints[j];
  return nullptr;
}

hkpConstraintInstance* RagDoll::Joint(int piece) const {
  const JointSlot* slot = SlotOf(piece);
  return slot != nullptr ? slot->instance : nullptr;
}

bool RagDoll::IsHinge(int piece) const {
  const JointSlot* slot = SlotOf(piece);
  return slot != nullptr && slot->hinge != 0;
}

void RagDoll::Limits(const JointSlot& joint, f32 k, f32 out[5]) const {
  const f32* to = joint.limits;
  if (joint.hinge != 0) {
    out[0] = Lerp(-kPi, to[0], k);
    out[1] = Lerp(kPi, to[1], k);
    out[2] = out[3] = out[4] = 0.0f;
    return;
  }
  out[0] = Lerp(-kHalfPi, to[0], k);
  out[1] = Lerp(kHalfPi, to[1], k);
  out[2] = Lerp(-kHalfPi, to[2], k);
  out[3] = Lerp(kHalfPi, to[3], k);
  out[4] = Lerp(kWideCone, to[4], k);
}

void RagDoll::CurrentLimits(int piece, f32 out[5]) const {
  const JointSlot* slot = SlotOf(piece);
  if (slot == nullptr) {
    std::fill(out, out + 5, 0.0f);
    return;
  }
  // The blend time stops a little past the duration, so the ratio is clamped as it is in Update.
  Limits(*slot, std::clamp(mfBlendTime / BlendDuration(), 0.0f, 1.0f), out);
}

void RagDoll::ApplyLimits(f32 k) {
  for (int j = 0; j < mnJoints; ++j) {
    const JointSlot& slot = maJoints[j];
    if (slot.instance == nullptr) continue;
    f32 l[5];
    Limits(slot, k, l);
    // The casts are unchecked, so the slot's hinge flag has to match the kind of data its instance
    // was made with.
    if (slot.hinge != 0) {
      auto* hinge = static_cast<hkpLimitedHingeConstraintData*>(slot.instance->getData());
      hinge->setMinAngle(l[0]);
      hinge->setMaxAngle(l[1]);
    } else {
      auto* data = static_cast<hkpRagdollConstraintData*>(slot.instance->getData());
      data->setTwistMinAngle(l[0]);
      data->setTwistMaxAngle(l[1]);
      data->setPlaneMinAngle(l[2]);
      data->setPlaneMaxAngle(l[3]);
      data->setConeAngle(l[4]);
    }
    slot.instance->limitsChanged();
  }
}

void RagDoll::Update(float dt) {
  const f32 duration = BlendDuration();
  // The step that crosses the duration still runs, so the limits land exactly on their values:
  // from 0.18 s a step of 0.03 s gives 0.21 / 0.2, clamped to 1, and the next update skips the
  // blend.
  if (mfBlendTime <= duration) {
    mfBlendTime += dt;
    ApplyLimits(std::clamp(mfBlendTime / duration, 0.0f, 1.0f));
  }
  if (mpDesc == nullptr) return;
  if (mpProbes != nullptr) {
    u8 pressed[kPieces] = {};
    mpProbes->Find(mapBodies, pressed);
    for (int p = 0; p < kPieces; ++p) {
      // A piece already marked is not reported a second time.
      if (pressed[p] == 0 || mabRemove[p] != 0) continue;
      OSReport("RagDoll: a key-framed or fixed body presses into its %s, which comes off\n", maPieceInfo[p].name);
      mabRemove[p] = 1;
    }
  }
  // Removing a piece also removes those below it, so by the time the loop reaches them their
  // bodies are null and they are passed over.
  for (int p = 0; p < kPieces; ++p)
    if (mabRemove[p] != 0 && mapBodies[p] != nullptr) RemoveRigidBody(p);
}

void RagDoll::MarkForRemoval(int piece) {
  if (piece >= 0 && piece < kPieces) mabRemove[piece] = 1;
}

void RagDoll::SetBoneVels(const Mtx_t* world, const V_t* vel, const Mtx_t* boneMtx, float dt) {
  // A step of 1/60 s is raised to 0.02 s, giving a rate of 50 per second and limiting how fast a
  // body is driven.
  const f32 inv = 1.0f / std::fmax(dt, 0.02f);
  for (int p = 0; p < kPieces; ++p) {
    hkpRigidBody* body = mapBodies[p];
    if (body == nullptr) continue;
    Mtx_t boneToBody;
    Mtx_Inverse(&boneToBody, &maBodyToBone[p]);
    // Undoes the stored offset: since offset x body = bone, the inverse offset x bone is the pose
    // the body must reach.
    const Mtx_t target = Mul(boneToBody, Unscaled(Mul(boneMtx[manBones[p]], *world)));
    hkVector4 position;
    hkQuaternion rotation;
    Pose(target, &position, &rotation);
    // This sets the velocities that reach the target, replacing what the body had, so the push has
    // to come after it.
    hkpKeyFrameUtility::applyHardKeyFrame(position, rotation, inv, body);
    const f32 m = body->getMass();
    // An impulse of mass x vel changes any body's velocity by exactly vel, so heavy and light
    // pieces get the same push.
    body->applyLinearImpulse(hkVector4(vel->x * m, vel->y * m, vel->z * m));
  }
}

void RagDoll::MapToBoneMtx(const Mtx_t* world, BoneArray* bones, Mtx_t* boneMtx, float spineOffset) {
  Mtx_t worldInv;
  Mtx_Inverse(&worldInv, world);
  const int numBones = std::min(BoneArray_NumBones(bones), 256);
  for (int i = 0; i < numBones; ++i) {
    SkelBone* bone = BoneArray_Bone(bones, i);
    const int p = mnBonePiece[i];
    if (p < 0 || mapBodies[p] == nullptr) continue;
    // The bone's model matrix from its body, then its local pose under its
    // parent's model matrix as this pass has left it.
    const Mtx_t model = Mul(Mul(maBodyToBone[p], BodyMtx(mapBodies[p])), worldInv);
    Mtx_t local = model;
    // A root bone has no parent matrix to divide out, so its local pose is its model matrix.
    if (bone->parent != SKELBONE_ROOT) {
      Mtx_t parentInv;
      Mtx_Inverse(&parentInv, &boneMtx[bone->parent]);
      local = Mul(model, parentInv);
    }
    // Only the rotation is read from the unscaled copy; the position below keeps the parent's
    // scale as it came out of the inverse.
    const Mtx_t unit = Unscaled(local);
    Q_t q;
    Q_Mtx(&q, &unit);
    bone->rot.set(q);
    bone->pos.set(Row(local, 3));
    // Stored at once so that a child bone with a higher index is measured against its parent's new
    // matrix.
    boneMtx[i] = model;
  }
  // Rebuilds the matrices from the local poses, so that bones without a body follow the driven
  // ones above them.
  BoneArray_MakeMtx(bones, spineOffset, boneMtx, nullptr);
}

void RagDoll::GetPos(V_t* out) const {
  // The pelvis is entry 0, so it is tried first. When no body is left, out is not written.
  for (hkpRigidBody* body : mapBodies) {
    if (body == nullptr) continue;
    *out = FromKit(body->getPosition());
    return;
  }
}

// The slot is emptied but mnJoints stays as it is, so other slots keep their places and a second
// call on this slot does nothing.
void RagDoll::RemoveJoint(JointSlot* joint) {
  if (joint->instance == nullptr) return;
  hkpWorld* kit = HavokPhysics::GetWorld();
  if (kit != nullptr && joint->instance->getWorld() != nullptr) kit->removeConstraint(joint->instance);
  joint->instance->removeReference();
  joint->instance = nullptr;
}

void RagDoll::RemoveRigidBody(int piece) {
  if (piece < 0 || piece >= kPieces || mapBodies[piece] == nullptr) return;
  // The pieces below go first: removing an upper arm takes its lower arm, and removing the pelvis
  // works down through the whole tree.
  for (int c = 0; c < kPieces; ++c)
    if (manParent[c] == piece) RemoveRigidBody(c);
  hkpRigidBody* body = mapBodies[piece];
  // The probes let go of the piece while its body is still alive.
  if (mpProbes != nullptr) mpProbes->Remove(piece);
  // Every joint the body is in goes with it, not only the one to the piece
  // above: a joint left holding a freed body would reach into freed memory.
  for (int j = 0; j < mnJoints; ++j) {
    hkpConstraintInstance* joint = maJoints[j].instance;
    if (joint != nullptr && (joint->getEntityA() == body || joint->getEntityB() == body)) RemoveJoint(&maJoints[j]);
  }
  hkpWorld* kit = HavokPhysics::GetWorld();
  if (kit != nullptr && body->getWorld() != nullptr) kit->removeEntity(body);
  body->removeReference();
  mapBodies[piece] = nullptr;
  // The mark is cleared along with the body, so the piece is not picked up again by a later
  // update.
  mabRemove[piece] = 0;
  if (piece == kPelvis && mpAction != nullptr) {
    if (kit != nullptr && mpAction->getWorld() != nullptr) kit->removeAction(mpAction);
    mpAction->removeReference();
    // Cleared so that the destructor does not release the action a second time.
    mpAction = nullptr;
  }
}
