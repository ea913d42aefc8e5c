/*
 * Builds, combines and inverts the matrices for the graphics calls and applies them to vectors,
 * all in plain scalar code. The 3-by-4 routines treat the absent fourth row as 0 0 0 1.
 * Concatenation, inverse and transpose gather their result in a local matrix and store it through
 * PSMTXCopy, so the output may be one of the inputs. Both inverses rest on one 3-by-3 helper and
 * report a singular matrix before they write anything. The projection builders fill in every
 * element, so their output needs no preparation.
 */
#include "host/gx/gxmtx.h"

#include <cmath>
#include <numbers>

void PSMTXIdentity(MtxPtr m) {
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 4; ++c) m[r][c] = r == c ? 1.0f : 0.0f;
}

void PSMTXCopy(MtxConstPtr src, MtxPtr dst) {
  if (src == dst) return;
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 4; ++c) dst[r][c] = src[r][c];
}

void PSMTXConcat(MtxConstPtr a, MtxConstPtr b, MtxPtr ab) {
  Mtx out;
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 4; ++c) {
      f32 sum = a[r][0] * b[0][c] + a[r][1] * b[1][c] + a[r][2] * b[2][c];
      // The absent fourth row of b has its 1 in column 3, so a's translation is added there and
      // nowhere else.
      if (c == 3) sum += a[r][3];
      out[r][c] = sum;
    }
  }
  PSMTXCopy(out, ab);
}

namespace {

// The adjugate-based inverse of the 3-by-3 part; false when singular.
bool Invert3x3(MtxConstPtr m, f32 inv[3][3]) {
  // These three cofactors serve twice: they give the determinant along the first row and, divided
  // by it, the first column of the inverse.
  const f32 c00 = m[1][1] * m[2][2] - m[1][2] * m[2][1];
  const f32 c01 = m[1][2] * m[2][0] - m[1][0] * m[2][2];
  const f32 c02 = m[1][0] * m[2][1] - m[1][1] * m[2][0];
  const f32 det = m[0][0] * c00 + m[0][1] * c01 + m[0][2] * c02;
  // Only an exact zero counts as singular; a nearly flat matrix goes on and yields very large
  // elements.
  if (det == 0.0f) return false;
  const f32 d = 1.0f / det;
  inv[0][0] = c00 * d;
  inv[0][1] = (m[0][2] * m[2][1] - m[0][1] * m[2][2]) * d;
  inv[0][2] = (m[0][1] * m[1][2] - m[0][2] * m[1][1]) * d;
  inv[1][0] = c01 * d;
  inv[1][1] = (m[0][0] * m[2][2] - m[0][2] * m[2][0]) * d;
  inv[1][2] = (m[0][2] * m[1][0] - m[0][0] * m[1][2]) * d;
  inv[2][0] = c02 * d;
  inv[2][1] = (m[0][1] * m[2][0] - m[0][0] * m[2][1]) * d;
  inv[2][2] = (m[0][0] * m[1][1] - m[0][1] * m[1][0]) * d;
  return true;
}

}  // namespace

bool PSMTXInverse(MtxConstPtr m, MtxPtr inv) {
  f32 r[3][3];
  if (!Invert3x3(m, r)) return false;
  Mtx out;
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) out[i][j] = r[i][j];
    // The inverse translation is the old one taken through the inverted 3-by-3 part and negated.
    // For a scale of 2 and a translation of 6, x' = 2x + 6 turns into x = 0.5x' - 3.
    out[i][3] = -(r[i][0] * m[0][3] + r[i][1] * m[1][3] + r[i][2] * m[2][3]);
  }
  PSMTXCopy(out, inv);
  return true;
}

bool PSMTXInvXpose(MtxConstPtr m, MtxPtr inv) {
  f32 r[3][3];
  if (!Invert3x3(m, r)) return false;
  for (int i = 0; i < 3; ++i) {
    // Swapped indices transpose the inverse. Writing straight to inv is fine even when it is m,
    // since r already holds all that is needed.
    for (int j = 0; j < 3; ++j) inv[i][j] = r[j][i];
    inv[i][3] = 0.0f;
  }
  return true;
}

void PSMTXTranspose(MtxConstPtr src, MtxPtr xPose) {
  Mtx out;
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) out[i][j] = src[j][i];
    out[i][3] = 0.0f;
  }
  PSMTXCopy(out, xPose);
}

void PSMTXMultVec(MtxConstPtr m, const Vec* in, Vec* out) {
  // The copy lets in and out be the same vector.
  const Vec v = *in;
  *out = Vec{m[0][0] * v.x + m[0][1] * v.y + m[0][2] * v.z + m[0][3],
             m[1][0] * v.x + m[1][1] * v.y + m[1][2] * v.z + m[1][3],
             m[2][0] * v.x + m[2][1] * v.y + m[2][2] * v.z + m[2][3]};
}

void PSMTXMultVecSR(MtxConstPtr m, const Vec* in, Vec* out) {
  const Vec v = *in;
  *out = Vec{m[0][0] * v.x + m[0][1] * v.y + m[0][2] * v.z, m[1][0] * v.x + m[1][1] * v.y + m[1][2] * v.z,
             m[2][0] * v.x + m[2][1] * v.y + m[2][2] * v.z};
}

void C_MTXOrtho(Mtx44Ptr m, f32 t, f32 b, f32 l, f32 r, f32 n, f32 f) {
  PSMTX44Identity(m);
  m[0][0] = 2.0f / (r - l);
  m[0][3] = -(r + l) / (r - l);
  m[1][1] = 2.0f / (t - b);
  m[1][3] = -(t + b) / (t - b);
  // With n = 1 and f = 5 these are -0.25 and, below, -1.25: a point at z = -1 gets depth -1, one
  // at z = -5 gets 0. Equal n and f would divide by zero.
  m[2][2] = -1.0f / (f - n);
  m[2][3] = -f / (f - n);
}

void C_MTXFrustum(Mtx44Ptr m, f32 t, f32 b, f32 l, f32 r, f32 n, f32 f) {
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) m[i][j] = 0.0f;
  m[0][0] = 2.0f * n / (r - l);
  // Zero for a box centred on the axis; otherwise it shifts x in proportion to depth, for an
  // off-centre view.
  m[0][2] = (r + l) / (r - l);
  m[1][1] = 2.0f * n / (t - b);
  m[1][2] = (t + b) / (t - b);
  m[2][2] = -n / (f - n);
  m[2][3] = -(f * n) / (f - n);
  // Makes w equal to -z, so the later divide shrinks things with distance in front of the eye.
  m[3][2] = -1.0f;
}

void C_MTXPerspective(Mtx44Ptr m, f32 fovY, f32 aspect, f32 n, f32 f) {
  // Half the angle, in radians. For fovY = 90 the cotangent is 1, and an aspect of 2 then gives
  // 0.5 for x. An angle or aspect of 0 has no usable result.
  const f32 halfAngle = fovY * 0.5f * std::numbers::pi_v<f32> / 180.0f;
  const f32 cot = 1.0f / std::tan(halfAngle);
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) m[i][j] = 0.0f;
  m[0][0] = cot / aspect;
  m[1][1] = cot;
  m[2][2] = -n / (f - n);
  m[2][3] = -(f * n) / (f - n);
  m[3][2] = -1.0f;
}

void C_MTXLightPerspective(MtxPtr m, f32 fovY, f32 aspect, f32 scaleS, f32 scaleT, f32 transS, f32 transT) {
  const f32 halfAngle = fovY * 0.5f * std::numbers::pi_v<f32> / 180.0f;
  const f32 cot = 1.0f / std::tan(halfAngle);
  m[0][0] = cot / aspect * scaleS;
  m[0][1] = 0.0f;
  // The offset is negated because row 2 makes the divisor -z: after the divide it comes out as
  // +transS. With scale and offset both 0.5, the range -1 to 1 lands on 0 to 1.
  m[0][2] = -transS;
  m[0][3] = 0.0f;
  m[1][0] = 0.0f;
  m[1][1] = cot * scaleT;
  m[1][2] = -transT;
  m[1][3] = 0.0f;
  m[2][0] = 0.0f;
  m[2][1] = 0.0f;
  m[2][2] = -1.0f;
  m[2][3] = 0.0f;
}
