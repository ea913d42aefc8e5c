// Immediate mode batches and vertex-array draws as GX receives them.
#include <utility>
#include <vector>

#include "tests/render/glfixture.h"

namespace {

using Draws = std::vector<gx::Recorder::RecordedDraw>;

// Vertex i of a primitive at (i, 0, 0), so positions show the order.
void ImmediatePrimitive(u32 primitive, u32 count) {
  glBegin(primitive);
  for (u32 i = 0; i < count; ++i) glVertex3f(static_cast<f32>(i), 0, 0);
  glEnd();
}

// Since x holds the vertex's number, this tells which source vertex landed at a place in the
// batch.
f32 X(const gx::Recorder::RecordedDraw& d, size_t vertex) { return d.batch.At(vertex).pos[0]; }

TEST_F(GLLayerTest, IncompleteImmediatePrimitivesAreNotDrawn) {
  // An incomplete list is dropped whole, not trimmed: 7 vertices hold two good triangles and still
  // draw nothing. Strips only need their minimum, 3 for triangles and 2 for lines.
  const struct {
    u32 primitive, count;
    bool drawn;
  } cases[] = {{GX_TRIANGLESTRIP, 2, false}, {GX_TRIANGLESTRIP, 3, true}, {GX_TRIANGLES, 7, false},
               {GX_TRIANGLES, 6, true},      {GX_QUADS, 6, false},        {GX_LINES, 3, false},
               {GX_LINESTRIP, 1, false},     {GX_POINTS, 1, true}};
  for (const auto& c : cases) {
    // Clears the previous case's draw, so each case is judged by a count of 0 or 1.
    rec.Clear();
    ImmediatePrimitive(c.primitive, c.count);
    EXPECT_EQ(rec.Draws().size(), c.drawn ? 1u : 0u) << "primitive 0x" << std::hex << c.primitive << " of "
                                                     << std::dec << c.count;
  }
}

TEST_F(GLLayerTest, LongStripContinuesWithoutAGap) {
  ImmediatePrimitive(GX_TRIANGLESTRIP, 9000);
  const Draws& d = rec.Draws();
  ASSERT_EQ(d.size(), 2u);
  EXPECT_EQ(d[0].batch.Count(), 8192u);
  // The first batch ends at vertex 8191. The second repeats the last two vertices, 8190 and 8191,
  // so that 8192 completes the next triangle: 808 remaining + 2 = 810. Resuming at an even vertex
  // also keeps the strip's winding.
  ASSERT_EQ(d[1].batch.Count(), 9000u - 8192u + 2u);
  EXPECT_EQ(X(d[1], 0), 8190.0f);
  EXPECT_EQ(X(d[1], 1), 8191.0f);
  EXPECT_EQ(X(d[1], 2), 8192.0f);
}

TEST_F(GLLayerTest, LongFanKeepsItsCentre) {
  ImmediatePrimitive(GX_TRIANGLEFAN, 9000);
  const Draws& d = rec.Draws();
  ASSERT_EQ(d.size(), 2u);
  // A fan's triangles share vertex 0, so the second batch repeats that and the last rim vertex,
  // 8191, where a strip would repeat its last two.
  EXPECT_EQ(X(d[1], 0), 0.0f);
  EXPECT_EQ(X(d[1], 1), 8191.0f);
  EXPECT_EQ(X(d[1], 2), 8192.0f);
}

// A list reaching the batch size draws its whole primitives and carries the
// rest, so no triangle is lost.
TEST_F(GLLayerTest, LongTriangleListLosesNoTriangle) {
  ImmediatePrimitive(GX_TRIANGLES, 9000);
  const Draws& d = rec.Draws();
  ASSERT_EQ(d.size(), 2u);
  // 8192 is not a multiple of 3: 2730 triangles use 8190 vertices, and the 2 left over open the
  // next batch, 2 + 808 = 810, which is again whole triangles.
  EXPECT_EQ(d[0].batch.Count(), 8190u);
  ASSERT_EQ(d[1].batch.Count(), 810u);
  EXPECT_EQ(X(d[1], 0), 8190.0f);
  EXPECT_EQ(X(d[1], 809), 8999.0f);
}

TEST_F(GLLayerTest, ImmediateVerticesCarryTheCurrentAttributes) {
  glColor4f(1.0f, 0.5f, 0.0f, 1.0f);
  glTexCoord2f(0.25f, 0.75f);
  ImmediatePrimitive(GX_POINTS, 1);
  ASSERT_EQ(rec.Draws().size(), 1u);
  const gx::Vertex& v = rec.Draws()[0].batch.At(0);
  EXPECT_EQ(v.clr[0][0], 255);
  // 0.5 * 255 is 127.5, and the fraction is cut off rather than rounded up.
  EXPECT_EQ(v.clr[0][1], 127);
  // No normal was given here, so this is the one current by default, pointing along +Z.
  EXPECT_EQ(v.nrm[2], 1.0f);
  EXPECT_EQ(v.tex[0][0], 0.25f);
  EXPECT_EQ(v.tex[0][1], 0.75f);
  EXPECT_NE(__gl.frameFlags & GL_FRAME_DRAWN, 0u);
}

// Each vertex carries its index in x and in red, so a recorded draw shows which element was
// fetched. The normals point along +Y to differ from the default +Z. Setting the pointers enables
// nothing; tests switch on the normal or colour array themselves.
class GLArrayTest : public GLLayerTest {
 protected:
  void SetUp() override {
    GLLayerTest::SetUp();
    for (int i = 0; i < 16; ++i) {
      positions[i].x = static_cast<f32>(i);
      normals[i].y = 1.0f;
      colors[i][0] = static_cast<u8>(i);
      colors[i][3] = 255;
    }
    glVertexPointer(3, GL_FLOAT_ELEMENTS, 0, positions);
    glNormalPointer(GL_FLOAT_ELEMENTS, 0, normals);
    glColorPointer(4, 0, 0, colors);
  }
  GXVec3 positions[16] = {};  // big-endian, as GX reads arrays
  GXVec3 normals[16] = {};
  u8 colors[16][4] = {};
};

TEST_F(GLArrayTest, DrawArraysEmitsIndicesFromFirst) {
  glDrawArrays(GX_TRIANGLESTRIP, 10, 4);
  ASSERT_EQ(rec.Draws().size(), 1u);
  const auto& d = rec.Draws()[0];
  ASSERT_EQ(d.batch.Count(), 4u);
  for (size_t i = 0; i < 4; ++i) EXPECT_EQ(X(d, i), 10.0f + static_cast<f32>(i));
  // None of these three calls may add a draw: a count of zero, a last index of 65536 that does not
  // fit 16 bits, and a negative first index.
  glDrawArrays(GX_TRIANGLESTRIP, 0, 0);
  glDrawArrays(GX_POINTS, 65535, 2);  // past 16-bit indices
  glDrawArrays(GX_POINTS, -1, 2);
  EXPECT_EQ(rec.Draws().size(), 1u);

  const be_u16 indices[3] = {5, 2, 9};
  glDrawElements(GX_TRIANGLES, 3, 0, indices);
  ASSERT_EQ(rec.Draws().size(), 2u);
  EXPECT_EQ(X(rec.Draws()[1], 0), 5.0f);
  EXPECT_EQ(X(rec.Draws()[1], 2), 9.0f);
}

// The memory ranges the layer says the processor wrote.
class StoreRecorder : public gx::Recorder {
 public:
  // Keeps address and length in call order, so a test can compare the whole list exactly.
  void InvalidateTextures(const void* start, u32 size) override {
    stores.emplace_back(static_cast<const u8*>(start), size);
  }
  std::vector<std::pair<const u8*, u32>> stores;
};

// An index list longer than the arrays (a strip over their last three
// vertices): each array is stored over the vertices read and nothing past its
// end, where a neighbouring block (a texture copied into memory) may lie.
TEST_F(GLArrayTest, DrawElementsStoresOnlyTheVerticesItsIndicesRead) {
  StoreRecorder stores;
  gx::SetBackend(&stores);
  glEnableClientState(GL_COLOR_ARRAY);
  be_u16 indices[24];
  // The indices repeat 13, 14, 15, the last of 16 vertices. A store sized by the 24 indices
  // instead of the vertices they reach would run past the arrays.
  for (int i = 0; i < 24; ++i) indices[i] = static_cast<u16>(13 + i % 3);
  glDrawElements(GX_TRIANGLESTRIP, 24, 0, indices);
  // Put back before the assertion below: a failing ASSERT leaves the test at once, and the backend
  // would go on pointing at a destroyed local.
  gx::SetBackend(&rec);

  ASSERT_EQ(stores.Draws().size(), 1u);
  // Positions come first, then colours, 3 elements each. Normals are missing because their array
  // was not enabled.
  const std::vector<std::pair<const u8*, u32>> read = {
      {reinterpret_cast<const u8*>(&positions[13]), 3 * sizeof positions[0]},
      {reinterpret_cast<const u8*>(&colors[13]), 3 * sizeof colors[0]}};
  EXPECT_EQ(stores.stores, read);
}

TEST_F(GLArrayTest, NormalsOutrankColoursAndTheColourArrayStaysOff) {
  glColor4f(0.0f, 1.0f, 0.0f, 1.0f);
  glEnableClientState(GL_NORMAL_ARRAY);
  glEnableClientState(GL_COLOR_ARRAY);
  glDrawArrays(GX_POINTS, 3, 1);
  ASSERT_EQ(rec.Draws().size(), 1u);
  const auto& d = rec.Draws()[0];
  EXPECT_EQ(d.state.vtxDesc[GX_VA_NRM], GX_INDEX16);
  EXPECT_EQ(d.state.vtxDesc[GX_VA_CLR0], GX_DIRECT);
  // The colour array has green 0 at vertex 3, so 255 can only come from glColor4f.
  EXPECT_EQ(d.batch.At(0).clr[0][1], 255);  // the current colour
  EXPECT_EQ(d.batch.At(0).nrm[1], 1.0f);

  // Turning normals off does not bring the colour array back: the request made while normals were
  // on had no lasting effect, and it takes a new enable to fetch colours by index.
  glDisableClientState(GL_NORMAL_ARRAY);
  glDrawArrays(GX_POINTS, 3, 1);
  EXPECT_EQ(rec.Draws()[1].state.vtxDesc[GX_VA_CLR0], GX_DIRECT);
  glEnableClientState(GL_COLOR_ARRAY);
  glDrawArrays(GX_POINTS, 3, 1);
  EXPECT_EQ(rec.Draws()[2].state.vtxDesc[GX_VA_CLR0], GX_INDEX16);
  EXPECT_EQ(rec.Draws()[2].batch.At(0).clr[0][0], 3);
}

TEST_F(GLArrayTest, ClientStateSwitches) {
  glEnableClientState(0);
  EXPECT_EQ(__gl.clientArrays, 0);
  // The cache store switch shares these calls but has a flag of its own and must leave the array
  // bits alone.
  glDisableClientState(GL_CACHE_STORE);
  EXPECT_EQ(__gl.cacheStore, 0);
  EXPECT_EQ(__gl.clientArrays, 0);
  glEnableClientState(GL_CACHE_STORE);
  EXPECT_EQ(__gl.cacheStore, 1);
}

TEST_F(GLArrayTest, VertexDescriptorsAreSentOnlyWhenTheyChange) {
  glEnableClientState(GL_COLOR_ARRAY);
  glDrawArrays(GX_POINTS, 0, 1);
  EXPECT_EQ(rec.Count("GXSetVtxDesc"), 3);
  // Another first vertex with the same layout sends nothing, so the count stays at 3. The
  // immediate draw changes the layout and sends three more.
  glDrawArrays(GX_POINTS, 1, 1);
  EXPECT_EQ(rec.Count("GXSetVtxDesc"), 3);
  ImmediatePrimitive(GX_POINTS, 1);  // immediate mode wants every attribute indexed
  EXPECT_EQ(rec.Count("GXSetVtxDesc"), 6);
}

}  // namespace
