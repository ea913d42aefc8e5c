// The blend tree: a character's pose is computed each frame by a small tree
// of nodes. Leaves play skeletal animations into poses; inner nodes combine
// their children's poses (per-bone masking, additive rotation, a timed
// cross-fade from a frozen snapshot, turning one bone).
//
// A tree is told once where to write (SetDestBones: its destination pose, a
// list of spare poses of the same skeleton that the subtree may consume, and
// a pose its parent lends while it computes), then each frame advanced in
// time (Update, which returns the note flags collected) and evaluated
// (CalcBones). Nodes never own poses and never allocate while updating or
// evaluating. Every node is an object scripts may see.
#pragma once

#include "host/types.h"
#include "script/talmyrobject.h"

struct BoneArray;

class AnimTreeBase : public TalmyrObject {
 public:
  ~AnimTreeBase() override = default;

  // Advances time by dt seconds; returns the note flags collected meanwhile.
  virtual int Update(f32 dt);
  // Whether the node needs a spare pose while it computes.
  virtual int IsTemporaryNeeded();
  // Where to write: dest, the temporaries temps[0..numTemps) the subtree may
  // take, and spare, lent by the parent for the node's evaluation (null for
  // none). A null dest detaches the subtree.
  virtual void SetDestBones(BoneArray* dest, BoneArray** temps, int numTemps, BoneArray* spare);
  // Writes dest; 1 when it was written. A masker passes its per-bone weights
  // and the side (0 base, 1 masked) down; other nodes pass their arguments on.
  virtual int CalcBones(const f32* mask, int side);
};

// Releases the script class tables of the blend-tree nodes (at the script
// machine's end).
void AnimTree_DestroyTalmyrClasses();
