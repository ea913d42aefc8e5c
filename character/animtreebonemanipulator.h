// The bone manipulator: a blend-tree node with one child that turns one
// chosen bone of the child's pose about an axis given in model space, or
// hands the bone to a callback that rewrites its rotation. With a weight the
// turn is shared: the bone's parent, and its child when it has exactly one,
// each turn by angle * weight about the axis seen in their own frames, while
// the bone itself turns by the whole angle (mode 0). The player aims the head
// and torso with it; the person simulation turns heads towards points of
// interest through the callback.
//
// A turn lasts one evaluation. A bone that no track of the playing
// animations moves keeps whatever rotation its pose last had, so a turn
// left in the pose would be turned again at the next evaluation and grow
// frame by frame (the aim camera's chest bone would spin over). Each
// evaluation therefore first gives such bones back the rotation they had
// before the last turn; a bone the child posed afresh keeps the child's.
#pragma once

#include "character/animtreebase.h"
#include "core/snipmath.h"

struct SkelBone;

class AnimTreeBoneManipulator : public AnimTreeBase {
 public:
  enum Mode : u8 {
    kModeTurn = 0,      // turn relative to the animated rotation
    kModeSet = 1,       // set the rotation absolutely
    kModeCallback = 3,  // the callback rewrites the rotation
  };

  // (bone index, arg, the rotation of the bone's frame in model space, the
  // callback state, the bone).
  using Callback = void (*)(int bone, void* arg, const Q_t* modelRotation, const Q_t* state, SkelBone* skelBone);

  explicit AnimTreeBoneManipulator(AnimTreeBase* child);

  int Update(f32 dt) override;
  int IsTemporaryNeeded() override;
  void SetDestBones(BoneArray* dest, BoneArray** temps, int numTemps, BoneArray* spare) override;
  int CalcBones(const f32* mask, int side) override;

  // Turns bone (a bone of the destination; 0 or any index it lacks is off)
  // about axis (normalised in place unless of length 0; null keeps the axis)
  // by angle radians, sharing angle * weight (weight kept within 0 to 1) with
  // its parent and its only child. Modes other than 0 and 1 become 0. Each
  // call looks the bone's children up afresh.
  void SetBoneRotation(unsigned bone, unsigned char mode, V_t* axis, f32 angle, f32 weight);
  // Hands bone to callback each evaluation (mode 3, weight 0); a null
  // callback clears it, and switches the node off in mode 3.
  void SetBoneManipulatorCB(unsigned bone, Callback callback, void* arg);
  // The animated rotation of the chosen bone before it was turned, when bone
  // is the chosen one; else null.
  const M_t* GetUnModifiedBoneMtx(int bone) const;

  int GetBone() const { return mvBone; }
  int GetParent() const { return mvParent; }
  int GetChild() const { return mvChild; }
  bool HasSingleChild() const { return mbSingleChild != 0; }
  u8 GetMode() const { return mvMode; }
  f32 GetWeight() const { return mvWeight; }
  const V_t& GetAxis() const { return mvAxis; }

 private:
  // Finds the chosen bone's parent and children in the destination.
  void ChooseBone(unsigned bone);
  // Turns a bone of the destination and remembers it for UndoLastTurns.
  void TurnAndRemember(int index, const Q_t& q, f32 angle);
  // The bones the child left as the last evaluation turned them get back the
  // rotation they had before that turn.
  void UndoLastTurns();

  // A bone turned at the last evaluation: its rotation before and after.
  struct Turned {
    int index;
    Q_t before, after;
  };
  static constexpr int kMaxTurned = 3;  // the parent, the bone and its child

  AnimTreeBase* mpChild;
  BoneArray* mpDest = nullptr;
  int mvBone = 0;
  int mvParent = 0;  // SKELBONE_ROOT for a root
  int mvChild = 0;   // 0: none
  u8 mbSingleChild = 1;
  u8 mvMode = kModeTurn;
  V_t mvAxis{0.0f, 0.0f, 1.0f};
  f32 mvAngle = 0.0f;
  f32 mvWeight = 0.0f;
  M_t mvUnmodified;
  Callback mpfCallback = nullptr;
  void* mpCallbackArg = nullptr;
  Q_t mvCallbackState{0.0f, 0.0f, 0.0f, 0.0f};
  Turned maTurned[kMaxTurned] = {};
  int mnTurned = 0;
};
