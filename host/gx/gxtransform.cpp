// Matrix memory, projection, viewport, scissor and clipping.
#include <cstring>

#include "host/gx/calllog.h"
#include "host/gx/gx.h"

using gx::State;
using gx::detail::FormatMtx;

// Stores matrices, projection, viewport, scissor and clip mode in the shared State(), where the
// back end finds them when a primitive is sent. Vertices are not transformed by these setters.
// GXProject is the exception that does arithmetic, and it works only from its arguments, in the
// layouts that GXGetProjectionv and GXGetViewportv return.
void GXLoadPosMtxImm(const f32 m[3][4], u32 id) {
  // Ids count matrix rows, three to a matrix, so 0, 3, up to 27 name ten slots and id 6 is slot 2.
  // An id between these stores nothing.
  if (id < 30 && id % 3 == 0) std::memcpy(State().posMtx[id / 3], m, sizeof(Mtx));
  GX_LOG("GXLoadPosMtxImm(%s, %u)", FormatMtx(&m[0][0], 3).text, id);
}

void GXLoadNrmMtxImm(const f32 m[3][4], u32 id) {
  if (id < 30 && id % 3 == 0) {
    auto& n = State().nrmMtx[id / 3];
    for (int r = 0; r < 3; ++r)
      for (int c = 0; c < 3; ++c) n[r][c] = m[r][c];
  }
  GX_LOG("GXLoadNrmMtxImm(%s, %u)", FormatMtx(&m[0][0], 3).text, id);
}

void GXLoadTexMtxImm(const f32 m[3][4], u32 id, u32 type) {
  // Texture matrices use the same spacing of three, counted from GX_TEXMTX0.
  if (id >= GX_TEXMTX0 && id <= GX_TEXMTX9 && (id - GX_TEXMTX0) % 3 == 0) {
    const u32 slot = (id - GX_TEXMTX0) / 3;
    gx::GXState& s = State();
    const int rows = type == GX_MTX2x4 ? 2 : 3;
    // A 2x4 load writes two rows, so clearing first keeps the third row of an earlier 3x4 matrix
    // from showing through.
    std::memset(s.texMtx[slot], 0, sizeof s.texMtx[slot]);
    for (int r = 0; r < rows; ++r)
      for (int c = 0; c < 4; ++c) s.texMtx[slot][r][c] = m[r][c];
    // The third row becomes 0, 0, 0, 1, so the matrix yields q = 1 and a divide by q changes
    // nothing.
    if (rows == 2) s.texMtx[slot][2][3] = 1.0f;  // q = 1
    s.texMtxType[slot] = static_cast<u8>(type);
  }
  GX_LOG("GXLoadTexMtxImm(%s, %u, %u)", FormatMtx(&m[0][0], type == GX_MTX2x4 ? 2 : 3).text, id, type);
}

void GXSetCurrentMtx(u32 id) {
  State().currentMtx = id;
  GX_LOG("GXSetCurrentMtx(%u)", id);
}

void GXSetProjection(const f32 m[4][4], u32 type) {
  gx::GXState& s = State();
  std::memcpy(s.projection, m, sizeof s.projection);
  s.projectionType = type;
  GX_LOG("GXSetProjection(%s, %u)", FormatMtx(&m[0][0], 4).text, type);
}

void GXSetProjectionv(const f32 v[7]) {
  f32 m[4][4] = {};
  m[0][0] = v[1];
  m[1][1] = v[3];
  m[2][2] = v[5];
  m[2][3] = v[6];
  // v[0] is the type: zero is perspective, anything else orthographic.
  const bool ortho = v[0] != 0.0f;
  if (ortho) {
    // In an orthographic matrix the offsets sit in the last column, and w stays 1.
    m[0][3] = v[2];
    m[1][3] = v[4];
    m[3][3] = 1.0f;
  } else {
    // In perspective the offsets scale with depth, so they sit in the z column, and the -1 makes w
    // = -z.
    m[0][2] = v[2];
    m[1][2] = v[4];
    m[3][2] = -1.0f;
  }
  gx::GXState& s = State();
  std::memcpy(s.projection, m, sizeof s.projection);
  s.projectionType = ortho ? GX_ORTHOGRAPHIC : GX_PERSPECTIVE;
  GX_LOG("GXSetProjectionv(%g, %g, %g, %g, %g, %g, %g)", v[0], v[1], v[2], v[3], v[4], v[5], v[6]);
}

void GXGetProjectionv(f32 v[7]) {
  const gx::GXState& s = State();
  const bool ortho = s.projectionType == GX_ORTHOGRAPHIC;
  // The reverse of GXSetProjectionv, with the type given back as exactly 0 or 1. Elements outside
  // the six read here, which GXSetProjection can set, are not reported.
  v[0] = ortho ? 1.0f : 0.0f;
  v[1] = s.projection[0][0];
  v[2] = ortho ? s.projection[0][3] : s.projection[0][2];
  v[3] = s.projection[1][1];
  v[4] = ortho ? s.projection[1][3] : s.projection[1][2];
  v[5] = s.projection[2][2];
  v[6] = s.projection[2][3];
}

void GXSetViewport(f32 x, f32 y, f32 w, f32 h, f32 nearZ, f32 farZ) {
  f32* v = State().viewport;
  v[0] = x;
  v[1] = y;
  v[2] = w;
  v[3] = h;
  v[4] = nearZ;
  v[5] = farZ;
  GX_LOG("GXSetViewport(%g, %g, %g, %g, %g, %g)", x, y, w, h, nearZ, farZ);
}

void GXGetViewportv(f32 v[6]) { std::memcpy(v, State().viewport, 6 * sizeof(f32)); }

void GXSetScissor(u32 x, u32 y, u32 w, u32 h) {
  u32* s = State().scissor;
  s[0] = x;
  s[1] = y;
  s[2] = w;
  s[3] = h;
  GX_LOG("GXSetScissor(%u, %u, %u, %u)", x, y, w, h);
}

void GXGetScissor(u32* x, u32* y, u32* w, u32* h) {
  const u32* s = State().scissor;
  *x = s[0];
  *y = s[1];
  *w = s[2];
  *h = s[3];
}

void GXSetClipMode(u32 mode) {
  State().clipMode = mode;
  GX_LOG("GXSetClipMode(%u)", mode);
}

void GXProject(f32 x, f32 y, f32 z, const f32 mtx[3][4], const f32 proj[7], const f32 viewport[6], f32* sx,
               f32* sy, f32* sz) {
  // First to eye space, with the translation in the fourth column.
  const f32 ex = mtx[0][0] * x + mtx[0][1] * y + mtx[0][2] * z + mtx[0][3];
  const f32 ey = mtx[1][0] * x + mtx[1][1] * y + mtx[1][2] * z + mtx[1][3];
  const f32 ez = mtx[2][0] * x + mtx[2][1] * y + mtx[2][2] * z + mtx[2][3];
  f32 cx, cy, cz, w;
  if (proj[0] == 0.0f) {
    cx = ex * proj[1] + ez * proj[2];
    cy = ey * proj[3] + ez * proj[4];
    cz = ez * proj[5] + proj[6];
    // Eye space looks down negative z, so a point at z = -10 gets w = 10.
    w = -ez;
  } else {
    cx = ex * proj[1] + proj[2];
    cy = ey * proj[3] + proj[4];
    cz = ez * proj[5] + proj[6];
    w = 1.0f;
  }
  // A point with w = 0 has no projection; zero here avoids the division and puts it at the
  // viewport centre and far depth. In a 640x480 viewport at 0, 0 that is 320, 240. Window y grows
  // downwards, hence the minus for sy.
  const f32 inv = w != 0.0f ? 1.0f / w : 0.0f;
  *sx = viewport[0] + viewport[2] * 0.5f * (1.0f + cx * inv);
  *sy = viewport[1] + viewport[3] * 0.5f * (1.0f - cy * inv);
  // Window depth: near (z/w = -1) at viewport near, far (0) at viewport far.
  *sz = viewport[4] + (viewport[5] - viewport[4]) * (1.0f + cz * inv);
}
