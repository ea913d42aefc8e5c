/*
 * Does the vector, matrix and quaternion arithmetic on plain structs passed by pointer. A matrix
 * is four rows with the translation in the last; Mtx_MulV puts the vector on the left as a row,
 * while Mtx_VMul3 puts it on the right as a column. The rotation builders compute three rows and
 * hand them to SetRows3, and QuatRotation serves both matrix sizes. Results are worked out from
 * copies or temporaries before they are stored, so an output may be the same object as an input.
 */
#include "core/snipmath.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "core/sniptime.h"

namespace Halvoran::Math {

// Initialised at compile time, so GetZero points at a filled vector even when called from the
// constructor of another static object.
constinit const Vector3 g_zero{0.0f, 0.0f, 0.0f};

const Vector3* Vector3::GetZero() { return &g_zero; }

}  // namespace Halvoran::Math

namespace {

constexpr f32 kPi = 3.14159265358979f;

// The length in double, so that components whose squares underflow a float
// still give a non-zero length and a unit result.
f64 LengthOf(const V_t* v) {
  // Widening first also keeps large components finite: 1e30 squared overflows a float but not a
  // double.
  const f64 x = v->x, y = v->y, z = v->z;
  return std::sqrt(x * x + y * y + z * z);
}

void SetRows3(Mtx_t* m, const f32 r0[3], const f32 r1[3], const f32 r2[3]) {
  const f32* rows[3] = {r0, r1, r2};
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 3; ++c) m->m[r][c] = rows[r][c];
    m->m[r][3] = 0.0f;
  }
  // The last row and column are those of the identity, which clears any translation m held before.
  m->m[3][0] = m->m[3][1] = m->m[3][2] = 0.0f;
  m->m[3][3] = 1.0f;
}

// Takes w of either sign, because q and -q are the same rotation.
bool NearIdentity(const Q_t* q) {
  return std::fabs(q->x) < 1e-5f && std::fabs(q->y) < 1e-5f && std::fabs(q->z) < 1e-5f &&
         std::fabs(q->w) > 0.99999f;
}

// The 3-by-3 rotation of Mtx_Q and M_Q.
void QuatRotation(f32 r[3][3], const Q_t* q) {
  // Tiny turns snap to the exact identity, so rounding leaves no stray terms in the matrix.
  if (NearIdentity(q)) {
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) r[i][j] = i == j ? 1.0f : 0.0f;
    return;
  }
  const f32 x = q->x, y = q->y, z = q->z, w = q->w;
  // These terms assume a unit quaternion. The layout is for column vectors: Mtx_VMul3 with this
  // matrix turns a vector as Q_RotateV does, and Mtx_MulV turns it the other way.
  r[0][0] = 1.0f - 2.0f * (y * y + z * z);
  r[0][1] = 2.0f * x * y - 2.0f * w * z;
  r[0][2] = 2.0f * x * z + 2.0f * w * y;
  r[1][0] = 2.0f * x * y + 2.0f * w * z;
  r[1][1] = 1.0f - 2.0f * (x * x + z * z);
  r[1][2] = 2.0f * y * z - 2.0f * w * x;
  r[2][0] = 2.0f * x * z - 2.0f * w * y;
  r[2][1] = 2.0f * y * z + 2.0f * w * x;
  r[2][2] = 1.0f - 2.0f * (x * x + y * y);
}

}  // namespace

// Vectors.

f32 V_Norm(V_t* v) {
  const f64 len = LengthOf(v);
  // A zero vector has no direction, so it becomes the unit x axis; the returned 0 is how a caller
  // can tell.
  if (len == 0.0) {
    *v = V_t{1.0f, 0.0f, 0.0f};
    return 0.0f;
  }
  *v = V_t{static_cast<f32>(v->x / len), static_cast<f32>(v->y / len), static_cast<f32>(v->z / len)};
  return static_cast<f32>(len);
}

// Returns the input's old length, not len. For (0, 3, 4) and len 10, k is 2, out is (0, 6, 8) and
// the result is 5. A zero input gives len along x and returns 0.
f32 V_SetLength(V_t* out, const V_t* in, f32 len) {
  const f64 inLen = LengthOf(in);
  if (inLen == 0.0) {
    *out = V_t{len, 0.0f, 0.0f};
    return 0.0f;
  }
  const f64 k = len / inLen;
  *out = V_t{static_cast<f32>(in->x * k), static_cast<f32>(in->y * k), static_cast<f32>(in->z * k)};
  return static_cast<f32>(inLen);
}

// Expects unit vectors, since the dot product is taken as the cosine of the angle between them.
void V_Slerp(V_t* out, const V_t* a, const V_t* b, f32 t) {
  // Rounding can push the dot product of unit vectors just past 1, where acos would give NaN.
  const f32 d = std::clamp(PSVECDotProduct(a, b), -1.0f, 1.0f);
  const f32 theta = static_cast<f32>(std::acos(static_cast<f64>(d)));
  // The sine of theta is 0 at both ends; the float nearest pi is what acos(-1) gives.
  if (theta == 0.0f || theta == 3.1415927f) {
    *out = *a;
    return;
  }
  const f32 sinTheta = std::sin(theta);
  const f32 sa = std::sin((1.0f - t) * theta) / sinTheta;
  const f32 sb = std::sin(t * theta) / sinTheta;
  *out = V_t{a->x * sa + b->x * sb, a->y * sa + b->y * sb, a->z * sa + b->z * sb};
}

// Matrices.

void Mtx_MulV(const Mtx_t* m, const V_t* in, V_t* out) {
  const f32 x = in->x, y = in->y, z = in->z;
  const auto& r = m->m;
  *out = V_t{x * r[0][0] + y * r[1][0] + z * r[2][0] + r[3][0],
             x * r[0][1] + y * r[1][1] + z * r[2][1] + r[3][1],
             x * r[0][2] + y * r[1][2] + z * r[2][2] + r[3][2]};
}

// Leaves out the translation row, so it suits directions rather than points.
void Mtx_MulV3(const Mtx_t* m, const V_t* in, V_t* out) {
  const f32 x = in->x, y = in->y, z = in->z;
  const auto& r = m->m;
  *out = V_t{x * r[0][0] + y * r[1][0] + z * r[2][0],
             x * r[0][1] + y * r[1][1] + z * r[2][1],
             x * r[0][2] + y * r[1][2] + z * r[2][2]};
}

// Equals Mtx_MulV3 with the transposed matrix, so for a pure rotation it undoes Mtx_MulV3.
void Mtx_VMul3(const Mtx_t* m, const V_t* in, V_t* out) {
  const f32 x = in->x, y = in->y, z = in->z;
  const auto& r = m->m;
  *out = V_t{r[0][0] * x + r[0][1] * y + r[0][2] * z,
             r[1][0] * x + r[1][1] * y + r[1][2] * z,
             r[2][0] * x + r[2][1] * y + r[2][2] * z};
}

void Mtx_MulV4(const Mtx_t* m, const f32 in[4], f32 out[4]) {
  f32 result[4];
  for (int c = 0; c < 4; ++c)
    result[c] = in[0] * m->m[0][c] + in[1] * m->m[1][c] + in[2] * m->m[2][c] + in[3] * m->m[3][c];
  std::copy(result, result + 4, out);
}

void Mtx_Q(Mtx_t* m, const Q_t* q) {
  f32 r[3][3];
  QuatRotation(r, q);
  SetRows3(m, r[0], r[1], r[2]);
}

void Mtx_QV(Mtx_t* m, const Q_t* q, const V_t* v) {
  // Copied first because v may point into m, whose last row Mtx_Q overwrites.
  const V_t translation = *v;
  Mtx_Q(m, q);
  m->m[3][0] = translation.x;
  m->m[3][1] = translation.y;
  m->m[3][2] = translation.z;
}

// Moves along the matrix's own axes: under Mtx_MulV the offset applies before m does. With a scale
// of 2 in m, an x of 3 adds 6 to the translation.
void Mtx_Translate(Mtx_t* m, f32 x, f32 y, f32 z) {
  auto& r = m->m;
  for (int c = 0; c < 4; ++c) r[3][c] += x * r[0][c] + y * r[1][c] + z * r[2][c];
}

// Treats the input as affine and never reads its last column.
void Mtx_Inverse(Mtx_t* out, const Mtx_t* in) {
  const auto& a = in->m;
  // Adjugate of the upper 3-by-3 part: adj[i][j] is the cofactor of a[j][i].
  f32 adj[3][3];
  adj[0][0] = a[1][1] * a[2][2] - a[1][2] * a[2][1];
  adj[0][1] = a[0][2] * a[2][1] - a[0][1] * a[2][2];
  adj[0][2] = a[0][1] * a[1][2] - a[0][2] * a[1][1];
  adj[1][0] = a[1][2] * a[2][0] - a[1][0] * a[2][2];
  adj[1][1] = a[0][0] * a[2][2] - a[0][2] * a[2][0];
  adj[1][2] = a[0][2] * a[1][0] - a[0][0] * a[1][2];
  adj[2][0] = a[1][0] * a[2][1] - a[1][1] * a[2][0];
  adj[2][1] = a[0][1] * a[2][0] - a[0][0] * a[2][1];
  adj[2][2] = a[0][0] * a[1][1] - a[0][1] * a[1][0];
  const f32 det = a[0][0] * adj[0][0] + a[1][0] * adj[0][1] + a[2][0] * adj[0][2];
  // A singular matrix gets a finite factor instead of a division by zero; the result is then no
  // true inverse.
  const f32 r = det == 0.0f ? 1e7f : 1.0f / det;

  Mtx_t inv;  // out may be in
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) inv.m[i][j] = adj[i][j] * r;
    inv.m[i][3] = 0.0f;
  }
  const f32 tx = a[3][0], ty = a[3][1], tz = a[3][2];
  // The translation is negated and passed through the inverted 3-by-3 part. For scale 2 and
  // translation (4, 0, 0), that part has 0.5 on its diagonal and the new translation is (-2, 0,
  // 0).
  for (int c = 0; c < 3; ++c) inv.m[3][c] = -(tx * inv.m[0][c] + ty * inv.m[1][c] + tz * inv.m[2][c]);
  inv.m[3][3] = 1.0f;
  *out = inv;
}

// Transposes instead of inverting, which holds only while the upper 3-by-3 part is a pure
// rotation. A scale of 2 would stay 2 rather than become 0.5; use Mtx_Inverse there.
void Mtx_FastInverse(Mtx_t* out, const Mtx_t* in) {
  const auto& a = in->m;
  Mtx_t inv;  // out may be in
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) inv.m[i][j] = a[j][i];
    inv.m[i][3] = 0.0f;
  }
  const f32 tx = a[3][0], ty = a[3][1], tz = a[3][2];
  for (int i = 0; i < 3; ++i) inv.m[3][i] = -(tx * a[i][0] + ty * a[i][1] + tz * a[i][2]);
  inv.m[3][3] = 1.0f;
  *out = inv;
}

// Under Mtx_MulV a quarter turn takes +y to +z; likewise Mtx_EulerY takes +z to +x and Mtx_EulerZ
// +x to +y.
void Mtx_EulerX(Mtx_t* m, f32 angle) {
  const f32 c = std::cos(angle), s = std::sin(angle);
  const f32 r0[3] = {1.0f, 0.0f, 0.0f}, r1[3] = {0.0f, c, s}, r2[3] = {0.0f, -s, c};
  SetRows3(m, r0, r1, r2);
}

void Mtx_EulerY(Mtx_t* m, f32 angle) {
  const f32 c = std::cos(angle), s = std::sin(angle);
  const f32 r0[3] = {c, 0.0f, -s}, r1[3] = {0.0f, 1.0f, 0.0f}, r2[3] = {s, 0.0f, c};
  SetRows3(m, r0, r1, r2);
}

void Mtx_EulerZ(Mtx_t* m, f32 angle) {
  const f32 c = std::cos(angle), s = std::sin(angle);
  const f32 r0[3] = {c, s, 0.0f}, r1[3] = {-s, c, 0.0f}, r2[3] = {0.0f, 0.0f, 1.0f};
  SetRows3(m, r0, r1, r2);
}

// Equals the product X times Y times Z of the three single-axis matrices, so under Mtx_MulV the
// turn about x comes first.
void Mtx_Euler(Mtx_t* m, f32 ax, f32 ay, f32 az) {
  const f32 cx = std::cos(ax), sx = std::sin(ax);
  const f32 cy = std::cos(ay), sy = std::sin(ay);
  const f32 cz = std::cos(az), sz = std::sin(az);
  const f32 r0[3] = {cy * cz, cy * sz, -sy};
  const f32 r1[3] = {sx * sy * cz - cx * sz, sx * sy * sz + cx * cz, sx * cy};
  const f32 r2[3] = {cx * sy * cz + sx * sz, cx * sy * sz - sx * cz, cx * cy};
  SetRows3(m, r0, r1, r2);
}

void M_Identity(M_t* m) {
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) m->m[i][j] = i == j ? 1.0f : 0.0f;
}

void M_Q(M_t* m, const Q_t* q) { QuatRotation(m->m, q); }

// Quaternions.

void Q_MulQ(Q_t* out, const Q_t* a, const Q_t* b) {
  // Q_RotateV passes the same object as input and output, so both factors are copied before out is
  // written.
  const Q_t p = *a, q = *b;
  *out = Q_t{p.w * q.x + q.w * p.x + (p.y * q.z - p.z * q.y),
             p.w * q.y + q.w * p.y + (p.z * q.x - p.x * q.z),
             p.w * q.z + q.w * p.z + (p.x * q.y - p.y * q.x),
             p.w * q.w - (p.x * q.x + p.y * q.y + p.z * q.z)};
}

void Q_RotateV(const Q_t* q, const V_t* in, V_t* out) {
  // The conjugate is the inverse only for a unit quaternion; one of length 2 would also scale the
  // vector by 4.
  const Q_t conj{-q->x, -q->y, -q->z, q->w};
  const Q_t v{in->x, in->y, in->z, 0.0f};
  Q_t turned;
  Q_MulQ(&turned, q, &v);
  Q_MulQ(&turned, &turned, &conj);
  *out = V_t{turned.x, turned.y, turned.z};
}

// Reads the layout QuatRotation writes, and expects a rotation without scale.
void Q_Mtx(Q_t* out, const Mtx_t* mtx) {
  const auto& m = mtx->m;
  const f32 tr = m[0][0] + m[1][1] + m[2][2];
  if (tr > 0.0f) {
    // Here s is twice w. The identity has trace 3, so s is 2, w is 1 and k is 0.25.
    const f32 s = std::sqrt(tr + 1.0f);
    const f32 k = 0.5f / s;
    *out = Q_t{k * (m[2][1] - m[1][2]), k * (m[0][2] - m[2][0]), k * (m[1][0] - m[0][1]), 0.5f * s};
    return;
  }
  // Build from the largest diagonal element, where the square root is best
  // conditioned; ties keep the lower index.
  static constexpr int kNext[3] = {1, 2, 0};
  int i = 0;
  if (m[1][1] > m[0][0]) i = 1;
  if (m[2][2] > m[i][i]) i = 2;
  // Taking j and k in cyclic order after i keeps the sign of w right for each choice of i.
  const int j = kNext[i], k = kNext[j];
  f32 v[3];
  f32 s = std::sqrt(m[i][i] - (m[j][j] + m[k][k]) + 1.0f);
  v[i] = 0.5f * s;
  if (s != 0.0f) s = 0.5f / s;
  const f32 w = s * (m[k][j] - m[j][k]);
  v[j] = s * (m[j][i] + m[i][j]);
  v[k] = s * (m[k][i] + m[i][k]);
  *out = Q_t{v[0], v[1], v[2], w};
}

// Negating q keeps its rotation but puts it on the same side as ref. Q_Slerp does not do this
// itself, so call this first when the shorter turn is wanted.
void Q_MakeClosest(Q_t* q, const Q_t* ref) {
  const f32 d = q->x * ref->x + q->y * ref->y + q->z * ref->z + q->w * ref->w;
  if (d < 0.0f) *q = Q_t{-q->x, -q->y, -q->z, -q->w};
}

void Q_Slerp(Q_t* out, const Q_t* a, const Q_t* b, f32 t) {
  const f32 d = a->x * b->x + a->y * b->y + a->z * b->z + a->w * b->w;
  Q_t to;
  f32 sa, sb;
  if (1.0f + d > 1e-6f) {
    to = *b;
    if (1.0f - d > 1e-6f) {
      const f32 theta = std::acos(std::clamp(d, -1.0f, 1.0f));
      const f32 sinTheta = std::sin(theta);
      sa = std::sin((1.0f - t) * theta) / sinTheta;
      sb = std::sin(t * theta) / sinTheta;
    } else {
      // The sine of so small an angle is too near 0 to divide by, and a straight blend is
      // practically the same.
      sa = 1.0f - t;
      sb = t;
    }
  } else {
    // Nearly opposite: the arc through the quaternion perpendicular to a.
    to = Q_t{-a->y, a->x, -a->w, a->z};
    // The two quaternions are a quarter circle apart, whose sine is 1, so no division is needed.
    sa = std::sin((1.0f - t) * (kPi / 2.0f));
    sb = std::sin(t * (kPi / 2.0f));
  }
  const Q_t from = *a;
  *out = Q_t{sa * from.x + sb * to.x, sa * from.y + sb * to.y, sa * from.z + sb * to.z,
             sa * from.w + sb * to.w};
}

// Random numbers.

void SnipRand_Open() { std::srand(getPerformanceCounter()); }
