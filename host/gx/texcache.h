// OpenGL textures for the processor's texture images: images decoded to RGBA8
// on first use, with the further mip levels that follow them in memory when
// the texture object is mipmapped (up to its largest level of detail), and
// kept by address, size, format, levels and palette; and the targets
// of frame-buffer copies, kept by address, so that binding an address a copy
// wrote draws the copy.
//
// A lookup is one hash-table find, and a store over memory looks only at the
// images that start near it. An image's bytes are looked at again only
// when they may have changed: after a store or flush over its memory (all of
// its bytes are hashed, and it is decoded again only when they differ), and
// on its first use in a frame (evenly spread samples), which tells apart
// images that a heap block reused at the same address holds without a flush.
//
// The cache decides; its store makes, fills and deletes the textures: in the
// renderer's context (GLTextureStore), or handed to the renderer's thread
// with a copy of the bytes to decode, so that the cache itself reads memory
// where the GX calls run, when they run.
#pragma once

#include <cstdint>
#include <map>
#include <unordered_map>
#include <vector>

#include "host/gx/gxstate.h"
#include "host/gx/texcodec.h"

namespace gx {

class TextureStore {
 public:
  virtual ~TextureStore() = default;
  // A new texture, by a number of the store's choosing (never 0).
  virtual u32 Create() = 0;
  virtual void Delete(u32 texture) = 0;
  // Fills texture with level 0 and the further levels of an image of obj's
  // size and format, decoded from bytes (the levels one after the other, as
  // in memory) with palette.
  virtual void Upload(u32 texture, const GXTexObj& obj, u32 levels, const Palette& palette, const u8* bytes) = 0;
  // Makes texture width x height RGBA8 without contents, for a copy to land in.
  virtual void Allocate(u32 texture, u32 width, u32 height) = 0;
};

// OpenGL textures: a texture's number is its OpenGL name. Needs the OpenGL
// context current.
class GLTextureStore : public TextureStore {
 public:
  u32 Create() override;
  void Delete(u32 texture) override;
  void Upload(u32 texture, const GXTexObj& obj, u32 levels, const Palette& palette, const u8* bytes) override;
  void Allocate(u32 texture, u32 width, u32 height) override;

 private:
  std::vector<u8> mScratch;
};

// Bytes of level 0 and the further levels of obj's image, each in whole tiles.
u32 TextureImageBytes(const GXTexObj& obj, u32 levels);

class TextureCache {
 public:
  explicit TextureCache(TextureStore& store) : mStore(store) {}
  TextureCache(const TextureCache&) = delete;
  TextureCache& operator=(const TextureCache&) = delete;
  ~TextureCache();

  // The store's texture to sample for a loaded texture object.
  u32 Get(const GXTexObj& obj, const GXState& state);

  // The copy target at dest, created or resized to width x height pixels of
  // the frame buffer; image describes what the copy stands for in memory.
  u32 CopyTarget(void* dest, u32 pixelWidth, u32 pixelHeight, u32 bytes);

  // Texels or palettes in [start, start + size) changed (null: everything).
  void Invalidate(const void* start, u32 size);

  // A frame was shown: the next frame looks at each image again on its first use.
  void NewFrame() { ++mLook; }

  // Images decoded and uploaded so far.
  u64 Decodes() const { return mDecodes; }

 private:
  struct Key {
    const void* image;
    u32 width, height, format;
    u32 levels;   // further mip levels drawn after level 0
    u64 palette;  // the palette's hash for an indexed format, else 0
    bool operator==(const Key&) const = default;
  };
  struct KeyHash {
    size_t operator()(const Key& k) const;
  };
  struct Decoded {
    u32 bytes;
    u64 sampled;  // of evenly spread samples of the bytes
    u64 whole;    // of all the bytes
    u32 texture;
    u64 checkedIn;     // the look (mLook) its samples were last compared in
    bool stored;       // its memory was stored or flushed since it was compared
  };
  struct CopyTexture {
    u32 texture;
    u32 width, height;
    u32 bytes;
  };

  void Upload(const GXTexObj& obj, u32 levels, const GXState& state, u32 texture);
  void DeleteAll();
  // Marks decoded images overlapping the range as stored, and forgets the copy
  // targets overlapping it except the one at keep.
  void Drop(const void* start, u32 size, const void* keep);

  TextureStore& mStore;
  std::unordered_map<Key, Decoded, KeyHash> mDecoded;
  // The decoded images by the address of their first byte, and the most
  // bytes one holds: a store finds the images it overlaps without looking at
  // the others (a draw stores its vertex arrays, several times a draw).
  std::multimap<std::uintptr_t, Decoded*> mByAddress;
  u32 mLargestImage = 0;
  std::unordered_map<const void*, CopyTexture> mCopies;
  // Counts the frames and the invalidations of the whole cache: an image's
  // samples are compared on its first use in each.
  u64 mLook = 1;
  u64 mDecodes = 0;
};

}  // namespace gx
