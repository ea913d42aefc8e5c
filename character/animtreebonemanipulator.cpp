/*
 * Lets the child write its pose, then changes the rotation of one chosen bone in that same pose.
 * The setters choose the bone and keep mode, axis, angle and weight until the next call, and
 * CalcBones applies them at each evaluation. Turns of the previous evaluation are undone after the
 * child has run and before new ones are made, because a bone the child did not pose is recognised
 * by its unchanged rotation.
 */
#include "character/animtreebonemanipulator.h"

#include <cmath>

#include "character/bonearray.h"

namespace {

constexpr Q_t kIdentity{0.0f, 0.0f, 0.0f, 1.0f};

// The turn by angle about v: {sin(angle / 2) v, cos(angle / 2)}. A zero axis
// turns nothing (the formula would give a quaternion that is no rotation and
// would shrink the bone).
Q_t Turn(const V_t& v, f32 angle) {
  if (v.x == 0.0f && v.y == 0.0f && v.z == 0.0f) return kIdentity;
  const f32 s = std::sin(angle * 0.5f);
  return Q_t{s * v.x, s * v.y, s * v.z, std::cos(angle * 0.5f)};
}

Q_t Mul(const Q_t& a, const Q_t& b) {
  Q_t out;
  Q_MulQ(&out, &a, &b);
  return out;
}

V_t Rotate(const Q_t& q, const V_t& v) {
  V_t out;
  Q_RotateV(&q, &v, &out);
  return out;
}

// Turns the bone's rotation by (axis turned by q, angle).
void TurnBone(SkelBone* bone, const Q_t& q, const V_t& axis, f32 angle) {
  bone->rot.set(Mul(bone->rot.get(), Turn(Rotate(q, axis), angle)));
}

bool IsZero(const Q_t& q) { return q.x == 0.0f && q.y == 0.0f && q.z == 0.0f && q.w == 0.0f; }

}  // namespace

AnimTreeBoneManipulator::AnimTreeBoneManipulator(AnimTreeBase* child) : mpChild(child) { M_Identity(&mvUnmodified); }

int AnimTreeBoneManipulator::Update(f32 dt) { return mpChild != nullptr ? mpChild->Update(dt) : 0; }

int AnimTreeBoneManipulator::IsTemporaryNeeded() { return mpChild != nullptr ? mpChild->IsTemporaryNeeded() : 0; }

void AnimTreeBoneManipulator::SetDestBones(BoneArray* dest, BoneArray** temps, int numTemps, BoneArray* spare) {
  // The turns remembered were made in the pose left behind.
  if (dest != mpDest) mnTurned = 0;
  mpDest = dest;
  if (mpChild != nullptr) mpChild->SetDestBones(dest, temps, numTemps, spare);
}

void AnimTreeBoneManipulator::ChooseBone(unsigned bone) {
  // Both callers make sure of a destination first. Index 0 doubles as off, so the bone at that
  // index can't be chosen.
  const int numBones = BoneArray_NumBones(mpDest);
  mvBone = 0;
  mvChild = 0;
  mbSingleChild = 0;
  if (bone == 0 || bone >= static_cast<unsigned>(numBones)) return;  // off; a skeleton may lack the bone
  mvBone = static_cast<int>(bone);
  mvParent = BoneArray_Bone(mpDest, mvBone)->parent;
  int children = 0;
  // Only later bones are searched, which counts on children having higher indices than their
  // parent. If bones 4 and 6 have parent 3, choosing 3 gives mvChild 4 and a count of 2, so no
  // child shares the turn.
  for (int i = mvBone + 1; i < numBones; ++i) {
    if (BoneArray_Bone(mpDest, i)->parent != mvBone) continue;
    if (children++ == 0) mvChild = i;
  }
  mbSingleChild = children == 1;
}

void AnimTreeBoneManipulator::SetBoneRotation(unsigned bone, unsigned char mode, V_t* axis, f32 angle, f32 weight) {
  // Without a destination the earlier choice of bone stands, while the other settings are still
  // taken over.
  if (mpDest != nullptr) ChooseBone(bone);
  mvMode = mode == kModeTurn || mode == kModeSet ? mode : static_cast<u8>(kModeTurn);
  if (axis != nullptr) {
    if (axis->x != 0.0f || axis->y != 0.0f || axis->z != 0.0f) V_Norm(axis);
    mvAxis = *axis;
  }
  mvAngle = angle;
  // A NaN fails both comparisons and becomes 0, which leaves the turn unshared.
  mvWeight = weight > 1.0f ? 1.0f : (weight > 0.0f ? weight : 0.0f);
}

void AnimTreeBoneManipulator::SetBoneManipulatorCB(unsigned bone, Callback callback, void* arg) {
  if (callback == nullptr) {
    mpfCallback = nullptr;
    mpCallbackArg = nullptr;
    if (mvMode == kModeCallback) mvBone = 0;
    return;
  }
  if (mpDest == nullptr) return;
  ChooseBone(bone);
  mpfCallback = callback;
  mpCallbackArg = arg;
  mvMode = kModeCallback;
  // Weight 0 keeps the parent and the child from being turned along with the callback's bone.
  mvWeight = 0.0f;
}

const M_t* AnimTreeBoneManipulator::GetUnModifiedBoneMtx(int bone) const {
  return bone == mvBone ? &mvUnmodified : nullptr;
}

namespace {

bool Same(const Q_t& a, const Q_t& b) { return a.x == b.x && a.y == b.y && a.z == b.z && a.w == b.w; }

}  // namespace

void AnimTreeBoneManipulator::TurnAndRemember(int index, const Q_t& q, f32 angle) {
  SkelBone* bone = BoneArray_Bone(mpDest, index);
  const Q_t before = bone->rot.get();
  TurnBone(bone, q, mvAxis, angle);
  // The rotation is read back from the bone instead of kept from the product, so the exact
  // comparison in UndoLastTurns holds even if storing rounds it.
  if (mnTurned < kMaxTurned) maTurned[mnTurned++] = Turned{index, before, bone->rot.get()};
}

void AnimTreeBoneManipulator::UndoLastTurns() {
  const int numBones = BoneArray_NumBones(mpDest);
  for (int i = mnTurned - 1; i >= 0; --i) {
    const Turned& t = maTurned[i];
    if (t.index >= numBones) continue;
    SkelBone* bone = BoneArray_Bone(mpDest, t.index);
    // An exact match is taken to mean that the child left the bone alone; any difference is a
    // fresh pose, which must stay.
    if (Same(bone->rot.get(), t.after)) bone->rot.set(t.before);
  }
  mnTurned = 0;
}

int AnimTreeBoneManipulator::CalcBones(const f32* mask, int side) {
  if (mpDest == nullptr || mpChild == nullptr || !mpChild->CalcBones(mask, side)) return 0;
  UndoLastTurns();
  // The chosen bone is checked against the pose of this evaluation: a level
  // of detail may have brought another skeleton since it was chosen.
  if (mvBone <= 0 || mvBone >= BoneArray_NumBones(mpDest)) return 1;
  SkelBone* bone = BoneArray_Bone(mpDest, mvBone);
  SkelBone* parent = bone->parent != SKELBONE_ROOT ? BoneArray_Bone(mpDest, bone->parent) : nullptr;
  SkelBone* child = nullptr;
  if (mbSingleChild && mvChild < BoneArray_NumBones(mpDest) && BoneArray_Bone(mpDest, mvChild)->parent == mvBone) {
    child = BoneArray_Bone(mpDest, mvChild);
  }
  const bool shared = mvWeight > 0.0f;

  // q: the rotation of the parent's frame, then of the bone's.
  Q_t q = kIdentity;
  if (parent != nullptr) {
    for (int a = parent->parent; a != SKELBONE_ROOT; a = BoneArray_Bone(mpDest, a)->parent) {
      q = Mul(q, BoneArray_Bone(mpDest, a)->rot.get());
    }
    // Copied before the parent is turned, so that q is built from the animated rotation and not
    // from the parent's share. With angle 0.8 and weight 0.25 that share is 0.2.
    const Q_t parentRot = parent->rot.get();
    if (shared) TurnAndRemember(bone->parent, q, mvAngle * mvWeight);
    q = Mul(q, parentRot);
  }

  Q_t animated = bone->rot.get();
  M_Q(&mvUnmodified, &animated);
  if (shared && child != nullptr) q = Mul(q, animated);

  switch (mvMode) {
    case kModeTurn:
      TurnAndRemember(mvBone, q, mvAngle);
      break;
    case kModeSet:
      // Setting replaces the rotation instead of multiplying it, so repeating it can't build up
      // and nothing is remembered for undoing.
      bone->rot.set(Turn(mvAxis, mvAngle));
      break;
    case kModeCallback:
      if (mpfCallback == nullptr) break;
      // Four zeros are the starting value and not a rotation, so the first callback gets a state
      // made from the animated rotation. Later ones get the state that the previous callback's
      // result left.
      if (IsZero(mvCallbackState)) mvCallbackState = Mul(bone->rot.get(), q);
      mpfCallback(mvBone, mpCallbackArg, &q, &mvCallbackState, bone);
      mvCallbackState = Mul(bone->rot.get(), q);
      break;
    default:
      break;
  }

  if (shared && child != nullptr) TurnAndRemember(mvChild, q, mvAngle * mvWeight);
  return 1;
}
