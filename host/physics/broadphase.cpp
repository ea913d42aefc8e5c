#include "host/physics/broadphase.h"

#include <BulletCollision/BroadphaseCollision/btDbvt.h>

#include <algorithm>
#include <new>

struct hkpBroadPhase::Tree {
  btDbvt dbvt;
};

namespace {

btDbvtVolume Volume(const hkAabb& box) {
  return btDbvtVolume::FromMM(btVector3(box.m_min.x, box.m_min.y, box.m_min.z),
                              btVector3(box.m_max.x, box.m_max.y, box.m_max.z));
}

}  // namespace

hkpBroadPhase::hkpBroadPhase() {
  void* memory = hkMemory::Allocate(sizeof(Tree), alignof(Tree));
  m_tree = new (memory) Tree;
}

hkpBroadPhase::~hkpBroadPhase() {
  // Handles still in are the caller's; they are only let go.
  m_tree->~Tree();
  hkMemory::Free(m_tree);
}

bool hkpBroadPhase::overlaps(const hkAabb& a, const hkAabb& b) {
  return a.m_min.x <= b.m_max.x && b.m_min.x <= a.m_max.x && a.m_min.y <= b.m_max.y && b.m_min.y <= a.m_max.y &&
         a.m_min.z <= b.m_max.z && b.m_min.z <= a.m_max.z;
}

bool hkpBroadPhase::pairs(const hkpBroadPhaseHandle* x, const hkpBroadPhaseHandle* y) {
  return (x->m_collidesWith & y->m_category) != 0 && (y->m_collidesWith & x->m_category) != 0;
}

hkpBroadPhase::Pair hkpBroadPhase::makePair(hkpBroadPhaseHandle* x, hkpBroadPhaseHandle* y) {
  if (y->m_id < x->m_id) std::swap(x, y);
  return Pair{static_cast<u64>(x->m_id) << 32 | y->m_id, x, y};
}

int hkpBroadPhase::find(u64 key, bool* found) const {
  int lo = 0, hi = m_pairs.getSize();
  while (lo < hi) {
    const int mid = (lo + hi) / 2;
    if (m_pairs[mid].key < key) {
      lo = mid + 1;
    } else {
      hi = mid;
    }
  }
  *found = lo < m_pairs.getSize() && m_pairs[lo].key == key;
  return lo;
}

bool hkpBroadPhase::hasPair(const hkpBroadPhaseHandle* a, const hkpBroadPhaseHandle* b) const {
  if (a->m_id == 0 || b->m_id == 0 || a == b) return false;
  const u32 lo = std::min(a->m_id, b->m_id), hi = std::max(a->m_id, b->m_id);
  bool found = false;
  find(static_cast<u64>(lo) << 32 | hi, &found);
  return found;
}

void hkpBroadPhase::query(hkpBroadPhaseHandle* self, const hkAabb& aabb, hkArray<Pair>& out) const {
  struct Collect : btDbvt::ICollide {
    hkpBroadPhaseHandle* self;
    const hkAabb* box;
    hkArray<Pair>* out;
    void Process(const btDbvtNode* leaf) override {
      auto* other = static_cast<hkpBroadPhaseHandle*>(leaf->data);
      if (other == self || !pairs(self, other)) return;
      // The tree's volumes are the exact boxes; the test here makes touching
      // count the same way everywhere.
      const btVector3& mi = leaf->volume.Mins();
      const btVector3& mx = leaf->volume.Maxs();
      const hkAabb otherBox{hkVector4(mi.x(), mi.y(), mi.z()), hkVector4(mx.x(), mx.y(), mx.z())};
      if (overlaps(*box, otherBox)) out->pushBack(makePair(self, other));
    }
  } collect;
  collect.self = self;
  collect.box = &aabb;
  collect.out = &out;
  m_tree->dbvt.collideTV(m_tree->dbvt.m_root, Volume(aabb), collect);
}

void hkpBroadPhase::addObject(hkpBroadPhaseHandle* object, const hkAabb& aabb,
                              hkArray<hkpBroadPhaseHandlePair>& newPairs) {
  if (object->m_id != 0) return;
  if (++m_nextId == 0) ++m_nextId;
  object->m_id = m_nextId;
  m_found.clear();
  query(object, aabb, m_found);
  object->m_leaf = m_tree->dbvt.insert(Volume(aabb), object);
  ++m_numObjects;
  for (const Pair& p : m_found) {
    bool found = false;
    const int at = find(p.key, &found);
    if (found) continue;
    m_pairs.pushBack(p);  // room, then moved into place
    for (int i = m_pairs.getSize() - 1; i > at; --i) m_pairs[i] = m_pairs[i - 1];
    m_pairs[at] = p;
    newPairs.pushBack(hkpBroadPhaseHandlePair{p.a, p.b});
  }
}

void hkpBroadPhase::removeObject(hkpBroadPhaseHandle* object, hkArray<hkpBroadPhaseHandlePair>& removedPairs) {
  if (object->m_id == 0) return;
  int kept = 0;
  for (int i = 0; i < m_pairs.getSize(); ++i) {
    const Pair& p = m_pairs[i];
    if (p.a == object || p.b == object) {
      removedPairs.pushBack(hkpBroadPhaseHandlePair{p.a, p.b});
    } else {
      m_pairs[kept++] = p;
    }
  }
  m_pairs.setSize(kept);
  m_tree->dbvt.remove(static_cast<btDbvtNode*>(object->m_leaf));
  object->m_leaf = nullptr;
  object->m_id = 0;
  --m_numObjects;
}

void hkpBroadPhase::updateAabbs(hkpBroadPhaseHandle* const* objects, const hkAabb* aabbs, int numObjects,
                                hkArray<hkpBroadPhaseHandlePair>& newPairs,
                                hkArray<hkpBroadPhaseHandlePair>& removedPairs) {
  if (++m_stamp == 0) ++m_stamp;
  const u32 stamp = m_stamp;
  // Every box that changed first, so that the queries below see where
  // everything is now. A handle handed over with the box it has did not
  // move: its pairs with others that did not move stand, and those with one
  // that did are found by that one's query. (Callers hand over every handle
  // each step, and most of them stand still.)
  for (int i = 0; i < numObjects; ++i) {
    hkpBroadPhaseHandle* h = objects[i];
    if (h == nullptr || h->m_id == 0) continue;
    auto* leaf = static_cast<btDbvtNode*>(h->m_leaf);
    btDbvtVolume volume = Volume(aabbs[i]);
    if (leaf->volume.Mins() == volume.Mins() && leaf->volume.Maxs() == volume.Maxs()) continue;
    m_tree->dbvt.update(leaf, volume);
    h->m_movedStamp = stamp;
  }
  // The overlaps of every moved handle, sorted, each pair once.
  m_found.clear();
  for (int i = 0; i < numObjects; ++i) {
    hkpBroadPhaseHandle* h = objects[i];
    if (h == nullptr || h->m_id == 0 || h->m_movedStamp != stamp) continue;
    query(h, aabbs[i], m_found);
  }
  std::sort(m_found.begin(), m_found.end(), [](const Pair& x, const Pair& y) { return x.key < y.key; });
  int unique = 0;
  for (int i = 0; i < m_found.getSize(); ++i)
    if (unique == 0 || m_found[unique - 1].key != m_found[i].key) m_found[unique++] = m_found[i];
  m_found.setSize(unique);

  // Merge: a pair of a moved handle that is no longer found ends; a found
  // pair that was not there begins; every other pair stays.
  m_kept.clear();
  m_kept.reserve(m_pairs.getSize() + m_found.getSize());
  int f = 0;
  for (int i = 0; i < m_pairs.getSize(); ++i) {
    const Pair& p = m_pairs[i];
    for (; f < m_found.getSize() && m_found[f].key < p.key; ++f) {
      m_kept.pushBack(m_found[f]);
      newPairs.pushBack(hkpBroadPhaseHandlePair{m_found[f].a, m_found[f].b});
    }
    const bool foundAgain = f < m_found.getSize() && m_found[f].key == p.key;
    if (foundAgain) ++f;
    const bool moved = p.a->m_movedStamp == stamp || p.b->m_movedStamp == stamp;
    if (moved && !foundAgain) {
      removedPairs.pushBack(hkpBroadPhaseHandlePair{p.a, p.b});
    } else {
      m_kept.pushBack(p);
    }
  }
  for (; f < m_found.getSize(); ++f) {
    m_kept.pushBack(m_found[f]);
    newPairs.pushBack(hkpBroadPhaseHandlePair{m_found[f].a, m_found[f].b});
  }
  // The merged pairs become the pairs; the old storage is the next merge's.
  m_pairs.swap(m_kept);
}
