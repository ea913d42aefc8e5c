// The draw modes of the textured element kinds: the points each mode takes
// from the element's drawn corners, and the strips that draw them. Texture
// coordinates put u = 0 at the left edge and v = 0 at the texture's first
// (top) row.
#include "host/gx/gxenum.h"
#include "render/gl/gl.h"
#include "ui/overlayelement.h"

namespace {

vec2f Mid(const vec2f& a, const vec2f& b) { return {a.x + 0.5f * (b.x - a.x), a.y + 0.5f * (b.y - a.y)}; }

// The wrap parameters apply to the bound texture, so the bind has to come before them. Without
// clamp the texture keeps whatever wrap it was last given.
void Begin(u32 texture, const float* rgba, bool clamp) {
  glColor4fv(rgba);
  glBindTexture(GL_TEXTURE_2D, texture);
  if (clamp) {
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GX_CLAMP);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GX_CLAMP);
  }
}

void Vertex(const vec2f& p, float u, float v) {
  glTexCoord2f(u, v);
  glVertex3f(p.x, p.y, 0.0f);
}

}  // namespace

// The corners come in the order DrawQuad maps them: 0 bottom left, 1 bottom right, 2 top left, 3
// top right. Points are stored row by row from the bottom, and out needs room for the nine of mode
// 1. An unknown mode writes nothing and returns 0.
int OverlayElement::BuildModePoints(int mode, vec2f* out) {
  vec2f c[4];
  for (int i = 0; i < 4; ++i) GetPostEffectPos(i, &c[i].x, &c[i].y);
  switch (mode) {
    case 0:
      for (int i = 0; i < 4; ++i) out[i] = c[i];
      return 4;
    case 1:
      out[0] = c[0], out[1] = Mid(c[0], c[1]), out[2] = c[1];
      // out[4], the centre, is the middle of the diagonal: corners (0, 0), (100, 0), (0, 50),
      // (100, 50) give (50, 25).
      out[3] = Mid(c[0], c[2]), out[4] = Mid(c[0], c[3]), out[5] = Mid(c[1], c[3]);
      out[6] = c[2], out[7] = Mid(c[2], c[3]), out[8] = c[3];
      return 9;
    case 2:
    case 4:
      out[0] = c[0], out[1] = c[1];
      out[2] = Mid(c[0], c[2]), out[3] = Mid(c[1], c[3]);
      out[4] = c[2], out[5] = c[3];
      return 6;
    case 3:
    case 5:
      out[0] = c[0], out[1] = Mid(c[0], c[1]), out[2] = c[1];
      out[3] = c[2], out[4] = Mid(c[2], c[3]), out[5] = c[3];
      return 6;
    default:
      return 0;
  }
}

// Needs two rows of two points, the bottom row first; v = 1 at the bottom then sets the image
// upright.
void OverlayElement::DrawQuad(u32 texture, const vec2f* p, const float* rgba) {
  Begin(texture, rgba, true);
  glBegin(GX_TRIANGLESTRIP);
  Vertex(p[0], 0, 1);
  Vertex(p[1], 1, 1);
  Vertex(p[2], 0, 0);
  Vertex(p[3], 1, 0);
  glEnd();
}

// A 3 by 3 grid; u runs 0, 1, 0 across and v 0, 1, 0 up: the image four
// times, mirrored about both centre lines. The wrap is left as it is.
void OverlayElement::DrawQuadMirror(u32 texture, const vec2f* p, const float* rgba) {
  static const float kUV[3] = {0, 1, 0};
  Begin(texture, rgba, false);
  // One strip for each column of cells. Both passes send the middle points, so the halves share an
  // edge.
  for (int column = 0; column < 2; ++column) {
    glBegin(GX_TRIANGLESTRIP);
    for (int row = 0; row < 3; ++row) {
      for (int k = 0; k < 2; ++k) {
        const int col = column + k;
        Vertex(p[row * 3 + col], kUV[col], kUV[row]);
      }
    }
    glEnd();
  }
}

void OverlayElement::DrawVertMirror(u32 texture, const vec2f* p, const float* rgba) {
  // v is 0 at the bottom, 1 in the middle and 0 at the top: the upper half is upright and the
  // lower half is its reflection.
  static const float kV[3] = {0, 1, 0};
  Begin(texture, rgba, true);
  glBegin(GX_TRIANGLESTRIP);
  for (int row = 0; row < 3; ++row) {
    Vertex(p[row * 2], 0, kV[row]);
    Vertex(p[row * 2 + 1], 1, kV[row]);
  }
  glEnd();
}

void OverlayElement::DrawHorzMirror(u32 texture, const vec2f* p, const float* rgba) {
  static const float kU[3] = {0, 1, 0};
  Begin(texture, rgba, true);
  glBegin(GX_TRIANGLESTRIP);
  for (int column = 0; column < 3; ++column) {
    Vertex(p[3 + column], kU[column], 0);
    Vertex(p[column], kU[column], 1);
  }
  glEnd();
}

void OverlayElement::DrawTopBottomSeparate(u32 topTexture, u32 bottomTexture, const vec2f* p, const float* rgba) {
  // The points lie in rows of two, so p + 2 starts at the middle row, which closes the bottom quad
  // and opens the top one.
  DrawQuad(bottomTexture, p, rgba);
  DrawQuad(topTexture, p + 2, rgba);
}

void OverlayElement::DrawLeftRightSeparate(u32 leftTexture, u32 rightTexture, const vec2f* p, const float* rgba) {
  Begin(leftTexture, rgba, true);
  glBegin(GX_TRIANGLESTRIP);
  // The points lie in rows of three here, so a half is not four neighbours in the array as
  // DrawQuad needs, and each strip picks its points by index.
  Vertex(p[3], 0, 0);
  Vertex(p[0], 0, 1);
  Vertex(p[4], 1, 0);
  Vertex(p[1], 1, 1);
  glEnd();
  Begin(rightTexture, rgba, true);
  glBegin(GX_TRIANGLESTRIP);
  Vertex(p[4], 0, 0);
  Vertex(p[1], 0, 1);
  Vertex(p[5], 1, 0);
  Vertex(p[2], 1, 1);
  glEnd();
}

void OverlayElement::DrawInMode(int mode, u32 texture, u32 secondTexture, const float* rgba) {
  vec2f p[9];
  // A mode without points returns before any drawing state is touched.
  if (BuildModePoints(mode, p) == 0) return;
  switch (mode) {
    case 0:
      DrawQuad(texture, p, rgba);
      break;
    case 1:
      DrawQuadMirror(texture, p, rgba);
      break;
    case 2:
      DrawVertMirror(texture, p, rgba);
      break;
    case 3:
      DrawHorzMirror(texture, p, rgba);
      break;
    case 4:
      DrawTopBottomSeparate(texture, secondTexture, p, rgba);
      break;
    case 5:
      DrawLeftRightSeparate(texture, secondTexture, p, rgba);
      break;
    default:
      break;
  }
}
