// The kit layer's broadphase for handles the program adds itself: pairs by
// category, touching boxes, and the begun and ended pairs of random moves,
// additions and removals checked against every pair worked out by hand.
#include <gtest/gtest.h>

#include <random>
#include <set>
#include <utility>
#include <vector>

#include "host/physics/broadphase.h"
#include "host/physics/world.h"

namespace {

hkAabb Box(float x, float y, float z, float half) {
  return hkAabb{hkVector4(x - half, y - half, z - half), hkVector4(x + half, y + half, z + half)};
}

using PairSet = std::set<std::pair<const hkpBroadPhaseHandle*, const hkpBroadPhaseHandle*>>;

std::pair<const hkpBroadPhaseHandle*, const hkpBroadPhaseHandle*> Key(const hkpBroadPhaseHandlePair& p) {
  return {p.m_a, p.m_b};
}

TEST(KitBroadPhase, PairsFormBetweenCategoriesThatAcceptEachOtherAndTouchingCounts) {
  hkpBroadPhase bp;
  hkpBroadPhaseHandle receiver, light, otherReceiver;
  receiver.m_category = otherReceiver.m_category = 1;
  receiver.m_collidesWith = otherReceiver.m_collidesWith = 2;
  light.m_category = 2;
  light.m_collidesWith = 1;
  hkArray<hkpBroadPhaseHandlePair> added, removed;
  bp.addObject(&receiver, Box(0, 0, 0, 1), added);
  bp.addObject(&otherReceiver, Box(0.5f, 0, 0, 1), added);
  EXPECT_EQ(added.getSize(), 0);  // one category
  bp.addObject(&light, Box(3, 0, 0, 1), added);  // touches otherReceiver at x = 1.5..2
  ASSERT_EQ(added.getSize(), 0);
  added.clear();
  const hkAabb moved = Box(2.5f, 0, 0, 1);
  hkpBroadPhaseHandle* handles[] = {&light};
  bp.updateAabbs(handles, &moved, 1, added, removed);
  ASSERT_EQ(added.getSize(), 1);  // x = 1.5 meets otherReceiver's 1.5
  EXPECT_TRUE(bp.hasPair(&light, &otherReceiver));
  EXPECT_FALSE(bp.hasPair(&light, &receiver));
  bp.removeObject(&otherReceiver, removed);
  EXPECT_EQ(removed.getSize(), 1);
  EXPECT_EQ(otherReceiver.m_id, 0u);
  bp.removeObject(&otherReceiver, removed);  // not in: nothing
  EXPECT_EQ(removed.getSize(), 1);
  EXPECT_EQ(bp.getNumObjects(), 2);
}

// Every report keeps a mirror of the pair set that must equal the overlaps
// of the current boxes, with no pair begun twice or ended unbegun.
TEST(KitBroadPhase, ReportedChangesFollowRandomMovesExactly) {
  hkpBroadPhase bp;
  constexpr int kHandles = 80;
  std::vector<hkpBroadPhaseHandle> handles(kHandles);
  std::vector<hkAabb> boxes(kHandles);
  std::vector<bool> in(kHandles, false);
  std::mt19937 rng(7);
  std::uniform_real_distribution<float> coord(-20.0f, 20.0f), size(0.2f, 4.0f);
  for (int i = 0; i < kHandles; ++i) {
    handles[i].m_category = static_cast<u16>(i % 2 == 0 ? 1 : 2);
    handles[i].m_collidesWith = static_cast<u16>(i % 2 == 0 ? 2 : 1);
  }
  PairSet mirror;
  hkArray<hkpBroadPhaseHandlePair> added, removed;
  auto apply = [&] {
    for (const hkpBroadPhaseHandlePair& p : removed) ASSERT_EQ(mirror.erase(Key(p)), 1u);
    for (const hkpBroadPhaseHandlePair& p : added) ASSERT_TRUE(mirror.insert(Key(p)).second);
    added.clear();
    removed.clear();
  };
  auto expected = [&] {
    PairSet set;
    for (int i = 0; i < kHandles; ++i)
      for (int j = 0; j < kHandles; ++j) {
        if (!in[i] || !in[j] || i % 2 == j % 2 || !hkpBroadPhase::overlaps(boxes[i], boxes[j])) continue;
        const hkpBroadPhaseHandle* a = &handles[i];
        const hkpBroadPhaseHandle* b = &handles[j];
        if (b->m_id < a->m_id) std::swap(a, b);
        set.insert({a, b});
      }
    return set;
  };
  for (int round = 0; round < 60; ++round) {
    // Some handles come and go.
    for (int k = 0; k < 6; ++k) {
      const int i = static_cast<int>(rng() % kHandles);
      if (in[i]) {
        bp.removeObject(&handles[i], removed);
      } else {
        boxes[i] = Box(coord(rng), coord(rng) / 4, coord(rng), size(rng));
        bp.addObject(&handles[i], boxes[i], added);
      }
      in[i] = !in[i];
      apply();
    }
    // A random third moves and is handed over; of the rest, half are handed
    // over unchanged and half not at all (their boxes stay as they were).
    std::vector<hkpBroadPhaseHandle*> list;
    std::vector<hkAabb> listBoxes;
    for (int i = 0; i < kHandles; ++i) {
      const bool moves = rng() % 3 == 0;
      if (moves) boxes[i] = Box(coord(rng), coord(rng) / 4, coord(rng), size(rng));
      if (moves || rng() % 2 == 0) {
        list.push_back(&handles[i]);
        listBoxes.push_back(boxes[i]);
      }
    }
    bp.updateAabbs(list.data(), listBoxes.data(), static_cast<int>(list.size()), added, removed);
    apply();
    ASSERT_EQ(mirror, expected()) << "round " << round;
    ASSERT_EQ(bp.getNumPairs(), static_cast<int>(mirror.size()));
  }
}

TEST(KitBroadPhase, EachWorldOffersOne) {
  hkpWorldCinfo info;
  info.setBroadPhaseWorldSize(5000.0f);
  hkpWorld* world = new hkpWorld(info);
  ASSERT_NE(world->getBroadPhase(), nullptr);
  hkpBroadPhaseHandle h;
  hkArray<hkpBroadPhaseHandlePair> pairs;
  world->getBroadPhase()->addObject(&h, Box(0, 0, 0, 1), pairs);
  EXPECT_EQ(world->getBroadPhase()->getNumObjects(), 1);
  world->removeReference();  // a handle still in is only let go
}

}  // namespace
