// Drawing: immediate mode gathers vertices into the layer's own buffers and
// draws them with 16-bit indices; vertex arrays point GX at the caller's
// arrays. Both flush the pending matrix, texture and TEV state first.
//
// Every array GX reads is big-endian (host/gx/gxvertex.cpp): the layer's own
// buffers are written so, and callers' arrays and index lists must be too.
#include <algorithm>
#include <cstring>
#include <initializer_list>

#include "core/snipheap.h"
#include "host/gx/gx.h"
#include "host/os.h"
#include "render/gl/gl.h"
#include "render/gl/glstate.h"

namespace {

// Bytes per element of positions, normals, colours and texture coordinates.
constexpr u8 kElementSize[GL_STREAM_COUNT] = {12, 12, 4, 8};
constexpr u32 kAttr[GL_STREAM_COUNT] = {GX_VA_POS, GX_VA_NRM, GX_VA_CLR0, GX_VA_TEX0};

// The position component size of glVertexPointer's last known type.
u8 sPositionComponentSize = 4;

u8* Stream(GLStream s) { return static_cast<u8*>(__gl.batch[s]); }

// n floats into a buffer GX reads: big-endian.
void StoreFloats(u8* out, const f32* v, u32 n) {
  for (u32 i = 0; i < n; ++i) {
    const be_f32 big(v[i]);
    std::memcpy(out + 4 * i, &big, 4);
  }
}

void SendVertexFormats() {
  for (u32 format : {GX_VTXFMT0, GX_VTXFMT1}) {
    GXSetVtxAttrFmt(format, GX_VA_POS, GX_POS_XYZ, GX_F32, 0);
    GXSetVtxAttrFmt(format, GX_VA_NRM, GX_NRM_XYZ, GX_F32, 0);
    GXSetVtxAttrFmt(format, GX_VA_CLR0, GX_CLR_RGBA, GX_RGBA8, 0);
    GXSetVtxAttrFmt(format, GX_VA_TEX0, GX_TEX_ST, GX_F32, 0);
  }
  GXSetVtxAttrFmt(GX_VTXFMT1, GX_VA_TEX1, GX_TEX_ST, GX_F32, 0);
}

// Normals indexed or none, colours indexed or direct, texture coordinates
// indexed or none: re-sent only when the wanted set differs from the last.
void ApplyDescriptor(u8 wanted) {
  if (wanted == __gl.lastVertexDesc) return;
  GXSetVtxDesc(GX_VA_NRM, (wanted & GL_ARRAY_NORMALS) ? GX_INDEX16 : GX_NONE);
  GXSetVtxDesc(GX_VA_CLR0, (wanted & GL_ARRAY_COLORS) ? GX_INDEX16 : GX_DIRECT);
  GXSetVtxDesc(GX_VA_TEX0, (wanted & GL_ARRAY_TEXCOORDS) ? GX_INDEX16 : GX_NONE);
  __gl.lastVertexDesc = wanted;
}

// A TEV stage between two texture stages' setups: it passes the previous
// result on unchanged.
void PassPrevious(u32 tevStage) {
  GXSetTevOrder(tevStage, GX_TEXCOORD_NULL, GX_TEXMAP_NULL, GX_COLOR_NULL);
  GXSetTevColorIn(tevStage, GX_CC_ZERO, GX_CC_ZERO, GX_CC_ZERO, GX_CC_CPREV);
  GXSetTevAlphaIn(tevStage, GX_CA_ZERO, GX_CA_ZERO, GX_CA_ZERO, GX_CA_APREV);
  GXSetTevColorOp(tevStage, GX_TEV_ADD, GX_TB_ZERO, GX_CS_SCALE_1, 1, GX_TEVPREV);
  GXSetTevAlphaOp(tevStage, GX_TEV_ADD, GX_TB_ZERO, GX_CS_SCALE_1, 1, GX_TEVPREV);
}

// The stage's texture on its map, then its TEV state. Texture stage s sets
// up TEV stages from 4s and generates coordinate s (stage 0 may use two).
// GX runs TEV stages 0 to n - 1 and generators 0 to m - 1, so the counts
// reach the last ones in use; the TEV stages left unused below a later
// stage's setup pass the result on. Summed counts would leave a later
// stage's look out of the TEV program.
void FlushStage(u32 stage, u32 map) {
  TextureStage_t& s = __gl.stages[stage];
  if (s.texture != nullptr) {
    s.texture->texMap = map;
    s.texture->Flush();
  }
  _glTexStageMgr_FlushTevState(stage);
  if (s.numTevStages > 0) {
    for (u32 t = __gl.numTevStages; t < 4 * stage; ++t) PassPrevious(t);
    __gl.numTevStages = 4 * stage + s.numTevStages;
  }
  if (s.numTexGens > 0 && stage + s.numTexGens > __gl.numTexGens) __gl.numTexGens = stage + s.numTexGens;
}

// Steps shared by every draw: the frame is drawn, the matrices are flushed,
// then the texture stages (stage 1 only with stage 0 before it, stage 2 only
// after stage 1) and the totals of TEV stages and generators.
void PrepareDraw() {
  __gl.frameFlags |= GL_FRAME_DRAWN;
  _glMatrix_UpdateProjection();
  _glMatrix_UpdateModelViewMtx();
  _glMatrix_UpdateModelViewInv();
  _glMatrix_UpdateNormalMtx();
  _glMatrix_UpdateTextureMatrix();
  __gl.numTevStages = 0;
  __gl.numTexGens = 0;
  FlushStage(0, GX_TEXMAP0);
  if (__gl.stages[1].flags & GL_STAGE_TEXTURING) {
    FlushStage(1, GX_TEXMAP0 + 2);
    if (__gl.stages[2].flags & GL_STAGE_TEXTURING) FlushStage(2, GX_TEXMAP0 + 4);
  }
  GXSetNumTevStages(static_cast<u8>(__gl.numTevStages));
  GXSetNumTexGens(static_cast<u8>(__gl.numTexGens));
}

// Vertices a primitive is made of: a list draws only whole ones.
u32 PrimitiveUnit(u32 primitive) {
  switch (primitive) {
    case GX_TRIANGLES:
      return 3;
    case GX_QUADS:
      return 4;
    case GX_LINES:
      return 2;
    default:
      return 1;
  }
}

bool IsWhole(u32 primitive, u32 count) {
  switch (primitive) {
    case GX_TRIANGLESTRIP:
    case GX_TRIANGLEFAN:
      return count >= 3;
    case GX_LINESTRIP:
      return count >= 2;
    default:
      return count % PrimitiveUnit(primitive) == 0;
  }
}

void MoveVertex(u32 from, u32 to) {
  for (int s = 0; s < GL_STREAM_COUNT; ++s) {
    u8* base = Stream(static_cast<GLStream>(s));
    std::memmove(base + to * kElementSize[s], base + from * kElementSize[s], kElementSize[s]);
  }
}

// Draws the first count vertices of the batch; false (nothing drawn) when
// they do not make whole primitives.
bool DrawBatch(u32 count) {
  GXInvalidateVtxCache();
  if (!IsWhole(__gl.primitive, count)) return false;
  for (int s = 0; s < GL_STREAM_COUNT; ++s) DCStoreRange(__gl.batch[s], count * kElementSize[s]);
  const bool twoGens = __gl.numTexGens == 2;
  if (twoGens) {
    // Texture coordinate 1 reads the same coordinates as coordinate 0.
    GXSetVtxDesc(GX_VA_TEX1, GX_INDEX16);
    GXSetArray(GX_VA_TEX1, __gl.batch[GL_STREAM_TEX], kElementSize[GL_STREAM_TEX]);
  }
  PPCSync();
  GXBegin(__gl.primitive, twoGens ? GX_VTXFMT1 : GX_VTXFMT0, static_cast<u16>(count));
  for (u32 i = 0; i < count; ++i) {
    const u16 index = static_cast<u16>(i);
    GXPosition1x16(index);
    GXNormal1x16(index);
    GXColor1x16(index);
    GXTexCoord1x16(index);
    if (twoGens) GXTexCoord1x16(index);
  }
  GXEnd();
  if (twoGens) GXSetVtxDesc(GX_VA_TEX1, GX_NONE);
  // The buffers are written again as soon as this returns.
  GXDrawDone();
  return true;
}

// The batch is full: draw it and start the next one in the same buffers, so
// that a long strip, fan or line strip goes on without a gap and a list keeps
// the vertices of its last, unfinished primitive.
void FlushFullBatch() {
  const u32 count = __gl.vertexCount;
  switch (__gl.primitive) {
    case GX_TRIANGLESTRIP:
      DrawBatch(count);
      MoveVertex(count - 2, 0);
      MoveVertex(count - 1, 1);
      __gl.vertexCount = 2;
      break;
    case GX_TRIANGLEFAN:
      DrawBatch(count);
      MoveVertex(count - 1, 1);
      __gl.vertexCount = 2;
      break;
    case GX_LINESTRIP:
      DrawBatch(count);
      MoveVertex(count - 1, 0);
      __gl.vertexCount = 1;
      break;
    default: {
      const u32 whole = count - count % PrimitiveUnit(__gl.primitive);
      DrawBatch(whole);
      for (u32 i = whole; i < count; ++i) MoveVertex(i, i - whole);
      __gl.vertexCount = static_cast<u16>(count - whole);
    }
  }
}

void PointArrays() {
  GXSetArray(GX_VA_POS, __gl.clientPointers[GL_STREAM_POS], __gl.elementSize[GL_STREAM_POS]);
  for (int s = GL_STREAM_NRM; s < GL_STREAM_COUNT; ++s)
    if (__gl.clientArrays & (1u << (s - 1)))
      GXSetArray(kAttr[s], __gl.clientPointers[s], __gl.elementSize[s]);
}

void StoreArrays(u32 first, u32 count) {
  if (!__gl.cacheStore) return;
  for (int s = 0; s < GL_STREAM_COUNT; ++s) {
    if (s != GL_STREAM_POS && !(__gl.clientArrays & (1u << (s - 1)))) continue;
    const auto* p = static_cast<const u8*>(__gl.clientPointers[s]);
    if (p != nullptr) DCStoreRangeNoSync(p + first * __gl.elementSize[s], count * __gl.elementSize[s]);
  }
}

// The steps before an array draw; normals and colours are never used together.
void PrepareArrays(u32 first, u32 count) {
  if (__gl.clientArrays & GL_ARRAY_NORMALS) __gl.clientArrays &= static_cast<u8>(~GL_ARRAY_COLORS);
  if (__gl.clientArrays & (GL_ARRAY_NORMALS | GL_ARRAY_COLORS))
    _glTexStageMgr_ApplyVertexColor(__gl.activeStage);
  else
    _glTexStageMgr_ApplyCurrentColor(__gl.activeStage);
  ApplyDescriptor(__gl.clientArrays & (GL_ARRAY_NORMALS | GL_ARRAY_COLORS | GL_ARRAY_TEXCOORDS));
  PointArrays();
  StoreArrays(first, count);
  PrepareDraw();
  if (__gl.cacheStore) PPCSync();
}

void EmitArrayVertex(u16 index) {
  GXPosition1x16(index);
  if (__gl.clientArrays & GL_ARRAY_NORMALS) GXNormal1x16(index);
  if (__gl.clientArrays & GL_ARRAY_COLORS) {
    GXColor1x16(index);
  } else {
    const u8* c = __gl.currentColor;
    GXColor4u8(c[0], c[1], c[2], c[3]);
  }
  if (__gl.clientArrays & GL_ARRAY_TEXCOORDS) GXTexCoord1x16(index);
}

}  // namespace

void _glVertexArray_Init() {
  for (u8& c : __gl.currentColor) c = 255;
  __gl.currentNormal[0] = 0.0f;
  __gl.currentNormal[1] = 0.0f;
  __gl.currentNormal[2] = 1.0f;
  // No array of an earlier start is drawn from: its memory may be gone.
  __gl.clientArrays = 0;
  for (const void*& p : __gl.clientPointers) p = nullptr;
  __gl.lastVertexDesc = GL_VTXDESC_NONE;
  __gl.cacheStore = 1;
  std::memcpy(__gl.elementSize, kElementSize, sizeof kElementSize);
  sPositionComponentSize = 4;
  for (auto& set : __gl.buffers) {
    for (int s = 0; s < GL_STREAM_COUNT; ++s) {
      if (set[s] == nullptr) set[s] = Heap_AllocAlign(__gl.heap1, GL_IMMEDIATE_VERTICES * kElementSize[s], ALIGN_32);
      if (set[s] == nullptr) OSPanic(__FILE__, __LINE__, "no memory in WiiGL1 for the immediate-mode buffers");
    }
  }
  __gl.currentSet = 0;
  for (int s = 0; s < GL_STREAM_COUNT; ++s) __gl.base[s] = __gl.batch[s] = __gl.buffers[0][s];
  __gl.vertexCount = 0;
  __gl.primitive = GX_POINTS;
  GXClearVtxDesc();
  SendVertexFormats();
  GXSetVtxDesc(GX_VA_POS, GX_INDEX16);
  GXSetMisc(GX_MT_XF_FLUSH, 0);
}

void _glVertexArray_Reset() {
  __gl.currentSet ^= 1;
  for (int s = 0; s < GL_STREAM_COUNT; ++s) __gl.base[s] = __gl.buffers[__gl.currentSet][s];
  GXInvalidateVtxCache();
}

void _glVertexBuffer_Reset() { __gl.lastVertexDesc = GL_VTXDESC_NONE; }

void _glVertexFormat_Flush() { SendVertexFormats(); }

void glColor4f(f32 r, f32 g, f32 b, f32 a) {
  u8* c = __gl.currentColor;
  c[0] = wiigl_ColorByte(r);
  c[1] = wiigl_ColorByte(g);
  c[2] = wiigl_ColorByte(b);
  c[3] = wiigl_ColorByte(a);
}

void glColor3f(f32 r, f32 g, f32 b) { glColor4f(r, g, b, 1.0f); }
void glColor4fv(const f32* rgba) { glColor4f(rgba[0], rgba[1], rgba[2], rgba[3]); }
void glColor4ubv(const u8* rgba) { std::memcpy(__gl.currentColor, rgba, 4); }

void glTexCoord2f(f32 s, f32 t) {
  f32* tc = __gl.currentTexCoord[__gl.activeStage];
  tc[0] = s;
  tc[1] = t;
}

void glBegin(u32 primitive) {
  for (int s = 0; s < GL_STREAM_COUNT; ++s) __gl.batch[s] = __gl.base[s];
  GXSetArray(GX_VA_POS, __gl.batch[GL_STREAM_POS], kElementSize[GL_STREAM_POS]);
  _glTexStageMgr_ApplyVertexColor(__gl.activeStage);
  ApplyDescriptor(GL_ARRAY_NORMALS | GL_ARRAY_COLORS | GL_ARRAY_TEXCOORDS);
  for (int s = GL_STREAM_NRM; s < GL_STREAM_COUNT; ++s) GXSetArray(kAttr[s], __gl.batch[s], kElementSize[s]);
  __gl.primitive = primitive;
  __gl.vertexCount = 0;
  PrepareDraw();
}

void glVertex3f(f32 x, f32 y, f32 z) {
  const u32 i = __gl.vertexCount;
  const f32 pos[3] = {x, y, z};
  StoreFloats(Stream(GL_STREAM_POS) + i * 12, pos, 3);
  StoreFloats(Stream(GL_STREAM_NRM) + i * 12, __gl.currentNormal, 3);
  std::memcpy(Stream(GL_STREAM_CLR) + i * 4, __gl.currentColor, 4);
  StoreFloats(Stream(GL_STREAM_TEX) + i * 8, __gl.currentTexCoord[__gl.activeStage], 2);
  __gl.vertexCount = static_cast<u16>(i + 1);
  if (__gl.vertexCount == GL_IMMEDIATE_VERTICES) FlushFullBatch();
}

void glVertex3fv(const f32* v) { glVertex3f(v[0], v[1], v[2]); }

void glEnd() {
  if (__gl.vertexCount == 0) return;
  // An unfinished batch is not drawn and its count is kept.
  DrawBatch(__gl.vertexCount);
}

void glVertexPointer(s32 size, u32 type, u32, const void* p) {
  if (type == GL_BYTE_ELEMENTS)
    sPositionComponentSize = 1;
  else if (type == GL_SHORT_ELEMENTS)
    sPositionComponentSize = 2;
  else if (type == GL_FLOAT_ELEMENTS)
    sPositionComponentSize = 4;
  __gl.elementSize[GL_STREAM_POS] = static_cast<u8>(size * sPositionComponentSize);
  __gl.clientPointers[GL_STREAM_POS] = p;
}

void glNormalPointer(u32, u32, const void* p) { __gl.clientPointers[GL_STREAM_NRM] = p; }
void glColorPointer(s32, u32, u32, const void* p) { __gl.clientPointers[GL_STREAM_CLR] = p; }
void glTexCoordPointer(s32, u32, u32, const void* p) { __gl.clientPointers[GL_STREAM_TEX] = p; }

void glEnableClientState(u32 array) {
  if (array == GL_CACHE_STORE)
    __gl.cacheStore = 1;
  else
    __gl.clientArrays = static_cast<u8>(__gl.clientArrays | array);
}

void glDisableClientState(u32 array) {
  if (array == GL_CACHE_STORE)
    __gl.cacheStore = 0;
  else
    __gl.clientArrays = static_cast<u8>(__gl.clientArrays & ~array);
}

namespace {

// GX takes at most 65535 vertices a primitive, with 16-bit indices.
bool FitsOnePrimitive(u32 first, u32 count) {
  if (count <= 0xFFFF && first + count - 1 <= 0xFFFF) return true;
  OSReport("draw: %u vertices from %u do not fit 16-bit indices; not drawn\n", count, first);
  return false;
}

}  // namespace

// Every attribute reads the same index, and the colour is the array's or
// the current one: GX takes the whole index list in one call. The arrays are
// stored over the vertices the indices read, lowest to highest, and no
// further: the index count says nothing of an array's length, and a store
// past its end reaches a neighbouring block, which the drawing layer then
// takes for memory the processor wrote (a texture copied there is dropped).
void glDrawElements(u32 primitive, u32 count, u32, const be_u16* indices) {
  if (count == 0 || !FitsOnePrimitive(0, count)) return;
  u32 lowest = 0xFFFF, highest = 0;
  for (u32 i = 0; i < count; ++i) {
    const u32 index = indices[i];
    lowest = std::min(lowest, index);
    highest = std::max(highest, index);
  }
  PrepareArrays(lowest, highest - lowest + 1);
  GXBegin(primitive, GX_VTXFMT0, static_cast<u16>(count));
  const u8* c = __gl.currentColor;
  GXIndexedVertices(indices, count, GXColor{c[0], c[1], c[2], c[3]});
  GXEnd();
}

void glDrawArrays(u32 primitive, s32 first, u32 count) {
  if (count == 0 || first < 0 || !FitsOnePrimitive(static_cast<u32>(first), count)) return;
  PrepareArrays(static_cast<u32>(first), count);
  GXBegin(primitive, GX_VTXFMT0, static_cast<u16>(count));
  for (u32 i = 0; i < count; ++i) EmitArrayVertex(static_cast<u16>(static_cast<u32>(first) + i));
  GXEnd();
}
