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
#include <algorithm>
#include <cstring>

#include "host/bigendian.h"
#include "host/gx/breakpoint.h"
#include "host/gx/calllog.h"
#include "host/gx/gx.h"
#include "host/os.h"

namespace gx {
namespace {

// An attribute read from its array, resolved once the vertex is known to be
// new.
struct PendingRead {
  u8 attr;
  u16 index;
};

// What makes a vertex the same as an earlier one of its primitive: the array
// index of each indexed attribute (16 bits each) and a direct colour (32
// bits), packed in the order the vertex carries them. A vertex with other
// direct values, or more than fits, has no key and is never shared.
struct VertexKey {
  u64 words[2];
  u32 bits;
  bool usable;
};

struct Assembly {
  bool open = false;
  u16 expected = 0;
  u32 vertex = 0;
  u32 cursor = 0;           // index into order of the next attribute
  u8 order[GX_VA_MAX]{};    // attributes the vertices carry, in order
  u32 orderCount = 0;
  DrawBatch batch;

  // The vertex being given: its direct values (every vertex of a primitive
  // carries the same attributes, so each is written again for each vertex),
  // and white or zero for the attributes the vertices do not carry. Indexed
  // attributes are read into the vertex's copy once it is known to be new.
  Vertex current{};
  PendingRead reads[GX_VA_MAX]{};
  u32 readCount = 0;
  VertexKey key{};
  // Open addressing over the distinct vertices' keys. An entry holds a
  // distinct vertex's slot for the primitive whose number it carries, so the
  // table needs no clearing between primitives.
  struct Entry {
    u32 primitive;
    u32 slot;
  };
  std::vector<Entry> table;
  std::vector<VertexKey> keys;  // of the distinct vertices
  u32 tableMask = 0;
  u32 primitiveNumber = 0;
  // GXIndexedVertices: the slot of each array index given in this primitive,
  // valid where its stamp is the primitive's number.
  std::vector<u32> indexStamp;
  std::vector<u16> indexSlot;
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

void AddToKey(u64 value, u32 bits) {
  VertexKey& k = sAsm.key;
  if (!k.usable || k.bits + bits > 128) {
    k.usable = false;
    return;
  }
  k.words[k.bits / 64] |= value << (k.bits % 64);
  k.bits += bits;
}

bool SameKey(const VertexKey& a, const VertexKey& b) { return a.words[0] == b.words[0] && a.words[1] == b.words[1]; }

u32 HashOf(const VertexKey& k) {
  u64 h = k.words[0] * 0x9E3779B97F4A7C15ull ^ (k.words[1] + 0x632BE59BD9B4E019ull) * 0xC2B2AE3D27D4EB4Full;
  return static_cast<u32>(h >> 32);
}

void StoreFloats(Vertex& vx, u32 attr, const f32* v, u32 n) {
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

void StoreColor(Vertex& vx, u32 attr, u8 r, u8 g, u8 b, u8 a) {
  u8* c = vx.clr[attr - GX_VA_CLR0];
  c[0] = r;
  c[1] = g;
  c[2] = b;
  c[3] = a;
}

// How an indexed attribute is read from its array in the primitive's format.
struct ArrayReader {
  u8 attr;
  u8 type;
  u8 frac;
  u8 components;
  u8 colorAlpha;
  u8 stride;
  const u8* base;
};

// False, with a report, when the attribute has no array (it reads as absent).
bool ReaderFor(u32 attr, ArrayReader* out) {
  const GXState& s = State();
  const ArrayState& array = s.arrays[attr];
  if (array.base == nullptr) {
    OSReport("GX: no array for attribute %u\n", attr);
    return false;
  }
  const VtxAttrFmt& fmt = s.vtxFmt[sAsm.batch.format][attr];
  *out = ArrayReader{static_cast<u8>(attr),
                     fmt.type,
                     fmt.frac,
                     static_cast<u8>(ComponentCount(attr, fmt)),
                     static_cast<u8>(fmt.count == GX_CLR_RGBA && fmt.type == GX_RGBA8),
                     array.stride,
                     static_cast<const u8*>(array.base)};
  return true;
}

void ReadWith(const ArrayReader& r, u32 index, Vertex& vx) {
  const u8* p = r.base + index * r.stride;
  if (r.attr == GX_VA_CLR0 || r.attr == GX_VA_CLR1) {
    StoreColor(vx, r.attr, p[0], p[1], p[2], r.colorAlpha ? p[3] : 255);
    return;
  }
  f32 v[3] = {};
  const u32 size = ComponentSize(r.type);
  for (u32 i = 0; i < r.components; ++i) v[i] = ReadComponent(p + i * size, r.type, r.frac);
  StoreFloats(vx, r.attr, v, r.components);
}

// Reads an attribute from its array in the primitive's format.
void Resolve(Vertex& vx, const PendingRead& read) {
  ArrayReader reader{};
  if (ReaderFor(read.attr, &reader)) ReadWith(reader, read.index, vx);
}

// The vertex is complete: it is the earlier vertex of the same key, or a new
// one whose array reads are made now.
void FinishVertex() {
  // Nothing is rasterised while drawing is skipped: the vertex is counted
  // (Advance), not read from its arrays.
  if (!detail::Rasterises()) return;
  DrawBatch& b = sAsm.batch;
  const VertexKey& key = sAsm.key;
  u32 at = 0;
  if (key.usable) {
    at = HashOf(key) & sAsm.tableMask;
    for (;;) {
      const Assembly::Entry& e = sAsm.table[at];
      if (e.primitive != sAsm.primitiveNumber) break;
      if (SameKey(sAsm.keys[e.slot], key)) {
        b.indices.push_back(static_cast<u16>(e.slot));
        return;
      }
      at = (at + 1) & sAsm.tableMask;
    }
  }
  const u32 slot = static_cast<u32>(b.vertices.size());
  b.vertices.push_back(sAsm.current);
  Vertex& vx = b.vertices.back();
  for (u32 r = 0; r < sAsm.readCount; ++r) Resolve(vx, sAsm.reads[r]);
  b.indices.push_back(static_cast<u16>(slot));
  if (key.usable) {
    sAsm.keys.resize(slot + 1);
    sAsm.keys[slot] = key;
    sAsm.table[at] = Assembly::Entry{sAsm.primitiveNumber, slot};
  }
}

// The last vertex is in: the primitive goes to the back end.
void SendPrimitive() {
  sAsm.open = false;
  detail::ReachBreakPoint();
  if (detail::gBackend == nullptr) return;
  if (detail::gWarming) {
    detail::gBackend->MakeProgram(State());
    return;
  }
  if (detail::gDrawing) detail::gBackend->Draw(State(), sAsm.batch);
}

void StartVertex() {
  sAsm.readCount = 0;
  sAsm.key = VertexKey{{0, 0}, 0, true};
}

// The attribute the next vertex call fills; finishes the vertex when its last
// attribute is in, and sends the primitive when the last vertex is.
void Advance() {
  if (++sAsm.cursor < sAsm.orderCount) return;
  sAsm.cursor = 0;
  FinishVertex();
  StartVertex();
  if (++sAsm.vertex < sAsm.expected) return;
  SendPrimitive();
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

// An indexed attribute: read from its array once the vertex is known to be new.
void Indexed(u32 kind, u16 index) {
  if (!Expect(kind)) return;
  const u32 attr = sAsm.order[sAsm.cursor];
  sAsm.reads[sAsm.readCount++] = PendingRead{static_cast<u8>(attr), index};
  AddToKey(index, 16);
  Advance();
}

void Direct(u32 kind, const f32* v, u32 n) {
  if (!Expect(kind)) return;
  StoreFloats(sAsm.current, sAsm.order[sAsm.cursor], v, n);
  sAsm.key.usable = false;
  Advance();
}

void DirectS16(u32 kind, const s16* v, u32 n) {
  if (!Expect(kind)) return;
  const u32 attr = sAsm.order[sAsm.cursor];
  const u8 frac = State().vtxFmt[sAsm.batch.format][attr].frac;
  f32 f[3];
  for (u32 i = 0; i < n; ++i) f[i] = static_cast<f32>(v[i]) / static_cast<f32>(1u << frac);
  StoreFloats(sAsm.current, attr, f, n);
  sAsm.key.usable = false;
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

void GXGetVtxDescv(GXVtxDescList* list) {
  u32 n = 0;
  for (u32 attr = 0; attr < GX_VA_MAX; ++attr) list[n++] = GXVtxDescList{attr, State().vtxDesc[attr]};
  list[n] = GXVtxDescList{GX_VA_NULL, GX_NONE};
}

void GXSetVtxDescv(const GXVtxDescList* list) {
  for (u32 i = 0; i <= GX_VA_MAX && list[i].attr != GX_VA_NULL; ++i) GXSetVtxDesc(list[i].attr, list[i].type);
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
  sAsm.batch.vertices.clear();
  sAsm.batch.indices.clear();
  sAsm.batch.vertices.reserve(n);
  sAsm.batch.indices.reserve(n);
  // Attributes a vertex does not carry read as zero, colours as white.
  sAsm.current = gx::Vertex{};
  std::memset(sAsm.current.clr, 255, sizeof sAsm.current.clr);
  u32 tableSize = 16;
  while (tableSize < 2u * n) tableSize *= 2;
  // Entries of earlier primitives carry other numbers; when the numbers go
  // round every entry is forgotten.
  if (++sAsm.primitiveNumber == 0) {
    std::fill(sAsm.table.begin(), sAsm.table.end(), gx::Assembly::Entry{0, 0});
    std::fill(sAsm.indexStamp.begin(), sAsm.indexStamp.end(), 0u);
    sAsm.primitiveNumber = 1;
  }
  if (sAsm.table.size() < tableSize) sAsm.table.resize(tableSize, gx::Assembly::Entry{0, 0});
  sAsm.tableMask = tableSize - 1;
  sAsm.keys.clear();
  gx::StartVertex();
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

void GXIndexedVertices(const be_u16* indices, u32 count, GXColor colour) {
  GX_LOG("GXIndexedVertices(%u)", count);
  if (!sAsm.open || sAsm.cursor != 0 || count > static_cast<u32>(sAsm.expected - sAsm.vertex)) {
    OSReport("GX: GXIndexedVertices outside a primitive or past its end\n");
    return;
  }
  const gx::GXState& s = State();
  gx::ArrayReader readers[GX_VA_MAX];
  u32 numReaders = 0;
  for (u32 o = 0; o < sAsm.orderCount; ++o) {
    const u32 attr = sAsm.order[o];
    const u8 desc = s.vtxDesc[attr];
    if (desc == GX_DIRECT && (attr == GX_VA_CLR0 || attr == GX_VA_CLR1)) {
      gx::StoreColor(sAsm.current, attr, colour.r, colour.g, colour.b, colour.a);
      continue;
    }
    if (desc != GX_INDEX8 && desc != GX_INDEX16) {
      OSReport("GX: GXIndexedVertices with attribute %u given directly\n", attr);
      return;
    }
    if (gx::ReaderFor(attr, &readers[numReaders])) ++numReaders;  // else read as if absent
  }
  // Nothing is rasterised while drawing is skipped: the vertices are counted,
  // not read.
  if (!gx::detail::Rasterises()) {
    sAsm.vertex += count;
    if (sAsm.vertex >= sAsm.expected) gx::SendPrimitive();
    return;
  }
  if (sAsm.indexStamp.empty()) {
    sAsm.indexStamp.assign(0x10000, 0);
    sAsm.indexSlot.assign(0x10000, 0);
  }
  gx::DrawBatch& b = sAsm.batch;
  const u32 stamp = sAsm.primitiveNumber;
  for (u32 k = 0; k < count; ++k) {
    const u16 index = indices[k].get();
    if (sAsm.indexStamp[index] != stamp) {
      sAsm.indexStamp[index] = stamp;
      sAsm.indexSlot[index] = static_cast<u16>(b.vertices.size());
      b.vertices.push_back(sAsm.current);
      gx::Vertex& vx = b.vertices.back();
      for (u32 r = 0; r < numReaders; ++r) gx::ReadWith(readers[r], index, vx);
    }
    b.indices.push_back(sAsm.indexSlot[index]);
  }
  sAsm.vertex += count;
  if (sAsm.vertex < sAsm.expected) return;
  gx::SendPrimitive();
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
  gx::StoreColor(sAsm.current, sAsm.order[sAsm.cursor], r, g, b, a);
  gx::AddToKey(static_cast<u32>(r) | static_cast<u32>(g) << 8 | static_cast<u32>(b) << 16 | static_cast<u32>(a) << 24,
               32);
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
