// The GX calls over the recording back end: vertices assembled from direct
// and indexed attributes, the program key of the TEV setup, and breakpoints.
#include <gtest/gtest.h>

#include <initializer_list>
#include <vector>

#include "host/gx/backend.h"
#include "host/gx/gx.h"
#include "host/gx/recorder.h"
#include "host/gx/tevprogram.h"

namespace {

class GXCallsTest : public testing::Test {
 protected:
  void SetUp() override {
    gx::SetBackend(&rec);
    GXInit(nullptr, 0);
    rec.Clear();
  }
  void TearDown() override { gx::SetBackend(nullptr); }
  gx::Recorder rec;
};

TEST_F(GXCallsTest, VerticesAreAssembledInAttributeOrder) {
  GXClearVtxDesc();
  GXSetVtxDesc(GX_VA_POS, GX_DIRECT);
  GXSetVtxDesc(GX_VA_CLR0, GX_DIRECT);
  GXSetVtxDesc(GX_VA_TEX0, GX_DIRECT);
  GXSetVtxAttrFmt(GX_VTXFMT0, GX_VA_POS, GX_POS_XYZ, GX_S16, 4);  // 1/16 units
  GXSetVtxAttrFmt(GX_VTXFMT0, GX_VA_TEX0, GX_TEX_ST, GX_S16, 0);
  GXBegin(GX_TRIANGLES, GX_VTXFMT0, 3);
  for (s16 i = 0; i < 3; ++i) {
    GXPosition3s16(static_cast<s16>(16 * i), 8, -32);
    GXColor4u8(10, 20, 30, 40);
    EXPECT_TRUE(rec.Draws().empty());  // drawn only with the last attribute of the last vertex
    GXTexCoord2s16(i, 7);
  }
  ASSERT_EQ(rec.Draws().size(), 1u);
  const gx::DrawBatch& b = rec.Draws()[0].batch;
  EXPECT_EQ(b.attrMask, (1u << GX_VA_POS) | (1u << GX_VA_CLR0) | (1u << GX_VA_TEX0));
  EXPECT_EQ(b.At(2).pos[0], 2.0f);
  EXPECT_EQ(b.At(2).pos[1], 0.5f);
  EXPECT_EQ(b.At(2).pos[2], -2.0f);
  EXPECT_EQ(b.At(1).clr[0][3], 40);
  EXPECT_EQ(b.At(1).tex[0][0], 1.0f);
  EXPECT_EQ(b.At(1).tex[0][1], 7.0f);
}

TEST_F(GXCallsTest, IndexedAttributesReadTheirArraysWithTheStride) {
  // Big-endian, as GX reads every array; a stride of 16.
  const be_f32 positions[3][4] = {{1, 2, 3, 99}, {4, 5, 6, 99}, {7, 8, 9, 99}};
  const u8 colors[3][4] = {{1, 2, 3, 4}, {5, 6, 7, 8}, {9, 10, 11, 12}};
  GXClearVtxDesc();
  GXSetVtxDesc(GX_VA_POS, GX_INDEX16);
  GXSetVtxDesc(GX_VA_CLR0, GX_INDEX16);
  GXSetVtxAttrFmt(GX_VTXFMT0, GX_VA_POS, GX_POS_XYZ, GX_F32, 0);
  GXSetVtxAttrFmt(GX_VTXFMT0, GX_VA_CLR0, GX_CLR_RGBA, GX_RGBA8, 0);
  GXSetArray(GX_VA_POS, positions, 16);
  GXSetArray(GX_VA_CLR0, colors, 4);
  GXBegin(GX_POINTS, GX_VTXFMT0, 2);
  GXPosition1x16(2);
  GXColor1x16(1);
  GXPosition1x16(0);
  GXColor1x16(2);
  ASSERT_EQ(rec.Draws().size(), 1u);
  const gx::DrawBatch& b = rec.Draws()[0].batch;
  EXPECT_EQ(b.At(0).pos[1], 8.0f);
  EXPECT_EQ(b.At(0).clr[0][2], 7);
  EXPECT_EQ(b.At(1).pos[2], 3.0f);
  EXPECT_EQ(b.At(1).clr[0][3], 12);
}

// A vertex given again with the same array indices and the same direct
// colour is the same vertex: resolved and sent once, drawn through its index.
TEST_F(GXCallsTest, VerticesOfTheSameIndicesAreSharedWithinAPrimitive) {
  const be_f32 positions[4][3] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
  GXClearVtxDesc();
  GXSetVtxDesc(GX_VA_POS, GX_INDEX16);
  GXSetVtxDesc(GX_VA_CLR0, GX_DIRECT);
  GXSetVtxAttrFmt(GX_VTXFMT0, GX_VA_POS, GX_POS_XYZ, GX_F32, 0);
  GXSetArray(GX_VA_POS, positions, 12);
  GXBegin(GX_TRIANGLES, GX_VTXFMT0, 9);
  for (u16 index : {0, 1, 2, 0, 2, 3}) {
    GXPosition1x16(index);
    GXColor4u8(9, 9, 9, 255);
  }
  for (u16 index : {0, 1, 2}) {
    GXPosition1x16(index);
    GXColor4u8(7, 7, 7, 255);  // another colour: other vertices
  }
  ASSERT_EQ(rec.Draws().size(), 1u);
  const gx::DrawBatch& b = rec.Draws()[0].batch;
  EXPECT_EQ(b.vertices.size(), 7u);
  EXPECT_EQ(b.indices, (std::vector<u16>{0, 1, 2, 0, 2, 3, 4, 5, 6}));
  EXPECT_EQ(b.At(5).pos[1], 1.0f);
  EXPECT_EQ(b.At(8).clr[0][0], 7);

  // Direct positions are never taken for earlier ones.
  GXClearVtxDesc();
  GXSetVtxDesc(GX_VA_POS, GX_DIRECT);
  GXBegin(GX_POINTS, GX_VTXFMT0, 2);
  GXPosition3f32(1, 2, 3);
  GXPosition3f32(1, 2, 3);
  EXPECT_EQ(rec.Draws()[1].batch.vertices.size(), 2u);
}

// The index-list call gives the same vertices as the attribute calls, each
// array entry resolved once.
TEST_F(GXCallsTest, AnIndexListGivesTheVerticesOfItsIndices) {
  const be_f32 positions[4][3] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
  const be_f32 texCoords[4][2] = {{0, 0}, {0.5f, 0}, {0.5f, 0.5f}, {0, 0.5f}};
  GXClearVtxDesc();
  GXSetVtxDesc(GX_VA_POS, GX_INDEX16);
  GXSetVtxDesc(GX_VA_CLR0, GX_DIRECT);
  GXSetVtxDesc(GX_VA_TEX0, GX_INDEX16);
  GXSetVtxAttrFmt(GX_VTXFMT0, GX_VA_POS, GX_POS_XYZ, GX_F32, 0);
  GXSetVtxAttrFmt(GX_VTXFMT0, GX_VA_TEX0, GX_TEX_ST, GX_F32, 0);
  GXSetArray(GX_VA_POS, positions, 12);
  GXSetArray(GX_VA_TEX0, texCoords, 8);
  const be_u16 list[6] = {0, 1, 2, 0, 2, 3};
  GXBegin(GX_TRIANGLES, GX_VTXFMT0, 6);
  GXIndexedVertices(list, 4, GXColor{1, 2, 3, 4});
  EXPECT_TRUE(rec.Draws().empty()) << "two vertices still to come";
  GXIndexedVertices(list + 4, 2, GXColor{1, 2, 3, 4});
  ASSERT_EQ(rec.Draws().size(), 1u);
  const gx::DrawBatch& b = rec.Draws()[0].batch;
  EXPECT_EQ(b.vertices.size(), 4u);
  EXPECT_EQ(b.indices, (std::vector<u16>{0, 1, 2, 0, 2, 3}));
  EXPECT_EQ(b.At(4).pos[1], 1.0f);
  EXPECT_EQ(b.At(5).tex[0][1], 0.5f);
  EXPECT_EQ(b.At(5).clr[0][3], 4);

  // Past the primitive's end, or with a direct position: nothing is given.
  GXBegin(GX_POINTS, GX_VTXFMT0, 1);
  GXIndexedVertices(list, 2, GXColor{});
  GXSetVtxDesc(GX_VA_POS, GX_DIRECT);
  GXBegin(GX_POINTS, GX_VTXFMT0, 1);
  GXIndexedVertices(list, 1, GXColor{});
  EXPECT_EQ(rec.Draws().size(), 1u);
}

TEST_F(GXCallsTest, StrayVertexDataDrawsNothing) {
  GXClearVtxDesc();
  GXSetVtxDesc(GX_VA_POS, GX_DIRECT);
  GXPosition3f32(1, 2, 3);  // outside a primitive
  GXBegin(GX_TRIANGLES, GX_VTXFMT0, 0);
  GXBegin(GX_TRIANGLES, GX_VTXFMT0, 3);
  GXPosition3f32(1, 2, 3);
  GXEnd();  // two vertices short
  GXPosition3f32(1, 2, 3);
  EXPECT_TRUE(rec.Draws().empty());
}

TEST_F(GXCallsTest, ProgramKeysHoldOnlyWhatChangesTheProgram) {
  GXSetNumTevStages(1);
  GXSetTevOp(0, GX_MODULATE);
  GXSetTevOrder(0, GX_TEXCOORD0, GX_TEXMAP0, GX_COLOR0A0);
  GXSetNumTexGens(1);
  const gx::ProgramKey base = gx::MakeProgramKey(gx::State());

  // Colours, registers, matrices and unused stages are uniforms or ignored.
  GXSetTevColor(GX_TEVREG1, GXColor{1, 2, 3, 4});
  GXSetTevKColor(GX_KCOLOR2, GXColor{9, 9, 9, 9});
  const f32 m[3][4] = {{2, 0, 0, 1}, {0, 2, 0, 1}, {0, 0, 2, 1}};
  GXLoadPosMtxImm(m, GX_PNMTX0);
  GXSetAlphaCompare(GX_ALWAYS, 30, GX_AOP_AND, GX_ALWAYS, 60);
  GXSetTevOp(5, GX_DECAL);
  // A constant selection no input of the stage reads (left over from an
  // earlier draw) is not the program's either.
  GXSetTevKColorSel(0, GX_TEV_KCSEL_K2);
  GXSetTevKAlphaSel(0, GX_TEV_KASEL_K0_A);
  EXPECT_TRUE(gx::MakeProgramKey(gx::State()) == base);

  const auto changes = {+[] { GXSetTevOp(0, GX_REPLACE); },
                        +[] { GXSetTevSwapModeTable(GX_TEV_SWAP0, 1, 1, 1, 3); },
                        +[] { GXSetAlphaCompare(GX_GREATER, 30, GX_AOP_AND, GX_ALWAYS, 0); },
                        +[] { GXSetFog(GX_FOG_PERSP_LIN, 1, 2, 3, 4, GXColor{}); },
                        +[] { GXSetNumTevStages(2); },
                        +[] { GXSetTexCoordGen2(0, GX_TG_MTX2x4, GX_TG_POS, GX_IDENTITY, 0, GX_PTIDENTITY); }};
  for (auto change : changes) {
    GXInit(nullptr, 0);
    GXSetNumTevStages(1);
    GXSetTevOp(0, GX_MODULATE);
    GXSetTevOrder(0, GX_TEXCOORD0, GX_TEXMAP0, GX_COLOR0A0);
    GXSetNumTexGens(1);
    change();
    EXPECT_FALSE(gx::MakeProgramKey(gx::State()) == base);
  }

  // A selection the stage's inputs read is the program's.
  GXSetTevColorIn(0, GX_CC_ZERO, GX_CC_TEXC, GX_CC_KONST, GX_CC_ZERO);
  GXSetTevAlphaIn(0, GX_CA_ZERO, GX_CA_TEXA, GX_CA_KONST, GX_CA_ZERO);
  const gx::ProgramKey konst = gx::MakeProgramKey(gx::State());
  GXSetTevKColorSel(0, GX_TEV_KCSEL_K2);
  EXPECT_FALSE(gx::MakeProgramKey(gx::State()) == konst);
  const gx::ProgramKey k2 = gx::MakeProgramKey(gx::State());
  GXSetTevKAlphaSel(0, GX_TEV_KASEL_K0_A);
  EXPECT_FALSE(gx::MakeProgramKey(gx::State()) == k2);

  // A map and coordinates no input of the stage reads (the rasterised colour
  // passed through) are not the program's; read, they are.
  GXInit(nullptr, 0);
  GXSetNumTevStages(1);
  GXSetTevOp(0, GX_PASSCLR);
  GXSetTevOrder(0, GX_TEXCOORD_NULL, GX_TEXMAP_NULL, GX_COLOR0A0);
  GXSetNumTexGens(0);
  const gx::ProgramKey untextured = gx::MakeProgramKey(gx::State());
  GXSetNumTexGens(1);
  GXSetTexCoordGen2(0, GX_TG_MTX2x4, GX_TG_POS, GX_IDENTITY, 0, GX_PTIDENTITY);
  GXSetTevOrder(0, GX_TEXCOORD0, GX_TEXMAP0, GX_COLOR0A0);
  EXPECT_TRUE(gx::MakeProgramKey(gx::State()) == untextured);
  GXSetTevOp(0, GX_MODULATE);
  const gx::ProgramKey read = gx::MakeProgramKey(gx::State());
  GXSetTevOrder(0, GX_TEXCOORD_NULL, GX_TEXMAP_NULL, GX_COLOR0A0);
  EXPECT_FALSE(gx::MakeProgramKey(gx::State()) == read);
}

int gBreaks = 0;
void CountBreak() { ++gBreaks; }

TEST_F(GXCallsTest, ABreakPointIsReachedOnceByTheNextCommandAtItsPosition) {
  alignas(32) static u8 fifo[256];
  GXInit(fifo, sizeof fifo);
  EXPECT_EQ(GXSetBreakPtCallback(CountBreak), nullptr);
  gBreaks = 0;
  void* write = nullptr;
  GXGetFifoPtrs(GXGetCPUFifo(), nullptr, &write);
  GXEnableBreakPt(write);
  GXSetCullMode(GX_CULL_NONE);  // no work to stop at
  EXPECT_EQ(gBreaks, 0);
  GXCopyDisp(nullptr, 0);
  EXPECT_EQ(gBreaks, 1);
  GXCopyDisp(nullptr, 0);
  EXPECT_EQ(gBreaks, 1);  // once for each time it is set

  GXEnableBreakPt(write);
  GXFlush();  // the processor goes on past it
  GXCopyTex(nullptr, 0);
  EXPECT_EQ(gBreaks, 1);

  GXGetFifoPtrs(GXGetCPUFifo(), nullptr, &write);
  GXEnableBreakPt(write);
  GXDisableBreakPt();
  GXCopyTex(nullptr, 0);
  EXPECT_EQ(gBreaks, 1);
  GXEnableBreakPt(write);
  GXClearVtxDesc();
  GXSetVtxDesc(GX_VA_POS, GX_DIRECT);
  GXSetVtxAttrFmt(GX_VTXFMT0, GX_VA_POS, GX_POS_XYZ, GX_F32, 0);
  GXBegin(GX_POINTS, GX_VTXFMT0, 1);
  GXPosition3f32(0, 0, 0);
  EXPECT_EQ(gBreaks, 2);  // a primitive is reached too
}

}  // namespace
