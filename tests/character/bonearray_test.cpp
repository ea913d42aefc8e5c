/*
 * Exercises skeleton poses from raw record to finished matrices: cloning, animating, blending,
 * building matrices, and refusing damaged skeleton and animation records. Most tests describe a
 * rig in plain structures, have discwriter turn it into record bytes, and view those bytes as the
 * engine's type, so the record layout is tested along with the arithmetic. The core heaps must be
 * set up before a pose is cloned, which the shared fixture does ahead of each of its tests.
 * Expected matrices come from a separate double-precision calculation in this file.
 */
#include "character/bonearray.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "character/cs_skelanim.h"
#include "character/skelbone.h"
#include "tests/character/anim_fixture.h"
#include "tools/discwriter/rigwriter.h"

namespace {

using animtest::InHeap;
using discwriter::RigAnimation;
using discwriter::RigBone;
using discwriter::RigSkeleton;

using animtest::kSin45;

u16 Type(const char* name) { return animtest::BoneType(name); }
using animtest::Track;

// root -> pelvis -> spine, with scales of 2 and a marker on the spine.
RigSkeleton Chain() {
  RigSkeleton skeleton;
  // The second field is the parent's index, and a parent must stand before its child. The pelvis
  // has a quarter turn about z and the spine one about x. Scales multiply down the chain, so a
  // mix-up in the order of scale, turn and offset changes the resulting matrices.
  skeleton.bones = {
      {Type("root"), -1, {0, 0, 0, 1}, {0, 0, 0}, {2, 2, 2}},
      {Type("pelvis"), 0, {0, 0, kSin45, kSin45}, {0, 1, 0}, {2, 2, 2}},
      {Type("spine"), 1, {kSin45, 0, 0, kSin45}, {1, 0, 0}, {1, 0.5f, 1}},
  };
  skeleton.markers = {{2, 33, {0, kSin45, 0, kSin45}, {0, 0, 1}}};
  return skeleton;
}

class BoneArrayTest : public testing::Test {
 protected:
  void SetUp() override { Mem_InitCoreHeaps(); }
};

TEST_F(BoneArrayTest, CloneKeepsTheCapacityAndPlacesMarkersAfterAllBoneSlots) {
  RigSkeleton skeleton;
  // The bones form one long chain, with parents -1, 0, 1 and so on. Types run from 40 to 69 and x
  // offsets from 0 to 29, so no two slots hold the same bytes.
  for (int i = 0; i < 30; ++i) skeleton.bones.push_back({static_cast<u16>(40 + i), i - 1, {0, 0, 0, 1}, {1.0f * i, 0, 0}, {1, 1, 1}});
  skeleton.markers = {{3, 33, {0, 0, 0, 1}, {1, 2, 3}}, {29, 41, {0, 0, 0, 1}, {4, 5, 6}}};
  // More slots than entries: 30 of 40 bones and 2 of 4 markers are in use, so a clone sized by its
  // counts can be told from one sized by its capacity.
  skeleton.boneSlots = 40;
  skeleton.markerSlots = 4;
  InHeap source(discwriter::BoneArrayBytes(skeleton));
  const auto* src = source.As<BoneArray>();
  ASSERT_TRUE(BoneArray_Check(src, source.Size()));

  BoneArray* clone = BoneArray_Clone(src);
  ASSERT_NE(clone, nullptr);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(clone) % 16, 0u);
  EXPECT_EQ(clone->maxBones, 40);
  EXPECT_EQ(clone->maxMarkers, 4);
  EXPECT_EQ(BoneArray_NumBones(clone), 30);
  EXPECT_EQ(BoneArray_NumMarkers(clone), 2);
  // A 12-byte header and 40 slots of 44 bytes put the first marker at 1772. Counting just the 30
  // used bones would give 1332.
  EXPECT_EQ(reinterpret_cast<u8*>(BoneArray_Marker(clone, 0)) - reinterpret_cast<u8*>(clone), 12 + 44 * 40);
  // Only used slots are compared; the contents of the spare ones are not part of the contract
  // tested here.
  EXPECT_EQ(std::memcmp(BoneArray_Bone(clone, 0), BoneArray_Bone(src, 0), 44 * 30), 0);
  EXPECT_EQ(std::memcmp(BoneArray_Marker(clone, 0), BoneArray_Marker(src, 0), 32 * 2), 0);
  EXPECT_EQ(BoneArray_BoneTypesHash(clone), BoneArray_BoneTypesHash(src));
  BoneArray_Delete(clone);
}

using Animation = animtest::StreamedAnim;

TEST_F(BoneArrayTest, AnimateSetsTheTranslatedBonesOnly) {
  RigAnimation rig;
  // The entries stand in a different order from the skeleton's bones, spine first and root second,
  // so the pose comes out right only if the translation table is followed.
  rig.entries.push_back({Type("spine"), {}, Track(ANIMKEY_LINQ, {{0, {0, 0, 0, 1}}, {4800, {0, 0, kSin45, kSin45}}}), {}});
  rig.entries.push_back({Type("root"), Track(ANIMKEY_LINV, {{0, {0, 0, 0}}, {4800, {4, 8, 12}}}),
                         Track(ANIMKEY_LINQ16, {{0, {0, 0, 0, 1}}, {4800, {0, 0, 0, 1}}}), {}});
  Animation anim(rig);
  EXPECT_FLOAT_EQ(SkelAnim_StartTime(anim.Get()), 0);
  EXPECT_FLOAT_EQ(SkelAnim_Duration(anim.Get()), 4800) << "one second";

  InHeap skeleton(discwriter::BoneArrayBytes(Chain()));
  BoneArray* pose = BoneArray_Clone(skeleton.As<BoneArray>());
  // Indexed by bone, giving the animation entry: the root reads entry 1, the pelvis has none, the
  // spine reads entry 0.
  const short translation[3] = {1, -1, 0};
  u16 cursors[9] = {};
  // Time 2400 is halfway through both tracks. The root's position becomes half of (4, 8, 12), and
  // the spine's quarter turn becomes an eighth.
  BoneArray_Animate(pose, anim.Get(), translation, 2400, cursors);

  const SkelBone* root = BoneArray_Bone(pose, 0);
  EXPECT_TRUE(animtest::VNear(root->pos.get(), {2, 4, 6}));
  // A missing scale track and a missing position track behave differently: the root's scale of 2
  // is replaced by 1, while the spine below keeps its old position.
  EXPECT_TRUE(animtest::VNear(root->scale.get(), {1, 1, 1})) << "no scale track: unit scale";
  const SkelBone* pelvis = BoneArray_Bone(pose, 1);
  EXPECT_EQ(std::memcmp(pelvis, BoneArray_Bone(skeleton.As<BoneArray>(), 1), sizeof(SkelBone)), 0) << "entry -1";
  const SkelBone* spine = BoneArray_Bone(pose, 2);
  const Q_t rot = spine->rot.get();
  // An eighth turn about z is (0, 0, sin 22.5°, cos 22.5°).
  EXPECT_TRUE(animtest::FloatsNear(&rot.x, {0, 0, 0.38268343, 0.92387953}));
  EXPECT_TRUE(animtest::VNear(spine->pos.get(), {1, 0, 0})) << "no position track: kept";
  EXPECT_EQ(spine->parent, 1);
  EXPECT_EQ(spine->type.get(), Type("spine"));

  // An entry the animation does not have leaves the bone as it is.
  const short outside[3] = {5, 5, 5};
  BoneArray* untouched = BoneArray_Clone(skeleton.As<BoneArray>());
  // The animation has two entries, so 5 is out of range for each bone. The comparison covers the
  // whole record, header and marker included.
  BoneArray_AnimateFast(untouched, anim.Get(), outside, 2400, cursors);
  EXPECT_EQ(std::memcmp(untouched, skeleton.As<BoneArray>(), skeleton.Size()), 0);
  BoneArray_Delete(untouched);
  BoneArray_Delete(pose);
}

TEST_F(BoneArrayTest, BlendMaskAndAdd) {
  RigSkeleton a = Chain(), b = Chain();
  const Q_t q{0.1f, 0.2f, 0.3f, 0.9273618f};
  a.bones[0].rot = q;
  // Negating all four components gives the same rotation. Mixed without matching signs, the two
  // would cancel: at weight 0.3 the plain sum is 0.7q - 0.3q = 0.4q, and at 0.5 it is zero.
  b.bones[0].rot = Q_t{-q.x, -q.y, -q.z, -q.w};
  a.bones[0].pos = {0, 0, 0};
  b.bones[0].pos = {4, 8, -4};
  b.bones[1].rot = {0, 0, 0, 1};
  b.bones[1].scale = {4, 4, 4};
  InHeap poseA(discwriter::BoneArrayBytes(a)), poseB(discwriter::BoneArrayBytes(b));
  BoneArray* A = poseA.As<BoneArray>();
  BoneArray* B = poseB.As<BoneArray>();
  BoneArray* dest = BoneArray_Clone(A);

  for (f32 w : {0.0f, 0.3f, 1.0f}) {
    BoneArray_Blend(dest, A, B, w);
    const Q_t got = BoneArray_Bone(dest, 0)->rot.get();
    EXPECT_TRUE(animtest::FloatsNear(&got.x, {q.x, q.y, q.z, q.w})) << "q and -q blend to q at " << w;
  }
  // Blend writes to its second input: this w was negative before the loop. That pose must
  // therefore be writable, and its root rotation stays flipped for the checks that follow.
  EXPECT_FLOAT_EQ(BoneArray_Bone(B, 0)->rot.get().w, q.w) << "b's rotation is left negated";
  // A weight of 0.25 takes a quarter of b: position x goes from 0 towards 4 and gives 1, and the
  // pelvis scale goes from 2 towards 4 and gives 2.5.
  BoneArray_Blend(dest, A, B, 0.25f);
  EXPECT_TRUE(animtest::VNear(BoneArray_Bone(dest, 0)->pos.get(), {1, 2, -1}));
  EXPECT_TRUE(animtest::VNear(BoneArray_Bone(dest, 1)->scale.get(), {2.5f, 2.5f, 2.5f}));

  const f32 weights[3] = {0.0f, 1.0f, 0.5f};
  BoneArray_Mask(dest, A, B, weights);
  // Compares the first 40 of a bone's 44 bytes and leaves the last four out.
  EXPECT_EQ(std::memcmp(BoneArray_Bone(dest, 0), BoneArray_Bone(A, 0), 40), 0) << "weight 0 copies a";
  EXPECT_EQ(std::memcmp(BoneArray_Bone(dest, 1), BoneArray_Bone(B, 1), 40), 0) << "weight 1 copies b";
  EXPECT_TRUE(animtest::VNear(BoneArray_Bone(dest, 2)->scale.get(), {1, 0.5f, 1})) << "weight 0.5 blends";

  // Add: dest.rot = a.rot (x) b.rot; positions untouched.
  BoneArray_CopyBones(dest, B);
  // dest starts as a copy of B so that its position, (4, 8, -4), differs from A's zero. Finding it
  // afterwards shows that Add did not write positions.
  BoneArray_Add(dest, A, A);
  // For this q the square is about (0.185, 0.371, 0.556, 0.72).
  const Q_t sq = BoneArray_Bone(dest, 0)->rot.get();
  // q (x) q = (2 w v, w^2 - v.v)
  EXPECT_TRUE(animtest::FloatsNear(&sq.x, {2 * q.w * q.x, 2 * q.w * q.y, 2 * q.w * q.z,
                                           q.w * q.w - (q.x * q.x + q.y * q.y + q.z * q.z)}));
  EXPECT_TRUE(animtest::VNear(BoneArray_Bone(dest, 0)->pos.get(), {4, 8, -4}));
  BoneArray_Delete(dest);
}

// The reference: a bone's transform as a function of points, built in double
// from the quaternion sandwich product (a bone turns by the conjugate of its
// rotation, the engine's convention for Mtx_Q) and composed along the chain.
struct Affine {
  double m[4][3];  // rows: images of x, y, z, then of the origin
};

void Turn(const double q[4], const double v[3], double out[3]) {
  // out = q* v q, for q = (x, y, z, w)
  const double x = -q[0], y = -q[1], z = -q[2], w = q[3];
  // With u as the negated vector part, t = 2(u × v) and the result is v + w t + u × t, which holds
  // for unit quaternions only. Example: q = (0, 0, s, s) with s = sin 45° gives t = (0, -2s, 0)
  // for the x axis, which turns to (0, -1, 0).
  const double t[3] = {2 * (y * v[2] - z * v[1]), 2 * (z * v[0] - x * v[2]), 2 * (x * v[1] - y * v[0])};
  out[0] = v[0] + w * t[0] + (y * t[2] - z * t[1]);
  out[1] = v[1] + w * t[1] + (z * t[0] - x * t[2]);
  out[2] = v[2] + w * t[2] + (x * t[1] - y * t[0]);
}

// p -> parent(turn(scale * p) + pos)
Affine Local(const RigBone& bone, const Affine* parent) {
  const double q[4] = {bone.rot.x, bone.rot.y, bone.rot.z, bone.rot.w};
  const double s[3] = {bone.scale.x, bone.scale.y, bone.scale.z};
  Affine local{};
  for (int i = 0; i < 3; ++i) {
    double axis[3] = {0, 0, 0};
    // Each axis is scaled before it is turned, so row i is the image of a scaled unit axis. The
    // pelvis's x axis (2, 0, 0) becomes (0, -2, 0).
    axis[i] = s[i];
    Turn(q, axis, local.m[i]);
  }
  local.m[3][0] = bone.pos.x;
  local.m[3][1] = bone.pos.y;
  local.m[3][2] = bone.pos.z;
  if (parent == nullptr) return local;
  Affine world{};
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 3; ++c) {
      // The parent must already be in world space. Axes are directions and take no translation;
      // only the origin row adds the parent's. The pelvis at (0, 1, 0) under a root scaled by 2
      // lands at (0, 2, 0).
      world.m[r][c] = local.m[r][0] * parent->m[0][c] + local.m[r][1] * parent->m[1][c] +
                      local.m[r][2] * parent->m[2][c] + (r == 3 ? parent->m[3][c] : 0.0);
    }
  }
  return world;
}

::testing::AssertionResult Matches(const Mtx_t& got, const Affine& want) {
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 3; ++c) {
      // Written as a negated "within tolerance" so that a NaN, for which every such comparison is
      // false, counts as a mismatch.
      if (!(std::fabs(got.m[r][c] - want.m[r][c]) <= 1e-5)) {
        return ::testing::AssertionFailure() << "m[" << r << "][" << c << "] is " << got.m[r][c] << ", want "
                                             << want.m[r][c];
      }
    }
    // The reference has no fourth column, so it is checked here, and exactly: 0, 0, 0, 1 down the
    // rows.
    if (got.m[r][3] != (r == 3 ? 1.0f : 0.0f)) return ::testing::AssertionFailure() << "column 3, row " << r;
  }
  return ::testing::AssertionSuccess();
}

TEST_F(BoneArrayTest, MatricesFollowTheChain) {
  const RigSkeleton rig = Chain();
  InHeap skeleton(discwriter::BoneArrayBytes(rig));
  const f32 spineOffset = 0.5f;
  Mtx_t bones[3], markers[1];
  BoneArray_MakeMtx(skeleton.As<BoneArray>(), spineOffset, bones, markers);

  Affine want[3];
  want[0] = Local(rig.bones[0], nullptr);
  want[1] = Local(rig.bones[1], &want[0]);
  // The offset runs along the pelvis's world z row, scale included: that row is (0, 0, 4), so 0.5
  // moves the origin from (0, 2, 0) to (0, 2, 2). It must come before the spine is composed,
  // because the spine inherits the shift.
  for (int c = 0; c < 3; ++c) want[1].m[3][c] += spineOffset * want[1].m[2][c];  // bone 1 only
  want[2] = Local(rig.bones[2], &want[1]);
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(Matches(bones[i], want[i])) << "bone " << i;

  // A marker has no scale of its own, so it is treated as a unit-scale bone. The type and parent
  // given here are not read by Local, which takes the parent as an argument.
  const RigBone markerAsBone{0, -1, rig.markers[0].rot, rig.markers[0].pos, {1, 1, 1}};
  EXPECT_TRUE(Matches(markers[0], Local(markerAsBone, &want[2]))) << "marker";

  // The inverse bind matrices undo the bind pose (spine offset 0).
  Mtx_t bind[3], inverse[3];
  // Passing null for the markers asks for bone matrices alone.
  BoneArray_MakeMtx(skeleton.As<BoneArray>(), 0.0f, bind, nullptr);
  BoneArray_MakeInvMtx(skeleton.As<BoneArray>(), inverse);
  Mtx_t identity;
  PSMTX44Identity(identity.m);
  for (int i = 0; i < 3; ++i) {
    Mtx_t product;
    PSMTX44Concat(inverse[i].m, bind[i].m, product.m);
    EXPECT_TRUE(animtest::MtxNear(product, identity, 1e-5)) << "bone " << i;
  }
}

// Outside input: skeletons are checked at fix-up.
TEST_F(BoneArrayTest, CheckRefusesBrokenSkeletons) {
  const std::vector<u8> good = discwriter::BoneArrayBytes(Chain());
  EXPECT_TRUE(BoneArray_Check(reinterpret_cast<const BoneArray*>(good.data()), good.size()));
  // Each case damages a good copy in one way and states the size Check is told. The intact record
  // takes 12 + 44 * 3 + 32 = 176 bytes, so the second case is one byte short. The others claim
  // 1000 bytes, so that a short buffer is not what gets them refused.
  struct {
    const char* what;
    void (*breakIt)(BoneArray*);
    size_t bytes;
  } cases[] = {
      {"header cut off", [](BoneArray*) {}, 11},
      {"slots cut off", [](BoneArray*) {}, 12 + 44 * 3 + 31},
      {"more bones than slots", [](BoneArray* b) { b->numBones = 4; }, 1000},
      {"more markers than slots", [](BoneArray* b) { b->numMarkers = 2; }, 1000},
      {"slots past the record", [](BoneArray* b) { b->maxBones = 0xFFFF; }, 1000},
      {"a parent after its child", [](BoneArray* b) { BoneArray_Bone(b, 1)->parent = 2; }, 1000},
      {"a bone its own parent", [](BoneArray* b) { BoneArray_Bone(b, 1)->parent = 1; }, 1000},
      {"an unknown bone type", [](BoneArray* b) { BoneArray_Bone(b, 2)->type = SKELBONE_NUM_TYPES; }, 1000},
      {"a marker on a missing bone", [](BoneArray* b) { BoneArray_Marker(b, 0)->bone = 3; }, 1000},
  };
  for (const auto& c : cases) {
    std::vector<u8> bytes = good;
    // The buffer really is as long as the largest size claimed, so changed counts and indices are
    // read from valid memory.
    bytes.resize(1000, 0);
    auto* bones = reinterpret_cast<BoneArray*>(bytes.data());
    c.breakIt(bones);
    const char* why = nullptr;
    EXPECT_FALSE(BoneArray_Check(bones, c.bytes, &why)) << c.what;
    EXPECT_NE(why, nullptr);
    BoneArray_MakeEmpty(bones);
    // Emptying leaves a record that needs no more than its 12-byte header, whichever field was
    // damaged before.
    EXPECT_TRUE(BoneArray_Check(bones, 12)) << "an emptied skeleton is harmless";
  }
}

TEST(SkelBoneTest, NamesTypesAndMarkers) {
  EXPECT_EQ(SkelBone_StringToType("head"), 1);
  EXPECT_EQ(SkelBone_StringToType("Head"), -1) << "names are lower case";
  EXPECT_EQ(SkelBone_StringToType("l thigh"), 75);
  EXPECT_EQ(SkelBone_StringToType("l backleg04"), 238);
  EXPECT_EQ(SkelBone_StringToType("hair1"), -1) << "the hair names skip it";
  char name[SKELBONE_NAME_SIZE];
  SkelBone_TypeToString2(56, name);
  EXPECT_STREQ(name, "r clavicle");
  // The count is one past the last valid type, and yields an empty name instead of a read beyond
  // the table.
  SkelBone_TypeToString2(SKELBONE_NUM_TYPES, name);
  EXPECT_STREQ(name, "");

  const u16 ab[2] = {30, 31}, ba[2] = {31, 30};
  EXPECT_EQ(SkelBone_TypesHash(ab, 2), SkelBone_TypesHash(ab, 2));
  // The hash depends on order: the same types in other slots make a different skeleton.
  EXPECT_NE(SkelBone_TypesHash(ab, 2), SkelBone_TypesHash(ba, 2));

  EXPECT_EQ(SkelMarker_GetSkelMarker(0x13CD95FD), 33);
  EXPECT_EQ(SkelMarker_GetSkelMarker(0x363BD6D8), 137);
  // An unknown key gives 0.
  EXPECT_EQ(SkelMarker_GetSkelMarker(0x12345678), 0);
}

class SkelAnimTest : public BoneArrayTest {};

TEST_F(SkelAnimTest, IntervalSpansTheBoneTracksOnly) {
  RigAnimation rig;
  // The interval takes the earliest start and the latest end over both tracks, here from different
  // ones: 320 from the rotation and 1000 from the position.
  rig.entries.push_back({Type("root"), Track(ANIMKEY_LINV, {{480, {0, 0, 0}}, {1000, {0, 0, 0}}}),
                         Track(ANIMKEY_LINQ14, {{320, {0, 0, 0, 1}}, {800, {0, 0, 0, 1}}}), {}});
  rig.notes.emplace(ANIMKEY_NOTE);
  // The note lies well after the last bone key, so counting it would move the end to 5000.
  rig.notes->AddNote(5000, {});
  Animation anim(rig);
  SkelAnim_UpdateInterval(anim.Get());
  EXPECT_FLOAT_EQ(anim.Get()->startTime, 320) << "frame 2 of the 14-bit track";
  EXPECT_FLOAT_EQ(anim.Get()->endTime, 1000) << "the note track does not count";
  ASSERT_NE(SkelAnim_Notetrack(anim.Get()), nullptr);

  SkelAnim_MakeEmpty(anim.Get());
  SkelAnim_UpdateInterval(anim.Get());
  // With no tracks the interval is left inverted, start above end, and not as zero to zero. Code
  // that uses it must allow for that.
  EXPECT_EQ(anim.Get()->startTime, 1e7f);
  EXPECT_EQ(anim.Get()->endTime, -1e7f);
  EXPECT_EQ(SkelAnim_Notetrack(anim.Get()), nullptr);
}

// Outside input: a streamed record's offsets, tracks and track kinds are
// checked before it is used.
TEST_F(SkelAnimTest, StreamedRecordsAreCheckedWhenResolved) {
  RigAnimation rig;
  rig.entries.push_back({Type("root"), Track(ANIMKEY_LINV, {{0, {0, 0, 0}}, {10, {1, 1, 1}}}), {}, {}});
  const std::vector<u8> good = discwriter::SkelAnimStreamBytes(rig);
  // Byte position of the word holding the first entry's position track offset. In the intact
  // record the track itself starts at byte 228.
  constexpr size_t kPosWord = 216;
  // Each case overwrites one 32-bit word of a good record. The last one names a key kind that
  // exists but does not fit a position track, so the check has to look at a track's role as well
  // as its type.
  struct {
    const char* what;
    size_t at;
    u32 value;
  } cases[] = {
      {"a track inside the header", kPosWord, 80},
      {"a track past the end", kPosWord, 100000},
      {"a track off its alignment", kPosWord, 230},
      {"a bad track", 228 + 0, 0x06040000},            // its key type (6) unknown
      {"too many entries", 72, 65},
      {"an unknown bone type", 88, 0xFFFF0000},
      {"a position track of quaternions", 228, 0x0E040000},  // LinQ8 keys
  };
  for (const auto& c : cases) {
    std::vector<u8> bytes = good;
    // The record is big-endian, so the value is stored through be_u32 to give the same bytes on
    // any host.
    const be_u32 value = c.value;
    std::memcpy(bytes.data() + c.at, &value, 4);
    // Each case gets its own copy, because resolving changes the record in place.
    InHeap record(bytes);
    const char* why = nullptr;
    EXPECT_FALSE(SkelAnim_ResolveStreamed(record.As<SkelAnim>(), record.Size(), &why)) << c.what;
    EXPECT_NE(why, nullptr) << c.what;
  }
  InHeap record(good);
  EXPECT_TRUE(SkelAnim_ResolveStreamed(record.As<SkelAnim>(), record.Size()));
  // Resolving has turned the stored offset 228 into an address within the record; a track the
  // entry lacks reads as null.
  EXPECT_EQ(SkelAnim_PosAnim(record.As<SkelAnim>(), 0), reinterpret_cast<AnimTrack*>(record.As<u8>() + 228));
  EXPECT_EQ(SkelAnim_RotAnim(record.As<SkelAnim>(), 0), nullptr);
  // Resolving also prepares the tracks for use, not just their addresses.
  EXPECT_TRUE(SkelAnim_PosAnim(record.As<SkelAnim>(), 0)->flags & ANIMTRACK_FLAG_PREPARED);
}

}  // namespace
