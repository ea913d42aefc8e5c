// The adder: turns each bone of its base child A's pose by the rotation of
// the same bone in its additive child B's pose (positions and scales stay
// A's). Not seen by scripts.
#pragma once

#include "character/animtreepair.h"

class AnimTreeAdder : public AnimTreePair {
 public:
  AnimTreeAdder(AnimTreeBase* base, AnimTreeBase* additive, u32 reportFlags);

  int CalcBones(const f32* mask, int side) override;
};
