// Matrix stacks, their flush at draw time, projection classification, the
// fog planes taken from the projection, and the viewport's origin.
#include <cstring>

#include "host/gx/calllog.h"
#include "host/gx/gxmtx.h"
#include "tests/render/glfixture.h"

namespace {

std::string MtxText(const f32* m, int rows) { return gx::detail::FormatMtx(m, rows).text; }

TEST_F(GLLayerTest, ProjectionIsLoadedAsGivenAndSetsTheFogPlanes) {
  f32 p[4][4];
  C_MTXPerspective(p, 45.0f, 4.0f / 3.0f, 2.0f, 500.0f);
  glMatrixMode(GL_PROJECTION);
  glLoadMatrixf(&p[0][0]);
  glEnable(GL_FOG);
  rec.Clear();
  DrawPoint();
  EXPECT_EQ(rec.Last("GXSetProjection"), "GXSetProjection(" + MtxText(&p[0][0], 4) + ", 0)");
  EXPECT_NEAR(__gl.fogNear, 2.0f, 1e-3f);
  EXPECT_NEAR(__gl.fogFar, 500.0f, 0.05f);
  EXPECT_EQ(rec.Count("GXSetFog"), 1);

  // A far plane behind the eye leaves the fog planes as they were.
  p[2][3] = -p[2][3];
  glLoadMatrixf(&p[0][0]);
  DrawPoint();
  EXPECT_NEAR(__gl.fogFar, 500.0f, 0.05f);
}

TEST_F(GLLayerTest, LoadedOrthographicProjectionBecomesTheCanonicalOne) {
  f32 o[4][4];
  C_MTXOrtho(o, 100, 0, 0, 200, 1, 50);
  glMatrixMode(GL_PROJECTION);
  glLoadMatrixf(&o[0][0]);
  DrawPoint();
  f32 canonical[4][4];
  C_MTXOrtho(canonical, 1, -1, -1, 1, -1, 1);
  EXPECT_EQ(rec.Last("GXSetProjection"), "GXSetProjection(" + MtxText(&canonical[0][0], 4) + ", 1)");

  // glOrtho keeps its own matrix, whatever the matrix mode.
  glMatrixMode(GL_MODELVIEW);
  glOrtho(0, 200, 0, 100, 1, 50);
  EXPECT_EQ(__gl.modelView->Top()[0], 1.0f);
  DrawPoint();
  EXPECT_EQ(rec.Last("GXSetProjection"), "GXSetProjection(" + MtxText(&o[0][0], 4) + ", 1)");
}

TEST_F(GLLayerTest, ModelviewIsTransposedOnLoadAndMirroredOnTheNormalStack) {
  // OpenGL's column-major translation by (5, 6, 7).
  const f32 gl[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 5, 6, 7, 1};
  glLoadMatrixf(gl);
  DrawPoint();
  EXPECT_EQ(rec.Last("GXLoadPosMtxImm"), "GXLoadPosMtxImm(1 0 0 5 0 1 0 6 0 0 1 7, 0)");

  glTranslatef(1, 1, 1);
  EXPECT_EQ(__gl.normal->Top()[3], 0.0f);  // the normal stack is left alone
  glPushMatrix();
  EXPECT_EQ(__gl.modelView->top, 1);
  EXPECT_EQ(__gl.normal->top, 1);
  glMultMatrixf(gl);
  EXPECT_EQ(__gl.normal->Top()[3], 5.0f);
  glPopMatrix();
  EXPECT_EQ(__gl.modelView->top, 0);
  EXPECT_EQ(__gl.normal->top, 0);
  EXPECT_EQ(__gl.modelView->Top()[3], 6.0f);
}

TEST_F(GLLayerTest, StacksRefuseToOverflowOrUnderflow) {
  for (int i = 0; i < 40; ++i) glPushMatrix();
  EXPECT_EQ(__gl.modelView->top, 30);  // capacity 32, the slot above the top is scratch
  glPushMultMatrixf(__gl.modelView->Top());
  EXPECT_EQ(__gl.modelView->top, 30);
  for (int i = 0; i < 40; ++i) glPopMatrix();
  EXPECT_EQ(__gl.modelView->top, 0);
  EXPECT_EQ(__gl.normal->top, 0);
}

TEST_F(GLLayerTest, ViewportKeepsATopLeftOriginAndSendsOnlyChanges) {
  glViewport(10, 20, 100, 50);
  glViewport(10, 20, 100, 50);
  EXPECT_EQ(rec.Count("GXSetViewport"), 1);
  EXPECT_EQ(rec.Last("GXSetViewport"), "GXSetViewport(10, 410, 100, 50, 0, 1)");
  s32 v[4];
  glViewport4i_Get(v);
  EXPECT_EQ(v[0], 10);
  EXPECT_EQ(v[1], 20);
  EXPECT_EQ(v[2], 100);
  EXPECT_EQ(v[3], 50);
  glGetIntegerv(GL_VIEWPORT, v);
  EXPECT_EQ(v[1], 20);

  // A depth range goes out with the box at once and stays for later boxes.
  glDepthRange(0.0f, 0.25f);
  EXPECT_EQ(rec.Last("GXSetViewport"), "GXSetViewport(10, 410, 100, 50, 0, 0.25)");
  glViewport(0, 0, 640, 480);
  EXPECT_EQ(rec.Last("GXSetViewport"), "GXSetViewport(0, 0, 640, 480, 0, 0.25)");
  glDepthRange(0.0f, 1.0f);
  EXPECT_EQ(rec.Last("GXSetViewport"), "GXSetViewport(0, 0, 640, 480, 0, 1)");
}

TEST_F(GLLayerTest, OnlyStageZerosTextureMatrixIsSent) {
  glMatrixMode(GL_TEXTURE);
  glTranslatef(0.5f, 0, 0);
  glActiveTexture(1);
  glMatrixMode(GL_TEXTURE);
  glTranslatef(0.25f, 0, 0);
  DrawPoint();
  EXPECT_EQ(rec.Calls("GXLoadTexMtxImm").size(), 1u);
  EXPECT_EQ(rec.Last("GXLoadTexMtxImm"), "GXLoadTexMtxImm(1 0 0 0.5 0 1 0 0 0 0 1 0, 30, 0)");
}

}  // namespace
