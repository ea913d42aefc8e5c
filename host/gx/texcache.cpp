#include "host/gx/texcache.h"

#include <epoxy/gl.h>

#include <algorithm>

#include "host/gx/texcodec.h"

namespace gx {
namespace {

// Decoded images kept before the cache starts again from empty.
constexpr size_t kMaxDecoded = 2048;

u64 Fnv(u64 h, const u8* p, size_t n) {
  for (size_t i = 0; i < n; ++i) h = (h ^ p[i]) * 1099511628211ull;
  return h;
}

// A fingerprint of an image's bytes: all of a small image, evenly spread
// samples of a large one. It tells apart images that a heap block reused at
// the same address and size holds, without hashing every texel every draw.
u64 Fingerprint(const u8* p, u32 size) {
  u64 h = 1469598103934665603ull;
  constexpr u32 kWhole = 4096;
  constexpr u32 kSamples = 512;
  if (size <= kWhole) return Fnv(h, p, size);
  const u32 step = size / kSamples;
  for (u32 i = 0; i < kSamples; ++i) h = Fnv(h, p + i * step, 8);
  return Fnv(h, p + size - 8, 8);
}

bool Overlaps(const void* a, u32 aSize, const void* b, u32 bSize) {
  const auto* pa = static_cast<const u8*>(a);
  const auto* pb = static_cast<const u8*>(b);
  return pa < pb + bSize && pb < pa + aSize;
}

}  // namespace

TextureCache::~TextureCache() {
  for (const Decoded& d : mDecoded) Release(d);
  for (auto& [address, copy] : mCopies) glDeleteTextures(1, &copy.texture);
}

void TextureCache::Release(const Decoded& d) { glDeleteTextures(1, &d.texture); }

u32 TextureCache::Get(const GXTexObj& obj, const GXState& state) {
  if (obj.image == nullptr || obj.width == 0 || obj.height == 0) return 0;
  if (auto copy = mCopies.find(obj.image); copy != mCopies.end()) return copy->second.texture;

  const u32 bytes = TexImageSize(obj.width, obj.height, obj.format);
  Palette palette;
  u64 fingerprint = Fingerprint(static_cast<const u8*>(obj.image), bytes);
  if (TexFormatIsIndexed(obj.format) && obj.tlut < GX_MAX_TLUT) {
    const TlutState& tlut = state.tluts[obj.tlut];
    palette = Palette{tlut.data.data(), static_cast<u32>(tlut.data.size() / 2), tlut.format};
    fingerprint = Fnv(fingerprint, tlut.data.data(), tlut.data.size()) ^ tlut.format;
  }
  for (const Decoded& d : mDecoded)
    if (d.image == obj.image && d.width == obj.width && d.height == obj.height && d.format == obj.format &&
        d.fingerprint == fingerprint)
      return d.texture;

  if (mDecoded.size() >= kMaxDecoded) {
    for (const Decoded& d : mDecoded) Release(d);
    mDecoded.clear();
  }
  mScratch.resize(static_cast<size_t>(obj.width) * obj.height * 4);
  DecodeTexture(obj.image, obj.width, obj.height, obj.format, palette, mScratch.data());
  u32 texture = 0;
  glGenTextures(1, &texture);
  glBindTexture(GL_TEXTURE_2D, texture);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  // Row 0 of the image (t = 0) is the first row of the texture.
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, obj.width, obj.height, 0, GL_RGBA, GL_UNSIGNED_BYTE, mScratch.data());
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
  mDecoded.push_back(Decoded{obj.image, bytes, obj.width, obj.height, obj.format, fingerprint, texture});
  return texture;
}

u32 TextureCache::CopyTarget(void* dest, u32 pixelWidth, u32 pixelHeight, u32 bytes) {
  Drop(dest, bytes, dest);
  CopyTexture& copy = mCopies[dest];
  if (copy.texture == 0) glGenTextures(1, &copy.texture);
  if (copy.width != pixelWidth || copy.height != pixelHeight) {
    glBindTexture(GL_TEXTURE_2D, copy.texture);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, pixelWidth, pixelHeight, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
    copy.width = pixelWidth;
    copy.height = pixelHeight;
  }
  copy.bytes = bytes;
  return copy.texture;
}

void TextureCache::Invalidate(const void* start, u32 size) { Drop(start, size, nullptr); }

void TextureCache::Drop(const void* start, u32 size, const void* keep) {
  auto stale = [&](const Decoded& d) { return start == nullptr || Overlaps(start, size, d.image, d.bytes); };
  for (const Decoded& d : mDecoded)
    if (stale(d)) Release(d);
  mDecoded.erase(std::remove_if(mDecoded.begin(), mDecoded.end(), stale), mDecoded.end());
  // The processor writing a copy target's memory makes it an ordinary image
  // again; invalidating the whole texture cache keeps the copies.
  if (start == nullptr) return;
  for (auto it = mCopies.begin(); it != mCopies.end();) {
    if (it->first != keep && Overlaps(start, size, it->first, it->second.bytes)) {
      glDeleteTextures(1, &it->second.texture);
      it = mCopies.erase(it);
    } else {
      ++it;
    }
  }
}

}  // namespace gx
