// Texture stages and their TEV setups: the layer's fixed-function looks
// (modulate, decal, blend, replace, pass colour, YUV to RGB, the shadow
// passes, intensity as alpha) and the two-palette path of 8-bit palettised
// textures with 32-bit colours.
#include "render/gl/texturestage.h"

#include <cstring>

#include "host/gx/gx.h"
#include "render/gl/gl.h"
#include "render/gl/glstate.h"
#include "render/gl/matrixstack.h"
#include "render/gl/texobj.h"

namespace {

// Konst colours 0 and 1 in RGBA order: the first lets red and green through, the second blue and
// alpha, matching the two halves of a 32-bit palette.
constexpr u8 kColorMaskPalette[8] = {255, 255, 0, 0, 0, 0, 255, 255};

// An adding TEV stage makes d + (1 - c) x a + c x b of its inputs, so zero, texture, colour, zero
// is texture x colour.
void ColorIn(u32 t, u32 a, u32 b, u32 c, u32 d) { GXSetTevColorIn(t, a, b, c, d); }
void AlphaIn(u32 t, u32 a, u32 b, u32 c, u32 d) { GXSetTevAlphaIn(t, a, b, c, d); }

// Add, no bias, scale 1, clamp, into PREV.
void StandardOps(u32 t) {
  GXSetTevColorOp(t, GX_TEV_ADD, GX_TB_ZERO, GX_CS_SCALE_1, 1, GX_TEVPREV);
  GXSetTevAlphaOp(t, GX_TEV_ADD, GX_TB_ZERO, GX_CS_SCALE_1, 1, GX_TEVPREV);
}

GXColor Reg2() {
  const u8* c = __gl.tevColor2;
  return GXColor{c[0], c[1], c[2], c[3]};
}

// Stages 0 and 1 gather the chroma terms, red and blue in the colour channels and green in alpha;
// stage 2 adds Y to both and stage 3 merges them. With U = V = 128 each chroma term comes to about
// 0, for instance green 135 - 128 x 88 / 255 - 128 x 182 / 255, so the result is the grey Y.
void SetupYuv(TextureStage_t& st, u32 s) {
  st.numTevStages = 4;
  st.numTexGens = 2;
  GXSetNumChans(0);
  GXSetTexCoordGen2(GX_TEXCOORD0, GX_TG_MTX2x4, GX_TG_TEX0, GX_IDENTITY, 0, GX_PTIDENTITY);
  // U and V share a second coordinate although it equals the first: GX scales a coordinate to the
  // size of its texture, so planes of another size than Y's cannot use Y's coordinate.
  GXSetTexCoordGen2(GX_TEXCOORD0 + 1, GX_TG_MTX2x4, GX_TG_TEX0, GX_IDENTITY, 0, GX_PTIDENTITY);
  // Red and blue start from negative offsets, which need the signed 10-bit form of the register.
  GXSetTevColorS10(GX_TEVREG0, GXColorS10{-90, 0, -114, 135});
  GXSetTevKColor(GX_KCOLOR0, GXColor{0, 0, 226, 88});
  GXSetTevKColor(GX_KCOLOR1, GXColor{179, 0, 0, 182});
  GXSetTevKColor(GX_KCOLOR2, GXColor{255, 0, 255, 128});
  _glTexStageMgr_FlushSwapTables(s, GL_SWAP_YUV);
  // Y, U and V come from maps 2s, 2s + 2 and 2s + 4.
  GXSetTevOrder(0, GX_TEXCOORD0 + 1, 2 * s + 2, GX_COLOR_NULL);
  ColorIn(0, GX_CC_ZERO, GX_CC_TEXC, GX_CC_KONST, GX_CC_C0);
  AlphaIn(0, GX_CA_ZERO, GX_CA_TEXA, GX_CA_KONST, GX_CA_A0);
  // Clamping stays off in stages 0 and 1, as their sums may be below 0 until Y is added.
  GXSetTevColorOp(0, GX_TEV_ADD, GX_TB_ZERO, GX_CS_SCALE_1, 0, GX_TEVPREV);
  GXSetTevAlphaOp(0, GX_TEV_SUB, GX_TB_ZERO, GX_CS_SCALE_1, 0, GX_TEVPREV);
  GXSetTevKColorSel(0, GX_TEV_KCSEL_K0);
  GXSetTevKAlphaSel(0, GX_TEV_KASEL_K0_A);
  GXSetTevOrder(1, GX_TEXCOORD0 + 1, 2 * s + 4, GX_COLOR_NULL);
  ColorIn(1, GX_CC_ZERO, GX_CC_TEXC, GX_CC_KONST, GX_CC_CPREV);
  AlphaIn(1, GX_CA_ZERO, GX_CA_TEXA, GX_CA_KONST, GX_CA_APREV);
  // A konst factor cannot exceed 1, so the colour sum is doubled: 2 x 179 / 255 is a factor of
  // about 1.4 on V for red.
  GXSetTevColorOp(1, GX_TEV_ADD, GX_TB_ZERO, GX_CS_SCALE_2, 0, GX_TEVPREV);
  GXSetTevAlphaOp(1, GX_TEV_SUB, GX_TB_ZERO, GX_CS_SCALE_1, 0, GX_TEVPREV);
  GXSetTevKColorSel(1, GX_TEV_KCSEL_K1);
  GXSetTevKAlphaSel(1, GX_TEV_KASEL_K1_A);
  GXSetTevOrder(2, GX_TEXCOORD0, 2 * s, GX_COLOR_NULL);
  ColorIn(2, GX_CC_ZERO, GX_CC_TEXC, GX_CC_ONE, GX_CC_CPREV);
  AlphaIn(2, GX_CA_TEXA, GX_CA_ZERO, GX_CA_ZERO, GX_CA_APREV);
  StandardOps(2);
  GXSetTevOrder(3, GX_TEXCOORD_NULL, GX_TEXMAP_NULL, GX_COLOR_NULL);
  // Konst colour 2 is 255 in red and blue and 0 in green, so red and blue come from the colour and
  // green from the alpha.
  ColorIn(3, GX_CC_APREV, GX_CC_CPREV, GX_CC_KONST, GX_CC_ZERO);
  AlphaIn(3, GX_CA_ZERO, GX_CA_ZERO, GX_CA_ZERO, GX_CA_ZERO);
  StandardOps(3);
  GXSetTevKColorSel(3, GX_TEV_KCSEL_K2);
}

void SetupShadowProjection(TextureStage_t& st) {
  st.numTevStages = 2;
  st.numTexGens = 2;
  GXSetNumChans(0);
  // Register 2 is loaded here whatever the colour mode, as the comparison in stage 1 outputs it.
  std::memcpy(__gl.tevColor2, __gl.currentColor, 4);
  GXSetTevColor(GX_TEVREG2, Reg2());
  // The fragment's ramp value (stage 0) against the stored depth (stage 1):
  // where the ramp is greater the result is the current colour.
  GXSetTevOrder(0, GX_TEXCOORD0, GX_TEXMAP0, GX_COLOR_NULL);
  ColorIn(0, GX_CC_ZERO, GX_CC_ZERO, GX_CC_ZERO, GX_CC_TEXC);
  AlphaIn(0, GX_CA_ZERO, GX_CA_ZERO, GX_CA_ZERO, GX_CA_TEXA);
  StandardOps(0);
  GXSetTevOrder(1, GX_TEXCOORD0 + 1, GX_TEXMAP0 + 2, GX_COLOR_NULL);
  // A comparing stage gives d + (a > b ? c : 0): ramp 200 against stored 120 outputs register 2,
  // ramp 100 against 120 outputs 0. The alpha comparison agrees with the red one because swap
  // table 3 copies red into alpha.
  ColorIn(1, GX_CC_CPREV, GX_CC_TEXC, GX_CC_C2, GX_CC_ZERO);
  AlphaIn(1, GX_CA_APREV, GX_CA_TEXA, GX_CA_A2, GX_CA_ZERO);
  GXSetTevColorOp(1, GX_TEV_COMP_R8_GT, GX_TB_ZERO, GX_CS_SCALE_1, 1, GX_TEVPREV);
  GXSetTevAlphaOp(1, GX_TEV_COMP_A8_GT, GX_TB_ZERO, GX_CS_SCALE_1, 1, GX_TEVPREV);
  GXSetTevOrder(2, GX_TEXCOORD_NULL, GX_TEXMAP_NULL, GX_COLOR_NULL);
}

// s is the texture stage and t its first TEV stage. Besides programming GX, this records in the
// stage how many TEV stages and coordinates the look takes.
void TevMode_Flush_NonPalettized(u32 s, u32 t, u32 mode) {
  TextureStage_t& st = __gl.stages[s];
  const bool shadowPass = (st.flags & (GL_STAGE_SHADOW_CASTER | GL_STAGE_SHADOW_PROJECTION)) != 0;
  if (shadowPass) {
    // Stage 0 sets up the whole shadow look, TEV stages 0 and 1 together, so later stages add
    // none.
    if (s != 0) {
      st.numTevStages = 0;
      st.numTexGens = 0;
      return;
    }
    // The pass flags override the mode set on the stage, and the caster flag wins when both are
    // set.
    if (st.flags & GL_STAGE_SHADOW_CASTER) {
      mode = GL_TEV_SHADOW_CASTER;
    } else {
      mode = GL_TEV_SHADOW_PROJECTION;
      if (st.swapSetup != GL_SWAP_SHADOW) _glTexStageMgr_FlushSwapTables(s, GL_SWAP_SHADOW);
    }
  } else if (s == 0) {
    if (st.swapSetup != GL_SWAP_DEFAULT) _glTexStageMgr_FlushSwapTables(s, GL_SWAP_DEFAULT);
  } else {
    // The four swap tables are shared, so a later stage does not reload them here; table 0 is the
    // identity in each setup that loads it.
    GXSetTevSwapMode(t, GX_TEV_SWAP0, GX_TEV_SWAP0);
  }
  st.numTevStages = 1;
  st.numTexGens = 1;
  const u32 channel = s == 0 ? GX_COLOR0A0 : GX_COLOR_NULL;
  switch (mode) {
    case GL_TEV_MODULATE:
      if (s == 0) {
        GXSetTevKAlphaSel(t, GX_TEV_KASEL_1);
      } else {
        // A later stage multiplies the result so far, in place of the colour TevMode_Flush chose.
        __gl.tevColorArg = GX_CC_CPREV;
        __gl.tevAlphaArg = GX_CA_APREV;
      }
      GXSetTevOrder(t, s, 2 * s, channel);
      ColorIn(t, GX_CC_ZERO, GX_CC_TEXC, __gl.tevColorArg, GX_CC_ZERO);
      AlphaIn(t, GX_CA_ZERO, GX_CA_TEXA, __gl.tevAlphaArg, GX_CA_ZERO);
      StandardOps(t);
      break;
    case GL_TEV_DECAL:
    case GL_TEV_BLEND:
      // The mode goes to GX unconverted, so these two constants must equal GX's own.
      GXSetTevOp(t, mode);
      GXSetTevOrder(t, s, 2 * s, GX_COLOR0A0);
      break;
    case GL_TEV_REPLACE:
      GXSetTevOp(t, GX_REPLACE);
      GXSetTevOrder(t, s, 2 * s, GX_COLOR0A0);
      ColorIn(t, GX_CC_ZERO, GX_CC_ZERO, GX_CC_ZERO, GX_CC_TEXC);
      AlphaIn(t, GX_CA_ZERO, GX_CA_ZERO, GX_CA_ZERO, GX_CA_TEXA);
      break;
    case GL_TEV_PASS_COLOR:
      GXSetTevOp(t, GX_PASSCLR);
      GXSetTevOrder(t, s, 2 * s, GX_COLOR0A0);
      // Must follow GXSetTevOp, which sets inputs of its own; the chosen colour can be register 2
      // instead of the vertex colour.
      ColorIn(t, GX_CC_ZERO, GX_CC_ZERO, GX_CC_ZERO, __gl.tevColorArg);
      GXSetTevKAlphaSel(t, GX_TEV_KASEL_1);
      AlphaIn(t, GX_CA_ZERO, GX_CA_ZERO, GX_CA_ZERO, __gl.tevAlphaArg);
      break;
    case GL_TEV_YUV:
      if (s == 0) {
        SetupYuv(st, s);
      } else {
        st.numTevStages = 0;
        st.numTexGens = 0;
      }
      break;
    case GL_TEV_SHADOW_CASTER:
      // The caster pass is drawn for its depth alone, so no texture coordinate is generated.
      st.numTexGens = 0;
      GXSetNumChans(1);
      GXSetTevOp(t, GX_PASSCLR);
      GXSetTevOrder(t, GX_TEXCOORD_NULL, GX_TEXMAP_NULL, GX_COLOR0A0);
      break;
    case GL_TEV_SHADOW_PROJECTION:
      SetupShadowProjection(st);
      break;
    default:
      break;
  }
}

// Rebuilds a colour from two lookups. For an entry of red 200, green 100, blue 50 the swap tables
// deliver (200, 100, 100) from the first half and (50, 50, 50) from the second; the konst colours
// keep red and green of the one and blue of the other, and the sum is (200, 100, 50).
void TevMode_Flush_Palettized(u32 s, u32 t, u32 mode) {
  TextureStage_t& st = __gl.stages[s];
  if (st.swapSetup != GL_SWAP_PALETTE) _glTexStageMgr_FlushSwapTables(s, GL_SWAP_PALETTE);
  st.numTexGens = 1;
  // With the current colour the konst colours carry it, so no stage is needed
  // to apply a colour afterwards.
  const bool colorInKonst = __gl.currentColorMode && t == 0;
  switch (mode) {
    case GL_TEV_MODULATE: {
      st.numTevStages = colorInKonst ? 2 : 3;
      const u8* r2 = __gl.tevColor2;
      // The colour is split over two konst colours, with zeros where a palette half has no say.
      // Which TEV stage reads which of them was set by _glTexStageMgr_FlushColorMask.
      GXSetTevKColor(GX_KCOLOR0, GXColor{r2[0], r2[1], 0, 0});
      GXSetTevKColor(GX_KCOLOR1, GXColor{0, 0, r2[2], r2[3]});
      GXSetTevOrder(t, s, 2 * s, GX_COLOR_NULL);
      ColorIn(t, GX_CC_ZERO, GX_CC_TEXC, GX_CC_KONST, GX_CC_ZERO);
      AlphaIn(t, GX_CA_ZERO, GX_CA_ZERO, GX_CA_ZERO, GX_CA_ZERO);
      StandardOps(t);
      GXSetTevOrder(t + 1, s, 2 * s + 1, GX_COLOR_NULL);
      ColorIn(t + 1, GX_CC_ZERO, GX_CC_TEXC, GX_CC_KONST, GX_CC_CPREV);
      // Alpha lies in the second half alone, so nothing is taken from the stage before.
      AlphaIn(t + 1, GX_CA_ZERO, GX_CA_TEXA, GX_CA_KONST, GX_CA_ZERO);
      StandardOps(t + 1);
      if (!colorInKonst) {
        GXSetTevOrder(t + 2, GX_TEXCOORD_NULL, GX_TEXMAP_NULL, GX_COLOR0A0);
        GXSetTevKAlphaSel(t + 2, GX_TEV_KASEL_1);
        // With vertex colours the konst colours hold white and the fixed alpha, so the rasterised
        // colour needs this third stage.
        ColorIn(t + 2, GX_CC_ZERO, GX_CC_CPREV, __gl.tevColorArg, GX_CC_ZERO);
        AlphaIn(t + 2, GX_CA_ZERO, GX_CA_APREV, __gl.tevAlphaArg, GX_CA_ZERO);
        StandardOps(t + 2);
      }
      break;
    }
    case GL_TEV_DECAL:
    case GL_TEV_BLEND:
      // These two looks get no TEV stage for a palettised texture.
      st.numTevStages = 0;
      break;
    case GL_TEV_REPLACE: {
      // The colour-mask palette (konst colours 0 and 1) keeps red and green
      // of the first half and blue of the second: the entry's own colour.
      // Registers C0 and C1, which are kept at 0, would give black.
      st.numTevStages = 2;
      const u8* p = __gl.colorMaskPalette;
      // Loaded anew because the modulate look puts its colour into the same konst colours.
      GXSetTevKColor(GX_KCOLOR0, GXColor{p[0], p[1], p[2], p[3]});
      GXSetTevKColor(GX_KCOLOR1, GXColor{p[4], p[5], p[6], p[7]});
      GXSetTevOrder(t, s, 2 * s, GX_COLOR_NULL);
      ColorIn(t, GX_CC_ZERO, GX_CC_TEXC, GX_CC_KONST, GX_CC_ZERO);
      GXSetTevColorOp(t, GX_TEV_ADD, GX_TB_ZERO, GX_CS_SCALE_1, 0, GX_TEVPREV);
      GXSetTevOrder(t + 1, s, 2 * s + 1, GX_COLOR_NULL);
      ColorIn(t + 1, GX_CC_ZERO, GX_CC_TEXC, GX_CC_KONST, GX_CC_CPREV);
      AlphaIn(t + 1, GX_CA_ZERO, GX_CA_KONST, GX_CA_TEXA, GX_CA_ZERO);
      StandardOps(t + 1);
      break;
    }
    case GL_TEV_PASS_COLOR:
      st.numTevStages = 1;
      // The stage's order may still be another look's: the colour channel
      // must reach it.
      GXSetTevOrder(t, s, 2 * s, GX_COLOR0A0);
      ColorIn(t, GX_CC_ZERO, GX_CC_ZERO, GX_CC_ZERO, __gl.tevColorArg);
      GXSetTevKAlphaSel(t, GX_TEV_KASEL_1);
      AlphaIn(t, GX_CA_ZERO, GX_CA_ZERO, GX_CA_ZERO, __gl.tevAlphaArg);
      break;
    case GL_TEV_INTENSITY_ALPHA:
      st.numTevStages = 1;
      if (s > 0) {
        __gl.tevColorArg = GX_CC_CPREV;
        __gl.tevAlphaArg = GX_CA_APREV;
      }
      GXSetTevSwapMode(t, GX_TEV_SWAP0, GX_TEV_SWAP2);
      // Gives colour x (1 - texture alpha): a texture alpha of 0 leaves the colour whole, 51
      // leaves four fifths and 255 gives 0. Only the first palette half, on map 2s, is read.
      ColorIn(t, __gl.tevColorArg, GX_CC_ZERO, GX_CC_TEXA, GX_CC_ZERO);
      AlphaIn(t, __gl.tevAlphaArg, GX_CA_ZERO, GX_CA_TEXA, GX_CA_ZERO);
      StandardOps(t);
      GXSetTevOrder(t, s, 2 * s, GX_COLOR_NULL);
      break;
    default:
      break;
  }
}

// The shadow projection's coordinates: T = light view x projection-on; the
// depth ramp and the light's perspective are loaded over it as matrices 42
// and 45, and coordinates 0 and 1 come from the vertex position through them.
void SetupShadowTexGens() {
  Mtx t, m;
  // The vertex goes through shadowProjectOn first and the light view second; both lookups start
  // from this product.
  PSMTXConcat(__gl.shadowLightView, __gl.shadowProjectOn, t);
  // With near 2000 and far 4000, a point 3000 in front of the light (z = -3000) gets s = (2 x
  // -3000 + 4000) / -3000, about 0.667, and the ramp texel there holds 170.
  PSMTXConcat(__gl.depthRamp, t, m);
  PSMTXCopy(m, __gl.texProduct[0]);
  GXLoadTexMtxImm(m, GX_TEXMTX4, GX_MTX3x4);
  PSMTXConcat(__gl.lightPerspective, t, m);
  PSMTXCopy(m, __gl.texProduct[1]);
  GXLoadTexMtxImm(m, GX_TEXMTX5, GX_MTX3x4);
  // The 3x4 form makes GX divide s and t by the third row's result, which both matrices need for
  // their perspective.
  GXSetTexCoordGen2(GX_TEXCOORD0, GX_TG_MTX3x4, GX_TG_POS, GX_TEXMTX4, 0, GX_PTIDENTITY);
  GXSetTexCoordGen2(GX_TEXCOORD0 + 1, GX_TG_MTX3x4, GX_TG_POS, GX_TEXMTX5, 0, GX_PTIDENTITY);
}

}  // namespace

void glActiveTexture(u32 stage) {
  // Other numbers are ignored, which keeps activeStage a valid index into __gl.stages.
  if (stage < 3) __gl.activeStage = stage;
}

void glClientActiveTexture(u32) {}

void glTexEnvi(u32, u32, u32 mode) { _glTexEnv_Set(__gl.activeStage, mode); }

void glTexGenfv(u32 coord, u32 pname, const f32* plane) {
  MatrixStack* stack = __gl.stages[__gl.activeStage].matrices;
  if (pname != GL_OBJECT_PLANE || coord > 3 || stack == nullptr) return;
  // The plane becomes row coord of the matrix on top: coord 1 writes floats 4 to 7.
  std::memcpy(stack->Top() + 4 * coord, plane, 4 * sizeof(f32));
  stack->dirty = 1;
}

// Only records the look; TEV is programmed later by _glTexStageMgr_FlushTevState.
void _glTexEnv_Set(u32 stage, u32 mode) {
  TextureStage_t& st = __gl.stages[stage];
  if (st.tevMode == mode) return;
  // Movie frames (the YUV mode) drive GX past the layer's cache.
  if (st.tevMode == GL_TEV_YUV) wiigl_HomeMenu_Reset();
  st.tevMode = mode;
  st.flags |= GL_STAGE_CHANGED;
}

void _glTexturing_Enable() {
  __gl.texturingEnabled = 1;
  __gl.stages[__gl.activeStage].flags |= GL_STAGE_TEXTURING;
}

void _glTexturing_Disable() {
  __gl.texturingEnabled = 0;
  __gl.stages[__gl.activeStage].flags &= static_cast<u8>(~GL_STAGE_TEXTURING);
}

// One flag for all stages, holding the last switch made; the flush goes by each stage's own
// GL_STAGE_TEXTURING instead.
u8 _glTexturing_IsEnabled() { return __gl.texturingEnabled; }

void _glTexGen_Enable() { __gl.frameFlags |= GL_FRAME_TEXGEN; }
void _glTexGen_Disable() { __gl.frameFlags &= ~GL_FRAME_TEXGEN; }

// The register is sent on each call, but the stage is flagged only when the mode switches, because
// TevMode_Flush then has to choose other TEV inputs.
void _glTexStageMgr_ApplyCurrentColor(u32 stage) {
  std::memcpy(__gl.tevColor2, __gl.currentColor, 4);
  GXSetTevColor(GX_TEVREG2, Reg2());
  if (!__gl.currentColorMode) {
    __gl.currentColorMode = 1;
    __gl.stages[stage].flags |= GL_STAGE_CHANGED;
  }
}

void _glTexStageMgr_ApplyVertexColor(u32 stage) {
  // Palettised modulation multiplies by this colour, so white leaves the texture's own colour for
  // the vertex colour to tint.
  __gl.tevColor2[0] = 255;
  __gl.tevColor2[1] = 255;
  __gl.tevColor2[2] = 255;
  __gl.tevColor2[3] = __gl.fixedAlphaByte;
  GXSetTevColor(GX_TEVREG2, Reg2());
  if (__gl.currentColorMode) {
    __gl.currentColorMode = 0;
    __gl.stages[stage].flags |= GL_STAGE_CHANGED;
  }
}

// A table names the source channel for red, green, blue and alpha in turn: 1, 1, 1, 3 spreads
// green over the colour. The tables are shared by all TEV stages, while each TEV stage has its own
// choice of table.
void _glTexStageMgr_FlushSwapTables(u32 stage, u32 setup) {
  const u32 t = 4 * stage;
  switch (setup) {
    case GL_SWAP_DEFAULT:
      GXSetTevSwapModeTable(GX_TEV_SWAP0, 0, 1, 2, 3);
      GXSetTevSwapModeTable(GX_TEV_SWAP1, 0, 0, 0, 3);
      GXSetTevSwapModeTable(GX_TEV_SWAP2, 1, 1, 1, 3);
      GXSetTevSwapModeTable(GX_TEV_SWAP3, 2, 2, 2, 3);
      for (u32 i = 0; i < 4; ++i) GXSetTevSwapMode(t + i, GX_TEV_SWAP0, GX_TEV_SWAP0);
      break;
    case GL_SWAP_PALETTE:
      GXSetTevSwapModeTable(GX_TEV_SWAP0, 0, 1, 2, 3);
      // A palette half arrives as intensity and alpha: table 1 puts the intensity into red and the
      // alpha into green, and table 2 brings the second half's intensity to blue.
      GXSetTevSwapModeTable(GX_TEV_SWAP1, 0, 3, 3, 3);
      GXSetTevSwapModeTable(GX_TEV_SWAP2, 2, 2, 2, 3);
      GXSetTevSwapModeTable(GX_TEV_SWAP3, 0, 1, 2, 3);
      GXSetTevSwapMode(t, GX_TEV_SWAP0, GX_TEV_SWAP1);
      GXSetTevSwapMode(t + 1, GX_TEV_SWAP0, GX_TEV_SWAP2);
      GXSetTevSwapMode(t + 2, GX_TEV_SWAP0, GX_TEV_SWAP0);
      GXSetTevSwapMode(t + 3, GX_TEV_SWAP0, GX_TEV_SWAP0);
      break;
    case GL_SWAP_SHADOW:
      GXSetTevSwapModeTable(GX_TEV_SWAP3, 0, 0, 0, 0);
      // Counts from TEV stage 0 and not from t, as only texture stage 0 programs the shadow look.
      for (u32 i = 0; i < 3; ++i) GXSetTevSwapMode(i, GX_TEV_SWAP0, GX_TEV_SWAP3);
      break;
    case GL_SWAP_YUV:
      GXSetTevSwapModeTable(GX_TEV_SWAP0, 0, 1, 2, 3);
      for (u32 i = 0; i < 4; ++i) GXSetTevSwapMode(t + i, GX_TEV_SWAP0, GX_TEV_SWAP0);
      // With no setup recorded, the next look on this stage loads its tables again.
      setup = GL_SWAP_NONE;
      break;
    default:
      return;
  }
  __gl.stages[stage].swapSetup = setup;
}

// Each texture stage owns four TEV stages: the first reads konst colour 0 and the second konst
// colour 1, for the two palette halves, and the others the constant 1. colorMaskPalette must be
// filled before the call.
void _glTexStageMgr_FlushColorMask() {
  for (u32 s = 0; s < 3; ++s) {
    const u32 t = 4 * s;
    GXSetTevKColorSel(t, GX_TEV_KCSEL_K0);
    GXSetTevKAlphaSel(t, GX_TEV_KASEL_K0_A);
    GXSetTevKColorSel(t + 1, GX_TEV_KCSEL_K1);
    GXSetTevKAlphaSel(t + 1, GX_TEV_KASEL_K1_A);
    for (u32 i = 2; i < 4; ++i) {
      GXSetTevKColorSel(t + i, GX_TEV_KCSEL_1);
      GXSetTevKAlphaSel(t + i, GX_TEV_KASEL_1);
    }
  }
  GXSetTevColor(GX_TEVREG0, GXColor{0, 0, 0, 0});
  GXSetTevColor(GX_TEVREG1, GXColor{0, 0, 0, 0});
  const u8* p = __gl.colorMaskPalette;
  GXSetTevKColor(GX_KCOLOR0, GXColor{p[0], p[1], p[2], p[3]});
  GXSetTevKColor(GX_KCOLOR1, GXColor{p[4], p[5], p[6], p[7]});
}

void TevMode_Flush(u32 stage, u32 tevStage, u32 mode) {
  // In the current-colour mode the colour is TEV register 2, which holds it;
  // otherwise the rasterised vertex colour.
  if (__gl.currentColorMode && tevStage == 0) {
    __gl.tevColorArg = GX_CC_C2;
    __gl.tevAlphaArg = GX_CA_A2;
  } else {
    __gl.tevColorArg = GX_CC_RASC;
    __gl.tevAlphaArg = GX_CA_RASA;
  }
  __gl.tevMode = mode;
  const TextureStage_t& st = __gl.stages[stage];
  // An untextured stage takes the other path even with a palettised texture bound, since it only
  // passes a colour on.
  if (st.texture != nullptr && st.texture->format == GX_TF_C8 && (st.flags & GL_STAGE_TEXTURING))
    TevMode_Flush_Palettized(stage, tevStage, mode);
  else
    TevMode_Flush_NonPalettized(stage, tevStage, mode);
}

void _glTexStageMgr_FlushTevState(u32 stage) {
  TextureStage_t& st = __gl.stages[stage];
  if (st.flags & GL_STAGE_TEXTURING) {
    if (!(__gl.frameFlags & GL_FRAME_TEXGEN)) {
      if (stage > 0 && __gl.stages[0].tevMode != GL_TEV_YUV) {
        // Later stages take stage 0's coordinates through its texture matrix.
        GXSetTexCoordGen2(stage, GX_TG_MTX3x4, GX_TG_TEX0, GX_TEXMTX0, 0, GX_PTIDENTITY);
      } else if (st.numTexGens != 0) {
        GXSetTexCoordGen2(stage, GX_TG_MTX3x4, GX_TG_TEX0 + stage, GX_TEXMTX0 + stage, 0, GX_PTIDENTITY);
      }
    } else if (stage == 0 && (st.flags & (GL_STAGE_SHADOW_CASTER | GL_STAGE_SHADOW_PROJECTION))) {
      // Sets coordinates 0 and 1 together, so stage 1 sets none of its own during a projection
      // pass.
      SetupShadowTexGens();
    }
    // With texture generation on otherwise, the generators stay as they were.
    TevMode_Flush(stage, 4 * stage, st.tevMode);
  } else {
    if (stage == 0) st.numTexGens = 0;
    TevMode_Flush(stage, 4 * stage, GL_TEV_PASS_COLOR);
  }
  // Cleared last, once the stage has been sent to GX; the other flags stay.
  st.flags &= static_cast<u8>(~GL_STAGE_CHANGED);
}

void TextureStage_t::Init(u32 stage) {
  TextureStage_t& st = __gl.stages[stage];
  st.texture = _glTextureManager_GetTexObject_Default();
  st.numTevStages = 0;
  st.numTexGens = 0;
  // Only the changed flag and the top three bits survive.
  st.flags &= static_cast<u8>(GL_STAGE_CHANGED | 0xE0);
  st.tevMode = GL_TEV_MODULATE;
  // Makes the first flush of stage 0 load the swap tables.
  st.swapSetup = GL_SWAP_NONE;
  // A stack from an earlier start-up is reused. The allocation may fail, so code that uses
  // matrices has to test it for null, as glTexGenfv does.
  if (st.matrices == nullptr) st.matrices = MatrixStack_New(32);
  if (st.matrices != nullptr) st.matrices->dirty = 1;
  GXSetTexCoordGen2(stage, GX_TG_MTX3x4, GX_TG_TEX0 + stage, GX_TEXMTX0 + stage, 0, GX_PTIDENTITY);
  GXEnableTexOffsets(stage, 0, 0);
}

// The order counts: the texture manager makes the default object that TextureStage_t::Init binds,
// the mask palette is filled before _glTexStageMgr_FlushColorMask reads it, and the texture
// matrices are updated once the stages have their stacks.
void _glTexturing_Init() {
  __gl.texturingEnabled = 0;
  __gl.currentColorMode = 1;
  __gl.activeStage = 0;
  _glTextureManager_Init();
  GXSetNumChans(1);
  GXSetNumIndStages(0);
  std::memcpy(__gl.colorMaskPalette, kColorMaskPalette, sizeof kColorMaskPalette);
  _glTexStageMgr_FlushColorMask();
  glForceFixedAlphaEXT(1.0f);
  for (u32 s = 0; s < 3; ++s) {
    TextureStage_t::Init(s);
    _glTexStageMgr_FlushTevState(s);
  }
  _glMatrix_UpdateTextureMatrix();
  GXSetNumTevStages(1);
}
