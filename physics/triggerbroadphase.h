// The trigger broadphase: axis-aligned boxes of two kinds (listeners and
// triggers) and the set of listener-trigger pairs whose boxes overlap.
//
// The set changes in three ways, and each change is reported pair by pair to
// the callback given at construction:
// - AddObject: the object's pairs with every object of the other kind that its
//   box overlaps begin at once;
// - RemoveObject: every pair of the object ends at once;
// - UpdateAabbs: the boxes of all objects are taken over, and the pairs that
//   began and ended since the last time are reported, begun ones first.
// Pairs of two objects of the same kind are never formed.
//
// Callbacks may add, remove, create and destroy objects (their own pair's
// included) while a change is being reported. The rule that keeps every
// listener's view consistent: a pair's begin is reported exactly when the
// pair enters the set, its end exactly when it leaves. A pair still waiting
// to be reported is checked when its turn comes: a begin is dropped when one
// of its objects has left (or was reused) or the pair already is in the set;
// an end is dropped when the pair is no longer in the set. So no end is ever
// reported without its begin, nor a begin twice, and no object is touched
// after it was freed.
#pragma once

#include "core/snipheap.h"
#include "host/types.h"

// A box: minimum x, y, z, 0 and maximum x, y, z, 0.
struct TriggerAABB {
  f32 mMin[4];
  f32 mMax[4];
};

// What the broadphase keeps of an object. The owner of the object sets the
// kind; the broadphase alone writes the rest.
struct TriggerBroadPhaseHandle {
  // The id of the object's current use, given by TriggerBroadPhase::NewId;
  // 0 while the object is free. Pairs name their objects by it, so a pair of
  // an object that was freed and used again is known to be stale.
  u32 mnId = 0;
  s32 mnKind = 0;
  bool mbInBroadPhase = false;
  // The box the object's pairs were last worked out from.
  TriggerAABB mBox{};
};

// A pair as reported: the object of the lower kind first.
struct TriggerBroadPhasePair {
  TriggerBroadPhaseHandle* mpA;
  TriggerBroadPhaseHandle* mpB;
  u32 mnIdA;
  u32 mnIdB;
  // A word the callback keeps with the pair while it is in the set
  // (SetPairData); 0 when the pair begins, its last value when it ends.
  u32 mnData;
  // Tells this stay of the pair in the set from a later one (the same
  // objects may end their pair and begin it again inside a callback).
  u32 mnSerial;

  u64 Key() const { return static_cast<u64>(mnIdA) << 32 | mnIdB; }
};

class TriggerBroadPhase : public HeapAllocated {
 public:
  // Called for each pair that begins (begun true) or ends. It may change the
  // broadphase.
  using PairCallback = void (*)(const TriggerBroadPhasePair& pair, bool begun);

  static constexpr int kMaxObjects = 400;

  // Pair arrays grow in heap (the current heap when null).
  TriggerBroadPhase(PairCallback callback, Heap* heap);
  ~TriggerBroadPhase();

  TriggerBroadPhase(const TriggerBroadPhase&) = delete;
  TriggerBroadPhase& operator=(const TriggerBroadPhase&) = delete;

  // A fresh non-zero id for an object's new use.
  u32 NewId();

  // Puts the object in with the box; its new pairs begin. Nothing for an
  // object already in, or one without an id.
  void AddObject(TriggerBroadPhaseHandle* object, const TriggerAABB& box);
  // Takes the object out; its pairs end. Called again from one of those
  // callbacks, it ends the pairs still left at once.
  void RemoveObject(TriggerBroadPhaseHandle* object);
  // Takes over the boxes of the objects that are in (boxes[i] belongs to
  // objects[i]; objects not in are skipped) and reports the pairs that began,
  // then those that ended. Not reentrant: a call from one of its own
  // callbacks does nothing.
  void UpdateAabbs(TriggerBroadPhaseHandle* const* objects, const TriggerAABB* boxes, int count);

  int GetNumPairs() const { return mPairs.mnSize; }
  // Whether the pair of a and b is in the set.
  bool HasPair(const TriggerBroadPhaseHandle* a, const TriggerBroadPhaseHandle* b) const;
  // Whether this stay of the pair (as reported when it began) goes on.
  bool HasPair(const TriggerBroadPhasePair& pair) const;
  // Keeps data with this stay of the pair; nothing when it is over.
  void SetPairData(const TriggerBroadPhasePair& pair, u32 data);

  static bool Overlaps(const TriggerAABB& a, const TriggerAABB& b);

 private:
  // A growable array of pairs in the broadphase's heap.
  struct PairArray {
    TriggerBroadPhasePair* mpData = nullptr;
    int mnSize = 0;
    int mnCapacity = 0;
  };

  bool Push(PairArray& array, const TriggerBroadPhasePair& pair);
  bool Reserve(PairArray& array, int capacity);
  void Free(PairArray& array);
  // The index of the pair's key in the sorted set, or where it would go.
  int Find(u64 key, bool* found) const;
  bool Insert(const TriggerBroadPhasePair& pair);
  // Takes the pair out of the set, giving back what the set kept of it.
  bool Erase(const TriggerBroadPhasePair& pair, TriggerBroadPhasePair* erased);
  static TriggerBroadPhasePair MakePair(TriggerBroadPhaseHandle* a, TriggerBroadPhaseHandle* b);
  static bool IsCurrent(const TriggerBroadPhasePair& pair);
  // Reports one waiting pair by the rule above.
  void Begin(const TriggerBroadPhasePair& pair);
  void End(const TriggerBroadPhasePair& pair);
  // The pairs of the boxes now taken over, sorted by key, into mFound.
  void FindOverlaps();

  PairCallback mpCallback;
  Heap* mpHeap;
  u32 mnNextId = 0;
  u32 mnNextSerial = 0;
  bool mbUpdating = false;
  bool mbReportedNoMemory = false;
  // The objects in, in no particular order.
  TriggerBroadPhaseHandle* mapObjects[kMaxObjects] = {};
  int mnObjects = 0;
  // The pairs in the set, sorted by key.
  PairArray mPairs;
  // Scratch of UpdateAabbs: the overlaps found, and the pairs begun and ended.
  PairArray mFound;
  PairArray mBegun;
  PairArray mEnded;
};
