/*
 * Runs both children with the caller's mask and side, then adds B's pose in the spare onto A's in
 * the destination; a pose written alone is used as it is.
 */
#include "character/animtreeadder.h"

#include "character/bonearray.h"

AnimTreeAdder::AnimTreeAdder(AnimTreeBase* base, AnimTreeBase* additive, u32 reportFlags)
    : AnimTreePair(base, additive, reportFlags) {}

int AnimTreeAdder::CalcBones(const f32* mask, int side) {
  int wroteA, wroteB;
  CalcChildren(mask, side, mask, side, &wroteA, &wroteB);
  if (wroteA && wroteB) {
    BoneArray_Add(mpDest, mpDest, mpSpare);
    return 1;
  }
  return TakeSingle(wroteA, wroteB);
}
