// The OpenGL back end, headless: the processor's arithmetic and conventions
// as pixels (TEV bytes, blend factors, no destination alpha, culling, depth),
// frame-buffer copies kept by address, the texture cache, and the video
// interface showing and saving frames.
#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <unistd.h>

#include "host/gx/backend.h"
#include "host/gx/glrenderer.h"
#include "host/gx/heaptrim.h"
#include "host/gx/gx.h"
#include "host/gx/pngfile.h"
#include "host/gx/renderthread.h"
#include "host/gx/texcache.h"
#include "host/gx/texcodec.h"
#include "host/gx/video.h"
#include "host/os.h"
#include "host/sanitizerheaps.h"
#include "host/ostime.h"
#include "host/vi.h"

namespace {

using Pixel = std::array<int, 4>;

class GLRendererTest : public testing::Test {
 protected:
  void SetUp() override {
    setenv("LP_NATIVE_VECTOR_WIDTH", "128", 0);
    host::SetHeadless(true);
    host::SetManualClock(true);
    GXInit(nullptr, 0);
    ASSERT_NE(gx::Video_Renderer(), nullptr) << "no headless OpenGL context";
    // Screen space with a top-left origin: x 0..640 right, y 0..480 down.
    f32 p[4][4];
    C_MTXOrtho(p, 0, 480, 0, 640, 0, 100);
    GXSetProjection(p, GX_ORTHOGRAPHIC);
    Mtx id;
    PSMTXIdentity(id);
    GXLoadPosMtxImm(id, GX_PNMTX0);
    GXSetCurrentMtx(GX_PNMTX0);
    GXSetViewport(0, 0, 640, 480, 0, 1);
    GXSetScissor(0, 0, 640, 480);
    GXClearVtxDesc();
    GXSetVtxDesc(GX_VA_POS, GX_DIRECT);
    GXSetVtxDesc(GX_VA_CLR0, GX_DIRECT);
    GXSetVtxAttrFmt(GX_VTXFMT0, GX_VA_POS, GX_POS_XYZ, GX_F32, 0);
    GXSetVtxAttrFmt(GX_VTXFMT0, GX_VA_CLR0, GX_CLR_RGBA, GX_RGBA8, 0);
    GXSetVtxAttrFmt(GX_VTXFMT0, GX_VA_TEX0, GX_TEX_ST, GX_F32, 0);
    GXSetNumChans(1);
    GXSetChanCtrl(GX_COLOR0A0, 0, GX_SRC_VTX, GX_SRC_VTX, 0, GX_DF_NONE, GX_AF_NONE);
    GXSetNumTexGens(0);
    GXSetNumTevStages(1);
    GXSetTevOrder(0, GX_TEXCOORD_NULL, GX_TEXMAP_NULL, GX_COLOR0A0);
    GXSetTevOp(0, GX_PASSCLR);
    GXSetZMode(0, GX_ALWAYS, 0);
    GXSetBlendMode(GX_BM_NONE, GX_BL_ONE, GX_BL_ZERO, GX_LO_NOOP);
    GXSetCullMode(GX_CULL_NONE);
    GXSetColorUpdate(1);
    ClearAll(GXColor{0, 0, 0, 0});
  }
  void TearDown() override { host::SetManualClock(false); }

  static void ClearAll(GXColor color) {
    GXSetCopyClear(color, 0xFFFFFF);
    GXSetTexCopySrc(0, 0, 640, 480);
    GXSetTexCopyDst(0, 0, GX_TF_RGBA8, 0);
    GXCopyTex(nullptr, 1);
  }

  // A quad from (x0, y0) to (x1, y1), wound clockwise on screen when cw.
  static void Quad(f32 x0, f32 y0, f32 x1, f32 y1, GXColor c, f32 z = -1.0f, bool cw = false) {
    const f32 xs[4] = {x0, x1, x1, x0};
    const f32 ys[4] = {y1, y1, y0, y0};  // counter-clockwise on screen (y down)
    GXBegin(GX_QUADS, GX_VTXFMT0, 4);
    for (int i = 0; i < 4; ++i) {
      const int k = cw ? 3 - i : i;
      GXPosition3f32(xs[k], ys[k], z);
      GXColor4u8(c.r, c.g, c.b, c.a);
    }
  }

  // The frame buffer's pixel at (x, y) from the top left.
  Pixel At(u32 x, u32 y) {
    GXSetDispCopySrc(0, 0, 640, 480);
    GXCopyDisp(mXfb, 0);
    std::vector<u8> rgba;
    u32 w = 0, h = 0;
    EXPECT_TRUE(gx::Video_ReadLastFrame(&rgba, &w, &h));
    const u8* p = &rgba[(y * w + x) * 4];
    return {p[0], p[1], p[2], p[3]};
  }

  alignas(32) u8 mXfb[32] = {};
};

TEST_F(GLRendererTest, TevWorksInBytes) {
  // ras x konst in bytes: 200 x 64 / 256 is 50; a full 255 factor is exact.
  GXSetTevKColor(GX_KCOLOR0, GXColor{64, 255, 0, 255});
  GXSetTevKColorSel(0, GX_TEV_KCSEL_K0);
  GXSetTevColorIn(0, GX_CC_ZERO, GX_CC_RASC, GX_CC_KONST, GX_CC_ZERO);
  Quad(0, 0, 100, 100, GXColor{200, 100, 255, 255});
  EXPECT_EQ(At(50, 50), (Pixel{50, 100, 0, 255}));

  // A signed register carries a negative value into the next stage when the
  // stage does not clamp; the bias then brings it back.
  GXSetTevColorS10(GX_TEVREG0, GXColorS10{-90, 0, 300, 0});
  GXSetNumTevStages(2);
  GXSetTevColorIn(0, GX_CC_ZERO, GX_CC_ZERO, GX_CC_ZERO, GX_CC_C0);
  GXSetTevColorOp(0, GX_TEV_ADD, GX_TB_ZERO, GX_CS_SCALE_1, 0, GX_TEVPREV);
  GXSetTevOrder(1, GX_TEXCOORD_NULL, GX_TEXMAP_NULL, GX_COLOR0A0);
  GXSetTevColorIn(1, GX_CC_ZERO, GX_CC_RASC, GX_CC_HALF, GX_CC_CPREV);
  GXSetTevColorOp(1, GX_TEV_ADD, GX_TB_ADDHALF, GX_CS_SCALE_1, 1, GX_TEVPREV);
  GXSetTevAlphaIn(1, GX_CA_ZERO, GX_CA_ZERO, GX_CA_ZERO, GX_CA_RASA);
  Quad(100, 0, 200, 100, GXColor{40, 40, 40, 255});
  // -90 + 40/2 + 128 = 58; 0 + 20 + 128 = 148; 300 + 20 + 128 clamps to 255.
  EXPECT_EQ(At(150, 50), (Pixel{58, 148, 255, 255}));

  // The red-byte compare: c where a.r > b.r.
  GXSetNumTevStages(1);
  GXSetTevColorIn(0, GX_CC_RASC, GX_CC_KONST, GX_CC_ONE, GX_CC_ZERO);
  GXSetTevColorOp(0, GX_TEV_COMP_R8_GT, GX_TB_ZERO, GX_CS_SCALE_1, 1, GX_TEVPREV);
  Quad(200, 0, 300, 100, GXColor{65, 0, 0, 255});
  Quad(300, 0, 400, 100, GXColor{64, 0, 0, 255});
  EXPECT_EQ(At(250, 50), (Pixel{255, 255, 255, 255}));
  EXPECT_EQ(At(350, 50), (Pixel{0, 0, 0, 255}));
}

// A warm pass makes the programs its primitives need and draws nothing: no
// pixel, no copy; the same draw in play then makes no program of its own.
TEST_F(GLRendererTest, WarmingMakesTheProgramWithoutDrawingAndTheDrawInPlayMakesNone) {
  // Stages that no other case sets up, so their program is new here.
  GXSetNumTevStages(3);
  for (u8 stage = 0; stage < 3; ++stage) {
    GXSetTevOrder(stage, GX_TEXCOORD_NULL, GX_TEXMAP_NULL, GX_COLOR0A0);
    GXSetTevColorIn(stage, GX_CC_ZERO, GX_CC_RASC, GX_CC_HALF, stage == 0 ? GX_CC_ZERO : GX_CC_CPREV);
    GXSetTevColorOp(stage, GX_TEV_ADD, GX_TB_ZERO, GX_CS_SCALE_1, 1, GX_TEVPREV);
    GXSetTevAlphaIn(stage, GX_CA_ZERO, GX_CA_ZERO, GX_CA_ZERO, GX_CA_RASA);
    GXSetTevAlphaOp(stage, GX_TEV_ADD, GX_TB_ZERO, GX_CS_SCALE_1, 1, GX_TEVPREV);
  }
  const u32 madeBefore = gx::Video_ProgramsMade();
  auto* thread = dynamic_cast<gx::RenderThread*>(gx::GetBackend());
  ASSERT_NE(thread, nullptr);
  const size_t askedBefore = thread->ProgramsAsked();
  gx::SetWarming(true);
  // A warm pass draws many primitives of few programs: the render thread is
  // asked for each program once, not sent a command a primitive.
  for (int i = 0; i < 200; ++i) Quad(0, 0, 100, 100, GXColor{40, 40, 40, 255});
  ClearAll(GXColor{255, 255, 255, 255});  // a copy while warming is skipped too
  gx::SetWarming(false);
  EXPECT_EQ(At(50, 50), (Pixel{0, 0, 0, 255}));
  EXPECT_EQ(gx::Video_ProgramsMade(), madeBefore + 1);
  EXPECT_EQ(thread->ProgramsAsked(), askedBefore + 1);

  // Three stages each adding half the rasterised colour: 20 + 20 + 20.
  Quad(0, 0, 100, 100, GXColor{40, 40, 40, 255});
  EXPECT_EQ(At(50, 50), (Pixel{60, 60, 60, 255}));
  EXPECT_EQ(gx::Video_ProgramsMade(), madeBefore + 1);
}

TEST_F(GLRendererTest, BlendFactorsAndTheFrameBufferWithoutAlpha) {
  Quad(0, 0, 640, 480, GXColor{100, 150, 200, 0});
  // Factor 2 as the source factor is the destination colour.
  GXSetBlendMode(GX_BM_BLEND, GX_BL_SRCCLR, GX_BL_ZERO, GX_LO_NOOP);
  Quad(0, 0, 100, 100, GXColor{128, 255, 64, 255});
  EXPECT_EQ(At(50, 50), (Pixel{50, 150, 50, 255}));
  // Destination alpha reads as 1 although the quad below wrote alpha 0.
  GXSetBlendMode(GX_BM_BLEND, GX_BL_DSTALPHA, GX_BL_ZERO, GX_LO_NOOP);
  Quad(100, 0, 200, 100, GXColor{10, 20, 30, 40});
  EXPECT_EQ(At(150, 50), (Pixel{10, 20, 30, 255}));
  // The logic op no-op leaves the frame buffer as it is.
  GXSetBlendMode(GX_BM_LOGIC, GX_BL_ONE, GX_BL_ZERO, GX_LO_NOOP);
  Quad(200, 0, 300, 100, GXColor{255, 0, 0, 255});
  EXPECT_EQ(At(250, 50), (Pixel{100, 150, 200, 255}));
}

TEST_F(GLRendererTest, CullModeFrontRemovesClockwiseTriangles) {
  GXSetCullMode(GX_CULL_FRONT);
  Quad(0, 0, 100, 100, GXColor{255, 0, 0, 255}, -1, /*cw=*/true);
  Quad(100, 0, 200, 100, GXColor{0, 255, 0, 255}, -1, /*cw=*/false);
  EXPECT_EQ(At(50, 50), (Pixel{0, 0, 0, 255}));
  EXPECT_EQ(At(150, 50), (Pixel{0, 255, 0, 255}));
  GXSetCullMode(GX_CULL_BACK);
  Quad(0, 0, 100, 100, GXColor{255, 0, 0, 255}, -1, /*cw=*/true);
  EXPECT_EQ(At(50, 50), (Pixel{255, 0, 0, 255}));
}

TEST_F(GLRendererTest, PerspectiveDepthRunsFromTheNearToTheFarPlane) {
  f32 p[4][4];
  C_MTXPerspective(p, 90.0f, 640.0f / 480.0f, 1.0f, 100.0f);
  GXSetProjection(p, GX_PERSPECTIVE);
  GXSetZMode(1, GX_LESS, 1);
  auto square = [](f32 z, GXColor c) {
    const f32 s = -z;  // the same size on screen at every depth
    GXBegin(GX_QUADS, GX_VTXFMT0, 4);
    const f32 xy[4][2] = {{-s, -s}, {s, -s}, {s, s}, {-s, s}};
    for (const auto& v : xy) {
      GXPosition3f32(v[0] * 0.5f, v[1] * 0.5f, z);
      GXColor4u8(c.r, c.g, c.b, c.a);
    }
  };
  square(-50.0f, GXColor{0, 0, 255, 255});
  square(-10.0f, GXColor{0, 255, 0, 255});  // nearer: in front
  square(-30.0f, GXColor{255, 0, 0, 255});  // hidden by the green one
  EXPECT_EQ(At(320, 240), (Pixel{0, 255, 0, 255}));
  square(-0.5f, GXColor{255, 255, 0, 255});   // before the near plane
  square(-150.0f, GXColor{255, 0, 255, 255});  // past the far plane
  EXPECT_EQ(At(320, 240), (Pixel{0, 255, 0, 255}));
}

TEST_F(GLRendererTest, CopiesConvertAndAreDrawnFromTheirAddress) {
  // Each conversion has a program of its own; a copy drawn back shows what
  // its format keeps of the colour.
  constexpr u8 kR = 0x37, kG = 0x9C, kB = 0xEB;
  const auto five = [](u8 v) { return static_cast<u8>((v >> 3) << 3 | (v >> 3) >> 2); };
  const u8 r5 = kR >> 3, g6 = kG >> 2, b5 = kB >> 3;
  const u8 intensity = static_cast<u8>((kR * 77 + kG * 150 + kB * 29) >> 8);
  struct Case {
    u32 format;
    Pixel drawn;
  };
  const Case cases[] = {
      {GX_TF_RGBA8, Pixel{kR, kG, kB, 255}},
      {GX_TF_RGB565, Pixel{static_cast<u8>(r5 << 3 | r5 >> 2), static_cast<u8>(g6 << 2 | g6 >> 4),
                           static_cast<u8>(b5 << 3 | b5 >> 2), 255}},
      {GX_TF_RGB5A3, Pixel{five(kR), five(kG), five(kB), 255}},
      {GX_TF_I8, Pixel{intensity, intensity, intensity, 255}},
  };
  alignas(32) static u8 images[std::size(cases)][64 * 32 * 4];
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.format);
    GXSetNumTexGens(0);
    GXSetVtxDesc(GX_VA_TEX0, GX_NONE);
    GXSetTevOrder(0, GX_TEXCOORD_NULL, GX_TEXMAP_NULL, GX_COLOR0A0);
    GXSetTevOp(0, GX_PASSCLR);
    Quad(0, 0, 640, 480, GXColor{kR, kG, kB, 255});
    GXSetTexCopySrc(0, 0, 64, 32);
    GXSetTexCopyDst(64, 32, c.format, 0);
    GXCopyTex(images[i], 1);  // and clears that corner
    EXPECT_EQ(At(10, 10), (Pixel{0, 0, 0, 255}));
    EXPECT_EQ(At(100, 10), (Pixel{kR, kG, kB, 255}));

    // Binding the copy's address draws the copy.
    GXSetNumTexGens(1);
    GXSetTexCoordGen2(GX_TEXCOORD0, GX_TG_MTX2x4, GX_TG_TEX0, GX_IDENTITY, 0, GX_PTIDENTITY);
    GXSetVtxDesc(GX_VA_TEX0, GX_DIRECT);
    GXTexObj obj;
    GXInitTexObj(&obj, images[i], 64, 32, c.format, GX_CLAMP, GX_CLAMP, 0);
    GXInitTexObjLOD(&obj, GX_NEAR, GX_NEAR, 0, 0, 0, 0, 0, 0);
    GXLoadTexObj(&obj, GX_TEXMAP0);
    GXSetTevOrder(0, GX_TEXCOORD0, GX_TEXMAP0, GX_COLOR0A0);
    GXSetTevOp(0, GX_REPLACE);
    GXBegin(GX_QUADS, GX_VTXFMT0, 4);
    const f32 corners[4][2] = {{200, 300}, {300, 300}, {300, 200}, {200, 200}};
    for (const auto& corner : corners) {
      GXPosition3f32(corner[0], corner[1], -1);
      GXColor4u8(255, 255, 255, 255);
      GXTexCoord2f32(0.5f, 0.5f);
    }
    EXPECT_EQ(At(250, 250), c.drawn);
  }
}

TEST_F(GLRendererTest, DepthCopyKeepsTheTopByteOfTheDepth) {
  GXSetZMode(1, GX_ALWAYS, 1);
  Quad(0, 0, 640, 480, GXColor{0, 0, 0, 255}, -50.0f);  // window depth 0.5
  alignas(32) static u8 depth[32 * 32];
  GXSetTexCopySrc(0, 0, 32, 32);
  GXSetTexCopyDst(32, 32, GX_TF_Z8, 0);
  GXCopyTex(depth, 0);
  GXSetZMode(0, GX_ALWAYS, 0);
  GXSetNumTexGens(1);
  GXSetTexCoordGen2(GX_TEXCOORD0, GX_TG_MTX2x4, GX_TG_TEX0, GX_IDENTITY, 0, GX_PTIDENTITY);
  GXSetVtxDesc(GX_VA_TEX0, GX_DIRECT);
  GXTexObj obj;
  GXInitTexObj(&obj, depth, 32, 32, GX_TF_I8, GX_CLAMP, GX_CLAMP, 0);
  GXInitTexObjLOD(&obj, GX_NEAR, GX_NEAR, 0, 0, 0, 0, 0, 0);
  GXLoadTexObj(&obj, GX_TEXMAP0);
  GXSetTevOrder(0, GX_TEXCOORD0, GX_TEXMAP0, GX_COLOR0A0);
  GXSetTevOp(0, GX_REPLACE);
  GXBegin(GX_QUADS, GX_VTXFMT0, 4);
  const f32 corners[4][2] = {{0, 100}, {100, 100}, {100, 0}, {0, 0}};
  for (const auto& c : corners) {
    GXPosition3f32(c[0], c[1], -1);
    GXColor4u8(255, 255, 255, 255);
    GXTexCoord2f32(0.5f, 0.5f);
  }
  const Pixel p = At(50, 50);
  EXPECT_NEAR(p[0], 127, 1);
  EXPECT_EQ(p[0], p[1]);
}

// A 4 x 4 RGB565 image of one colour, and its drawing (replacing the
// vertex colour) over the 100-pixel square at (x, 0).
alignas(32) u8 sTexels[32];

void FillTexels(u8 hi, u8 lo) {
  for (int i = 0; i < 32; i += 2) {
    sTexels[i] = hi;
    sTexels[i + 1] = lo;
  }
}

// The draws that follow show the image's texels in place of their colour,
// each vertex given a texture coordinate.
void ReplaceWithTexture(const void* image, u16 width, u16 height, u32 format) {
  GXSetNumTexGens(1);
  GXSetTexCoordGen2(GX_TEXCOORD0, GX_TG_MTX2x4, GX_TG_TEX0, GX_IDENTITY, 0, GX_PTIDENTITY);
  GXSetVtxDesc(GX_VA_TEX0, GX_DIRECT);
  GXSetTevOrder(0, GX_TEXCOORD0, GX_TEXMAP0, GX_COLOR0A0);
  GXSetTevOp(0, GX_REPLACE);
  GXTexObj obj;
  GXInitTexObj(&obj, image, width, height, format, GX_CLAMP, GX_CLAMP, 0);
  GXLoadTexObj(&obj, GX_TEXMAP0);
}

void DrawTexels(f32 x) {
  ReplaceWithTexture(sTexels, 4, 4, GX_TF_RGB565);
  GXBegin(GX_QUADS, GX_VTXFMT0, 4);
  const f32 corners[4][2] = {{x, 100}, {x + 100, 100}, {x + 100, 0}, {x, 0}};
  for (const auto& c : corners) {
    GXPosition3f32(c[0], c[1], -1);
    GXColor4u8(255, 255, 255, 255);
    GXTexCoord2f32(0.5f, 0.5f);
  }
}

TEST_F(GLRendererTest, TexturesAreDecodedAgainAfterAFlushOfTheirMemory) {
  FillTexels(0xF8, 0x00);  // red
  DrawTexels(0);
  EXPECT_EQ(At(50, 50), (Pixel{255, 0, 0, 255}));
  FillTexels(0x07, 0xE0);  // green, written in place
  DCFlushRange(sTexels, sizeof sTexels);
  DrawTexels(0);
  EXPECT_EQ(At(50, 50), (Pixel{0, 255, 0, 255}));
}

// The renderer runs behind the GX calls on its own thread; a texture's bytes
// are read when its draw is given, so the game may write them again at once.
TEST_F(GLRendererTest, ADrawShowsTheTexelsItWasGivenWhenTheirMemoryIsWrittenRightAfter) {
  FillTexels(0xF8, 0x00);  // red
  DrawTexels(0);
  FillTexels(0x07, 0xE0);  // green over it, before anything was read back
  DCFlushRange(sTexels, sizeof sTexels);
  DrawTexels(200);
  FillTexels(0x00, 0x1F);  // blue, drawn by nobody
  DCFlushRange(sTexels, sizeof sTexels);
  EXPECT_EQ(At(50, 50), (Pixel{255, 0, 0, 255}));
  EXPECT_EQ(At(250, 50), (Pixel{0, 255, 0, 255}));
}

// The cache decodes an image once and finds it again by its key; its bytes
// are looked at again only after a store over them (all of them: a store
// that changed nothing decodes nothing) or on the first use in a new frame.
TEST_F(GLRendererTest, TheTextureCacheDecodesAnImageAgainOnlyWhenItsBytesChange) {
  alignas(32) static u8 image[64 * 64 * 4];  // RGBA8
  for (size_t i = 0; i < sizeof image; ++i) image[i] = static_cast<u8>(i * 7);
  GXTexObj obj;
  GXInitTexObj(&obj, image, 64, 64, GX_TF_RGBA8, GX_CLAMP, GX_CLAMP, 0);
  const gx::GXState state{};
  // Textures as numbers: the cache's decisions need no context.
  struct NumberedTextures : gx::TextureStore {
    u32 made = 0;
    u32 Create() override { return ++made; }
    void Delete(u32) override {}
    void Upload(u32, const GXTexObj&, u32, const gx::Palette&, const u8*) override {}
    void Allocate(u32, u32, u32) override {}
  } store;
  gx::TextureCache cache(store);
  const u32 texture = cache.Get(obj, state);
  ASSERT_NE(texture, 0u);
  struct Step {
    const char* what;
    std::function<void()> change;
    u64 decodes;  // after the lookup that follows
  } const steps[] = {
      {"looked up again", [] {}, 1},
      {"a store over it that changed nothing", [&] { cache.Invalidate(image + 100, 4000); }, 1},
      {"a texel changed and stored", [&] { image[5] ^= 0xFF; cache.Invalidate(image + 4, 4); }, 2},
      {"a row changed without a store, same frame", [&] { std::memset(image + 8192, 0x55, 256); }, 2},
      {"... then the next frame", [&] { cache.NewFrame(); }, 3},
      {"the whole cache invalidated, nothing changed", [&] { cache.Invalidate(nullptr, 0); }, 3},
      {"a row changed without a store, same frame, then the whole cache invalidated",
       [&] {
         std::memset(image + 8192, 0x66, 256);
         cache.Invalidate(nullptr, 0);
       },
       4},
  };
  for (const Step& step : steps) {
    step.change();
    EXPECT_EQ(cache.Get(obj, state), texture) << step.what;
    EXPECT_EQ(cache.Decodes(), step.decodes) << step.what;
  }
  // The same address as another size or format is another image.
  GXTexObj half;
  GXInitTexObj(&half, image, 32, 32, GX_TF_RGBA8, GX_CLAMP, GX_CLAMP, 0);
  EXPECT_NE(cache.Get(half, state), texture);
  EXPECT_EQ(cache.Decodes(), 5u);
}

// A store finds every image whose bytes it overlaps, and only those, however
// the images lie: a large image before a small one, a store that covers the
// last byte of one, the first of another, or the gap between them. Within a
// frame an image is looked at again only after a store over it, so the
// images decoded again are the ones the store was taken to overlap.
TEST_F(GLRendererTest, AStoreOverMemoryMarksTheImagesItOverlapsAndNoOthers) {
  constexpr u32 kLarge = 64 * 64 * 4, kSmall = 8 * 8 * 4, kGap = 256;  // RGBA8
  alignas(32) static u8 memory[kLarge + kGap + kSmall + kGap];
  u8* const large = memory;
  u8* const small = memory + kLarge + kGap;
  GXTexObj largeObj, smallObj;
  GXInitTexObj(&largeObj, large, 64, 64, GX_TF_RGBA8, GX_CLAMP, GX_CLAMP, 0);
  GXInitTexObj(&smallObj, small, 8, 8, GX_TF_RGBA8, GX_CLAMP, GX_CLAMP, 0);
  const gx::GXState state{};
  struct NumberedTextures : gx::TextureStore {
    u32 made = 0;
    u32 Create() override { return ++made; }
    void Delete(u32) override {}
    void Upload(u32, const GXTexObj&, u32, const gx::Palette&, const u8*) override {}
    void Allocate(u32, u32, u32) override {}
  } store;
  gx::TextureCache cache(store);
  struct Store {
    const char* what;
    const u8* start;
    u32 size;
    bool large, small;  // decoded again after it
  } const stores[] = {
      {"the large image's last byte", large + kLarge - 1, 1, true, false},
      {"the gap after the large image", large + kLarge, kGap, false, false},
      {"the gap's last byte and the small image's first", small - 1, 2, false, true},
      {"past the small image", small + kSmall, kGap, false, false},
      {"over both", large + kLarge - 4, kGap + 8, true, true},
      {"the small image's middle", small + kSmall / 2, 4, false, true},
      {"nothing, at the large image's first byte", large, 0, false, false},
  };
  u8 fill = 0;
  for (const Store& s : stores) {
    cache.NewFrame();
    ASSERT_NE(cache.Get(largeObj, state), 0u);
    ASSERT_NE(cache.Get(smallObj, state), 0u);
    std::memset(memory, ++fill, sizeof memory);  // every byte changed, nothing stored yet
    const u64 before = cache.Decodes();
    cache.Invalidate(s.start, s.size);
    cache.Get(largeObj, state);
    EXPECT_EQ(cache.Decodes() - before, s.large ? 1u : 0u) << s.what << ": the large image";
    cache.Get(smallObj, state);
    EXPECT_EQ(cache.Decodes() - before, (s.large ? 1u : 0u) + (s.small ? 1u : 0u)) << s.what << ": the small image";
  }
}

// The render thread's commands are kept for the frames that follow, buffers
// and all. A command that carried a frame's one large draw, or a texture's
// bytes, does not keep them for the small draws it carries later: frame
// after frame the commands hold about one frame's worth, not the largest draw
// once for every command that ever carried it. The bound holds however the
// two threads take turns: the pool is as large as the most commands ever in
// flight (at least the sixteen handed over before the render thread is
// woken, at most a frame's and the measuring job), and which command comes
// round to which draw depends on how far the render thread has got.
TEST_F(GLRendererTest, TheRenderThreadsCommandsHoldAboutOneFramesWorthFrameAfterFrame) {
  auto* thread = dynamic_cast<gx::RenderThread*>(gx::GetBackend());
  ASSERT_NE(thread, nullptr) << "the renderer runs on its own thread";
  constexpr int kDraws = 40;
  constexpr int kLarge = 3000;  // a strip along a line: nothing to rasterise
  constexpr size_t kLargeBytes = kLarge * sizeof(gx::Vertex);
  // A small draw's command keeps up to 2 KB of vertices and 2 KB of indices;
  // more commands than a frame's draws and copies are never in flight.
  constexpr size_t kSmallCommands = 2 * kDraws;
  constexpr size_t kSmallBytes = kSmallCommands * 4096;
  alignas(32) static u8 image[128 * 128 * 4];  // RGBA8, written every frame
  // Each frame draws them at other places among its draws.
  const auto frame = [&](int n) {
    for (int i = 0; i < kDraws; ++i) {
      if (i == n * 7 % kDraws) {
        GXBegin(GX_TRIANGLESTRIP, GX_VTXFMT0, kLarge);
        for (int v = 0; v < kLarge; ++v) {
          GXPosition3f32(static_cast<f32>(v) * 0.1f, 10, -1);
          GXColor4u8(255, 255, 255, 255);
        }
      }
      if (i == (n * 13 + 5) % kDraws) {
        std::memset(image, n & 0xFF, sizeof image);
        DCFlushRange(image, sizeof image);
        ReplaceWithTexture(image, 128, 128, GX_TF_RGBA8);
        GXBegin(GX_POINTS, GX_VTXFMT0, 1);
        GXPosition3f32(1, 1, -1);
        GXColor4u8(255, 255, 255, 255);
        GXTexCoord2f32(0.5f, 0.5f);
        GXSetVtxDesc(GX_VA_TEX0, GX_NONE);
        GXSetNumTexGens(0);
        GXSetTevOrder(0, GX_TEXCOORD_NULL, GX_TEXMAP_NULL, GX_COLOR0A0);
        GXSetTevOp(0, GX_PASSCLR);
      }
      Quad(static_cast<f32>(i), 0, static_cast<f32>(i + 1), 1, GXColor{255, 0, 0, 255});
    }
    GXSetDispCopySrc(0, 0, 640, 480);
    GXCopyDisp(mXfb, 0);
    return thread->CommandBufferBytes();  // waits for the frame, as showing it does
  };
  for (int n = 0; n < 2 * kDraws; ++n) {
    const size_t held = frame(n);
    // The last frame's large draw, and at most the one before it if its
    // command has not come round to a small draw yet; no texture's bytes
    // once uploaded. Kept at their largest, sixteen commands or more would
    // each hold a large draw or a texture's bytes by now.
    ASSERT_LT(held, 2 * kLargeBytes + kSmallBytes) << "frame " << n;
  }
}

// The driver's drawing frees most of what it allocates on the render thread
// (a software rasteriser's binned scenes, its shader compiles). The C library
// keeps the pages of blocks freed below a live one resident, so a drawing
// peak would hold the process's size up for the rest of a play. The frames
// shown after it give those pages back. (The sanitizers' allocators are not
// the C library's: there the case says nothing.)
TEST_F(GLRendererTest, WhatTheRenderThreadFreedGoesBackToTheSystemWithinTheFramesShownAfter) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "the sanitizer's allocator keeps its own free memory";
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
  GTEST_SKIP() << "the sanitizer's allocator keeps its own free memory";
#endif
#endif
  auto* thread = dynamic_cast<gx::RenderThread*>(gx::GetBackend());
  ASSERT_NE(thread, nullptr) << "the renderer runs on its own thread";
  constexpr size_t kBlockBytes = 64 * 1024;  // below the C library's own mapping of large blocks
  // A peak past the margin the trims wait for.
  constexpr size_t kPeak = gx::HeapTrimSchedule::kGrowthBeforeTrim + (size_t{32} << 20);
  constexpr size_t kBlocks = kPeak / kBlockBytes;
  std::vector<void*> blocks;
  // A peak on the render thread. Its last blocks live on, so that no heap
  // gives the freed pages back by shrinking at its end.
  constexpr size_t kLive = 4;
  thread->Run([&] {
    for (size_t i = 0; i < kBlocks; ++i) {
      blocks.push_back(std::malloc(kBlockBytes));
      std::memset(blocks.back(), 1, kBlockBytes);
    }
  });
  const size_t atPeak = gx::ReadHeapFigures().resident;
  thread->Run([&] {
    for (size_t i = 0; i + kLive < kBlocks; ++i) std::free(blocks[i]);
  });
  const size_t freed = gx::ReadHeapFigures().resident;
  EXPECT_GT(freed, atPeak - kPeak / 4) << "the freed blocks' pages are still resident before a frame is shown";
  for (u32 n = 0; n < gx::HeapTrimSchedule::kFramesBetweenLooks; ++n) {
    Quad(0, 0, 10, 10, GXColor{255, 255, 255, 255});
    GXSetDispCopySrc(0, 0, 640, 480);
    GXCopyDisp(mXfb, 0);
    thread->CommandBufferBytes();  // waits for the frame, as showing it does
  }
  // Most of it.
  EXPECT_LT(gx::ReadHeapFigures().resident, atPeak - kPeak / 2);
  thread->Run([&] {
    for (size_t i = kBlocks - kLive; i < kBlocks; ++i) std::free(blocks[i]);
  });
}

// As a level's loading screen ends, what its load freed goes back at once,
// and the software rasteriser's reserve for the level's frames is faulted in
// where they are drawn (host/gx/heapreserve.h).
TEST_F(GLRendererTest, ALevelLoadedGivesBackWhatItsLoadFreedAndReservesTheRasterisersMemoryForDrawnFrames) {
  if (BRISVANE_SANITIZER_HEAPS) GTEST_SKIP() << "the sanitizer's allocator keeps its own free memory";
  auto* thread = dynamic_cast<gx::RenderThread*>(gx::GetBackend());
  ASSERT_NE(thread, nullptr) << "the renderer runs on its own thread";
  constexpr size_t kBlockBytes = 64 * 1024;
  constexpr size_t kLoadFreed = size_t{48} << 20;  // below the margin a trim in play waits for
  constexpr size_t kLive = 4;  // the last blocks live on, so no heap shrinks at its end
  std::vector<void*> blocks;
  thread->Run([&] {
    for (size_t i = 0; i < kLoadFreed / kBlockBytes; ++i) {
      blocks.push_back(std::malloc(kBlockBytes));
      std::memset(blocks.back(), 1, kBlockBytes);
    }
    for (size_t i = 0; i + kLive < blocks.size(); ++i) std::free(blocks[i]);
  });
  const size_t loaded = gx::ReadHeapFigures().resident;
  // Frames whose drawing is skipped get no reserve.
  gx::SetDrawing(false);
  gx::LevelLoaded();
  gx::SetDrawing(true);
  thread->CommandBufferBytes();  // waits for the render thread
  const size_t trimmed = gx::ReadHeapFigures().resident;
  EXPECT_LT(trimmed, loaded - kLoadFreed / 2);
  gx::LevelLoaded();
  thread->CommandBufferBytes();
  const size_t reserved = gx::ReadHeapFigures().resident;
  EXPECT_GT(reserved, trimmed + gx::GLRenderer::kDriverReserveBytes * 9 / 10) << "the reserve is resident";
  // The next level's end of loading gives what is left of it back.
  gx::SetDrawing(false);
  gx::LevelLoaded();
  gx::SetDrawing(true);
  thread->CommandBufferBytes();
  EXPECT_LT(gx::ReadHeapFigures().resident, reserved - gx::GLRenderer::kDriverReserveBytes / 2);
  thread->Run([&] {
    for (size_t i = blocks.size() - kLive; i < blocks.size(); ++i) std::free(blocks[i]);
  });
}

TEST_F(GLRendererTest, TheVideoInterfaceShowsAndSavesFrames) {
  Quad(0, 0, 640, 480, GXColor{20, 200, 90, 255});
  alignas(32) static u8 xfb[64];
  GXSetDispCopySrc(0, 0, 640, 480);
  GXCopyDisp(xfb, 1);
  VISetNextFrameBuffer(xfb);
  VISetBlack(0);
  VIFlush();
  VIWaitForRetrace();
  // A name of this process's own: two runs of the tests at once (a work tree's and a fresh
  // clone's) would otherwise read each other's half-written picture.
  const std::string path = testing::TempDir() + "brisvane-vi-test-" + std::to_string(getpid()) + ".png";
  ASSERT_TRUE(host::SaveShownFrame(path.c_str()));
  std::vector<u8> rgba;
  u32 w = 0, h = 0;
  ASSERT_TRUE(gx::ReadPng(path.c_str(), &rgba, &w, &h));
  EXPECT_EQ(w, 640u);
  EXPECT_EQ(h, 480u);
  EXPECT_EQ(rgba[0], 20);
  EXPECT_EQ(rgba[1], 200);

  VISetBlack(1);
  VIFlush();
  EXPECT_TRUE(host::SaveShownFrame(path.c_str()));  // not yet shown: still the picture
  ASSERT_TRUE(gx::ReadPng(path.c_str(), &rgba, &w, &h));
  EXPECT_EQ(rgba[1], 200);
  VIWaitForRetrace();
  ASSERT_TRUE(host::SaveShownFrame(path.c_str()));
  ASSERT_TRUE(gx::ReadPng(path.c_str(), &rgba, &w, &h));
  EXPECT_EQ(rgba[1], 0);
  std::filesystem::remove(path);
  ::testing::internal::CaptureStderr();
  EXPECT_FALSE(host::SaveShownFrame("/dev/full"));  // a full disc is a failure, not a truncated picture
  EXPECT_NE(::testing::internal::GetCapturedStderr().find("cannot write /dev/full"), std::string::npos);
}

}  // namespace

namespace {

// A stage made indirect reads its texture that many texels further on, by
// the indirect texel's alpha (s) through the matrix; with no indirect stage
// left it reads straight again.
TEST_F(GLRendererTest, IndirectStagesOffsetTheTextureByTexels) {
  // Columns of red 0, 16, 32, ... and an indirect texel of alpha 132,
  // intensity 128: s = 4, t = u = 0 after the bias.
  alignas(32) static u8 columns[16 * 4 * 4];
  alignas(32) static u8 offsets[4 * 4 * 2];
  std::vector<u8> rgba(16 * 4 * 4);
  for (u32 i = 0; i < 16 * 4; ++i) rgba[i * 4] = static_cast<u8>((i % 16) * 16), rgba[i * 4 + 3] = 255;
  ASSERT_TRUE(gx::EncodeTexture(rgba.data(), 16, 4, GX_TF_RGBA8, columns));
  std::vector<u8> ia(4 * 4 * 4);
  for (u32 i = 0; i < 16; ++i) ia[i * 4] = ia[i * 4 + 1] = ia[i * 4 + 2] = 128, ia[i * 4 + 3] = 132;
  ASSERT_TRUE(gx::EncodeTexture(ia.data(), 4, 4, GX_TF_IA8, offsets));
  GXTexObj stage, indirect;
  GXInitTexObj(&stage, columns, 16, 4, GX_TF_RGBA8, GX_CLAMP, GX_CLAMP, 0);
  GXInitTexObjLOD(&stage, GX_NEAR, GX_NEAR, 0, 0, 0, 0, 0, 0);
  GXInitTexObj(&indirect, offsets, 4, 4, GX_TF_IA8, GX_REPEAT, GX_REPEAT, 0);
  GXInitTexObjLOD(&indirect, GX_NEAR, GX_NEAR, 0, 0, 0, 0, 0, 0);
  GXLoadTexObj(&stage, GX_TEXMAP0);
  GXLoadTexObj(&indirect, GX_TEXMAP0 + 1);

  GXClearVtxDesc();
  GXSetVtxDesc(GX_VA_POS, GX_DIRECT);
  GXSetVtxDesc(GX_VA_TEX0, GX_DIRECT);
  GXSetVtxDesc(GX_VA_TEX1, GX_DIRECT);
  GXSetVtxAttrFmt(GX_VTXFMT1, GX_VA_POS, GX_POS_XYZ, GX_F32, 0);
  GXSetVtxAttrFmt(GX_VTXFMT1, GX_VA_TEX0, GX_TEX_ST, GX_F32, 0);
  GXSetVtxAttrFmt(GX_VTXFMT1, GX_VA_TEX1, GX_TEX_ST, GX_F32, 0);
  GXSetNumTexGens(2);
  GXSetTexCoordGen2(GX_TEXCOORD0, GX_TG_MTX2x4, GX_TG_TEX0, GX_IDENTITY, 0, GX_PTIDENTITY);
  GXSetTexCoordGen2(GX_TEXCOORD0 + 1, GX_TG_MTX2x4, GX_TG_TEX0 + 1, GX_IDENTITY, 0, GX_PTIDENTITY);
  GXSetTevOrder(0, GX_TEXCOORD0, GX_TEXMAP0, GX_COLOR_NULL);
  GXSetTevOp(0, GX_REPLACE);
  const f32 m[2][3] = {{1, 0, 0}, {0, 1, 0}};
  GXSetIndTexMtx(GX_ITM_0, m, 0);
  GXSetIndTexOrder(GX_INDTEXSTAGE0, GX_TEXCOORD0 + 1, GX_TEXMAP0 + 1);
  GXSetTevIndirect(0, GX_INDTEXSTAGE0, GX_ITF_8, GX_ITB_STU, GX_ITM_0, GX_ITW_OFF, GX_ITW_OFF, 0, 0, GX_ITBA_OFF);

  auto quad = [](f32 y0, f32 y1) {
    const f32 xs[4] = {0, 160, 160, 0}, ys[4] = {y1, y1, y0, y0}, ss[4] = {0, 1, 1, 0}, ts[4] = {1, 1, 0, 0};
    GXBegin(GX_QUADS, GX_VTXFMT1, 4);
    for (int i = 0; i < 4; ++i) {
      GXPosition3f32(xs[i], ys[i], -1.0f);
      GXTexCoord2f32(ss[i], ts[i]);
      GXTexCoord2f32(ss[i], ts[i]);
    }
  };
  GXSetNumIndStages(1);
  quad(0, 40);
  GXSetNumIndStages(0);  // the stage still names its indirect stage, which is gone
  quad(40, 80);
  GXSetNumIndStages(1);
  GXSetTevDirect(0);
  quad(80, 120);
  EXPECT_EQ(At(15, 20)[0], 5 * 16) << "column 1, four texels on";
  EXPECT_EQ(At(15, 60)[0], 16);
  EXPECT_EQ(At(15, 100)[0], 16);
}

}  // namespace
