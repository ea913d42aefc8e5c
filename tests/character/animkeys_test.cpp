/*
 * Checks how two neighbouring keys of an animation track turn into floats, and how packed
 * quaternion keys decode. A table of cases feeds one parameterised test: it writes each case's
 * keys into track bytes, views those bytes as a track, and calls the interpolators looked up by
 * key type for the value and both derivatives. The remaining tests need no shared state: they set
 * packed fields by hand, round-trip the disc writer's packing, and pin down the constant Bezier
 * segment and the closest-point search. Interpolators take a fraction of the segment, while key
 * times and closest-point times are in ticks.
 */
#include "character/animkeys.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "tests/character/anim_fixture.h"

namespace {

using animtest::AsTrack;
using animtest::FloatsNear;
using animtest::Key;
using animtest::TrackBytes;

// The quaternion (0, 0, s, s) is a quarter turn about z. Halfway from the identity is an eighth
// turn, (0, 0, sin 22.5, cos 22.5) = (0, 0, 0.38268343, 0.92387953), which the quaternion cases
// expect.
constexpr double kSin45Exact = 0.70710678;
// Marks output slots that nothing has written. A NaN also fails FloatsNear, whose test is a
// negated <=, so a component the interpolator skips can't pass as a value.
constexpr f32 kUnset = std::numeric_limits<f32>::quiet_NaN();

// One key type evaluated at t between two keys: the value, and the first and
// second derivatives (empty when the type has none: the table cell is null).
struct InterpCase {
  // Also becomes the test's name, with each character other than a letter or digit turned into
  // '_', so two names must still differ after that.
  const char* name;
  u8 type;
  // Values stand in the key type's own order: BezV has the in tangent, out tangent and point, SplV
  // the point, in control and out control.
  std::vector<Key> keys;
  // Fraction of the segment from 0 to 1, not ticks.
  f32 t;
  // Derivatives are taken by t, not by ticks: LinV going from 1 to 5 over 10 ticks has derivative
  // 4, not 0.4.
  std::vector<double> value, d, d2;
  // Applies to the value alone; the derivatives are compared within 1e-4.
  double tol = 1e-5;
};

// Bezier control points P0 (0,0,0), P1 (3,0,0), P2 (3,3,0), P3 (0,3,0); the
// segment lasts 3 ticks, so the tangents enter at their own length.
const std::vector<Key> kBezVKeys = {{0, {0, 0, 0, 3, 0, 0, 0, 0, 0}}, {3, {3, 0, 0, 0, 0, 0, 0, 3, 0}}};
// The same curve as kBezVKeys, but the controls are absolute points: (3,3,0) is P2 itself, not an
// offset from P3. The 9s fill the controls that face away from this segment, so reading one would
// spoil the result.
const std::vector<Key> kSplVKeys = {{0, {0, 0, 0, 9, 9, 9, 3, 0, 0}}, {3, {0, 3, 0, 3, 3, 0, 9, 9, 9}}};
// Catmull-Rom through B (1,0,0) and C (2,1,0) with A (0,0,0) before and D (3,1,0) after.
const std::vector<Key> kCatVKeys = {{0, {1, 0, 0, 0, 0, 0, 9, 9, 9}}, {10, {2, 1, 0, 9, 9, 9, 3, 1, 0}}};

// For the Bezier at t = 0.5, x = (0 + 3*3 + 3*3 + 0) / 8 = 2.25 and y = (0 + 0 + 3*3 + 3) / 8 =
// 1.5; at t = 0 the derivative is 3 * (P1 - P0) = (9, 0, 0). For Catmull-Rom at 0.5, x = (-0 + 9*1
// + 9*2 - 3) / 16 = 1.5. LinQ14 puts its second key at 160 because that type stores time in frames
// of 160 ticks.
const std::vector<InterpCase> kInterpCases = {
    {"LinF", ANIMKEY_LINF, {{0, {2}}, {4800, {6}}}, 0.25f, {3}, {}, {}},
    {"LinV", ANIMKEY_LINV, {{0, {1, 2, 3}}, {10, {5, 6, 7}}}, 0.5f, {3, 4, 5}, {4, 4, 4}, {}},
    {"LinV12", ANIMKEY_LINV12, {{0, {1, 2, 3}}, {10, {5, 6, 7}}}, 0.25f, {2, 3, 4}, {4, 4, 4}, {}},
    {"LinQ", ANIMKEY_LINQ, {{0, {0, 0, 0, 1}}, {10, {0, 0, kSin45Exact, kSin45Exact}}}, 0.5f, {0, 0, 0.38268343, 0.92387953},
     {}, {}},
    {"LinQV",
     ANIMKEY_LINQV,
     {{0, {0, 0, 0, 1, 0, 0, 0}}, {10, {0, 0, kSin45Exact, kSin45Exact, 2, 4, 6}}},
     0.5f,
     {0, 0, 0.38268343, 0.92387953, 1, 2, 3},
     {},
     {}},
    {"BezF", ANIMKEY_BEZF, {{0, {9, 3, 0}}, {3, {3, 9, 0}}}, 0.5f, {2.25}, {}, {}},
    {"BezV", ANIMKEY_BEZV, kBezVKeys, 0.5f, {2.25, 1.5, 0}, {0, 4.5, 0}, {-18, 0, 0}},
    {"BezV at the start", ANIMKEY_BEZV, kBezVKeys, 0.0f, {0, 0, 0}, {9, 0, 0}, {-18, 18, 0}},
    {"BezV13", ANIMKEY_BEZV13, kBezVKeys, 0.5f, {2.25, 1.5, 0}, {}, {}},
    {"TcbQ", ANIMKEY_TCBQ, {{0, {0, 0, 0, 1}}, {10, {0, 0, kSin45Exact, kSin45Exact}}}, 0.5f, {0, 0, 0.38268343, 0.92387953},
     {}, {}},
    {"SplV", ANIMKEY_SPLV, kSplVKeys, 0.5f, {2.25, 1.5, 0}, {0, 4.5, 0}, {-18, 0, 0}},
    {"SplV at the end", ANIMKEY_SPLV, kSplVKeys, 1.0f, {0, 3, 0}, {-9, 0, 0}, {-18, -18, 0}},
    {"LinQ16", ANIMKEY_LINQ16, {{0, {0, 0, 0, 1}}, {10, {0, 0, kSin45Exact, kSin45Exact}}}, 0.5f,
     {0, 0, 0.38268343, 0.92387953}, {}, {}, 1e-4},
    // 0.7071 packs to 90 / 127, which a slerp at t = 1 returns unnormalised.
    {"LinQ8", ANIMKEY_LINQ8, {{0, {0, 0, 0, 1}}, {10, {0, 0, kSin45Exact, kSin45Exact}}}, 1.0f,
     {0, 0, 90.0 / 127, 90.0 / 127}, {}, {}},
    {"LinQ14", ANIMKEY_LINQ14, {{0, {0, 0, 0, 1}}, {160, {0, 0, kSin45Exact, kSin45Exact}}}, 0.5f,
     {0, 0, 0.38268343, 0.92387953}, {}, {}, 1e-4},
    {"CatV", ANIMKEY_CATV, kCatVKeys, 0.5f, {1.5, 0.5, 0}, {1, 1.25, 0}, {}},
    {"CatV passes its points", ANIMKEY_CATV, kCatVKeys, 1.0f, {2, 1, 0}, {1, 0.5, 0}, {}},
    {"StpV before the end", ANIMKEY_STPV, {{0, {1, 2, 3}}, {10, {4, 5, 6}}}, 0.999f, {1, 2, 3}, {}, {}},
    {"StpV at the end", ANIMKEY_STPV, {{0, {1, 2, 3}}, {10, {4, 5, 6}}}, 1.0f, {4, 5, 6}, {}, {}},
};

class InterpolatorTest : public testing::TestWithParam<InterpCase> {};

TEST_P(InterpolatorTest, MatchesHandComputedValues) {
  const InterpCase& c = GetParam();
  // The track is only a view of these bytes, so they must outlive every use of the keys.
  std::vector<u8> bytes = TrackBytes(c.type, c.keys);
  const AnimTrack* track = AsTrack(bytes);
  const AnimKey* k0 = AnimTrack_Key(track, 0);
  const AnimKey* k1 = AnimTrack_Key(track, 1);
  // Must hold before going on: the size of the expected value also picks the slot checked for
  // overrun.
  ASSERT_EQ(AnimKeyType_OutputFloats(c.type), c.value.size());

  // The widest output in the table is LinQV's 7 floats, which leaves one slot to catch a write
  // past the end.
  f32 out[8];
  std::fill(std::begin(out), std::end(out), kUnset);
  AnimKeyType_Interpolator(c.type)(c.t, k0, k1, out);
  EXPECT_TRUE(FloatsNear(out, c.value, c.tol)) << "value";
  EXPECT_TRUE(std::isnan(out[c.value.size()])) << "nothing past the type's output";

  const std::vector<double>* derivatives[2] = {&c.d, &c.d2};
  const AnimKeyInterpFn fns[2] = {AnimKeyType_InterpolatorD(c.type), AnimKeyType_InterpolatorD2(c.type)};
  for (int k = 0; k < 2; ++k) {
    // An empty list means the type must have no such function; the call below would go through a
    // null pointer.
    if (derivatives[k]->empty()) {
      EXPECT_EQ(fns[k], nullptr) << "derivative " << k + 1;
      continue;
    }
    ASSERT_NE(fns[k], nullptr) << "derivative " << k + 1;
    fns[k](c.t, k0, k1, out);
    EXPECT_TRUE(FloatsNear(out, *derivatives[k], 1e-4)) << "derivative " << k + 1;
  }
}

INSTANTIATE_TEST_SUITE_P(EveryKeyType, InterpolatorTest, testing::ValuesIn(kInterpCases),
                         [](const testing::TestParamInfo<InterpCase>& info) {
                           // GoogleTest takes only letters, digits and underscores here: "BezV at
                           // the start" becomes BezV_at_the_start.
                           return animtest::CaseName(info.param.name);
                         });

TEST(AnimKeysTest, TypesWithoutKeysHaveNoInterpolatorAndNotesWriteNothing) {
  for (u8 type : {6, 7}) {
    EXPECT_FALSE(AnimKeyType_IsValid(type));
    EXPECT_EQ(AnimKeyType_Interpolator(type), nullptr);
  }
  EXPECT_FALSE(AnimKeyType_IsValid(ANIMKEY_NUM_TYPES));
  f32 out[4] = {kUnset, kUnset, kUnset, kUnset};
  // Notes do have a callable interpolator, unlike types 6 and 7. It must cope with null keys and
  // leave the output alone.
  AnimKeyType_Interpolator(ANIMKEY_NOTE)(0.5f, nullptr, nullptr, out);
  EXPECT_TRUE(std::isnan(out[0]));
}

TEST(AnimKeysTest, PackedQuaternionsDecode) {
  KeyLinQ16 q16{};
  q16.x = 32767;
  q16.y = -32767;
  // The divisor is 32767, so -32768 decodes to about -1.00003. Code that needs a component within
  // [-1, 1] can't rely on the decoder for it.
  q16.z = -32768;
  const Q_t d16 = KeyLinQ16_Decode(&q16);
  EXPECT_EQ(d16.x, 1.0f);
  EXPECT_EQ(d16.y, -1.0f);
  EXPECT_LT(d16.z, -1.0f) << "the most negative value lies just below -1";
  EXPECT_FLOAT_EQ(d16.z, -32768.0f / 32767.0f);

  KeyLinQ8 q8{};
  q8.x = 127;
  q8.w = -127;
  EXPECT_EQ(KeyLinQ8_Decode(&q8).x, 1.0f);
  EXPECT_EQ(KeyLinQ8_Decode(&q8).w, -1.0f);

  // Byte 6 = 0x40 with no low bits gives w = 16384; the two low bits of byte 1
  // add 192 to w and stay in x.
  KeyLinQ14 q14{};
  // wHigh is the top byte of w: 0x40 << 8 = 16384.
  q14.wHigh = 0x40;
  q14.frame = 7;
  EXPECT_EQ(KeyLinQ14_W(&q14), 16384);
  EXPECT_FLOAT_EQ(KeyLinQ14_Decode(&q14).w, 16384.0f / 32767.0f);
  EXPECT_EQ(AnimKey_Time(ANIMKEY_LINQ14, reinterpret_cast<const AnimKey*>(&q14)), 7 * 160.0f);
  // The low two bits of x double as bits 7-6 of w: 3 << 6 = 192. They aren't masked out of x,
  // which still decodes from the full 3.
  q14.x = 3;
  EXPECT_EQ(KeyLinQ14_W(&q14), 16384 + 192);
  EXPECT_FLOAT_EQ(KeyLinQ14_Decode(&q14).x, 3.0f / 32767.0f);
  q14.y = 2;  // bits 5-4
  q14.z = 1;  // bits 3-2
  EXPECT_EQ(KeyLinQ14_W(&q14), 16384 + 192 + 32 + 4);
  // 0xC000 + 0xC0 + 0x20 + 0x04 = 0xC0E4, which reads as -16156 in 16 signed bits.
  q14.wHigh = 0xC0;  // w is signed
  EXPECT_EQ(KeyLinQ14_W(&q14), static_cast<s16>(0xC0E4));
}

TEST(AnimKeysTest, PackedWritersRoundTrip) {
  const Q_t q{0.1f, -0.2f, 0.3f, 0.927362f};
  const KeyLinQ14 key = discwriter::PackLinQ14(3, q);
  const Q_t back = KeyLinQ14_Decode(&key);
  // Two low bits of x, y and z are given up to w, an error of up to 3 steps before rounding; w
  // itself keeps no bits 1-0, so it moves in steps of 4.
  EXPECT_NEAR(back.x, q.x, 4.0 / 32767);
  EXPECT_NEAR(back.y, q.y, 4.0 / 32767);
  EXPECT_NEAR(back.z, q.z, 4.0 / 32767);
  EXPECT_NEAR(back.w, q.w, 4.0 / 32767);
  // 2.0 would need 65534, beyond 16 signed bits. Clamping keeps the sign, and -2.0 stops at -32767
  // rather than -32768.
  const KeyLinQ16 key16 = discwriter::PackLinQ16(0, Q_t{2.0f, -2.0f, 0, 0});
  EXPECT_EQ(key16.x.get(), 32767) << "clamped";
  EXPECT_EQ(key16.y.get(), -32767);
}

TEST(AnimKeysTest, EqualBezierKeysWithoutTangentsAreConstant) {
  // With zero tangents and equal points, the four control points coincide, so the curve stays put
  // and its derivative is zero at any t.
  std::vector<u8> bytes = TrackBytes(ANIMKEY_BEZV, {{0, {0, 0, 0, 0, 0, 0, 1, 2, 3}}, {90, {0, 0, 0, 0, 0, 0, 1, 2, 3}}});
  const AnimTrack* track = AsTrack(bytes);
  for (f32 t : {0.0f, 0.3f, 1.0f}) {
    f32 out[3];
    KeyBezV_Interp(t, AnimTrack_Key(track, 0), AnimTrack_Key(track, 1), out);
    EXPECT_TRUE(FloatsNear(out, {1, 2, 3}));
    KeyBezV_InterpD(t, AnimTrack_Key(track, 0), AnimTrack_Key(track, 1), out);
    EXPECT_TRUE(FloatsNear(out, {0, 0, 0}));
  }
}

// Closest points are measured against the chord between the keys' values.
TEST(AnimKeysTest, FindClosestMeasuresTheChord) {
  for (u8 type : {ANIMKEY_BEZV, ANIMKEY_SPLV}) {
    std::vector<u8> bytes = TrackBytes(type, type == ANIMKEY_BEZV ? kBezVKeys : kSplVKeys);
    const AnimTrack* track = AsTrack(bytes);
    const AnimKeyFindClosestFn find = AnimKeyType_FindClosest(type);
    ASSERT_NE(find, nullptr);
    f32 dist = 0, time = 0;
    // The chord runs from (0,0,0) to (0,3,0), so the nearest point is (0,1.5,0), at distance 1 and
    // tick 1.5. The curve itself passes (2.25,1.5,0) there, which would give another distance.
    const V_t point{1, 1.5f, 0};
    find(&point, AnimTrack_Key(track, 0), AnimTrack_Key(track, 1), &dist, &time);
    EXPECT_FLOAT_EQ(dist, 1.0f) << int{type};
    EXPECT_FLOAT_EQ(time, 1.5f);
    const V_t beyond{0, 5, 0};
    find(&beyond, AnimTrack_Key(track, 0), AnimTrack_Key(track, 1), &dist, &time);
    // The result is a squared distance: from (0,5,0) to the chord's end (0,3,0) is 2, reported as
    // 4.
    EXPECT_FLOAT_EQ(dist, 4.0f);
    EXPECT_FLOAT_EQ(time, 3.0f) << "clamped to the second key";
  }
  for (u8 type = 0; type < ANIMKEY_NUM_TYPES; ++type) {
    if (type != ANIMKEY_BEZV && type != ANIMKEY_SPLV) {
      EXPECT_EQ(AnimKeyType_FindClosest(type), nullptr);
    }
  }
}

}  // namespace
