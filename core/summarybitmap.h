// A set of small integers kept as a bitmap with summary levels above it: each
// bit of a level says whether the 64-bit word below it has any bit set. The
// nearest member below or at-or-above any position is then found by scanning
// one word per level, however large and sparse the set is.
#pragma once

#include <array>
#include <bit>
#include <vector>

#include "host/types.h"

class SummaryBitmap {
 public:
  static constexpr u32 kNone = 0xFFFFFFFF;

  // An empty set of the integers 0 to bits - 1.
  explicit SummaryBitmap(u32 bits) {
    std::array<u64, kMaxLevels> starts{};
    u64 count = bits;
    u64 total = 0;
    do {
      // One spare word per level keeps the word of position `bits` in range.
      const u64 words = count / 64 + 1;
      starts[mLevelCount] = total;
      mLevelWords[mLevelCount] = words;
      ++mLevelCount;
      total += words;
      count = words;
    } while (count > 1);
    mWords.assign(total, 0);
    for (u32 level = 0; level < mLevelCount; ++level) mLevels[level] = mWords.data() + starts[level];
  }

  SummaryBitmap(const SummaryBitmap&) = delete;
  SummaryBitmap& operator=(const SummaryBitmap&) = delete;

  // Set and Clear touch every level, with no branch on the data: the caller's
  // pattern of members is seldom predictable, and a level is one word.
  void Set(u32 i) {
    u64 pos = i;
    for (u32 level = 0; level < mLevelCount; ++level) {
      mLevels[level][pos / 64] |= u64{1} << (pos % 64);
      pos /= 64;
    }
  }

  void Clear(u32 i) { ClearIf(i, true); }

  bool Contains(u32 i) const { return (mLevels[0][i / 64] >> (i % 64) & 1) != 0; }

  // Clears i when `clear` holds, without a branch on it.
  void ClearIf(u32 i, bool clear) {
    u64 pos = i;
    u64 emptied = clear;  // 1 while the word below became empty
    for (u32 level = 0; level < mLevelCount; ++level) {
      u64& word = mLevels[level][pos / 64];
      word &= ~(emptied << (pos % 64));
      emptied &= static_cast<u64>(word == 0);
      pos /= 64;
    }
  }

  // The largest member below i (i may be the size of the set), or kNone.
  u32 Below(u32 i) const {
    // Most answers lie in i's word or in a word the first summary word knows
    // of: both are tried before any branch.
    const u64 inWord = mLevels[0][i / 64] & ((u64{1} << (i % 64)) - 1);
    if (mLevelCount == 1) return inWord != 0 ? i / 64 * 64 + 63 - static_cast<u32>(std::countl_zero(inWord)) : kNone;
    const u64 word = i / 64;
    const u64 earlierWords = mLevels[1][word / 64] & ((u64{1} << (word % 64)) - 1);
    const u64 nearestWord = word / 64 * 64 + 63 - static_cast<u64>(std::countl_zero(earlierWords | 1));
    if ((inWord | earlierWords) == 0) return BelowFromLevel(2, word / 64);
    // Masks, not a branch: which of the two holds the answer is a coin toss.
    const u64 here = u64{0} - static_cast<u64>(inWord != 0);
    const u64 foundWord = (word & here) | (nearestWord & ~here);
    const u64 bits = (inWord & here) | (mLevels[0][nearestWord] & ~here);
    return static_cast<u32>(foundWord * 64 + 63 - static_cast<u64>(std::countl_zero(bits)));
  }

  // The smallest member at or above i, or kNone.
  u32 AtOrAbove(u32 i) const {
    if (i / 64 < mLevelWords[0]) {
      const u64 bits = mLevels[0][i / 64] & (~u64{0} << (i % 64));
      if (bits != 0) return i / 64 * 64 + static_cast<u32>(std::countr_zero(bits));
    }
    return AtOrAboveFromLevel(1, i / 64 + 1);
  }

 private:
  // Below and AtOrAbove once the members' word had none: look for the nearest
  // non-empty word one level up (pos is a word index of the level below), then
  // come down taking the nearest bit of each word.
  u32 BelowFromLevel(u32 level, u64 pos) const {
    for (;; ++level) {
      if (level == mLevelCount) return kNone;
      const u64 bits = mLevels[level][pos / 64] & ((u64{1} << (pos % 64)) - 1);
      if (bits != 0) {
        pos = pos / 64 * 64 + 63 - static_cast<u64>(std::countl_zero(bits));
        break;
      }
      pos /= 64;
    }
    while (level-- > 0) pos = pos * 64 + 63 - static_cast<u64>(std::countl_zero(mLevels[level][pos]));
    return static_cast<u32>(pos);
  }

  u32 AtOrAboveFromLevel(u32 level, u64 pos) const {
    for (;; ++level) {
      if (level == mLevelCount || pos / 64 >= mLevelWords[level]) return kNone;
      const u64 bits = mLevels[level][pos / 64] & (~u64{0} << (pos % 64));
      if (bits != 0) {
        pos = pos / 64 * 64 + static_cast<u64>(std::countr_zero(bits));
        break;
      }
      pos = pos / 64 + 1;
    }
    while (level-- > 0) pos = pos * 64 + static_cast<u64>(std::countr_zero(mLevels[level][pos]));
    return static_cast<u32>(pos);
  }

  static constexpr u32 kMaxLevels = 6;  // 2^32 members need six levels of 64

  std::vector<u64> mWords;                    // every level's words
  std::array<u64*, kMaxLevels> mLevels{};     // each level in mWords, the members' level first
  std::array<u64, kMaxLevels> mLevelWords{};  // words of each level
  u32 mLevelCount = 0;
};
