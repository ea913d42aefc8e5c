// The bone manipulator: turning a bone with its parent and only child,
// setting it absolutely, handing it to a callback, and what it refuses.
#include "character/animtreebonemanipulator.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "tests/character/animtree_fixture.h"

namespace {

using namespace animtest;

// root (0) -> spine (1) -> neck (2) -> head (3); "l upperarm" (4) on the
// neck when asked. The root is turned a quarter about x, so an axis given in
// model space is seen turned in the bones' frames.
discwriter::RigSkeleton Chain(bool armOnNeck) {
  discwriter::RigSkeleton skeleton;
  skeleton.bones = {
      {BoneType("root"), -1, {kSin45, 0, 0, kSin45}, {}, {1, 1, 1}},
      {BoneType("spine"), 0, kIdentity, {0, 1, 0}, {1, 1, 1}},
      {BoneType("neck"), 1, kIdentity, {0, 1, 0}, {1, 1, 1}},
      {BoneType("head"), 2, kIdentity, {0, 1, 0}, {1, 1, 1}},
  };
  if (armOnNeck) skeleton.bones.push_back({BoneType("l upperarm"), 2, kIdentity, {1, 0, 0}, {1, 1, 1}});
  return skeleton;
}

// A child that leaves the pose it was given and says it wrote it.
class PassNode : public AnimTreeBase {
 public:
  void SetDestBones(BoneArray*, BoneArray**, int, BoneArray*) override {}
  int CalcBones(const f32*, int) override { return writes; }
  int writes = 1;
};

struct Rig {
  explicit Rig(bool armOnNeck = false) : pose(Chain(armOnNeck)), manipulator(&child) {
    manipulator.SetDestBones(pose.Get(), nullptr, 0, nullptr);
  }
  Q_t Rot(int bone) const { return pose.Bone(bone)->rot.get(); }

  Pose pose;
  PassNode child;
  AnimTreeBoneManipulator manipulator;
};

// The axis (0, 0, 1) in model space, turned by the root's quarter about x.
const V_t kSeenAxis{0, -1, 0};
Q_t Turn(const V_t& v, f32 angle) {
  const f32 s = std::sin(angle / 2);
  return Q_t{s * v.x, s * v.y, s * v.z, std::cos(angle / 2)};
}

TEST(BoneManipulator, OffLeavesTheChildsPoseAndNothingWithoutAWritingChild) {
  Mem_InitCoreHeaps();
  Rig rig;
  V_t axis{0, 0, 1};
  rig.manipulator.SetBoneRotation(0, 0, &axis, 1.0f, 0.5f);
  ASSERT_EQ(rig.manipulator.CalcBones(nullptr, 0), 1);
  for (int b = 1; b < 4; ++b) EXPECT_TRUE(QNear(rig.Rot(b), kIdentity)) << b;

  rig.manipulator.SetBoneRotation(2, 0, &axis, 1.0f, 0.5f);
  rig.child.writes = 0;
  EXPECT_EQ(rig.manipulator.CalcBones(nullptr, 0), 0);
  EXPECT_TRUE(QNear(rig.Rot(2), kIdentity));
}

TEST(BoneManipulator, WeightZeroTurnsOnlyTheChosenBoneByTheWholeAngle) {
  Mem_InitCoreHeaps();
  Rig rig;
  V_t axis{0, 0, 2};
  rig.manipulator.SetBoneRotation(2, 0, &axis, 1.0f, 0.0f);
  EXPECT_TRUE(VNear(axis, {0, 0, 1})) << "the axis is normalised in place";
  ASSERT_EQ(rig.manipulator.CalcBones(nullptr, 0), 1);
  EXPECT_TRUE(QNear(rig.Rot(1), kIdentity));
  EXPECT_TRUE(QNear(rig.Rot(2), Turn(kSeenAxis, 1.0f)));
  EXPECT_TRUE(QNear(rig.Rot(3), kIdentity));
}

TEST(BoneManipulator, AWeightSharesTheTurnWithTheParentAndTheOnlyChild) {
  Mem_InitCoreHeaps();
  Rig rig;
  V_t axis{0, 0, 1};
  rig.manipulator.SetBoneRotation(2, 0, &axis, 1.0f, 0.5f);
  EXPECT_EQ(rig.manipulator.GetParent(), 1);
  EXPECT_EQ(rig.manipulator.GetChild(), 3);
  EXPECT_TRUE(rig.manipulator.HasSingleChild());
  ASSERT_EQ(rig.manipulator.CalcBones(nullptr, 0), 1);
  EXPECT_TRUE(QNear(rig.Rot(1), Turn(kSeenAxis, 0.5f))) << "the parent by half";
  EXPECT_TRUE(QNear(rig.Rot(2), Turn(kSeenAxis, 1.0f))) << "the bone by the whole angle";
  EXPECT_TRUE(QNear(rig.Rot(3), Turn(kSeenAxis, 0.5f))) << "the only child by half";

  // Asked again for the same bone (as each frame), the child is still found.
  rig.manipulator.SetBoneRotation(2, 0, &axis, 1.0f, 0.5f);
  EXPECT_TRUE(rig.manipulator.HasSingleChild());
}

// Each evaluation turns from the pose the child gives: a bone no animation
// track moves (the pass-through child leaves it) is turned by the angle once,
// not once more each frame; a bone the child poses afresh is turned from that
// pose; with the bone off again it is back at its own rotation.
TEST(BoneManipulator, ATurnIsNotTurnedAgainAtTheNextEvaluation) {
  Mem_InitCoreHeaps();
  Rig rig;
  V_t axis{0, 0, 1};
  rig.manipulator.SetBoneRotation(2, 0, &axis, 0.3f, 0.5f);
  for (int frame = 0; frame < 4; ++frame) {
    SCOPED_TRACE(frame);
    ASSERT_EQ(rig.manipulator.CalcBones(nullptr, 0), 1);
    EXPECT_TRUE(QNear(rig.Rot(1), Turn(kSeenAxis, 0.15f)));
    EXPECT_TRUE(QNear(rig.Rot(2), Turn(kSeenAxis, 0.3f)));
    EXPECT_TRUE(QNear(rig.Rot(3), Turn(kSeenAxis, 0.15f)));
  }

  // A new angle each frame, as the aim camera's pitch.
  rig.manipulator.SetBoneRotation(2, 0, &axis, -0.2f, 0.0f);
  ASSERT_EQ(rig.manipulator.CalcBones(nullptr, 0), 1);
  EXPECT_TRUE(QNear(rig.Rot(1), kIdentity));
  EXPECT_TRUE(QNear(rig.Rot(2), Turn(kSeenAxis, -0.2f)));
  EXPECT_TRUE(QNear(rig.Rot(3), kIdentity));

  // The child poses the bone afresh: the turn starts from its pose.
  rig.pose.Bone(2)->rot.set(TurnX(0.4f));
  ASSERT_EQ(rig.manipulator.CalcBones(nullptr, 0), 1);
  Q_t want;
  const Q_t animated = TurnX(0.4f), turn = Turn(kSeenAxis, -0.2f);
  Q_MulQ(&want, &animated, &turn);
  EXPECT_TRUE(QNear(rig.Rot(2), want));

  // A child that writes nothing leaves the last pose as it stands.
  rig.child.writes = 0;
  EXPECT_EQ(rig.manipulator.CalcBones(nullptr, 0), 0);
  EXPECT_TRUE(QNear(rig.Rot(2), want));
  rig.child.writes = 1;

  rig.manipulator.SetBoneRotation(0, 0, &axis, 0.0f, 0.0f);
  ASSERT_EQ(rig.manipulator.CalcBones(nullptr, 0), 1);
  EXPECT_TRUE(QNear(rig.Rot(2), animated)) << "off: the bone's own rotation again";
}

TEST(BoneManipulator, ABoneWithTwoChildrenOrNoneTurnsNoChild) {
  Mem_InitCoreHeaps();
  Rig twoChildren(true);
  V_t axis{0, 0, 1};
  twoChildren.manipulator.SetBoneRotation(2, 0, &axis, 1.0f, 0.5f);
  EXPECT_FALSE(twoChildren.manipulator.HasSingleChild());
  ASSERT_EQ(twoChildren.manipulator.CalcBones(nullptr, 0), 1);
  EXPECT_TRUE(QNear(twoChildren.Rot(3), kIdentity));
  EXPECT_TRUE(QNear(twoChildren.Rot(4), kIdentity));

  Rig last;
  last.manipulator.SetBoneRotation(3, 0, &axis, 1.0f, 0.5f);
  ASSERT_EQ(last.manipulator.CalcBones(nullptr, 0), 1);
  EXPECT_TRUE(QNear(last.Rot(0), {kSin45, 0, 0, kSin45})) << "no child: bone 0 is not taken for one";
  EXPECT_TRUE(QNear(last.Rot(2), Turn(kSeenAxis, 0.5f)));
}

TEST(BoneManipulator, ModeOneSetsTheRotationWhateverTheAnimation) {
  Mem_InitCoreHeaps();
  Rig rig;
  rig.pose.Bone(2)->rot.set(TurnX(0.3f));
  V_t axis{1, 0, 0};
  rig.manipulator.SetBoneRotation(2, 1, &axis, 0.7f, 0.0f);
  EXPECT_EQ(rig.manipulator.GetMode(), AnimTreeBoneManipulator::kModeSet);
  ASSERT_EQ(rig.manipulator.CalcBones(nullptr, 0), 1);
  EXPECT_TRUE(QNear(rig.Rot(2), TurnX(0.7f)));

  // The animated rotation before the change is kept for its bone only.
  const M_t* unmodified = rig.manipulator.GetUnModifiedBoneMtx(2);
  ASSERT_NE(unmodified, nullptr);
  M_t want;
  const Q_t animated = TurnX(0.3f);
  M_Q(&want, &animated);
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(unmodified->m[r][c], want.m[r][c], 1e-6f);
  }
  EXPECT_EQ(rig.manipulator.GetUnModifiedBoneMtx(3), nullptr);

  rig.manipulator.SetBoneRotation(2, 7, &axis, 0.7f, 0.0f);
  EXPECT_EQ(rig.manipulator.GetMode(), AnimTreeBoneManipulator::kModeTurn) << "other modes become 0";
}

TEST(BoneManipulator, WeightsAreKeptWithinZeroAndOneAndStrayBonesAreOff) {
  Mem_InitCoreHeaps();
  Rig rig;
  struct Case {
    f32 weight, stored;
  } cases[] = {{3.0f, 1.0f}, {-1.0f, 0.0f}, {0.25f, 0.25f}, {NAN, 0.0f}};
  for (const Case& c : cases) {
    rig.manipulator.SetBoneRotation(2, 0, nullptr, 1.0f, c.weight);
    EXPECT_EQ(rig.manipulator.GetWeight(), c.stored) << c.weight;
  }
  V_t zero{0, 0, 0};
  rig.manipulator.SetBoneRotation(2, 0, &zero, 1.0f, 0.5f);
  ASSERT_EQ(rig.manipulator.CalcBones(nullptr, 0), 1);
  EXPECT_TRUE(QNear(rig.Rot(2), kIdentity)) << "a zero axis turns nothing";

  V_t axis{0, 0, 1};
  rig.manipulator.SetBoneRotation(0xFFFF, 0, &axis, 1.0f, 0.5f);
  EXPECT_EQ(rig.manipulator.GetBone(), 0) << "a bone the skeleton lacks is off";
}

TEST(BoneManipulator, ACallbackRewritesTheBoneWithItsState) {
  Mem_InitCoreHeaps();
  Rig rig;
  rig.pose.Bone(2)->rot.set(TurnZ(0.2f));
  struct Seen {
    int bone = -1;
    Q_t model{}, state{};
    int calls = 0;
  } seen;
  auto callback = [](int bone, void* arg, const Q_t* model, const Q_t* state, SkelBone* skelBone) {
    auto* s = static_cast<Seen*>(arg);
    s->bone = bone;
    s->model = *model;
    s->state = *state;
    ++s->calls;
    skelBone->rot.set(TurnY(0.4f));
  };
  rig.manipulator.SetBoneManipulatorCB(2, callback, &seen);
  EXPECT_EQ(rig.manipulator.GetMode(), AnimTreeBoneManipulator::kModeCallback);
  EXPECT_EQ(rig.manipulator.GetWeight(), 0.0f);
  ASSERT_EQ(rig.manipulator.CalcBones(nullptr, 0), 1);
  EXPECT_EQ(seen.bone, 2);
  const Q_t root{kSin45, 0, 0, kSin45};
  EXPECT_TRUE(QNear(seen.model, root)) << "the parent's frame in model space";
  Q_t first;
  const Q_t animated = TurnZ(0.2f);
  Q_MulQ(&first, &animated, &root);
  EXPECT_TRUE(QNear(seen.state, first)) << "a fresh state starts from the bone";
  EXPECT_TRUE(QNear(rig.Rot(2), TurnY(0.4f)));

  ASSERT_EQ(rig.manipulator.CalcBones(nullptr, 0), 1);
  Q_t after;
  const Q_t turned = TurnY(0.4f);
  Q_MulQ(&after, &turned, &root);
  EXPECT_TRUE(QNear(seen.state, after)) << "the state follows what the callback did";

  rig.manipulator.SetBoneManipulatorCB(2, nullptr, nullptr);
  EXPECT_EQ(rig.manipulator.GetBone(), 0) << "no callback: off";
  rig.manipulator.CalcBones(nullptr, 0);
  EXPECT_EQ(seen.calls, 2);
}

}  // namespace
