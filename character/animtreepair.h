// What the masker and the adder share: two children, A (the base) and B
// (the masked or additive pose), and how they split the poses given to the
// node. B writes into a spare pose (the one the parent lends, else the first
// temporary, taken off the list); whichever child needs a spare of its own
// is arranged for:
//   A needs one:        A gets (dest, spare), B writes the spare; A first.
//   neither needs one:  A gets dest, B writes the spare; A first.
//   only B needs one:   B writes the spare and borrows dest meanwhile, so B
//                       is evaluated first and A writes dest afterwards.
#pragma once

#include "character/animtreebase.h"

class AnimTreePair : public AnimTreeBase {
 public:
  // Flags.
  static constexpr u32 kBFirst = 1;
  static constexpr u32 kReportA = 2;  // Update reports A's note flags
  static constexpr u32 kReportB = 4;

  AnimTreePair(AnimTreeBase* a, AnimTreeBase* b, u32 reportFlags);

  // A, then B; returns the note flags of the children the flags report.
  int Update(f32 dt) override;
  int IsTemporaryNeeded() override { return 1; }
  void SetDestBones(BoneArray* dest, BoneArray** temps, int numTemps, BoneArray* spare) override;

  // The note flags of each child in the last update.
  int GetNotesA() const { return mvNotesA; }
  int GetNotesB() const { return mvNotesB; }
  u32 GetFlags() const { return mvFlags; }

 protected:
  // Runs after the destination changed.
  virtual void DestChanged() {}
  // Evaluates both children in their order: A with (maskA, sideA), B with
  // (maskB, sideB). Whether each wrote its pose.
  void CalcChildren(const f32* maskA, int sideA, const f32* maskB, int sideB, int* wroteA, int* wroteB);
  // The pose of the two written: dest already holds it when only A wrote;
  // B's is copied over when only B wrote. 1 when either wrote.
  int TakeSingle(int wroteA, int wroteB);

  AnimTreeBase* mpA;
  AnimTreeBase* mpB;
  BoneArray* mpDest = nullptr;
  BoneArray* mpSpare = nullptr;
  u32 mvFlags;
  int mvNotesA = 0;
  int mvNotesB = 0;
};
