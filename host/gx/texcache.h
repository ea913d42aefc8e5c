// OpenGL textures for the processor's texture images: images decoded to RGBA8
// on first use and kept by address, size, format, palette and a fingerprint
// of their bytes; and the targets of frame-buffer copies, kept by address, so
// that binding an address a copy wrote draws the copy.
//
// Needs the OpenGL context current; used by the renderer only.
#pragma once

#include <unordered_map>
#include <vector>

#include "host/gx/gxstate.h"

namespace gx {

class TextureCache {
 public:
  TextureCache() = default;
  TextureCache(const TextureCache&) = delete;
  TextureCache& operator=(const TextureCache&) = delete;
  ~TextureCache();

  // The OpenGL texture to sample for a loaded texture object.
  u32 Get(const GXTexObj& obj, const GXState& state);

  // The copy target at dest, created or resized to width x height pixels of
  // the frame buffer; image describes what the copy stands for in memory.
  u32 CopyTarget(void* dest, u32 pixelWidth, u32 pixelHeight, u32 bytes);

  // Texels or palettes in [start, start + size) changed (null: everything).
  void Invalidate(const void* start, u32 size);

 private:
  struct Decoded {
    const void* image;
    u32 bytes;
    u32 width, height, format;
    u64 fingerprint;  // of the texel bytes, and of the palette when indexed
    u32 texture;
  };
  struct CopyTexture {
    u32 texture;
    u32 width, height;
    u32 bytes;
  };

  void Release(const Decoded& d);
  // Forgets decoded images and copy targets overlapping the range, except the
  // copy target at keep.
  void Drop(const void* start, u32 size, const void* keep);

  std::vector<Decoded> mDecoded;
  std::unordered_map<const void*, CopyTexture> mCopies;
  std::vector<u8> mScratch;
};

}  // namespace gx
