/*
 * Checks the vector, quaternion and matrix routines and fixes the conventions they share. Vectors
 * are rows multiplied from the left, row 3 of a matrix holds the translation, and in a product the
 * left matrix acts first. A quaternion turns a vector one way in Q_RotateV and the opposite way
 * through Mtx_Q, so code that mixes the two has to conjugate. SampleQuaternions supplies the turns
 * for the round-trip and agreement tests, and several calls write over their own input to show
 * that this works.
 */
#include "core/snipmath.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "tests/core/mathtest.h"

namespace {

using mathtest::Identity;
using mathtest::kTol;
using mathtest::VNear;

const f32 kPi = std::numbers::pi_v<f32>;
const f32 kHalfPi = kPi / 2;
// Both the sine and the cosine of 45 degrees, and so the z and w of a quarter turn about Z.
const f32 kSin45 = std::sqrt(0.5f);

// Quaternion turning by angle about a (not necessarily unit) axis, as Q_RotateV uses it.
Q_t AxisAngle(V_t axis, f32 angle) {
  // The axis is a copy, so the caller's is not changed. Without this step (1, 1, 0) would give a
  // quaternion that is not of unit length.
  V_Norm(&axis);
  const f32 s = std::sin(angle / 2);
  return Q_t{axis.x * s, axis.y * s, axis.z * s, std::cos(angle / 2)};
}

// For a unit quaternion this is the opposite turn.
Q_t Conjugate(const Q_t& q) { return Q_t{-q.x, -q.y, -q.z, q.w}; }

// The result applies a to a row vector first, then b.
Mtx_t Concat(const Mtx_t& a, const Mtx_t& b) {
  Mtx_t ab;
  PSMTX44Concat(a.m, b.m, ab.m);
  return ab;
}

::testing::AssertionResult QNear(const Q_t& got, const Q_t& want, f32 tol = kTol) {
  if (std::fabs(got.x - want.x) <= tol && std::fabs(got.y - want.y) <= tol && std::fabs(got.z - want.z) <= tol &&
      std::fabs(got.w - want.w) <= tol)
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "got (" << got.x << ", " << got.y << ", " << got.z << ", " << got.w
                                       << "), want (" << want.x << ", " << want.y << ", " << want.z << ", "
                                       << want.w << ")";
}

::testing::AssertionResult MtxNear(const Mtx_t& got, const Mtx_t& want, f32 tol = kTol) {
  // The test is written as not within tolerance, so a NaN element fails instead of slipping
  // through. A tolerance of 0 asks for equal values.
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c)
      if (!(std::fabs(got.m[r][c] - want.m[r][c]) <= tol))
        return ::testing::AssertionFailure()
               << "m[" << r << "][" << c << "] is " << got.m[r][c] << ", want " << want.m[r][c];
  return ::testing::AssertionSuccess();
}

// A spread of unit quaternions: identity, half turns about each axis (each
// branch of Q_Mtx), a half turn about a diagonal (tied diagonal elements) and
// general turns.
std::vector<Q_t> SampleQuaternions() {
  return {
      Q_t{0, 0, 0, 1},
      AxisAngle({1, 0, 0}, kPi),
      AxisAngle({0, 1, 0}, kPi),
      AxisAngle({0, 0, 1}, kPi),
      AxisAngle({1, 1, 0}, kPi),
      AxisAngle({0, 0, 1}, kHalfPi),
      AxisAngle({1, 2, 3}, 0.7f),
      AxisAngle({-2, 0.5f, 1}, 2.5f),
      AxisAngle({0.3f, -1, -0.2f}, -1.9f),
      AxisAngle({1, 1, 1}, 3.0f),
  };
}

TEST(PlatformVectorLibrary, CrossProductIsRightHandedAndConcatAppliesLeftFirst) {
  const V_t x{1, 0, 0}, y{0, 1, 0};
  V_t z;
  PSVECCrossProduct(&x, &y, &z);
  EXPECT_TRUE(VNear(z, {0, 0, 1}));

  // Translate by (1, 0, 0), then turn 90 degrees about Z: (0, 0, 0) lands on (0, 1, 0).
  Mtx_t move = Identity(), turn;
  move.m[3][0] = 1;
  Mtx_EulerZ(&turn, kHalfPi);
  Mtx_t both = move;
  // In the other order the turn would leave the origin in place and the move would take it to (1,
  // 0, 0), so the expected point tells the two orders apart.
  PSMTX44Concat(both.m, turn.m, both.m);  // output over the first input
  const V_t origin{0, 0, 0};
  V_t p;
  Mtx_MulV(&both, &origin, &p);
  EXPECT_TRUE(VNear(p, {0, 1, 0}));
}

TEST(Vector, NormDividesByTheLengthAndMapsOnlyTheZeroVectorToX) {
  struct Case {
    V_t in;
    V_t out;
    f32 length;
  };
  // The return value is the length before the division. For 1e-30 the square is 1e-60, which is 0
  // as a float, and for 2e30 it is 4e60, which is infinite, so a plain sum of float squares would
  // fail both rows.
  const Case cases[] = {
      {{0, 0, 0}, {1, 0, 0}, 0},
      {{3, 0, -4}, {0.6f, 0, -0.8f}, 5},
      {{0, 1e-30f, 0}, {0, 1, 0}, 1e-30f},      // squares underflow a float
      {{0, 0, -1e-40f}, {0, 0, -1}, 1e-40f},    // denormal
      {{2e30f, 2e30f, 1e30f}, {2.f / 3, 2.f / 3, 1.f / 3}, 3e30f},  // squares overflow a float
  };
  for (const Case& c : cases) {
    V_t v = c.in;
    const f32 length = V_Norm(&v);
    EXPECT_FLOAT_EQ(length, c.length) << "in (" << c.in.x << ", " << c.in.y << ", " << c.in.z << ")";
    EXPECT_TRUE(VNear(v, c.out));
  }
}

TEST(Vector, SetLengthScalesAndGivesXForAZeroInput) {
  const V_t zero{0, 0, 0};
  V_t out;
  // The return value is the old length, 0, while the output is X scaled to the length asked for.
  EXPECT_EQ(V_SetLength(&out, &zero, 5), 0.0f);
  EXPECT_TRUE(VNear(out, {5, 0, 0}));

  V_t v{0, 3, 4};
  EXPECT_FLOAT_EQ(V_SetLength(&v, &v, -10), 5);  // in place, negative length flips
  EXPECT_TRUE(VNear(v, {0, -6, -8}));
}

TEST(Vector, SlerpEndsAndMiddle) {
  struct Case {
    V_t a, b;
    f32 t;
    V_t want;
  };
  const V_t x{1, 0, 0}, y{0, 1, 0};
  // Opposite vectors have no single arc between them, so the first one comes back for every t,
  // even at 0.9.
  const Case cases[] = {
      {x, y, 0.5f, {kSin45, kSin45, 0}},
      {x, y, 0, x},
      {x, y, 1, y},
      {x, x, 0.3f, x},           // equal: a
      {x, {-1, 0, 0}, 0.5f, x},  // opposite: a
      {y, {0, -1, 0}, 0.9f, y},
  };
  for (const Case& c : cases) {
    V_t out;
    V_Slerp(&out, &c.a, &c.b, c.t);
    EXPECT_TRUE(VNear(out, c.want)) << "t " << c.t;
  }
}

TEST(Conventions, NinetyDegreesAboutZ) {
  // A quarter turn about Z. The same quaternion takes x to -y through Mtx_Q and to +y through
  // Q_RotateV; Mtx_EulerZ agrees with the latter.
  const Q_t q{0, 0, kSin45, kSin45};
  const V_t x{1, 0, 0};
  Mtx_t m;
  V_t out;

  Mtx_Q(&m, &q);  // turns row vectors by q*
  Mtx_MulV(&m, &x, &out);
  EXPECT_TRUE(VNear(out, {0, -1, 0}));

  Q_RotateV(&q, &x, &out);
  EXPECT_TRUE(VNear(out, {0, 1, 0}));

  Mtx_EulerZ(&m, kHalfPi);
  Mtx_MulV(&m, &x, &out);
  EXPECT_TRUE(VNear(out, {0, 1, 0}));
}

TEST(Conventions, PositiveAnglesTurnCounterClockwise) {
  struct Case {
    void (*euler)(Mtx_t*, f32);
    V_t from, to;
  };
  const Case cases[] = {
      {Mtx_EulerX, {0, 1, 0}, {0, 0, 1}},
      {Mtx_EulerY, {0, 0, 1}, {1, 0, 0}},
      {Mtx_EulerZ, {1, 0, 0}, {0, 1, 0}},
  };
  for (const Case& c : cases) {
    Mtx_t m;
    c.euler(&m, kHalfPi);
    V_t out;
    Mtx_MulV3(&m, &c.from, &out);
    EXPECT_TRUE(VNear(out, c.to));
    // Mtx_MulV3 leaves the translation out, so a stray one would not show in the turned vector and
    // is checked here.
    EXPECT_EQ(m.m[3][0], 0.0f);
    EXPECT_EQ(m.m[3][3], 1.0f);
  }
}

TEST(Conventions, RotateVEqualsTheMatrixOfTheConjugate) {
  const V_t vectors[] = {{1, 0, 0}, {0.2f, -3, 1.5f}};
  for (const Q_t& q : SampleQuaternions()) {
    const Q_t qc = Conjugate(q);
    Mtx_t m;
    Mtx_Q(&m, &qc);
    for (const V_t& v : vectors) {
      V_t byQ, byMtx;
      Q_RotateV(&q, &v, &byQ);
      Mtx_MulV3(&m, &v, &byMtx);
      EXPECT_TRUE(VNear(byQ, byMtx)) << "q (" << q.x << ", " << q.y << ", " << q.z << ", " << q.w << ")";
    }
  }
}

TEST(Quaternion, ProductAppliesTheRightOperandFirst) {
  const Q_t i{1, 0, 0, 0}, j{0, 1, 0, 0};
  Q_t k;
  Q_MulQ(&k, &i, &j);
  EXPECT_TRUE(QNear(k, {0, 0, 1, 0}));

  const std::vector<Q_t> qs = SampleQuaternions();
  const V_t v{0.5f, 2, -1};
  // Each sample is paired with the next one, and the product must match turning by the right
  // operand and then by the left.
  for (size_t n = 0; n + 1 < qs.size(); ++n) {
    Q_t ab = qs[n];
    Q_MulQ(&ab, &ab, &qs[n + 1]);  // in place
    V_t once, twice;
    Q_RotateV(&ab, &v, &once);
    Q_RotateV(&qs[n + 1], &v, &twice);
    Q_RotateV(&qs[n], &twice, &twice);
    EXPECT_TRUE(VNear(once, twice));
  }
}

TEST(Quaternion, MatrixUsesTheIdentityShortcutOnlyNearPlusMinusOne) {
  // These must give the exact identity. For the third, the formulas would leave elements of about
  // 2 x 9e-6 = 1.8e-5 off the diagonal.
  const Q_t nearIdentity[] = {{0, 0, 0, 1}, {0, 0, 0, -1}, {9e-6f, -9e-6f, 9e-6f, 0.999995f}};
  for (const Q_t& q : nearIdentity) {
    Mtx_t m;
    Mtx_Q(&m, &q);
    EXPECT_TRUE(MtxNear(m, Identity(), 0));
  }

  // w below the threshold: the formulas, applied to the quaternion as it is.
  const Q_t q{0, 0, 1e-6f, 0.99f};
  Mtx_t m;
  Mtx_Q(&m, &q);
  // The quaternion is not scaled to unit length first: the element is -2wz, about -1.98e-6. A
  // value other than 0 also proves that the shortcut was not taken, however small x, y and z are.
  EXPECT_EQ(m.m[0][1], -2.0f * 0.99f * 1e-6f);
  EXPECT_EQ(m.m[1][0], 2.0f * 0.99f * 1e-6f);
  EXPECT_EQ(m.m[2][2], 1.0f);

  M_t m3;
  // The 3x3 form must match the 4x4 one exactly, in the formulas and in the shortcut.
  M_Q(&m3, &q);
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) EXPECT_EQ(m3.m[r][c], m.m[r][c]);
  const Q_t minusOne{0, 0, 0, -1};
  M_Q(&m3, &minusOne);
  M_t id;
  M_Identity(&id);
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) EXPECT_EQ(m3.m[r][c], id.m[r][c]);
}

TEST(Quaternion, MatrixWithTranslationSetsRowThree) {
  const Q_t q = AxisAngle({1, 2, 3}, 0.7f);
  const V_t t{4, 5, 6};
  Mtx_t withT, without;
  Mtx_QV(&withT, &q, &t);
  Mtx_Q(&without, &q);
  without.m[3][0] = 4;
  without.m[3][1] = 5;
  without.m[3][2] = 6;
  EXPECT_TRUE(MtxNear(withT, without, 0));
}

TEST(Quaternion, FromMatrixInvertsMtxQ) {
  Q_t q;
  const Mtx_t id = Identity();
  Q_Mtx(&q, &id);
  EXPECT_TRUE(QNear(q, {0, 0, 0, 1}, 0));

  // For a half turn w is 0, so the other parts cannot be found by dividing by it. The result has
  // to come from the largest diagonal element, here x.
  Mtx_t halfTurnX = Identity();
  halfTurnX.m[1][1] = halfTurnX.m[2][2] = -1;
  Q_Mtx(&q, &halfTurnX);
  EXPECT_TRUE(QNear(q, {1, 0, 0, 0}, 0));

  for (const Q_t& want : SampleQuaternions()) {
    Mtx_t m;
    Mtx_Q(&m, &want);
    Q_Mtx(&q, &m);
    Q_MakeClosest(&q, &want);  // q and -q are the same turn
    EXPECT_TRUE(QNear(q, want)) << "want (" << want.x << ", " << want.y << ", " << want.z << ", " << want.w << ")";
  }
}

TEST(Quaternion, MakeClosestNegatesOnlyBelowZero) {
  struct Case {
    Q_t q, ref, want;
  };
  // The sign follows the dot product with the reference. In the last row it is -1 + 1 = 0, which
  // keeps q, and the second row shows that the length is not touched.
  const Case cases[] = {
      {{0, 0, 0, 1}, {0, 0, 0, -1}, {0, 0, 0, -1}},
      {{1, 2, 3, 4}, {1, 0, 0, 0}, {1, 2, 3, 4}},
      {{1, 0, 0, 0}, {0, 1, 0, 0}, {1, 0, 0, 0}},  // exactly 0
      {{1, 1, 0, 0}, {-1, 1, 0, 0}, {1, 1, 0, 0}},
  };
  for (const Case& c : cases) {
    Q_t q = c.q;
    Q_MakeClosest(&q, &c.ref);
    EXPECT_TRUE(QNear(q, c.want, 0));
  }
}

TEST(Quaternion, Slerp) {
  const Q_t a = AxisAngle({1, 2, 3}, 0.7f);
  const Q_t b = AxisAngle({-2, 0.5f, 1}, 2.5f);
  const Q_t negA{-a.x, -a.y, -a.z, -a.w};
  // At right angles to a: the products -xy + yx - zw + wz cancel, and the length is the same.
  const Q_t perpA{-a.y, a.x, -a.w, a.z};
  const Q_t id{0, 0, 0, 1};
  const Q_t quarterZ = AxisAngle({0, 0, 1}, kHalfPi);
  struct Case {
    const char* name;
    Q_t a, b;
    f32 t;
    Q_t want;
  };
  // Between a and -a there is no single arc, so the path heads for the perpendicular and at t = 1
  // ends there, not at b. Equal inputs have an angle of 0, where the usual division by its sine
  // would fail, hence the linear case.
  const Case cases[] = {
      {"start", a, b, 0, a},
      {"end", a, b, 1, b},
      {"halfway turns half as far", id, quarterZ, 0.5f, AxisAngle({0, 0, 1}, kHalfPi / 2)},
      {"opposite at start", a, negA, 0, a},
      {"opposite at end follows the perpendicular", a, negA, 1, perpA},
      {"opposite halfway", a, negA, 0.5f,
       {kSin45 * (a.x + perpA.x), kSin45 * (a.y + perpA.y), kSin45 * (a.z + perpA.z), kSin45 * (a.w + perpA.w)}},
      {"equal interpolates linearly", a, a, 0.25f, a},
  };
  for (const Case& c : cases) {
    Q_t out;
    Q_Slerp(&out, &c.a, &c.b, c.t);
    EXPECT_TRUE(QNear(out, c.want)) << c.name;
  }

  // The longer arc is kept unless the caller picks the closer sign first.
  Q_t far = AxisAngle({0, 0, 1}, 3 * kHalfPi);
  Q_t out;
  Q_Slerp(&out, &id, &far, 0.5f);
  EXPECT_TRUE(QNear(out, AxisAngle({0, 0, 1}, 3 * kHalfPi / 2)));
  // The 270 degree turn has w = cos 135, about -0.707, so its dot product with the identity is
  // negative and it is negated. It then acts as a turn of -90 degrees, and halfway is -45 instead
  // of 135.
  Q_MakeClosest(&far, &id);
  Q_Slerp(&out, &id, &far, 0.5f);
  EXPECT_TRUE(QNear(out, AxisAngle({0, 0, 1}, -kHalfPi / 2)));

  Q_t inPlace = a;
  Q_Slerp(&inPlace, &inPlace, &b, 1);
  EXPECT_TRUE(QNear(inPlace, b));
}

TEST(Matrix, EulerTurnsAboutXThenYThenZ) {
  const f32 angles[][3] = {{0.3f, -1.2f, 2.0f}, {-2.5f, 0.4f, 0.9f}, {1, 1, 1}};
  for (const auto& a : angles) {
    Mtx_t x, y, z, all, onlyX, onlyZ;
    Mtx_EulerX(&x, a[0]);
    Mtx_EulerY(&y, a[1]);
    Mtx_EulerZ(&z, a[2]);
    Mtx_Euler(&all, a[0], a[1], a[2]);
    EXPECT_TRUE(MtxNear(all, Concat(Concat(x, y), z)));
    // With the other angles 0, the combined form must reduce to the single turn.
    Mtx_Euler(&onlyX, a[0], 0, 0);
    Mtx_Euler(&onlyZ, 0, 0, a[2]);
    EXPECT_TRUE(MtxNear(onlyX, x));
    EXPECT_TRUE(MtxNear(onlyZ, z));
  }
  // y turns to z about X, then z turns to x about Y.
  Mtx_t m;
  Mtx_Euler(&m, kHalfPi, kHalfPi, 0);
  const V_t y{0, 1, 0};
  V_t out;
  Mtx_MulV(&m, &y, &out);
  EXPECT_TRUE(VNear(out, {1, 0, 0}));
}

TEST(Matrix, VectorProductsUseRowsAsAxes) {
  // The elements differ enough for a swapped index to show. Mtx_MulV sums each column with the
  // translation, 1 + 4 + 7 + 10 = 22, and Mtx_MulV3 stops at 12. Mtx_VMul3 sums along the rows
  // instead, 1 + 2 + 3 = 6, which for a pure turn is the opposite turn.
  Mtx_t m = {{{1, 2, 3, 0.5f}, {4, 5, 6, 0.25f}, {7, 8, 10, 2}, {10, 20, 30, 1}}};
  V_t v{1, 1, 1}, out;
  Mtx_MulV(&m, &v, &out);
  EXPECT_TRUE(VNear(out, {22, 35, 49}));
  Mtx_MulV3(&m, &v, &out);
  EXPECT_TRUE(VNear(out, {12, 15, 19}));
  Mtx_VMul3(&m, &v, &v);  // in place
  EXPECT_TRUE(VNear(v, {6, 15, 25}));

  f32 v4[4] = {1, 1, 1, 2};
  // The fourth component scales row 3, so x is 1 + 4 + 7 + 2 x 10 = 32, and the fourth column is
  // used as well: 0.5 + 0.25 + 2 + 2 x 1 = 4.75.
  Mtx_MulV4(&m, v4, v4);
  EXPECT_FLOAT_EQ(v4[0], 32);
  EXPECT_FLOAT_EQ(v4[1], 55);
  EXPECT_FLOAT_EQ(v4[2], 79);
  EXPECT_FLOAT_EQ(v4[3], 4.75f);
}

TEST(Matrix, TranslateMovesAlongTheTransformsOwnAxes) {
  Mtx_t m;
  Mtx_EulerZ(&m, kHalfPi);
  m.m[3][0] = 5;
  Mtx_Translate(&m, 1, 0, 2);  // own x is world y, own z is world z
  // The old position stays and the steps are added along the rows: 5 + 0, 0 + 1 and 0 + 2.
  EXPECT_TRUE(VNear({m.m[3][0], m.m[3][1], m.m[3][2]}, {5, 1, 2}));
  EXPECT_EQ(m.m[3][3], 1.0f);
}

TEST(Matrix, InversesUndoTheirTransform) {
  std::vector<Mtx_t> rigid;
  for (const Q_t& q : SampleQuaternions()) {
    const V_t t{3, -7, 0.5f};
    Mtx_t m;
    Mtx_QV(&m, &q, &t);
    rigid.push_back(m);
  }
  for (const Mtx_t& m : rigid) {
    Mtx_t inv;
    // The fast form is given only turns with a translation; on those it must do the same as the
    // full inverse.
    Mtx_FastInverse(&inv, &m);
    EXPECT_TRUE(MtxNear(Concat(m, inv), Identity()));
    Mtx_Inverse(&inv, &m);
    EXPECT_TRUE(MtxNear(Concat(m, inv), Identity()));
  }

  // Scaled and sheared: only the full inverse applies.
  const Mtx_t affine[] = {
      {{{2, 0, 0, 0}, {0, 0.5f, 0, 0}, {0, 0, -4, 0}, {1, 2, 3, 1}}},
      {{{1, 0.5f, 0, 0}, {0.25f, 3, -1, 0}, {2, 0, 1.5f, 0}, {-8, 0.5f, 6, 1}}},
  };
  // The first matrix has determinant 2 x 0.5 x -4 = -4, so mirroring is covered too. The product
  // is checked in both orders.
  for (const Mtx_t& m : affine) {
    Mtx_t inv = m;
    Mtx_Inverse(&inv, &inv);  // in place
    EXPECT_TRUE(MtxNear(Concat(m, inv), Identity()));
    EXPECT_TRUE(MtxNear(Concat(inv, m), Identity()));
  }

  Mtx_t fast = rigid.back();
  Mtx_FastInverse(&fast, &fast);  // in place
  EXPECT_TRUE(MtxNear(Concat(rigid.back(), fast), Identity()));
}

TEST(Matrix, InverseOfASingularMatrixScalesTheAdjugate) {
  Mtx_t flat = Identity();
  // This flattens z and makes the determinant 0. The adjugate of the 3x3 part keeps only its z
  // element, 1, and is scaled by 1e7 instead of being divided by 0. The translation follows as -3
  // x 1e7, so the result is large but finite.
  flat.m[2][2] = 0;
  flat.m[3][2] = 3;
  Mtx_t inv;
  Mtx_Inverse(&inv, &flat);
  Mtx_t want = Identity();
  want.m[0][0] = want.m[1][1] = 0;
  want.m[2][2] = 1e7f;
  want.m[3][2] = -3e7f;
  EXPECT_TRUE(MtxNear(inv, want, 0));
}

TEST(Vector3, SharedZero) {
  const Halvoran::Math::Vector3* zero = Halvoran::Math::Vector3::GetZero();
  // The address is compared, since callers are to get the one shared object and not a copy.
  EXPECT_EQ(zero, &Halvoran::Math::g_zero);
  EXPECT_EQ(zero->x, 0.0f);
  EXPECT_EQ(zero->y, 0.0f);
  EXPECT_EQ(zero->z, 0.0f);
}

}  // namespace
