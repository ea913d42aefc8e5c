// The graphics processor's register state as the GX calls leave it: what a
// back end reads when it draws or copies. One instance, owned by the calls.
#pragma once

#include <array>
#include <vector>

#include "host/gx/gx.h"

namespace gx {

struct VtxAttrFmt {
  u8 count = 0;  // GX_POS_XYZ, GX_CLR_RGBA, ...
  u8 type = 0;   // GX_F32, GX_RGBA8, ...
  u8 frac = 0;   // fraction bits of fixed-point components
};

struct ArrayState {
  const void* base = nullptr;
  u8 stride = 0;
};

struct TexGenState {
  u8 type = GX_TG_MTX2x4;
  u8 source = GX_TG_TEX0;
  u8 mtx = GX_IDENTITY;
  u8 normalize = 0;
  u8 postMtx = GX_PTIDENTITY;
};

struct TevStageState {
  u8 texCoord = GX_TEXCOORD_NULL;
  u8 texMap = GX_TEXMAP_NULL;
  u8 channel = GX_COLOR_NULL;
  u8 colorIn[4] = {GX_CC_ZERO, GX_CC_ZERO, GX_CC_ZERO, GX_CC_CPREV};
  u8 alphaIn[4] = {GX_CA_ZERO, GX_CA_ZERO, GX_CA_ZERO, GX_CA_APREV};
  u8 colorOp = GX_TEV_ADD, colorBias = GX_TB_ZERO, colorScale = GX_CS_SCALE_1, colorClamp = 1,
     colorOut = GX_TEVPREV;
  u8 alphaOp = GX_TEV_ADD, alphaBias = GX_TB_ZERO, alphaScale = GX_CS_SCALE_1, alphaClamp = 1,
     alphaOut = GX_TEVPREV;
  u8 kcsel = GX_TEV_KCSEL_1;
  u8 kasel = GX_TEV_KASEL_1;
  u8 rasSwap = 0;
  u8 texSwap = 0;
  // Indirect offset: matrix GX_ITM_OFF keeps the stage direct.
  u8 indStage = 0, indFormat = GX_ITF_8, indBias = GX_ITB_NONE, indMtx = GX_ITM_OFF;
};

struct IndStageState {
  u8 texCoord = GX_TEXCOORD0;
  u8 texMap = GX_TEXMAP0;
};

struct IndMtxState {
  f32 m[2][3]{};
  s8 scaleExp = 0;
};

struct ChanCtrl {
  u8 enable = 0;
  u8 ambSrc = GX_SRC_REG;
  u8 matSrc = GX_SRC_VTX;
  u8 lightMask = 0;
  u8 diffFn = GX_DF_NONE;
  u8 attnFn = GX_AF_NONE;
};

struct TexMapState {
  GXTexObj obj{};
  bool loaded = false;
};

// A palette as loaded: a copy of its entries (big-endian, as in memory).
struct TlutState {
  u8 format = GX_TL_IA8;
  u16 entries = 0;
  std::vector<u8> data;
  u32 generation = 0;  // changes with every load, for the back end's caches
  u64 hash = 0;        // of the format and the entries, for the texture cache's key
};

// The registers: every setting but the palettes, plain values that copy as
// bytes (the back end's thread takes a copy with each draw).
struct GXRegs {
  // Vertices.
  std::array<u8, GX_VA_MAX> vtxDesc{};  // GX_NONE, GX_DIRECT, GX_INDEX8, GX_INDEX16
  std::array<std::array<VtxAttrFmt, GX_VA_MAX>, GX_MAX_VTXFMT> vtxFmt{};
  std::array<ArrayState, GX_VA_MAX> arrays{};
  u8 lineWidth = 6, pointSize = 6;  // in sixths of a pixel

  // Transforms: position and normal matrices by slot / 3, texture matrices by
  // (id - GX_TEXMTX0) / 3.
  f32 posMtx[10][3][4]{};
  f32 nrmMtx[10][3][3]{};
  f32 texMtx[10][3][4]{};
  u8 texMtxType[10]{};
  u32 currentMtx = GX_PNMTX0;
  f32 projection[4][4]{};
  u32 projectionType = GX_PERSPECTIVE;
  f32 viewport[6] = {0, 0, 640, 480, 0, 1};
  u32 scissor[4] = {0, 0, 640, 480};
  u32 clipMode = GX_CLIP_ENABLE;

  // Textures and coordinates.
  std::array<TexMapState, GX_MAX_TEXMAP> texMaps{};
  u8 numTexGens = 0;
  std::array<TexGenState, GX_MAX_TEXCOORD> texGens{};

  // Texture environment.
  u8 numTevStages = 1;
  std::array<TevStageState, GX_MAX_TEVSTAGE> tev{};
  GXColorS10 tevRegs[4]{};  // PREV, REG0, REG1, REG2
  GXColor kColors[4]{};
  u8 swapTables[4][4] = {{0, 1, 2, 3}, {0, 0, 0, 3}, {1, 1, 1, 3}, {2, 2, 2, 3}};
  u8 numIndStages = 0;
  std::array<IndStageState, GX_MAX_INDTEXSTAGE> indStages{};
  std::array<IndMtxState, GX_MAX_INDTEXMTX> indMtx{};

  // Lighting: channels COLOR0, COLOR1, ALPHA0, ALPHA1.
  u8 numChans = 0;
  ChanCtrl chans[4]{};
  GXColor ambColor[2]{};
  GXColor matColor[2]{};
  GXLightObj lights[GX_MAX_LIGHT]{};

  // Pixel engine.
  u8 zEnable = 1, zFunc = GX_LEQUAL, zUpdate = 1;
  u8 zBeforeTex = 1;
  u8 alphaComp0 = GX_ALWAYS, alphaRef0 = 0, alphaOp = GX_AOP_AND, alphaComp1 = GX_ALWAYS, alphaRef1 = 0;
  u8 blendType = GX_BM_NONE, blendSrc = GX_BL_ONE, blendDst = GX_BL_ZERO, logicOp = GX_LO_COPY;
  u8 colorUpdate = 1, alphaUpdate = 1, dither = 1;
  u8 cullMode = GX_CULL_BACK;
  u32 fogType = GX_FOG_NONE;
  f32 fogStart = 0, fogEnd = 0, fogNear = 0, fogFar = 0;
  GXColor fogColor{};
  f32 zScale = 1.0f, zOffset = 0.0f;
  u32 pixelFormat = GX_PF_RGB8_Z24, zFormat = GX_ZC_LINEAR;

  // Copies.
  GXColor clearColor{};
  u32 clearZ = 0xFFFFFF;
  u16 texCopySrc[4]{};
  u16 texCopyDst[2]{};
  u32 texCopyFormat = GX_TF_RGBA8;
  u16 dispCopySrc[4] = {0, 0, 640, 480};
  u16 dispCopyDst[2] = {640, 480};
  f32 dispCopyYScale = 1.0f;
};

struct GXState : GXRegs {
  std::array<TlutState, GX_MAX_TLUT> tluts{};
};

// Vertices of one primitive, attributes resolved to floats and bytes.
struct Vertex {
  f32 pos[3];
  f32 nrm[3];
  u8 clr[2][4];
  f32 tex[GX_MAX_TEXCOORD][2];
};

// One primitive: its vertices in the order they were given, kept as the
// distinct vertices and an index a vertex given. Vertices given with the same
// array indices (and the same direct colour) are one vertex: a mesh's shared
// corners are resolved, sent and shaded once.
struct DrawBatch {
  u32 primitive = 0;
  u32 format = 0;
  u32 attrMask = 0;  // bit GX_VA_* set for each attribute the vertices carry
  std::vector<Vertex> vertices;  // distinct
  std::vector<u16> indices;      // into vertices, one per vertex given

  // The vertices given, and the k-th of them.
  size_t Count() const { return indices.size(); }
  const Vertex& At(size_t k) const { return vertices[indices[k]]; }
};

// The state the calls keep; reset by GXInit.
GXState& State();

}  // namespace gx
