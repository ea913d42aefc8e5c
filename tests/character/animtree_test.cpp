// The blend tree: the leaf's timing, notes and poses, the masker, the adder
// and the transition, how two-child nodes hand out poses, and the nodes'
// script functions.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "character/animtabledesc.h"
#include "character/animtablemgr.h"
#include "character/animtreeadder.h"
#include "character/animtreemasker.h"
#include "character/animtreeskelanim.h"
#include "character/animtreetransition.h"
#include "core/crc32.h"
#include "core/descmgr.h"
#include "script/dscriptmgr.h"
#include "tests/character/animtree_fixture.h"
#include "tests/character/db_fixture.h"
#include "tests/script/vmtest.h"

namespace {

using namespace animtest;
using vmtest::Id;

const Q_t kTurn45Z = TurnZ(0.78539816f);
const Q_t kTurn90Z{0, 0, kSin45, kSin45};
const Q_t kTurn90X{kSin45, 0, 0, kSin45};
const Q_t kTurn90Y{0, kSin45, 0, kSin45};

// The heaps are set up before AnimTableMgr is created. Rebuilding the manager around each test
// gives back its translation slots, which matters because one test uses them all up.
class AnimTreeTest : public testing::Test {
 protected:
  void SetUp() override {
    Mem_InitCoreHeaps();
    AnimTableMgr::Create();
  }
  void TearDown() override { AnimTableMgr::Destroy(); }
};

struct NoteLog {
  std::vector<f32> times;
  // user is the pointer handed to the leaf's constructor along with this callback; the times are
  // in ticks, 4800 to the second.
  static void Record(const KeyNote* note, void* user) { static_cast<NoteLog*>(user)->times.push_back(note->time); }
};

TEST_F(AnimTreeTest, ALeafWrapsWhenLoopingAndStopsAtTheEndWhenNot) {
  StreamedAnim nod(Nod());
  Pose pose(Body());
  for (bool loop : {true, false}) {
    AnimTreeSkelAnim leaf(nullptr, nullptr);
    leaf.SetDestBones(pose.Get(), nullptr, 0, nullptr);
    leaf.SetAnim(nod.Get());
    leaf.SetFlag(AnimTreeSkelAnim::kLoop, loop);
    // Nod lasts one second, so 0.2 seconds from phase 0.9 reach 1.1: a looping leaf wraps to 0.1,
    // the other stops at 1 and pauses itself. kReachedEnd is raised either way.
    leaf.SetPhase(0.9f);
    leaf.Update(0.2f);
    EXPECT_TRUE(leaf.GetFlags() & AnimTreeSkelAnim::kReachedEnd);
    if (loop) {
      EXPECT_NEAR(leaf.GetPhase(), 0.1f, 1e-5f);
      EXPECT_FALSE(leaf.GetFlags() & AnimTreeSkelAnim::kPaused);
    } else {
      EXPECT_EQ(leaf.GetPhase(), 1.0f);
      EXPECT_TRUE(leaf.GetFlags() & AnimTreeSkelAnim::kPaused);
      leaf.Update(0.5f);
      EXPECT_EQ(leaf.GetPhase(), 1.0f) << "a paused leaf stands";
    }
  }
}

TEST_F(AnimTreeTest, ALeafPlaysAtItsSpeedAndAFrameLongerThanTheAnimationStillLandsInIt) {
  StreamedAnim nod(Nod());
  AnimTreeSkelAnim leaf(nullptr, nullptr);
  leaf.SetAnim(nod.Get());
  EXPECT_FLOAT_EQ(leaf.GetDuration(), 1.0f);
  leaf.SetSpeed(0.5f);
  leaf.Update(0.5f);
  EXPECT_FLOAT_EQ(leaf.GetPhase(), 0.25f);
  leaf.SetFlag(AnimTreeSkelAnim::kLoop, true);
  leaf.SetSpeed(1.0f);
  // 0.25 + 2.5 is 2.75, more than two whole lengths past the start; taking off a single length
  // would leave 1.75, outside the phase range.
  leaf.Update(2.5f);
  EXPECT_NEAR(leaf.GetPhase(), 0.75f, 1e-5f);

  // An animation without length ends as soon as it plays, without NaN.
  discwriter::RigAnimation still;
  // A single key at tick 0 gives a length of zero, so dividing the frame time by it would yield
  // infinity or NaN. This leaf does not loop, so it must go to phase 1 and pause.
  still.entries.push_back({BoneType("head"), {}, Track(ANIMKEY_LINQ, {{0, {0, 0, 0, 1}}}), {}});
  StreamedAnim pose(still);
  AnimTreeSkelAnim instant(nullptr, nullptr);
  instant.SetAnim(pose.Get());
  instant.Update(1.0f / 60);
  EXPECT_EQ(instant.GetPhase(), 1.0f);
  EXPECT_TRUE(instant.GetFlags() & AnimTreeSkelAnim::kPaused);
}

TEST_F(AnimTreeTest, ALeafFiresTheNotesItPassesFromTheStart) {
  StreamedAnim nod(Nod());
  NoteLog log;
  AnimTreeSkelAnim leaf(NoteLog::Record, &log);
  leaf.SetAnim(nod.Get());
  // An update covers the ticks from the old time up to but not including the new one. The three
  // calls cover 0 to 1200, 1200 to 2400 and 2400 to 3600, so the note at 2400 fires in the third
  // and neither note fires twice.
  EXPECT_EQ(leaf.Update(0.25f), static_cast<int>(kNoteAtStart)) << "a note at the start fires on the first update";
  EXPECT_EQ(leaf.Update(0.25f), 0) << "notes up to, not at, the new time";
  EXPECT_EQ(leaf.Update(0.25f), static_cast<int>(kNoteAtMiddle));
  EXPECT_EQ(log.times, (std::vector<f32>{0, 2400}));

  leaf.SetFlag(AnimTreeSkelAnim::kPaused, true);
  EXPECT_EQ(leaf.Update(0.25f), 0);
  EXPECT_EQ(leaf.GetPhase(), 0.75f);
}

TEST_F(AnimTreeTest, ALeafPosesItsDestinationAtItsPhase) {
  StreamedAnim nod(Nod());
  Pose pose(Body());
  AnimTreeSkelAnim leaf(nullptr, nullptr);
  leaf.SetAnim(nod.Get());
  EXPECT_EQ(leaf.CalcBones(nullptr, 0), 0) << "no destination";
  leaf.SetDestBones(pose.Get(), nullptr, 0, nullptr);
  // SetPhase alone moves the leaf; no Update is needed before CalcBones. Half way, the head has
  // turned 45 of its 90 degrees and the spine is at 2, between 1 and 3.
  leaf.SetPhase(0.5f);
  ASSERT_EQ(leaf.CalcBones(nullptr, 0), 1);
  EXPECT_TRUE(RotNear(pose.Get(), 2, kTurn45Z));
  EXPECT_TRUE(VNear(pose.Bone(1)->pos.get(), {0, 2, 0}));
  EXPECT_TRUE(RotNear(pose.Get(), 3, kIdentity)) << "a bone the animation lacks keeps its pose";

  leaf.SetAnim(nullptr);
  EXPECT_EQ(leaf.CalcBones(nullptr, 0), 0) << "no animation, no output";
}

TEST_F(AnimTreeTest, ALeafRefusesAPoseOfMoreBonesThanItHasCursorsFor) {
  discwriter::RigSkeleton big;
  // A chain in which each bone's parent is the one before it; the first gets -1 and so is the
  // root. The bones share one type, since the count alone matters here.
  for (int i = 0; i < 65; ++i) big.bones.push_back({BoneType("spine"), i - 1, kIdentity, {}, {1, 1, 1}});
  Pose pose(big);
  StreamedAnim nod(Nod());
  AnimTreeSkelAnim leaf(nullptr, nullptr);
  leaf.SetAnim(nod.Get());
  testing::internal::CaptureStderr();
  leaf.SetDestBones(pose.Get(), nullptr, 0, nullptr);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("a pose of 65 bones is refused"), std::string::npos);
  EXPECT_EQ(leaf.GetDestBones(), nullptr);
  EXPECT_EQ(leaf.CalcBones(nullptr, 0), 0);
}

// When the translation tables are all taken, a leaf shows nothing new.
TEST_F(AnimTreeTest, ALeafWithoutATranslationTableWritesNothing) {
  StreamedAnim nod(Nod());
  Pose pose(Body());
  std::vector<std::unique_ptr<Pose>> others;
  for (int i = 0; i < AnimTableMgr::kMaxTranslations; ++i) {
    others.push_back(std::make_unique<Pose>(Body()));
    // A distinct hash makes each pose count as a different skeleton, so each request takes a new
    // table instead of sharing one. After the loop the tables are full and the leaf's own request
    // fails.
    others.back()->Get()->boneTypesHash = 77u + static_cast<u32>(i);
    ASSERT_NE(AnimTableMgr::GetTranslationTable(others.back()->Get(), pose.Get()), nullptr);
  }
  AnimTreeSkelAnim leaf(nullptr, nullptr);
  testing::internal::CaptureStderr();
  leaf.SetDestBones(pose.Get(), nullptr, 0, nullptr);
  leaf.SetAnim(nod.Get());
  EXPECT_NE(testing::internal::GetCapturedStderr().find("no room for the bone translation"), std::string::npos);
  EXPECT_EQ(leaf.CalcBones(nullptr, 0), 0);
}

// How a masker or an adder hands poses to its children, and in which order
// they are evaluated: a spare given by the parent, else the first temporary.
TEST_F(AnimTreeTest, TwoChildNodesShareOutTheirPosesByWhoNeedsASpare) {
  Pose dest(Body()), lent(Body()), temp(Body()), other(Body());
  BoneArray* temps[2] = {temp.Get(), other.Get()};
  struct Case {
    const char* what;
    int aNeeds, bNeeds;
    BoneArray* spareGiven;
    BoneArray *aSpare, *bDest, *bSpare;
    // Temporaries passed on to A: one of the two is used up as the node's spare unless the parent
    // lent one, in which case both remain.
    int aTemps;
    // B may use dest as scratch only until A has written its result there, so B runs first when it
    // borrows dest. In the first case the sharing is reversed: A uses B's destination as scratch,
    // so A has to finish before B writes there.
    std::vector<std::string> order;
  } cases[] = {
      {"A needs a spare: it gets the node's", 1, 1, nullptr, temp.Get(), temp.Get(), nullptr, 1, {"A", "B"}},
      {"neither needs one", 0, 0, nullptr, nullptr, temp.Get(), nullptr, 1, {"A", "B"}},
      {"only B: it borrows dest and runs first", 0, 1, nullptr, nullptr, temp.Get(), dest.Get(), 1, {"B", "A"}},
      {"a lent spare keeps the temporaries", 0, 0, lent.Get(), nullptr, lent.Get(), nullptr, 2, {"A", "B"}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> order;
    FixedNode a("A", &order), b("B", &order);
    a.needsTemp = c.aNeeds;
    b.needsTemp = c.bNeeds;
    AnimTreeAdder adder(&a, &b, 0);
    adder.SetDestBones(dest.Get(), temps, 2, c.spareGiven);
    EXPECT_EQ(a.dest, dest.Get()) << c.what;
    EXPECT_EQ(a.spare, c.aSpare) << c.what;
    EXPECT_EQ(a.temps_, c.aTemps) << c.what;
    EXPECT_EQ(b.dest, c.bDest) << c.what;
    EXPECT_EQ(b.spare, c.bSpare) << c.what;
    adder.CalcBones(nullptr, 0);
    EXPECT_EQ(order, c.order) << c.what;
  }

  FixedNode a("A"), b("B");
  AnimTreeAdder adder(&a, &b, 0);
  adder.SetDestBones(dest.Get(), temps, 2, nullptr);
  // Clearing the destination has to reach both children, or they would keep pointers to the poses
  // set just before.
  adder.SetDestBones(nullptr, temps, 2, nullptr);
  EXPECT_EQ(a.dest, nullptr);
  EXPECT_EQ(b.dest, nullptr);
  EXPECT_EQ(adder.CalcBones(nullptr, 0), 0);
}

TEST_F(AnimTreeTest, TheMaskerBlendsItsMaskedChildOverItsBaseByTheMaskWeights) {
  StreamedAnim nod(Nod()), wave(Wave());
  Pose dest(Body()), temp(Body());
  BoneArray* temps[1] = {temp.Get()};
  AnimTreeSkelAnim base(nullptr, nullptr), masked(nullptr, nullptr);
  AnimTreeMasker masker(&base, &masked, AnimTreePair::kReportA | AnimTreePair::kReportB);
  masker.SetDestBones(dest.Get(), temps, 1, nullptr);
  base.SetAnim(nod.Get());
  masked.SetAnim(wave.Get());
  base.SetPhase(0.5f);

  CharacterBlendMaskDesc mask{};
  // Bones the mask does not list get weight 0, as the spine shows. The upper arm is missing from
  // Nod, so its base rotation is the identity, and weight 0.5 towards a quarter turn about x gives
  // 45 degrees.
  mask.count = 2;
  mask.boneType[0] = static_cast<s16>(BoneType("head"));
  mask.weight[0] = 1.0f;
  mask.boneType[1] = static_cast<s16>(BoneType("l upperarm"));
  mask.weight[1] = 0.5f;
  masker.SetMask(&mask);
  ASSERT_NE(masker.GetWeights(), nullptr);
  ASSERT_EQ(masker.CalcBones(nullptr, 0), 1);
  EXPECT_TRUE(RotNear(dest.Get(), 2, kTurn90Y)) << "weight 1: the masked pose";
  EXPECT_TRUE(RotNear(dest.Get(), 3, TurnX(0.78539816f))) << "weight 0.5: half way";
  EXPECT_TRUE(VNear(dest.Bone(1)->pos.get(), {0, 2, 0})) << "weight 0: the base pose";

  // Notes of both children are reported; the base's are kept apart.
  EXPECT_EQ(masker.Update(0.25f), static_cast<int>(kNoteAtMiddle));
  // The base went from tick 2400 to 3600 and so passed its middle note; Wave has no notes to add.
  EXPECT_EQ(masker.GetNotesA(), static_cast<int>(kNoteAtMiddle));
  EXPECT_EQ(masker.GetNotesB(), 0);
}

TEST_F(AnimTreeTest, AMaskerWithoutAMaskEvaluatesOnlyItsBase) {
  Pose dest(Body()), temp(Body());
  BoneArray* temps[1] = {temp.Get()};
  FixedNode a("A"), b("B");
  a.rot = kTurn90Z;
  AnimTreeMasker masker(&a, &b, 0);
  masker.SetDestBones(dest.Get(), temps, 1, nullptr);
  const f32 weights[4] = {};
  ASSERT_EQ(masker.CalcBones(weights, 1), 1);
  EXPECT_EQ(b.calls, 0);
  EXPECT_EQ(a.mask, weights) << "the arguments are passed on";
  EXPECT_EQ(a.side, 1);
  EXPECT_TRUE(RotNear(dest.Get(), 2, kTurn90Z));

  // With a mask, only the masked child writing: its pose is copied over.
  CharacterBlendMaskDesc mask{};
  // This mask lists no bones, so the weights are 0; yet B's rotation must appear in full below,
  // because with nothing from A there is no base to blend over and the weights are not applied.
  masker.SetMask(&mask);
  a.writes = 0;
  b.rot = kTurn90X;
  ASSERT_EQ(masker.CalcBones(nullptr, 0), 1);
  // B is asked for side 1 although the masker was called with side 0, and it gets the masker's own
  // weights in place of the caller's null mask.
  EXPECT_EQ(b.side, 1);
  EXPECT_EQ(b.mask, masker.GetWeights());
  EXPECT_TRUE(RotNear(dest.Get(), 2, kTurn90X));
  b.writes = 0;
  EXPECT_EQ(masker.CalcBones(nullptr, 0), 0);
}

TEST_F(AnimTreeTest, TheAdderTurnsTheBasePoseByTheAdditivePose) {
  StreamedAnim nod(Nod()), wave(Wave());
  Pose dest(Body()), temp(Body());
  BoneArray* temps[1] = {temp.Get()};
  AnimTreeSkelAnim base(nullptr, nullptr), additive(nullptr, nullptr);
  AnimTreeAdder adder(&base, &additive, AnimTreePair::kReportA);
  adder.SetDestBones(dest.Get(), temps, 1, nullptr);
  base.SetAnim(nod.Get());
  base.SetPhase(0.5f);

  // An additive child that writes nothing leaves the base as it is.
  ASSERT_EQ(adder.CalcBones(nullptr, 0), 1);
  EXPECT_TRUE(RotNear(dest.Get(), 2, kTurn45Z));

  // The base rotation is the left factor. Half of 45 degrees has sine 0.3827, and the quarter turn
  // has 0.7071 for both y and w, so the product's x is -0.3827 * 0.7071 = -0.2706. The reverse
  // order would give +0.2706, so the sign of x tells the two orders apart.
  additive.SetAnim(wave.Get());
  ASSERT_EQ(adder.CalcBones(nullptr, 0), 1);
  // 45 degrees about z, then a quarter about y: their Hamilton product.
  EXPECT_TRUE(RotNear(dest.Get(), 2, {-0.27059805f, 0.65328148f, 0.27059805f, 0.65328148f}));
  EXPECT_TRUE(RotNear(dest.Get(), 3, kTurn90X));
  EXPECT_TRUE(VNear(dest.Bone(1)->pos.get(), {0, 2, 0})) << "positions stay the base's";
}

TEST_F(AnimTreeTest, ATransitionFadesFromTheSnapshotToTheLivePose) {
  StreamedAnim nod(Nod());
  Pose dest(Body()), snapshot(Body());
  BoneArray* temps[1] = {snapshot.Get()};
  AnimTreeSkelAnim leaf(nullptr, nullptr);
  AnimTreeTransition transition(&leaf);
  transition.SetDestBones(dest.Get(), temps, 1, nullptr);
  leaf.SetAnim(nod.Get());
  // With the leaf paused, updates passed through the transition cannot move the phase that the
  // test sets by hand.
  leaf.SetFlag(AnimTreeSkelAnim::kPaused, true);
  ASSERT_EQ(transition.CalcBones(nullptr, 0), 1);
  EXPECT_TRUE(RotNear(dest.Get(), 2, kIdentity));

  // The fade starts from the pose just evaluated at phase 0. Jumping the leaf to phase 1 then sets
  // the other end: 0.125 of 0.25 seconds is weight 0.5, so the head is at 45 degrees and the spine
  // at 2, between 1 and 3.
  transition.StartTransition(0.25f);
  leaf.SetPhase(1.0f);
  transition.Update(0.125f);
  EXPECT_FLOAT_EQ(transition.GetWeight(), 0.5f);
  ASSERT_EQ(transition.CalcBones(nullptr, 0), 1);
  EXPECT_TRUE(RotNear(dest.Get(), 2, kTurn45Z));
  EXPECT_TRUE(VNear(dest.Bone(1)->pos.get(), {0, 2, 0}));
  transition.Update(0.125f);
  EXPECT_FALSE(transition.IsRunning());
  ASSERT_EQ(transition.CalcBones(nullptr, 0), 1);
  EXPECT_TRUE(RotNear(dest.Get(), 2, kTurn90Z)) << "no blending once the weight reaches 1";

  // A cross-fade of no time is a cut, also on a frame of no time.
  transition.StartTransition(0.0f);
  // Elapsed time and duration are both 0, so a plain quotient would be NaN; the update must still
  // end the fade with weight 1.
  transition.Update(0.0f);
  EXPECT_FALSE(transition.IsRunning());
  EXPECT_EQ(transition.GetWeight(), 1.0f);
}

TEST_F(AnimTreeTest, ATransitionNeedsASnapshotAndCarriesItOverToAnotherSkeleton) {
  Pose dest(Body()), snapshot(Body());
  FixedNode child("child");
  AnimTreeTransition transition(&child);
  transition.SetDestBones(dest.Get(), nullptr, 0, nullptr);
  EXPECT_EQ(transition.CalcBones(nullptr, 0), 0) << "no temporary for a snapshot";

  BoneArray* temps[1] = {snapshot.Get()};
  transition.SetDestBones(dest.Get(), temps, 1, nullptr);
  EXPECT_EQ(child.temps_, 0) << "the snapshot is taken off the list";
  transition.StartTransition(1.0f);
  snapshot.Bone(0)->pos.set(V_t{5, 6, 7});
  snapshot.Bone(0)->rot.set(kTurn90X);
  // If bones were matched by index, this spine position would land in the head, which is bone 1 of
  // the small skeleton; it must not.
  snapshot.Bone(1)->pos.set(V_t{8, 8, 8});
  snapshot.Bone(2)->rot.set(kTurn90Y);

  // A lower level of detail: root and head only.
  discwriter::RigSkeleton small;
  small.bones = {{BoneType("root"), -1, kIdentity, {}, {1, 1, 1}}, {BoneType("head"), 0, kIdentity, {}, {1, 1, 1}}};
  Pose smallDest(small), smallSnapshot(small);
  BoneArray* smallTemps[1] = {smallSnapshot.Get()};
  // Changing the destination while a fade runs carries the old snapshot into the new one by bone
  // type: the head moves from index 2 to index 1. Both snapshots have to be alive during the call.
  transition.SetDestBones(smallDest.Get(), smallTemps, 1, nullptr);
  EXPECT_TRUE(VNear(smallSnapshot.Bone(0)->pos.get(), {5, 6, 7})) << "bone 0 takes its counterpart's position";
  EXPECT_TRUE(RotNear(smallSnapshot.Get(), 0, kTurn90X));
  EXPECT_TRUE(RotNear(smallSnapshot.Get(), 1, kTurn90Y)) << "the head takes the head's rotation";
  EXPECT_TRUE(VNear(smallSnapshot.Bone(1)->pos.get(), {0, 0, 0})) << "other positions stay";
  EXPECT_EQ(child.dest, smallDest.Get());
}

// The nodes' script functions, called from a script.
class AnimTreeScriptTest : public vmtest::VmTest {
 protected:
  static constexpr int kResult = 40;

  void SetUp() override {
    VmTest::SetUp();
    AnimTableMgr::Create();
    DScriptMgr::Create();
    DescMgr::Create(DescMgr::kGameHeapSize);
    ASSERT_TRUE(AnimTableDesc_Register());
    // Two wrappers, because a nil argument and a missing one are different calls. Each passes node
    // as the first argument, as the node:method() form would.
    const char* source =
        "function call(node, method, arg) return node[method](node, arg) end\n"
        "function call0(node, method) return node[method](node) end\n";
    ASSERT_EQ(DScriptMgr::LoadScript(source, static_cast<int>(std::strlen(source)), "animtree.ds"), 1);
  }
  void TearDown() override {
    DescMgr::Destroy();
    // The node classes go while the script manager is still there; it is destroyed just after.
    AnimTree_DestroyTalmyrClasses();
    DScriptMgr::Destroy();
    AnimTableMgr::Destroy();
  }

  // node:method(arg); the result, nil when none was written.
  static VM::VarType Call(TalmyrObject* node, const char* method, const VM::VarType* arg = nullptr) {
    // Arguments fill the stack from slot 0: the node's table, the method name as an Id, then the
    // argument if there is one. The counts 3 and 2 below have to match this.
    VM::SetTable(&VM::maFullStack[0], node->GetTalmyrTable());
    VM::SetUserdata(&VM::maFullStack[1], Id(method));
    if (arg != nullptr) VM::maFullStack[2] = *arg;
    // Cleared first, or a method that returns nothing would appear to return the previous call's
    // result.
    VM::SetNil(&VM::maFullStack[kResult]);
    DScriptMgr::Call(Id(arg != nullptr ? "call" : "call0"), arg != nullptr ? 3 : 2, kResult);
    return VM::maFullStack[kResult];
  }
  static VM::VarType Name(const char* name) { return Userdata(Id(name)); }
  static VM::VarType Bool(bool b) {
    VM::VarType v;
    VM::SetBool(&v, b);
    return v;
  }
  static VM::VarType Nil() { return VM::VarType{}; }
  // The last script error after the call, or "" when it raised none.
  template <class Fn>
  static std::string ErrorOf(Fn call) {
    // The last error's text alone cannot tell a new error from one raised by an earlier call, so
    // the count decides.
    const int errors = VM::GetErrorCount();
    call();
    return VM::GetErrorCount() > errors ? VM::GetLastError() : "";
  }
};

TEST_F(AnimTreeScriptTest, ScriptsDriveALeaf) {
  discwriter::Rig rig;
  rig.animations.push_back(Nod());
  rig.animations.back().name = "nod";
  DatabaseDataset dataset(discwriter::RigDatasetBytes(rig), "nod.wii");
  Pose pose(Body());
  auto* leaf = new AnimTreeSkelAnim(nullptr, nullptr);
  leaf->SetDestBones(pose.Get(), nullptr, 0, nullptr);

  const VM::VarType nod = Name("nod"), number = Num(3);
  EXPECT_EQ(ErrorOf([&] { Call(leaf, "setanim", &number); }),
            "Error, syntax is treeanim:setanim('animation_name'/nil)");
  EXPECT_EQ(leaf->GetAnim(), nullptr) << "nothing changed";
  const VM::VarType missing = Name("missing");
  EXPECT_NE(ErrorOf([&] { Call(leaf, "setanim", &missing); }).find("Error, couldn't find animation '0x"),
            std::string::npos);
  EXPECT_EQ(ErrorOf([&] { Call(leaf, "setanim", &nod); }), "");
  ASSERT_NE(leaf->GetAnim(), nullptr);
  EXPECT_FLOAT_EQ(Call(leaf, "getduration").GetNumber(), 1.0f);

  const VM::VarType yes = Bool(true), half = Num(0.5f), twice = Num(2), far = Num(7);
  EXPECT_EQ(ErrorOf([&] { Call(leaf, "setloop", &yes); }), "");
  EXPECT_TRUE(leaf->GetFlags() & AnimTreeSkelAnim::kLoop);
  EXPECT_EQ(ErrorOf([&] { Call(leaf, "setpause", &yes); }), "");
  EXPECT_TRUE(leaf->GetFlags() & AnimTreeSkelAnim::kPaused);
  EXPECT_EQ(ErrorOf([&] { Call(leaf, "setspeed", &twice); }), "");
  EXPECT_EQ(leaf->GetSpeed(), 2.0f);
  EXPECT_EQ(ErrorOf([&] { Call(leaf, "settime", &half); }), "");
  EXPECT_FLOAT_EQ(Call(leaf, "gettime").GetNumber(), 0.5f);
  EXPECT_EQ(ErrorOf([&] { Call(leaf, "settime", &far); }), "");
  EXPECT_FLOAT_EQ(leaf->GetPhase(), 1.0f) << "the phase stays within 0 to 1";

  // Types are not converted: the number 1 does not pass for true, nor true for a speed. The speed
  // set earlier has to survive the failed call.
  struct Misuse {
    const char* method;
    VM::VarType arg;
    const char* error;
  } misuses[] = {
      {"setpause", Num(1), "Error, syntax is treeanim:setpause(true/false)"},
      {"setloop", Nil(), "Error, syntax is treeanim:setloop(true/false)"},
      {"setspeed", Bool(true), "Error, syntax is treeanim:setspeed(speed)"},
      {"settime", Name("x"), "Error, syntax is treeanim:settime(time)"},
  };
  for (const Misuse& m : misuses) EXPECT_EQ(ErrorOf([&] { Call(leaf, m.method, &m.arg); }), m.error) << m.method;
  EXPECT_EQ(leaf->GetSpeed(), 2.0f);

  // Nil is a valid argument for setanim: it drops the animation, puts the phase back from 1 to 0
  // and makes the duration 0.
  const VM::VarType nil = Nil();
  EXPECT_EQ(ErrorOf([&] { Call(leaf, "setanim", &nil); }), "");
  EXPECT_EQ(leaf->GetAnim(), nullptr);
  EXPECT_EQ(leaf->GetPhase(), 0.0f);
  EXPECT_EQ(Call(leaf, "getduration").GetNumber(), 0.0f);

  // A table whose node is gone finds nothing.
  const VM::VarType table = [&] {
    VM::VarType v;
    VM::SetTable(&v, leaf->GetTalmyrTable());
    return v;
  }();
  // A script variable holds the table, so it stays referenced after its node is gone.
  VM::SetVar(Id("kept"), &table);
  delete leaf;
  // The Call helper needs a live node, so the stack is filled by hand here. The method must report
  // the missing object instead of using the deleted leaf.
  VM::maFullStack[0] = table;
  VM::SetUserdata(&VM::maFullStack[1], Id("gettime"));
  EXPECT_EQ(ErrorOf([] { DScriptMgr::Call(Id("call0"), 2, kResult); }),
            "*** AnimTreeSkelAnim::DGetTime - Error, could not find Talmyr Object ***\n");
}

TEST_F(AnimTreeScriptTest, ScriptsSetAMaskAndStartATransition) {
  const std::string text =
      "<descriptors>\n<characterblendmask name=\"arms\">\n<mask bone=\"l upperarm\" value=\"1\"/>\n"
      "</characterblendmask>\n</descriptors>\n";
  ASSERT_EQ(DescMgr::AddXML(text.data(), static_cast<int>(text.size()), 0, "masks.ddf"), 1);
  Pose dest(Body()), temp(Body());
  BoneArray* temps[1] = {temp.Get()};
  FixedNode a("A"), b("B");
  auto* masker = new AnimTreeMasker(&a, &b, 0);
  masker->SetDestBones(dest.Get(), temps, 1, nullptr);

  const VM::VarType arms = Name("arms"), legs = Name("legs"), number = Num(1), nil = Nil();
  EXPECT_EQ(ErrorOf([&] { Call(masker, "setmask", &arms); }), "");
  ASSERT_NE(masker->GetMask(), nullptr);
  EXPECT_STREQ(masker->GetMask()->name, "arms");
  // Index 3 is the upper arm in Body: the weights are indexed by the pose's bones, not by the
  // mask's own list.
  EXPECT_FLOAT_EQ(masker->GetWeights()[3], 1.0f);
  // Neither an unknown name nor a wrong type removes the mask in use; nil does.
  EXPECT_NE(ErrorOf([&] { Call(masker, "setmask", &legs); }).find("Error, couldn't find mask named '0x"),
            std::string::npos);
  EXPECT_EQ(ErrorOf([&] { Call(masker, "setmask", &number); }), "Error, syntax is masker:setmask('mask_name')");
  EXPECT_NE(masker->GetMask(), nullptr);
  EXPECT_EQ(ErrorOf([&] { Call(masker, "setmask", &nil); }), "");
  EXPECT_EQ(masker->GetMask(), nullptr);
  delete masker;

  // The masker's child a lives on the stack and is used again here, so deleting a node must leave
  // its children alone.
  auto* transition = new AnimTreeTransition(&a);
  transition->SetDestBones(dest.Get(), temps, 1, nullptr);
  const VM::VarType quarter = Num(0.25f);
  EXPECT_EQ(ErrorOf([&] { Call(transition, "start", &arms); }), "Error, syntax is transition:start(time)");
  EXPECT_FALSE(transition->IsRunning());
  EXPECT_EQ(ErrorOf([&] { Call(transition, "start", &quarter); }), "");
  EXPECT_TRUE(transition->IsRunning());
  delete transition;
}

}  // namespace
