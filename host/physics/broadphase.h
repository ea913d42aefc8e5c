// A world's broadphase for boxes that the program puts in directly: each
// handle has a box, and the broadphase keeps the set of pairs of handles whose
// boxes overlap. Every change of the set comes back to the caller as the
// pairs that began and the pairs that ended:
// - addObject: the new handle's pairs begin at once;
// - removeObject: all pairs of the handle end at once;
// - updateAabbs: the handles take their new boxes, and the pairs that began
//   or ended because of the moves are given, in order of the handles' ids.
//
// Boxes are exact (no margin): two boxes overlap when they overlap or touch
// on every axis. A handle has a category and a mask of the categories it
// pairs with; a pair forms only when each handle's mask holds the other's
// category, so a program that only wants pairs between two kinds of handle
// never pays for the pairs inside one kind.
//
// Handles given here share nothing with the world's bodies and phantoms: they
// pair only with each other. Candidates come from Bullet's dynamic box tree,
// so a move costs work in proportion to what lies near it.
#pragma once

#include "host/physics/kitmath.h"
#include "host/physics/kitmemory.h"
#include "host/types.h"

class hkpBroadPhase;

class hkpBroadPhaseHandle {
 public:
  // The handle's id while it is in a broadphase (pairs are ordered by it);
  // 0 while it is out.
  u32 m_id = 0;
  // The category bit of this handle and the categories it pairs with.
  u16 m_category = 1;
  u16 m_collidesWith = 0xFFFF;

 private:
  friend class hkpBroadPhase;
  void* m_leaf = nullptr;  // its node in the box tree
  u32 m_movedStamp = 0;    // the updateAabbs call that last moved it
};

struct hkpBroadPhaseHandlePair {
  hkpBroadPhaseHandle* m_a;  // the one with the lower id
  hkpBroadPhaseHandle* m_b;
};

class hkpBroadPhase {
 public:
  hkpBroadPhase();
  ~hkpBroadPhase();
  hkpBroadPhase(const hkpBroadPhase&) = delete;
  hkpBroadPhase& operator=(const hkpBroadPhase&) = delete;

  // Puts the handle in with the box and appends its new pairs. Nothing for a
  // handle that is already in.
  void addObject(hkpBroadPhaseHandle* object, const hkAabb& aabb, hkArray<hkpBroadPhaseHandlePair>& newPairs);
  // Takes the handle out and appends the pairs it had. Nothing for a handle
  // that is not in.
  void removeObject(hkpBroadPhaseHandle* object, hkArray<hkpBroadPhaseHandlePair>& removedPairs);
  // Gives objects[i] the box aabbs[i] (handles not in are skipped) and
  // appends the pairs that began and the pairs that ended. Pairs between
  // handles that did not move stay as they were.
  void updateAabbs(hkpBroadPhaseHandle* const* objects, const hkAabb* aabbs, int numObjects,
                   hkArray<hkpBroadPhaseHandlePair>& newPairs, hkArray<hkpBroadPhaseHandlePair>& removedPairs);

  int getNumObjects() const { return m_numObjects; }
  int getNumPairs() const { return m_pairs.getSize(); }
  bool hasPair(const hkpBroadPhaseHandle* a, const hkpBroadPhaseHandle* b) const;

  static bool overlaps(const hkAabb& a, const hkAabb& b);

 private:
  struct Pair {
    u64 key;  // lower id << 32 | higher id
    hkpBroadPhaseHandle* a;
    hkpBroadPhaseHandle* b;
  };
  struct Tree;

  static Pair makePair(hkpBroadPhaseHandle* x, hkpBroadPhaseHandle* y);
  static bool pairs(const hkpBroadPhaseHandle* x, const hkpBroadPhaseHandle* y);
  // The handles whose boxes overlap the box, other than self, that pair with it.
  void query(hkpBroadPhaseHandle* self, const hkAabb& aabb, hkArray<Pair>& out) const;
  // Index of the key in the sorted pair set, or where it would go.
  int find(u64 key, bool* found) const;

  Tree* m_tree;
  hkArray<Pair> m_pairs;  // sorted by key
  hkArray<Pair> m_found;  // scratch of updateAabbs
  hkArray<Pair> m_kept;   // the merge of updateAabbs, traded with m_pairs
  u32 m_nextId = 0;
  u32 m_stamp = 0;
  int m_numObjects = 0;
};
