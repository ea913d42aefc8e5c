/*
 * Keeps a key-sorted array of overlapping pairs and turns each change to it into a callback.
 * AddObject tests one new box against the objects present, UpdateAabbs sweeps all boxes and merges
 * the result with the stored set, and RemoveObject searches the set for the object's pairs. All
 * three report through Begin and End, which change the set before they call out, so a callback
 * sees the state it is being told about. Ids recognise reused objects, and serials tell repeated
 * stays of one pair apart.
 */
#include "physics/triggerbroadphase.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "host/os.h"

namespace {

constexpr int kFirstPairCapacity = 64;

// Must order pairs as Find does, since the merge in UpdateAabbs compares lists sorted here with
// the set.
bool KeyLess(const TriggerBroadPhasePair& a, const TriggerBroadPhasePair& b) { return a.Key() < b.Key(); }

// A box with a number that is not a number overlaps nothing (and keeps the
// sort of the sweep well defined).
TriggerAABB Sanitized(const TriggerAABB& box) {
  for (int i = 0; i < 3; ++i) {
    if (std::isnan(box.mMin[i]) || std::isnan(box.mMax[i])) {
      constexpr f32 kInf = std::numeric_limits<f32>::infinity();
      return TriggerAABB{{kInf, kInf, kInf, 0}, {-kInf, -kInf, -kInf, 0}};
    }
  }
  return box;
}

}  // namespace

TriggerBroadPhase::TriggerBroadPhase(PairCallback callback, Heap* heap) : mpCallback(callback), mpHeap(heap) {}

TriggerBroadPhase::~TriggerBroadPhase() {
  // Objects still in must be alive here, as their flags are cleared through the pointers. Their
  // pairs go without end callbacks.
  for (int i = 0; i < mnObjects; ++i) mapObjects[i]->mbInBroadPhase = false;
  Free(mPairs);
  Free(mFound);
  Free(mBegun);
  Free(mEnded);
}

u32 TriggerBroadPhase::NewId() {
  // Zero marks a free object, so the counter steps over it when it wraps.
  if (++mnNextId == 0) ++mnNextId;
  return mnNextId;
}

bool TriggerBroadPhase::Overlaps(const TriggerAABB& a, const TriggerAABB& b) {
  for (int i = 0; i < 3; ++i) {
    // Boxes that only touch count as overlapping: a maximum of 2 meets a minimum of 2.
    if (!(a.mMin[i] <= b.mMax[i] && b.mMin[i] <= a.mMax[i])) return false;
  }
  return true;
}

bool TriggerBroadPhase::Reserve(PairArray& array, int capacity) {
  if (capacity <= array.mnCapacity) return true;
  const u32 bytes = static_cast<u32>(capacity) * sizeof(TriggerBroadPhasePair);
  auto* data = static_cast<TriggerBroadPhasePair*>(mpHeap != nullptr ? Heap_Alloc(mpHeap, bytes) : _Mem_Alloc(bytes));
  // On failure the array keeps its old data and capacity, so callers can carry on with what they
  // had. The message is printed once per broadphase.
  if (data == nullptr) {
    if (!mbReportedNoMemory) OSReport("TriggerBroadPhase: no memory for %d pairs; pairs wait\n", capacity);
    mbReportedNoMemory = true;
    return false;
  }
  if (array.mnSize > 0) std::memcpy(data, array.mpData, sizeof(TriggerBroadPhasePair) * array.mnSize);
  Mem_Free(array.mpData);
  array.mpData = data;
  array.mnCapacity = capacity;
  return true;
}

bool TriggerBroadPhase::Push(PairArray& array, const TriggerBroadPhasePair& pair) {
  // Capacity goes 0, 64, 128, 256 and so on.
  if (array.mnSize == array.mnCapacity &&
      !Reserve(array, array.mnCapacity == 0 ? kFirstPairCapacity : array.mnCapacity * 2)) {
    return false;
  }
  array.mpData[array.mnSize++] = pair;
  return true;
}

void TriggerBroadPhase::Free(PairArray& array) {
  Mem_Free(array.mpData);
  array = PairArray{};
}

int TriggerBroadPhase::Find(u64 key, bool* found) const {
  const TriggerBroadPhasePair* begin = mPairs.mpData;
  const TriggerBroadPhasePair* end = begin + mPairs.mnSize;
  const TriggerBroadPhasePair* at =
      std::lower_bound(begin, end, key, [](const TriggerBroadPhasePair& p, u64 k) { return p.Key() < k; });
  *found = at != end && at->Key() == key;
  return static_cast<int>(at - begin);
}

bool TriggerBroadPhase::Insert(const TriggerBroadPhasePair& pair) {
  bool found;
  const int at = Find(pair.Key(), &found);
  if (found) return false;
  if (mPairs.mnSize == mPairs.mnCapacity &&
      !Reserve(mPairs, mPairs.mnCapacity == 0 ? kFirstPairCapacity : mPairs.mnCapacity * 2)) {
    return false;
  }
  // Opens a gap at the sorted position: inserting at 1 in a set of 3 moves the last 2 pairs up.
  // The index from Find still holds after Reserve, which keeps the order.
  std::memmove(mPairs.mpData + at + 1, mPairs.mpData + at, sizeof(TriggerBroadPhasePair) * (mPairs.mnSize - at));
  mPairs.mpData[at] = pair;
  ++mPairs.mnSize;
  return true;
}

// Matches by key alone. The stored entry is copied out before the move overwrites it, because only
// that entry carries the data word and the serial.
bool TriggerBroadPhase::Erase(const TriggerBroadPhasePair& pair, TriggerBroadPhasePair* erased) {
  bool found;
  const int at = Find(pair.Key(), &found);
  if (!found) return false;
  *erased = mPairs.mpData[at];
  std::memmove(mPairs.mpData + at, mPairs.mpData + at + 1, sizeof(TriggerBroadPhasePair) * (mPairs.mnSize - at - 1));
  --mPairs.mnSize;
  return true;
}

TriggerBroadPhasePair TriggerBroadPhase::MakePair(TriggerBroadPhaseHandle* a, TriggerBroadPhaseHandle* b) {
  // Ordering by kind gives the same key whichever way round the two objects are passed.
  if (b->mnKind < a->mnKind) std::swap(a, b);
  return TriggerBroadPhasePair{a, b, a->mnId, b->mnId, 0, 0};
}

bool TriggerBroadPhase::HasPair(const TriggerBroadPhaseHandle* a, const TriggerBroadPhaseHandle* b) const {
  bool found;
  Find(MakePair(const_cast<TriggerBroadPhaseHandle*>(a), const_cast<TriggerBroadPhaseHandle*>(b)).Key(), &found);
  return found;
}

bool TriggerBroadPhase::HasPair(const TriggerBroadPhasePair& pair) const {
  bool found;
  const int at = Find(pair.Key(), &found);
  // The key alone would also match a later stay of the same two objects.
  return found && mPairs.mpData[at].mnSerial == pair.mnSerial;
}

void TriggerBroadPhase::SetPairData(const TriggerBroadPhasePair& pair, u32 data) {
  bool found;
  const int at = Find(pair.Key(), &found);
  if (found && mPairs.mpData[at].mnSerial == pair.mnSerial) mPairs.mpData[at].mnData = data;
}

bool TriggerBroadPhase::IsCurrent(const TriggerBroadPhasePair& pair) {
  // Reads through both pointers, so the storage of a handle must stay readable while a pair naming
  // it waits. An id that differs from the noted one means the object was freed or used again.
  return pair.mpA->mnId == pair.mnIdA && pair.mpB->mnId == pair.mnIdB && pair.mpA->mbInBroadPhase &&
         pair.mpB->mbInBroadPhase;
}

void TriggerBroadPhase::Begin(const TriggerBroadPhasePair& pair) {
  TriggerBroadPhasePair begun = pair;
  begun.mnData = 0;
  begun.mnSerial = ++mnNextSerial;
  // Inserted before the callback runs, so that the callback can already use SetPairData or HasPair
  // on this pair. If there is no memory for it, nothing is reported and a later UpdateAabbs can
  // find the pair again.
  if (!IsCurrent(begun) || !Insert(begun)) return;
  mpCallback(begun, true);
}

void TriggerBroadPhase::End(const TriggerBroadPhasePair& pair) {
  TriggerBroadPhasePair ended;
  // Erased first, so a RemoveObject called from the callback does not meet this pair again.
  if (!Erase(pair, &ended)) return;
  mpCallback(ended, false);
}

void TriggerBroadPhase::AddObject(TriggerBroadPhaseHandle* object, const TriggerAABB& box) {
  if (object == nullptr || object->mnId == 0 || object->mbInBroadPhase || mnObjects == kMaxObjects) return;
  object->mBox = Sanitized(box);
  object->mbInBroadPhase = true;
  mapObjects[mnObjects++] = object;

  // The objects and the set may change under the callbacks: the new pairs
  // are noted first and each is checked when its turn comes.
  TriggerBroadPhasePair pending[kMaxObjects];
  int n = 0;
  for (int i = 0; i < mnObjects; ++i) {
    TriggerBroadPhaseHandle* other = mapObjects[i];
    // The kind test also skips the object itself, so pending never needs more than kMaxObjects - 1
    // entries.
    if (other->mnKind != object->mnKind && Overlaps(other->mBox, object->mBox)) pending[n++] = MakePair(object, other);
  }
  // Reports in id order, independent of the order of mapObjects, which RemoveObject shuffles.
  std::sort(pending, pending + n, KeyLess);
  for (int i = 0; i < n; ++i) Begin(pending[i]);
}

void TriggerBroadPhase::RemoveObject(TriggerBroadPhaseHandle* object) {
  if (object == nullptr) return;
  if (object->mbInBroadPhase) {
    // Cleared before any callback: begins still waiting for this object now fail IsCurrent, and a
    // nested call goes straight to the pairs.
    object->mbInBroadPhase = false;
    for (int i = 0; i < mnObjects; ++i) {
      if (mapObjects[i] == object) {
        mapObjects[i] = mapObjects[--mnObjects];
        break;
      }
    }
  }
  // The next pair is looked up afresh each time: a callback may end some of
  // them itself (a nested removal of the same object finishes the job).
  for (;;) {
    int i = 0;
    while (i < mPairs.mnSize && mPairs.mpData[i].mpA != object && mPairs.mpData[i].mpB != object) ++i;
    if (i == mPairs.mnSize) return;
    const TriggerBroadPhasePair pair = mPairs.mpData[i];
    End(pair);
  }
}

void TriggerBroadPhase::FindOverlaps() {
  mFound.mnSize = 0;
  TriggerBroadPhaseHandle* sorted[kMaxObjects];
  // A copy is sorted, which leaves mapObjects as it was.
  std::copy(mapObjects, mapObjects + mnObjects, sorted);
  std::sort(sorted, sorted + mnObjects, [](const TriggerBroadPhaseHandle* a, const TriggerBroadPhaseHandle* b) {
    return a->mBox.mMin[0] < b->mBox.mMin[0];
  });
  // Sweep along x: each box meets the boxes that start before it ends.
  for (int i = 0; i < mnObjects; ++i) {
    TriggerBroadPhaseHandle* a = sorted[i];
    // The sort lets the inner loop stop early. If a spans x from 0 to 5, boxes starting at 3 and 5
    // are tested, and one starting at 6 ends the loop, as those after it start no earlier.
    for (int j = i + 1; j < mnObjects && sorted[j]->mBox.mMin[0] <= a->mBox.mMax[0]; ++j) {
      TriggerBroadPhaseHandle* b = sorted[j];
      if (a->mnKind != b->mnKind && Overlaps(a->mBox, b->mBox) && !Push(mFound, MakePair(a, b))) {
        // A size of -1 tells UpdateAabbs that the list is incomplete; with a partial list, the
        // missing pairs would look ended.
        mFound.mnSize = -1;
        return;
      }
    }
  }
  std::sort(mFound.mpData, mFound.mpData + mFound.mnSize, KeyLess);
}

void TriggerBroadPhase::UpdateAabbs(TriggerBroadPhaseHandle* const* objects, const TriggerAABB* boxes, int count) {
  if (mbUpdating) return;
  mbUpdating = true;
  for (int i = 0; i < count; ++i) {
    // Every box is stored before any pair is worked out, so no pair mixes an old box with a new
    // one from this call.
    if (objects[i] != nullptr && objects[i]->mbInBroadPhase) objects[i]->mBox = Sanitized(boxes[i]);
  }
  FindOverlaps();
  // Without every overlap found the pairs cannot be told apart: wait.
  if (mFound.mnSize < 0) {
    mFound.mnSize = 0;
    mbUpdating = false;
    return;
  }

  // Both lists are sorted by key: one merge gives the begun and the ended.
  mBegun.mnSize = 0;
  mEnded.mnSize = 0;
  int f = 0;
  int p = 0;
  while (f < mFound.mnSize || p < mPairs.mnSize) {
    // With found keys 2, 3 and set keys 1, 2, key 1 goes to the ended, 2 is in both and is
    // skipped, and 3 goes to the begun. No callback runs during the merge, so the set holds still
    // while p walks it.
    if (p == mPairs.mnSize || (f < mFound.mnSize && mFound.mpData[f].Key() < mPairs.mpData[p].Key())) {
      Push(mBegun, mFound.mpData[f++]);
    } else if (f == mFound.mnSize || mPairs.mpData[p].Key() < mFound.mpData[f].Key()) {
      Push(mEnded, mPairs.mpData[p++]);
    } else {
      ++f;
      ++p;
    }
  }
  // A pair that did not fit a list is found again next time.
  for (int i = 0; i < mBegun.mnSize; ++i) Begin(mBegun.mpData[i]);
  for (int i = 0; i < mEnded.mnSize; ++i) End(mEnded.mpData[i]);
  // Cleared only after the last callback: a nested update would otherwise rewrite mBegun and
  // mEnded while the loops above read them.
  mbUpdating = false;
}
