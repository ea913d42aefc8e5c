// Vertex descriptors, formats and arrays, and the assembly of primitives from
// the vertex calls: each vertex's attributes arrive in attribute order, are
// resolved to floats (through the arrays when indexed) and, once the last
// vertex is complete, the primitive goes to the back end.
//
// Byte order of arrays: every array GX reads is big-endian, as the console's
// graphics processor reads memory. That holds for the arrays of disc images
// (meshes are drawn in place) and for arrays the engine fills at run time
// alike (the drawing layer's own vertex buffers, the vertex heap, skinned
// positions): whoever writes an array for GX writes its 16- and 32-bit
// components big-endian (GXVec3, GXTexCoord2, be_u16). Bytes (colours, 8-bit
// components) have no order. Values passed to the direct calls
// (GXPosition3f32, ...) are ordinary numbers.
#include <cstring>

#include "host/bigendian.h"
#include "host/gx/breakpoint.h"
#include "host/gx/calllog.h"
#include "host/gx/gx.h"
#include "host/os.h"

namespace gx {
namespace {

struct Assembly {
  bool open = false;
  u16 expected = 0;
  u32 vertex = 0;
  u32 cursor = 0;           // index into order of the next attribute
  u8 order[GX_VA_MAX]{};    // attributes the vertices carry, in order
  u32 orderCount = 0;
  DrawBatch batch;
};

Assembly sAsm;

f32 ReadComponent(const u8* p, u32 type, u8 frac) {
  const f32 scale = 1.0f / static_cast<f32>(1u << frac);
  switch (type) {
    case GX_U8:
      return static_cast<f32>(*p) * scale;
    case GX_S8:
      return static_cast<f32>(static_cast<s8>(*p)) * scale;
    case GX_U16:
      return static_cast<f32>(host::ReadBig<u16>(p)) * scale;
    case GX_S16:
      return static_cast<f32>(host::ReadBig<s16>(p)) * scale;
    default:
      return host::ReadBig<f32>(p);
  }
}

u32 ComponentSize(u32 type) {
  switch (type) {
    case GX_U8:
    case GX_S8:
      return 1;
    case GX_U16:
    case GX_S16:
      return 2;
    default:
      return 4;
  }
}

// Components of an attribute in its format: positions 2 or 3, normals 3,
// texture coordinates 1 or 2.
u32 ComponentCount(u32 attr, const VtxAttrFmt& fmt) {
  if (attr == GX_VA_POS) return fmt.count == GX_POS_XY ? 2 : 3;
  if (attr == GX_VA_NRM) return 3;
  return fmt.count == GX_TEX_S ? 1 : 2;
}

Vertex& CurrentVertex() { return sAsm.batch.vertices[sAsm.vertex]; }

// The attribute the next vertex call fills; advances to the next vertex and
// sends the primitive when the last attribute of the last vertex is in.
void Advance() {
  if (++sAsm.cursor < sAsm.orderCount) return;
  sAsm.cursor = 0;
  if (++sAsm.vertex < sAsm.expected) return;
  sAsm.open = false;
  detail::ReachBreakPoint();
  if (detail::gBackend != nullptr) detail::gBackend->Draw(State(), sAsm.batch);
}

bool Expect(u32 kind) {
  if (!sAsm.open) {
    OSReport("GX: vertex data outside GXBegin/GXEnd\n");
    return false;
  }
  const u32 attr = sAsm.order[sAsm.cursor];
  const bool isTex = attr >= GX_VA_TEX0 && kind == GX_VA_TEX0;
  const bool isClr = (attr == GX_VA_CLR0 || attr == GX_VA_CLR1) && kind == GX_VA_CLR0;
  if (attr != kind && !isTex && !isClr) {
    OSReport("GX: vertex attribute %u given where %u was expected\n", kind, attr);
    return false;
  }
  return true;
}

void StoreFloats(u32 attr, const f32* v, u32 n) {
  Vertex& vx = CurrentVertex();
  if (attr == GX_VA_POS) {
    vx.pos[0] = v[0];
    vx.pos[1] = v[1];
    vx.pos[2] = n > 2 ? v[2] : 0.0f;
  } else if (attr == GX_VA_NRM) {
    std::memcpy(vx.nrm, v, sizeof vx.nrm);
  } else {
    f32* t = vx.tex[attr - GX_VA_TEX0];
    t[0] = v[0];
    t[1] = n > 1 ? v[1] : 0.0f;
  }
}

void StoreColor(u32 attr, u8 r, u8 g, u8 b, u8 a) {
  u8* c = CurrentVertex().clr[attr - GX_VA_CLR0];
  c[0] = r;
  c[1] = g;
  c[2] = b;
  c[3] = a;
}

// An indexed attribute: read from its array in the current format.
void Indexed(u32 kind, u16 index) {
  if (!Expect(kind)) return;
  const u32 attr = sAsm.order[sAsm.cursor];
  const GXState& s = State();
  const ArrayState& array = s.arrays[attr];
  const VtxAttrFmt& fmt = s.vtxFmt[sAsm.batch.format][attr];
  if (array.base == nullptr) {
    OSReport("GX: no array for attribute %u\n", attr);
    Advance();
    return;
  }
  const u8* p = static_cast<const u8*>(array.base) + static_cast<u32>(index) * array.stride;
  if (attr == GX_VA_CLR0 || attr == GX_VA_CLR1) {
    const bool alpha = fmt.count == GX_CLR_RGBA && fmt.type == GX_RGBA8;
    StoreColor(attr, p[0], p[1], p[2], alpha ? p[3] : 255);
  } else {
    f32 v[3] = {};
    const u32 n = ComponentCount(attr, fmt);
    for (u32 i = 0; i < n; ++i) v[i] = ReadComponent(p + i * ComponentSize(fmt.type), fmt.type, fmt.frac);
    StoreFloats(attr, v, n);
  }
  Advance();
}

void Direct(u32 kind, const f32* v, u32 n) {
  if (!Expect(kind)) return;
  StoreFloats(sAsm.order[sAsm.cursor], v, n);
  Advance();
}

void DirectS16(u32 kind, const s16* v, u32 n) {
  if (!Expect(kind)) return;
  const u32 attr = sAsm.order[sAsm.cursor];
  const u8 frac = State().vtxFmt[sAsm.batch.format][attr].frac;
  f32 f[3];
  for (u32 i = 0; i < n; ++i) f[i] = static_cast<f32>(v[i]) / static_cast<f32>(1u << frac);
  StoreFloats(attr, f, n);
  Advance();
}

}  // namespace
}  // namespace gx

using gx::sAsm;
using gx::State;

void GXClearVtxDesc() {
  State().vtxDesc.fill(GX_NONE);
  GX_LOG("GXClearVtxDesc()");
}

void GXSetVtxDesc(u32 attr, u32 type) {
  if (attr < GX_VA_MAX) State().vtxDesc[attr] = static_cast<u8>(type);
  GX_LOG("GXSetVtxDesc(%u, %u)", attr, type);
}

void GXSetVtxAttrFmt(u32 format, u32 attr, u32 count, u32 type, u8 frac) {
  if (format < GX_MAX_VTXFMT && attr < GX_VA_MAX)
    State().vtxFmt[format][attr] = gx::VtxAttrFmt{static_cast<u8>(count), static_cast<u8>(type), frac};
  GX_LOG("GXSetVtxAttrFmt(%u, %u, %u, %u, %u)", format, attr, count, type, frac);
}

void GXSetArray(u32 attr, const void* base, u8 stride) {
  if (attr < GX_VA_MAX) State().arrays[attr] = gx::ArrayState{base, stride};
  GX_LOG("GXSetArray(%u, %u)", attr, stride);
}

void GXSetLineWidth(u8 width, u32 texOffsets) {
  State().lineWidth = width;
  GX_LOG("GXSetLineWidth(%u, %u)", width, texOffsets);
}

void GXSetPointSize(u8 size, u32 texOffsets) {
  State().pointSize = size;
  GX_LOG("GXSetPointSize(%u, %u)", size, texOffsets);
}

void GXBegin(u32 primitive, u32 format, u16 n) {
  GX_LOG("GXBegin(0x%X, %u, %u)", primitive, format, n);
  if (sAsm.open) OSReport("GX: GXBegin before the previous primitive was complete\n");
  sAsm.open = false;
  if (n == 0 || format >= GX_MAX_VTXFMT) return;
  const gx::GXState& s = State();
  sAsm.orderCount = 0;
  sAsm.batch.attrMask = 0;
  for (u32 attr = 0; attr < GX_VA_MAX; ++attr) {
    if (s.vtxDesc[attr] == GX_NONE) continue;
    sAsm.order[sAsm.orderCount++] = static_cast<u8>(attr);
    sAsm.batch.attrMask |= 1u << attr;
  }
  if (sAsm.orderCount == 0) return;
  sAsm.batch.primitive = primitive;
  sAsm.batch.format = format;
  // Attributes a vertex does not carry read as zero, colours as white.
  gx::Vertex blank{};
  std::memset(blank.clr, 255, sizeof blank.clr);
  sAsm.batch.vertices.assign(n, blank);
  sAsm.expected = n;
  sAsm.vertex = 0;
  sAsm.cursor = 0;
  sAsm.open = true;
}

void GXEnd() {
  if (sAsm.open) {
    OSReport("GX: primitive ended with %u of %u vertices; not drawn\n", sAsm.vertex, sAsm.expected);
    sAsm.open = false;
  }
}

void GXPosition1x16(u16 index) { gx::Indexed(GX_VA_POS, index); }
void GXNormal1x16(u16 index) { gx::Indexed(GX_VA_NRM, index); }
void GXColor1x16(u16 index) { gx::Indexed(GX_VA_CLR0, index); }
void GXTexCoord1x16(u16 index) { gx::Indexed(GX_VA_TEX0, index); }

void GXPosition3f32(f32 x, f32 y, f32 z) {
  const f32 v[3] = {x, y, z};
  gx::Direct(GX_VA_POS, v, 3);
}

void GXPosition3s16(s16 x, s16 y, s16 z) {
  const s16 v[3] = {x, y, z};
  gx::DirectS16(GX_VA_POS, v, 3);
}

void GXNormal3f32(f32 x, f32 y, f32 z) {
  const f32 v[3] = {x, y, z};
  gx::Direct(GX_VA_NRM, v, 3);
}

void GXColor4u8(u8 r, u8 g, u8 b, u8 a) {
  if (!gx::Expect(GX_VA_CLR0)) return;
  gx::StoreColor(sAsm.order[sAsm.cursor], r, g, b, a);
  gx::Advance();
}

void GXTexCoord2f32(f32 s, f32 t) {
  const f32 v[2] = {s, t};
  gx::Direct(GX_VA_TEX0, v, 2);
}

void GXTexCoord2s16(s16 s, s16 t) {
  const s16 v[2] = {s, t};
  gx::DirectS16(GX_VA_TEX0, v, 2);
}
