// The console graphics processor's calls as the drawing layer makes them.
//
// Every call updates the register state in gxstate.h and is reported to the
// current back end (backend.h): the recorder keeps a call log for tests, the
// OpenGL back end draws. With no back end the calls only keep the state.
//
// Conventions kept from the graphics processor:
// - Projection matrices map the near plane to z/w = -1 and the far plane to
//   z/w = 0; window depth runs 0 (near) to 1 (far).
// - Viewport, scissor and copy rectangles have their origin at the top left.
// - The embedded frame buffer has no destination alpha: reads of it give 1.
// - Blend factors 2 and 3 mean the destination colour (and its inverse) when
//   they are the source factor, the source colour as the destination factor.
// - Cull mode 1 ("front") removes triangles wound clockwise on screen, so
//   geometry wound counter-clockwise, as OpenGL draws it, stays visible.
// - Texture images and palettes are read in the processor's tiled, big-endian
//   layouts, by address; vertex arrays are big-endian too, whether a disc
//   image or the engine filled them (gxvertex.cpp states the rule).
// - Matrix, texture and TEV state persists between draws until changed.
#pragma once

#include "host/bigendian.h"
#include "host/gx/gxenum.h"
#include "host/gx/gxmtx.h"
#include "host/types.h"

// A position or normal of a vertex array as GX reads it: three big-endian
// floats, 12 bytes.
struct GXVec3 {
  be_f32 x, y, z;
};
// A texture coordinate pair of a vertex array: two big-endian floats.
struct GXTexCoord2 {
  be_f32 s, t;
};
static_assert(sizeof(GXVec3) == 12 && sizeof(GXTexCoord2) == 8);

struct GXColor {
  u8 r, g, b, a;
};

// A signed 10-bit TEV register colour.
struct GXColorS10 {
  s16 r, g, b, a;
};

// A texture object as GXInitTexObj fills it.
struct GXTexObj {
  const void* image;
  u16 width, height;
  u8 format;
  u8 wrapS, wrapT;
  u8 minFilter, magFilter;
  u8 mipmap;
  u8 tlut;     // palette slot of a colour-indexed texture; kNoTlut otherwise
  u8 lodFlags; // 1 bias clamp, 2 edge LOD
  u8 maxAniso;
  u8 pad;
  s16 minLod, maxLod, lodBias;  // in 1/256
  u8 reserved[4];
};
static_assert(sizeof(GXTexObj) == 32);

// A palette as GXInitTlutObj describes it.
struct GXTlutObj {
  const void* data;
  u8 format;
  u8 pad;
  u16 entries;
};

// One entry of a vertex descriptor list; the list ends with GX_VA_NULL.
struct GXVtxDescList {
  u32 attr;
  u32 type;
};
static_assert(sizeof(GXVtxDescList) == 8);

// A light as the GXInitLight calls fill it (positions in view space).
struct GXLightObj {
  f32 pos[3];
  f32 dir[3];
  GXColor color;
  f32 a[3];  // angle attenuation a0 + a1 cos + a2 cos^2
  f32 k[3];  // distance attenuation k0 + k1 d + k2 d^2
  u8 reserved[12];
};
static_assert(sizeof(GXLightObj) == 64);

// A video mode: the frame-buffer sizes and how the display shows them.
struct GXRenderModeObj {
  u32 viTVmode;
  u16 fbWidth;
  u16 efbHeight;
  u16 xfbHeight;
  u16 viXOrigin;
  u16 viYOrigin;
  u16 viWidth;
  u16 viHeight;
  u32 xFBmode;
  u8 field_rendering;
  u8 aa;
  u8 sample_pattern[12][2];
  u8 vfilter[7];
};

// The command FIFO that GXInit is given.
struct GXFifoObj {
  void* base;
  u32 size;
  u32 writePos;  // grows with every call; ordering only
};

// ---- Start-up and synchronisation ----
GXFifoObj* GXInit(void* base, u32 size);
GXFifoObj* GXGetCPUFifo();
void GXGetFifoPtrs(GXFifoObj* fifo, void** readPtr, void** writePtr);
void GXFlush();
void GXDrawDone();
void GXPixModeSync();
void GXInvalidateVtxCache();
void GXInvalidateTexAll();
void GXSetMisc(u32 token, u32 value);
// The processor's data cache has nothing to write back on this host; a range
// flushed or stored may have changed texels or palettes, so the texture cache
// forgets what it decoded from it.
void DCFlushRange(const void* start, u32 size);
void DCStoreRange(const void* start, u32 size);
void DCStoreRangeNoSync(const void* start, u32 size);
void DCInvalidateRange(const void* start, u32 size);
void PPCSync();

// ---- Breakpoints ----
// This host's processor carries out every command as it is issued, so it is
// never behind the FIFO: a breakpoint set at the FIFO's write position is
// reached by the next command issued there that does work (a primitive, a
// texture copy or a display copy), and the callback runs then, on the calling
// thread, before that command. It fires once for each GXEnableBreakPt. The
// processor does not stop at it: what stopping protects on the console (a
// display copy into the frame buffer on display) is only seen at the next
// retrace, and by then the retrace callbacks have moved the display on.
using GXBreakPtCallback = void (*)();
// Returns the callback it replaces.
GXBreakPtCallback GXSetBreakPtCallback(GXBreakPtCallback callback);
void GXEnableBreakPt(void* breakPt);
void GXDisableBreakPt();

// ---- Vertices ----
void GXClearVtxDesc();
void GXSetVtxDesc(u32 attr, u32 type);
void GXSetVtxAttrFmt(u32 format, u32 attr, u32 count, u32 type, u8 frac);
// The current descriptors as a list: every attribute with its type (GX_NONE
// included), in attribute order, then GX_VA_NULL (GX_VA_MAX + 1 entries), so
// that GXSetVtxDescv of the list puts all of them back.
void GXGetVtxDescv(GXVtxDescList* list);
// Sets the descriptors of a list up to its GX_VA_NULL; the others keep theirs.
void GXSetVtxDescv(const GXVtxDescList* list);
void GXSetArray(u32 attr, const void* base, u8 stride);
void GXSetLineWidth(u8 width, u32 texOffsets);
void GXSetPointSize(u8 size, u32 texOffsets);
// A primitive of n vertices; it is drawn when the last attribute of the last
// vertex has been given.
void GXBegin(u32 primitive, u32 format, u16 n);
void GXEnd();
void GXPosition1x16(u16 index);
void GXPosition3f32(f32 x, f32 y, f32 z);
void GXPosition3s16(s16 x, s16 y, s16 z);
void GXNormal1x16(u16 index);
void GXNormal3f32(f32 x, f32 y, f32 z);
void GXColor1x16(u16 index);
void GXColor4u8(u8 r, u8 g, u8 b, u8 a);
void GXTexCoord1x16(u16 index);
void GXTexCoord2f32(f32 s, f32 t);
void GXTexCoord2s16(s16 s, s16 t);
// A host extension for drawing from arrays: `count` vertices of the open
// primitive, vertex k reading every indexed attribute at array entry
// indices[k] (big-endian, as every array GX reads) and, when the vertex
// descriptor gives the colour directly, taking `colour`. The same as giving
// the vertices attribute by attribute, in one call. The primitive must be at
// a vertex boundary and carry no other direct attribute; otherwise nothing is
// given and the call is reported.
void GXIndexedVertices(const be_u16* indices, u32 count, GXColor colour);

// ---- Transforms ----
void GXLoadPosMtxImm(const f32 m[3][4], u32 id);
void GXLoadNrmMtxImm(const f32 m[3][4], u32 id);
void GXLoadTexMtxImm(const f32 m[3][4], u32 id, u32 type);
void GXSetCurrentMtx(u32 id);
void GXSetProjection(const f32 m[4][4], u32 type);
// v = type, then the six scale and offset terms of a projection.
void GXSetProjectionv(const f32 v[7]);
void GXGetProjectionv(f32 v[7]);
void GXSetViewport(f32 x, f32 y, f32 w, f32 h, f32 nearZ, f32 farZ);
// x, y, w, h, near, far.
void GXGetViewportv(f32 v[6]);
void GXSetScissor(u32 x, u32 y, u32 w, u32 h);
void GXGetScissor(u32* x, u32* y, u32* w, u32* h);
void GXSetClipMode(u32 mode);
// Projects a model-space point to the window with a position matrix, the
// projection terms of GXGetProjectionv and the viewport of GXGetViewportv.
void GXProject(f32 x, f32 y, f32 z, const f32 mtx[3][4], const f32 proj[7], const f32 viewport[6],
               f32* sx, f32* sy, f32* sz);

// ---- Textures ----
void GXInitTexObj(GXTexObj* obj, const void* image, u16 width, u16 height, u32 format, u32 wrapS,
                  u32 wrapT, u8 mipmap);
void GXInitTexObjCI(GXTexObj* obj, const void* image, u16 width, u16 height, u32 format, u32 wrapS,
                    u32 wrapT, u8 mipmap, u32 tlut);
void GXInitTexObjLOD(GXTexObj* obj, u32 minFilter, u32 magFilter, f32 minLod, f32 maxLod, f32 lodBias,
                     u8 biasClamp, u8 edgeLod, u32 maxAniso);
void GXLoadTexObj(const GXTexObj* obj, u32 map);
void GXInitTlutObj(GXTlutObj* tlut, const void* data, u32 format, u16 entries);
// Copies the palette into the processor's texture memory: later changes to
// the data need another load.
void GXLoadTlut(const GXTlutObj* tlut, u32 slot);
// Bytes of a texture image of that size and format (level 0), tiles padded.
u32 GXGetTexBufferSize(u16 width, u16 height, u32 format, u8 mipmap, u8 maxLod);

// ---- Texture coordinates ----
void GXSetNumTexGens(u8 n);
void GXSetTexCoordGen2(u32 coord, u32 type, u32 source, u32 mtx, u8 normalize, u32 postMtx);
void GXSetTexCoordGen(u32 coord, u32 type, u32 source, u32 mtx);
void GXEnableTexOffsets(u32 coord, u8 lineOffsets, u8 pointOffsets);

// ---- Texture environment ----
void GXSetNumTevStages(u8 n);
void GXSetTevOrder(u32 stage, u32 coord, u32 map, u32 channel);
void GXSetTevOp(u32 stage, u32 mode);
void GXSetTevColorIn(u32 stage, u32 a, u32 b, u32 c, u32 d);
void GXSetTevAlphaIn(u32 stage, u32 a, u32 b, u32 c, u32 d);
void GXSetTevColorOp(u32 stage, u32 op, u32 bias, u32 scale, u8 clamp, u32 out);
void GXSetTevAlphaOp(u32 stage, u32 op, u32 bias, u32 scale, u8 clamp, u32 out);
void GXSetTevColor(u32 reg, GXColor color);
void GXSetTevColorS10(u32 reg, GXColorS10 color);
void GXSetTevKColor(u32 reg, GXColor color);
void GXSetTevKColorSel(u32 stage, u32 sel);
void GXSetTevKAlphaSel(u32 stage, u32 sel);
void GXSetTevSwapMode(u32 stage, u32 rasTable, u32 texTable);
void GXSetTevSwapModeTable(u32 table, u32 red, u32 green, u32 blue, u32 alpha);
// Indirect texturing: a TEV stage made indirect offsets its texture
// coordinate by a texel read from an indirect stage's map, through one of
// three matrices. With ITF_8 the texel's alpha, blue and green bytes are its
// s, t and u components; a bias takes 128 off each component it names; the
// offset in texels of the stage's texture is matrix x (s, t, u) x 2^scale.
void GXSetNumIndStages(u8 n);
void GXSetIndTexOrder(u32 indStage, u32 coord, u32 map);
void GXSetIndTexMtx(u32 mtxId, const f32 offset[2][3], s8 scaleExp);
void GXSetTevIndirect(u32 tevStage, u32 indStage, u32 format, u32 biasSel, u32 matrixSel, u32 wrapS, u32 wrapT,
                      u8 addPrev, u8 utcLod, u32 alphaSel);
// The stage reads its texture coordinate unchanged again.
void GXSetTevDirect(u32 stage);

// ---- Lighting ----
void GXSetNumChans(u8 n);
void GXSetChanCtrl(u32 channel, u8 enable, u32 ambSrc, u32 matSrc, u32 lightMask, u32 diffFn, u32 attnFn);
void GXSetChanAmbColor(u32 channel, GXColor color);
void GXSetChanMatColor(u32 channel, GXColor color);
void GXInitLightColor(GXLightObj* light, GXColor color);
void GXInitLightPos(GXLightObj* light, f32 x, f32 y, f32 z);
void GXInitLightDir(GXLightObj* light, f32 x, f32 y, f32 z);
void GXInitLightAttn(GXLightObj* light, f32 a0, f32 a1, f32 a2, f32 k0, f32 k1, f32 k2);
void GXLoadLightObjImm(const GXLightObj* light, u32 lightBit);

// ---- Pixel engine ----
void GXSetZMode(u8 enable, u32 func, u8 update);
void GXSetZCompLoc(u8 beforeTex);
void GXSetAlphaCompare(u32 comp0, u8 ref0, u32 op, u32 comp1, u8 ref1);
void GXSetBlendMode(u32 type, u32 src, u32 dst, u32 op);
void GXSetColorUpdate(u8 enable);
void GXSetAlphaUpdate(u8 enable);
void GXSetDither(u8 enable);
void GXSetCullMode(u32 mode);
void GXSetFog(u32 type, f32 start, f32 end, f32 nearZ, f32 farZ, GXColor color);
void GXSetZScaleOffset(f32 scale, f32 offset);
void GXSetPixelFmt(u32 pixelFormat, u32 zFormat);

// ---- Copies out of the embedded frame buffer ----
void GXSetCopyClear(GXColor color, u32 clearZ);
void GXSetCopyFilter(u8 aa, const u8 samplePattern[12][2], u8 vfilterOn, const u8 vfilter[7]);
void GXSetTexCopySrc(u16 left, u16 top, u16 width, u16 height);
void GXSetTexCopyDst(u16 width, u16 height, u32 format, u8 mipmap);
// Copies the source rectangle into a texture image at dest (kept by address:
// binding that address draws the copy); clear wipes the rectangle to the copy
// clear colour and depth.
void GXCopyTex(void* dest, u8 clear);
void GXSetDispCopySrc(u16 left, u16 top, u16 width, u16 height);
void GXSetDispCopyDst(u16 width, u16 height);
u32 GXSetDispCopyYScale(f32 scale);
f32 GXGetYScaleFactor(u16 efbHeight, u16 xfbHeight);
void GXSetDispCopyGamma(u32 gamma);
// Copies the frame to the external frame buffer at xfb, which the video
// interface shows; clear wipes the embedded frame buffer.
void GXCopyDisp(void* xfb, u8 clear);
