// Pieces of the blend-tree tests: a small body skeleton and its animations,
// and a stand-in child node that writes a fixed rotation and records what it
// was given.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "character/animtreebase.h"
#include "character/bonearray.h"
#include "tests/character/anim_fixture.h"

namespace animtest {

constexpr Q_t kIdentity{0, 0, 0, 1};
// Turns about one axis by an angle, as Q_t.
inline Q_t TurnZ(f32 angle) { return Q_t{0, 0, std::sin(angle / 2), std::cos(angle / 2)}; }
inline Q_t TurnX(f32 angle) { return Q_t{std::sin(angle / 2), 0, 0, std::cos(angle / 2)}; }
inline Q_t TurnY(f32 angle) { return Q_t{0, std::sin(angle / 2), 0, std::cos(angle / 2)}; }

// root (0) -> spine (1) -> head (2), and "l upperarm" (3) on the spine.
inline discwriter::RigSkeleton Body() {
  discwriter::RigSkeleton skeleton;
  skeleton.bones = {
      {BoneType("root"), -1, kIdentity, {0, 0, 0}, {1, 1, 1}},
      {BoneType("spine"), 0, kIdentity, {0, 1, 0}, {1, 1, 1}},
      {BoneType("head"), 1, kIdentity, {0, 1, 0}, {1, 1, 1}},
      {BoneType("l upperarm"), 1, kIdentity, {1, 0, 0}, {1, 1, 1}},
  };
  return skeleton;
}

constexpr u32 kNoteAtStart = 0x800;
constexpr u32 kNoteAtMiddle = 0x1000;

// One second: the head turns a quarter about z and the spine rises from 1 to
// 3; notes at the start and in the middle.
inline discwriter::RigAnimation Nod() {
  discwriter::RigAnimation rig;
  rig.entries.push_back(
      {BoneType("head"), {}, Track(ANIMKEY_LINQ, {{0, {0, 0, 0, 1}}, {4800, {0, 0, kSin45, kSin45}}}), {}});
  rig.entries.push_back({BoneType("spine"), Track(ANIMKEY_LINV, {{0, {0, 1, 0}}, {4800, {0, 3, 0}}}), {}, {}});
  discwriter::AnimTrackWriter notes(ANIMKEY_NOTE);
  discwriter::NoteFields start;
  start.flags = kNoteAtStart;
  discwriter::NoteFields middle;
  middle.flags = kNoteAtMiddle;
  EXPECT_TRUE(notes.AddNote(0, start));
  EXPECT_TRUE(notes.AddNote(2400, middle));
  rig.notes = notes;
  return rig;
}

// Held for a second: the upper arm a quarter about x, the head a quarter about y.
inline discwriter::RigAnimation Wave() {
  discwriter::RigAnimation rig;
  rig.entries.push_back({BoneType("l upperarm"), {},
                         Track(ANIMKEY_LINQ, {{0, {kSin45, 0, 0, kSin45}}, {4800, {kSin45, 0, 0, kSin45}}}), {}});
  rig.entries.push_back(
      {BoneType("head"), {}, Track(ANIMKEY_LINQ, {{0, {0, kSin45, 0, kSin45}}, {4800, {0, kSin45, 0, kSin45}}}), {}});
  return rig;
}

inline ::testing::AssertionResult RotNear(const BoneArray* pose, int bone, const Q_t& want, double tol = 1e-5) {
  return QNear(BoneArray_Bone(pose, bone)->rot.get(), want, tol);
}

// A child that writes one rotation into every bone of its destination (or
// writes nothing), and records what it was given and when it ran.
class FixedNode : public AnimTreeBase {
 public:
  FixedNode(const char* name, std::vector<std::string>* order = nullptr) : mName(name), mOrder(order) {}

  int Update(f32) override { return notes; }
  int IsTemporaryNeeded() override { return needsTemp; }
  void SetDestBones(BoneArray* d, BoneArray** temps, int numTemps, BoneArray* s) override {
    dest = d;
    spare = s;
    firstTemp = numTemps > 0 ? temps[0] : nullptr;
    temps_ = numTemps;
  }
  int CalcBones(const f32* m, int sd) override {
    ++calls;
    mask = m;
    side = sd;
    if (mOrder != nullptr) mOrder->push_back(mName);
    if (!writes || dest == nullptr) return 0;
    for (int i = 0; i < BoneArray_NumBones(dest); ++i) BoneArray_Bone(dest, i)->rot.set(rot);
    return 1;
  }

  Q_t rot = kIdentity;
  int writes = 1;
  int needsTemp = 0;
  int notes = 0;
  int calls = 0;
  BoneArray* dest = nullptr;
  BoneArray* spare = nullptr;
  BoneArray* firstTemp = nullptr;
  int temps_ = 0;
  const f32* mask = nullptr;
  int side = -1;

 private:
  const char* mName;
  std::vector<std::string>* mOrder;
};

}  // namespace animtest
