// Texture objects, palettes and texture-coordinate generation.
#include <cmath>
#include <cstring>

#include "host/gx/calllog.h"
#include "host/gx/gx.h"
#include "host/gx/texcodec.h"

using gx::State;

namespace {

// Fills texture and palette objects owned by the caller, and copies them into the texture map and
// palette slots of State() when they are loaded. The order is init, optional LOD settings, then
// load, since init clears the object and a load takes it as it stands. Texel data stays behind the
// caller's pointer, while palette data is copied at load. The coordinate generators are stored
// directly, and the buffer size is worked out without touching the state.
s16 Lod256(f32 v) { return static_cast<s16>(std::lround(v * 256.0f)); }

void InitTexObj(GXTexObj* obj, const void* image, u16 width, u16 height, u32 format, u32 wrapS, u32 wrapT,
                u8 mipmap) {
  // Clearing first gives the fields not set below, such as the LOD limits and flags, a zero
  // default. It also discards an earlier GXInitTexObjLOD.
  std::memset(obj, 0, sizeof *obj);
  obj->image = image;
  obj->width = width;
  obj->height = height;
  obj->format = static_cast<u8>(format);
  obj->wrapS = static_cast<u8>(wrapS);
  obj->wrapT = static_cast<u8>(wrapT);
  obj->mipmap = mipmap;
  obj->minFilter = mipmap ? GX_LIN_MIP_LIN : GX_LINEAR;
  obj->magFilter = GX_LINEAR;
  obj->tlut = kNoTlut;
}

}  // namespace

void GXInitTexObj(GXTexObj* obj, const void* image, u16 width, u16 height, u32 format, u32 wrapS, u32 wrapT,
                  u8 mipmap) {
  InitTexObj(obj, image, width, height, format, wrapS, wrapT, mipmap);
  GX_LOG("GXInitTexObj(%p, %u, %u, %u, %u, %u, %u)", image, width, height, format, wrapS, wrapT, mipmap);
}

void GXInitTexObjCI(GXTexObj* obj, const void* image, u16 width, u16 height, u32 format, u32 wrapS,
                    u32 wrapT, u8 mipmap, u32 tlut) {
  InitTexObj(obj, image, width, height, format, wrapS, wrapT, mipmap);
  // Must follow InitTexObj, which sets kNoTlut.
  obj->tlut = static_cast<u8>(tlut);
  GX_LOG("GXInitTexObjCI(%p, %u, %u, %u, %u, %u, %u, %u)", image, width, height, format, wrapS, wrapT, mipmap,
         tlut);
}

void GXInitTexObjLOD(GXTexObj* obj, u32 minFilter, u32 magFilter, f32 minLod, f32 maxLod, f32 lodBias,
                     u8 biasClamp, u8 edgeLod, u32 maxAniso) {
  obj->minFilter = static_cast<u8>(minFilter);
  obj->magFilter = static_cast<u8>(magFilter);
  // LODs are kept in 1/256 steps, rounded to the nearest: 1.5 becomes 384 and -0.5 becomes -128. A
  // signed 16-bit field holds values from -128 to just under 128.
  obj->minLod = Lod256(minLod);
  obj->maxLod = Lod256(maxLod);
  obj->lodBias = Lod256(lodBias);
  // Bit 0 is the bias clamp and bit 1 the edge LOD, so both together give 3.
  obj->lodFlags = static_cast<u8>((biasClamp ? 1 : 0) | (edgeLod ? 2 : 0));
  obj->maxAniso = static_cast<u8>(maxAniso);
  GX_LOG("GXInitTexObjLOD(%u, %u, %g, %g, %g, %u, %u, %u)", minFilter, magFilter, minLod, maxLod, lodBias,
         biasClamp, edgeLod, maxAniso);
}

void GXLoadTexObj(const GXTexObj* obj, u32 map) {
  // The object is copied, so changing it afterwards has no effect on the map until it is loaded
  // again.
  if (map < GX_MAX_TEXMAP) State().texMaps[map] = gx::TexMapState{*obj, true};
  GX_LOG("GXLoadTexObj(%p, %u)", obj->image, map);
}

void GXInitTlutObj(GXTlutObj* tlut, const void* data, u32 format, u16 entries) {
  std::memset(tlut, 0, sizeof *tlut);
  tlut->data = data;
  tlut->format = static_cast<u8>(format);
  tlut->entries = entries;
  GX_LOG("GXInitTlutObj(%p, %u, %u)", data, format, entries);
}

void GXLoadTlut(const GXTlutObj* tlut, u32 slot) {
  GX_LOG("GXLoadTlut(%p, %u)", tlut->data, slot);
  if (slot >= GX_MAX_TLUT) return;
  gx::TlutState& t = State().tluts[slot];
  t.format = tlut->format;
  t.entries = tlut->entries;
  // Entries are 16 bits wide, so 256 entries copy 512 bytes. A null pointer gives a palette of
  // zeros of the same length.
  const auto* bytes = static_cast<const u8*>(tlut->data);
  if (bytes != nullptr)
    t.data.assign(bytes, bytes + 2u * tlut->entries);
  else
    t.data.assign(2u * tlut->entries, 0);
  // Counts loads of this slot, even when the contents are the same; the hash below depends only on
  // format and bytes.
  ++t.generation;
  // Seeding with the format makes the same bytes hash differently under another format.
  u64 h = 1469598103934665603ull ^ t.format;
  for (const u8 byte : t.data) h = (h ^ byte) * 1099511628211ull;
  t.hash = h;
}

u32 GXGetTexBufferSize(u16 width, u16 height, u32 format, u8 mipmap, u8 maxLod) {
  u32 size = gx::TexImageSize(width, height, format);
  if (mipmap) {
    u32 w = width, h = height;
    // maxLod counts the base level, so 64x32 with maxLod 3 adds 32x16 and 16x8. The chain also
    // ends once 1x1 has been added.
    for (u32 level = 1; level < maxLod && (w > 1 || h > 1); ++level) {
      // A side that has reached 1 stays there while the other goes on halving: 4x1 is followed by
      // 2x1.
      w = w > 1 ? w / 2 : 1;
      h = h > 1 ? h / 2 : 1;
      size += gx::TexImageSize(static_cast<u16>(w), static_cast<u16>(h), format);
    }
  }
  return size;
}

void GXSetNumTexGens(u8 n) {
  State().numTexGens = n;
  GX_LOG("GXSetNumTexGens(%u)", n);
}

void GXSetTexCoordGen2(u32 coord, u32 type, u32 source, u32 mtx, u8 normalize, u32 postMtx) {
  if (coord < GX_MAX_TEXCOORD)
    State().texGens[coord] = gx::TexGenState{static_cast<u8>(type), static_cast<u8>(source), static_cast<u8>(mtx),
                                             normalize, static_cast<u8>(postMtx)};
  GX_LOG("GXSetTexCoordGen2(%u, %u, %u, %u, %u, %u)", coord, type, source, mtx, normalize, postMtx);
}

void GXSetTexCoordGen(u32 coord, u32 type, u32 source, u32 mtx) {
  // The short form means no normalising and an identity post matrix. It is logged under the name
  // GXSetTexCoordGen2.
  GXSetTexCoordGen2(coord, type, source, mtx, 0, GX_PTIDENTITY);
}

void GXEnableTexOffsets(u32 coord, u8 lineOffsets, u8 pointOffsets) {
  GX_LOG("GXEnableTexOffsets(%u, %u, %u)", coord, lineOffsets, pointOffsets);
}
