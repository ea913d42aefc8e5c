/*
 * Builds small tracks in memory and checks how the AnimTrack functions evaluate, differentiate,
 * search and validate them. TrackBytes lays the keys out as raw bytes and AsTrack views those
 * bytes as a track, so the vector has to outlive the calls made through the view. The caller owns
 * the cursor, a hint of where to search that may be stale, and the tests pin what it holds
 * afterwards. Outputs are often seeded with odd values, so that a call that must write nothing can
 * be told from one that wrote zero.
 */
#include "character/animtrack.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "tests/character/anim_fixture.h"

namespace {

using animtest::AsTrack;
using animtest::FloatsNear;
using animtest::Key;
using animtest::TrackBytes;

constexpr u8 kHold = 0, kRepeat = 1;

// A float track evaluated at a time: the value, the fraction and the cursor
// it leaves.
struct SliceCase {
  const char* what;
  std::vector<Key> keys;
  u8 before, after;
  f32 time;
  // Segment hint going in; cursorAfter is the index expected back, which is 0 for a one-key track
  // even when 3 went in.
  u16 cursor;
  f32 value, frac;
  u16 cursorAfter;
};

const std::vector<Key> kTwo = {{0, {0}}, {100, {10}}};
// Neighbouring segments differ in slope (0.1, 0.2 and 0.1 per tick), so a wrong segment shows up
// as a wrong value.
const std::vector<Key> kFour = {{0, {0}}, {100, {10}}, {200, {30}}, {400, {50}}};

// Repeating folds the time by the length from first to last key, 400 ticks for kFour: 550 becomes
// 150, half way through segment 1, giving 20; -850 plus three lengths becomes 350, three quarters
// through segment 2, giving 30 + 0.75 * 20 = 45. Held past the end, kFour leaves the cursor on its
// last key, 3, while the two-key track leaves it at 0; both report a fraction of 1.
const std::vector<SliceCase> kSliceCases = {
    {"two keys inside", kTwo, kHold, kHold, 30, 0, 3, 0.3f, 0},
    {"two keys past the end hold the last", kTwo, kHold, kHold, 150, 0, 10, 1, 0},
    {"two keys past the end repeat", kTwo, kHold, kRepeat, 150, 0, 5, 0.5f, 0},
    {"two keys before the start hold the first", kTwo, kHold, kHold, -30, 0, 0, 0, 0},
    {"two keys before the start repeat", kTwo, kRepeat, kHold, -30, 0, 7, 0.7f, 0},
    {"repeating more than a length before the start", kTwo, kRepeat, kHold, -130, 0, 7, 0.7f, 0},
    {"one key", {{50, {4}}}, kRepeat, kRepeat, 999, 3, 4, 0, 0},
    {"search forward", kFour, kHold, kHold, 300, 0, 40, 0.5f, 2},
    {"search back", kFour, kHold, kHold, 50, 2, 5, 0.5f, 0},
    {"a stale cursor is clamped", kFour, kHold, kHold, 150, 1000, 20, 0.5f, 1},
    {"before the start without repetition", kFour, kHold, kHold, -10, 2, 0, 0, 0},
    {"past the end without repetition", kFour, kHold, kHold, 500, 0, 50, 1, 3},
    {"past the end repeating", kFour, kHold, kRepeat, 550, 0, 20, 0.5f, 1},
    {"far before the start repeating", kFour, kRepeat, kHold, -850, 0, 45, 0.75f, 2},
    // Keys at one time: the fraction is 0 and nothing repeats over no length.
    {"a pair at one time", {{0, {0}}, {100, {10}}, {100, {20}}, {200, {30}}}, kHold, kHold, 100, 1, 10, 0, 1},
    {"a track at one time", {{100, {1}}, {100, {2}}}, kRepeat, kRepeat, 500, 0, 1, 0, 0},
    {"a track at one time, before it", {{100, {1}}, {100, {2}}, {100, {3}}}, kRepeat, kRepeat, 50, 0, 1, 0, 0},
};

class SliceTest : public testing::TestWithParam<SliceCase> {};

TEST_P(SliceTest, FindsTheKeysAroundTheTime) {
  const SliceCase& c = GetParam();
  std::vector<u8> bytes = TrackBytes(ANIMKEY_LINF, c.keys, c.before, c.after);
  u16 cursor = c.cursor;
  f32 time = c.time;
  f32 value = -999;
  const f32 frac = AnimTrack_Interp(AsTrack(bytes), &cursor, &time, &value);
  EXPECT_FLOAT_EQ(value, c.value);
  EXPECT_FLOAT_EQ(frac, c.frac);
  EXPECT_EQ(cursor, c.cursorAfter);
  // Compared exactly: even a repeated time must come back untouched while
  // ANIMTRACK_FLAG_WRITE_TIME is clear.
  EXPECT_EQ(time, c.time) << "no write-back without its flag";
}

INSTANTIATE_TEST_SUITE_P(Tracks, SliceTest, testing::ValuesIn(kSliceCases),
                         [](const testing::TestParamInfo<SliceCase>& info) { return animtest::CaseName(info.param.what); });

TEST(AnimTrackTest, RepeatedTimeIsWrittenBackOnRequest) {
  std::vector<u8> bytes = TrackBytes(ANIMKEY_LINF, kTwo, kHold, kRepeat);
  AsTrack(bytes)->flags |= ANIMTRACK_FLAG_WRITE_TIME;
  u16 cursor = 0;
  // 250 less two lengths of 100 is 50, the time written back; the value there is 5.
  f32 time = 250, value = 0;
  AnimTrack_Interp(AsTrack(bytes), &cursor, &time, &value);
  EXPECT_FLOAT_EQ(time, 50);
  EXPECT_FLOAT_EQ(value, 5);
}

TEST(AnimTrackTest, TracksWithoutKeysOrDerivativesWriteNothing) {
  std::vector<u8> empty = TrackBytes(ANIMKEY_LINV, {});
  std::vector<u8> quats = TrackBytes(ANIMKEY_LINQ, {{0, {0, 0, 0, 1}}, {10, {0, 0, 0, 1}}});
  // Cursor 5 is out of range for both tracks, so its staying 5 shows that these calls return
  // before they clamp or search.
  u16 cursor = 5;
  f32 time = 3;
  f32 out[4] = {-1, -1, -1, -1};
  EXPECT_EQ(AnimTrack_Interp(AsTrack(empty), &cursor, &time, out), 0.0f);
  EXPECT_EQ(AnimTrack_InterpD(AsTrack(quats), &cursor, 5, out), 0.0f);
  EXPECT_EQ(AnimTrack_InterpD2(AsTrack(quats), &cursor, 5, out), 0.0f);
  EXPECT_TRUE(FloatsNear(out, {-1, -1, -1, -1}));
  EXPECT_EQ(cursor, 5);
}

TEST(AnimTrackTest, DerivativesAndNormalsFollowTheSlice) {
  // A straight spline along x with normals turning from y to x.
  std::vector<u8> bytes = TrackBytes(
      ANIMKEY_SPLV, {{0, {0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 1, 0}}, {30, {3, 0, 0, 2, 0, 0, 3, 0, 0, 1, 0, 0}}}, kHold,
      kHold, true);
  u16 cursor = 0;
  f32 out[3];
  // Control points at x = 0, 1, 2 and 3 make x = 3u, so the derivative is 3 per unit of the
  // fraction, not 0.1 per tick.
  EXPECT_FLOAT_EQ(AnimTrack_InterpD(AsTrack(bytes), &cursor, 15, out), 0.5f);
  EXPECT_TRUE(FloatsNear(out, {3, 0, 0}));
  V_t normal{};
  EXPECT_FLOAT_EQ(SplVTrack_InterpN(AsTrack(bytes), &cursor, 15, &normal), 0.5f);
  EXPECT_TRUE(animtest::VNear(normal, {0.70710678f, 0.70710678f, 0}));

  std::vector<u8> plain = TrackBytes(ANIMKEY_SPLV, {{0, {0, 0, 0, 0, 0, 0, 1, 0, 0}}, {30, {3, 0, 0, 2, 0, 0, 3, 0, 0}}});
  normal = V_t{9, 9, 9};
  SplVTrack_InterpN(AsTrack(plain), &cursor, 15, &normal);
  EXPECT_TRUE(animtest::VNear(normal, {9, 9, 9})) << "keys without normals write nothing";
}

// A polyline (0,0,0) -> (10,0,0) -> (10,10,0) at ticks 0, 100 and 200.
std::vector<u8> Corner() { return TrackBytes(ANIMKEY_LINV, {{0, {0, 0, 0}}, {100, {10, 0, 0}}, {200, {10, 10, 0}}}); }

TEST(AnimTrackTest, HitSphereFindsTheNearestSegment) {
  std::vector<u8> bytes = Corner();
  struct {
    Sphere sphere;
    int hit;
    // dist is the squared distance to the nearest point, and t0 and t1 are the times of the keys
    // around it. For the third sphere the first segment is 0.6 away and the second 0.5, so dist is
    // 0.25 and the time 100 + 6 = 106.
    f32 time, dist, t0, t1;
  } cases[] = {
      {{{5, 1, 0}, 2}, 1, 50, 1, 0, 100},
      {{{9, 7, 0}, 2}, 1, 170, 1, 100, 200},
      {{{9.5f, 0.6f, 0}, 2}, 1, 106, 0.25f, 100, 200},  // both segments meet it; the nearer wins
      {{{5, 5, 0}, 2}, 0, 0, 0, 0, 0},
      {{{10, 0, 0}, 1}, 0, 0, 0, 0, 0},  // nearest points only at the segments' ends
  };
  for (const auto& c : cases) {
    f32 time = 0, dist = 0, t0 = 0, t1 = 0;
    ASSERT_EQ(AnimTrack_HitSphere(AsTrack(bytes), &c.sphere, &time, &dist, &t0, &t1), c.hit)
        << c.sphere.centre.x << ", " << c.sphere.centre.y;
    if (!c.hit) continue;
    EXPECT_NEAR(time, c.time, 1e-3);
    EXPECT_NEAR(dist, c.dist, 1e-5);
    EXPECT_EQ(t0, c.t0);
    EXPECT_EQ(t1, c.t1);
  }
  std::vector<u8> floats = TrackBytes(ANIMKEY_LINF, {{0, {0}}, {100, {10}}});
  const Sphere anywhere{{0, 0, 0}, 100};
  f32 time = 0, dist = 0;
  EXPECT_EQ(AnimTrack_HitSphere(AsTrack(floats), &anywhere, &time, &dist, nullptr, nullptr), 0)
      << "keys shorter than four words";
}

// A path along x through 0, 10, 20 and 30 at ticks 0, 100, 200 and 300.
std::vector<u8> Path(u8 type) {
  std::vector<Key> keys;
  for (int i = 0; i < 4; ++i) {
    const f32 x = 10.0f * i;
    // Control points (splv) or tangents (bezv) far off the path: only the
    // keys' values count.
    if (type == ANIMKEY_SPLV) {
      // The position comes first in a splv key and last in a bezv key; a search reading the wrong
      // triple would land near 50 or -50.
      keys.push_back({100.0f * i, {x, 0, 0, 50, 50, 50, -50, 50, 50}});
    } else {
      keys.push_back({100.0f * i, {50, 50, 50 * (i % 2 ? 1.0f : -1.0f), -50, 50, 50, x, 0, 0}});
    }
  }
  return TrackBytes(type, keys);
}

TEST(AnimTrackTest, FindClosestSearchesTheRangeAndReportsPointsBeyondIt) {
  struct {
    V_t point;
    int cursor;  // -1: none
    // How many keys to search on either side of the cursor; 0 searches from the cursor on, and
    // without a cursor the whole path is searched.
    int window;
    int result;
    // dist is squared here too: from x = 5 to the first key searched at x = 20 is 15, giving 225.
    // A point beyond the range gives result 0 but still the time and distance of the end key.
    f32 time, dist;
    int cursorAfter;
  } cases[] = {
      {{15, 2, 0}, -1, 0, 1, 150, 4, -1},
      {{-5, 0, 0}, -1, 0, 0, 0, 25, -1},   // before the first key
      {{35, 1, 0}, -1, 0, 0, 300, 26, -1}, // after the last key
      {{5, 0, 0}, 2, 0, 0, 200, 225, 2},   // from the cursor on: before segment 2
      {{25, 1, 0}, 1, 1, 0, 200, 26, 1},   // keys 0 to 2: past the window's end
      {{12, 1, 0}, 1, 1, 1, 120, 1, 1},
      {{12, 1, 0}, 900, 0, 0, 200, 65, 2}, // a stale cursor is clamped to the last segment
  };
  for (u8 type : {ANIMKEY_SPLV, ANIMKEY_BEZV}) {
    std::vector<u8> bytes = Path(type);
    for (const auto& c : cases) {
      u16 cursor = static_cast<u16>(c.cursor);
      f32 time = -1, dist = -1;
      EXPECT_EQ(AnimTrack_FindClosest(AsTrack(bytes), &c.point, c.cursor < 0 ? nullptr : &cursor, c.window, &time,
                                      &dist),
                c.result)
          << int{type} << " point x " << c.point.x << " cursor " << c.cursor;
      EXPECT_NEAR(time, c.time, 1e-3);
      EXPECT_NEAR(dist, c.dist, 1e-3);
      if (c.cursor >= 0) {
        EXPECT_EQ(cursor, c.cursorAfter);
      }
    }
  }
  // An unsupported track type still writes the outputs: time 0 and a distance of 1e8, which reads
  // as a very distant point.
  std::vector<u8> vectors = Corner();
  const V_t point{1, 1, 1};
  f32 time = -1, dist = -1;
  EXPECT_EQ(AnimTrack_FindClosest(AsTrack(vectors), &point, nullptr, 0, &time, &dist), 0) << "no chord measure";
  EXPECT_EQ(dist, 1e8f);
  EXPECT_EQ(time, 0.0f);
}

// Outside input: a track is checked before anything evaluates it.
TEST(AnimTrackTest, CheckRefusesTracksThatCannotBeEvaluatedSafely) {
  std::vector<u8> good = TrackBytes(ANIMKEY_LINV, {{0, {1, 2, 3}}, {10, {4, 5, 6}}});
  EXPECT_TRUE(AnimTrack_Check(AsTrack(good), good.size()));

  struct {
    const char* what;
    u8 keyType, keyWords;
    u16 numKeys;
    // The size told to the check; the header takes 8 bytes. The unknown types fit exactly, 8 + 2 *
    // 16 = 40, and two eight-word notes need 72 of the 100, so the size is not what refuses them.
    size_t bytes;
  } bad[] = {
      {"header does not fit", ANIMKEY_LINV, 4, 0, 7},
      {"key type unknown", 6, 4, 2, 40},
      {"key type unknown", 7, 4, 2, 40},
      {"key type unknown", ANIMKEY_NUM_TYPES, 4, 2, 40},
      {"key type unknown", 255, 4, 2, 40},
      {"keys shorter than their layout", ANIMKEY_LINV, 3, 2, 40},
      {"keys shorter than their layout", ANIMKEY_NOTE, 8, 2, 100},
      {"keys past the end", ANIMKEY_LINV, 4, 3, 40},
      {"keys past the end", ANIMKEY_LINV, 255, 0xFFFF, 40},
  };
  for (const auto& c : bad) {
    std::vector<u8> bytes = good;
    AsTrack(bytes)->keyType = c.keyType;
    AsTrack(bytes)->keyWords = c.keyWords;
    AsTrack(bytes)->numKeys = c.numKeys;
    const char* why = nullptr;
    EXPECT_FALSE(AnimTrack_Check(AsTrack(bytes), c.bytes, &why)) << c.what;
    EXPECT_NE(why, nullptr);
  }
  // Keys may carry words their type does not read.
  std::vector<u8> wide = good;
  AsTrack(wide)->keyWords = 5;
  AsTrack(wide)->numKeys = 1;
  EXPECT_TRUE(AnimTrack_Check(AsTrack(wide), 8 + 20));

  // Sets the flag that the copy below inherits, so the later check proves that AnimTrack_MakeEmpty
  // clears it.
  AnimTrack_Prepare(AsTrack(good), 0, 0);
  EXPECT_TRUE(AsTrack(good)->flags & ANIMTRACK_FLAG_PREPARED);

  // A refused track is emptied; evaluating it then does nothing, whatever its
  // header's key type.
  std::vector<u8> refused = good;
  // The unknown type stays in the header, so the functions called below have to look at the key
  // count before they choose by type.
  AsTrack(refused)->keyType = 200;
  AnimTrack_MakeEmpty(AsTrack(refused));
  EXPECT_EQ(AsTrack(refused)->numKeys, 0);
  EXPECT_FALSE(AsTrack(refused)->flags & ANIMTRACK_FLAG_PREPARED);
  u16 cursor = 0;
  f32 time = 10, out[4] = {-1, -1, -1, -1}, dist = 0;
  const V_t point{0, 0, 0};
  const Sphere sphere{{0, 0, 0}, 100};
  EXPECT_EQ(AnimTrack_Interp(AsTrack(refused), &cursor, &time, out), 0.0f);
  EXPECT_EQ(AnimTrack_InterpD(AsTrack(refused), &cursor, time, out), 0.0f);
  EXPECT_EQ(AnimTrack_InterpD2(AsTrack(refused), &cursor, time, out), 0.0f);
  EXPECT_EQ(AnimTrack_FindClosest(AsTrack(refused), &point, &cursor, 1, &time, &dist), 0);
  EXPECT_EQ(AnimTrack_HitSphere(AsTrack(refused), &sphere, &time, &dist, nullptr, nullptr), 0);
  EXPECT_TRUE(FloatsNear(out, {-1, -1, -1, -1}));
}

}  // namespace
