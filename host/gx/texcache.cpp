#include "host/gx/texcache.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <cstring>

#include "host/gx/texcodec.h"

namespace gx {
namespace {

// Decoded images kept before the cache starts again from empty.
constexpr size_t kMaxDecoded = 2048;

u64 Fnv(u64 h, const u8* p, size_t n) {
  for (size_t i = 0; i < n; ++i) h = (h ^ p[i]) * 1099511628211ull;
  return h;
}

constexpr u64 kFnvBasis = 1469598103934665603ull;

u64 Mix(u64 h, const u8* p) {
  u64 word;
  std::memcpy(&word, p, 8);
  h = (h ^ word) * 0x9E3779B97F4A7C15ull;
  return h ^ (h >> 29);
}

// All of an image's bytes, eight at a time.
u64 WholeHash(const u8* p, u32 size) {
  u64 h = kFnvBasis ^ size;
  u32 i = 0;
  for (; i + 8 <= size; i += 8) h = Mix(h, p + i);
  return Fnv(h, p + i, size - i);
}

// Evenly spread samples of an image's bytes: all of a small image.
u64 SampledHash(const u8* p, u32 size) {
  constexpr u32 kWhole = 4096;
  constexpr u32 kSamples = 512;
  if (size <= kWhole) return WholeHash(p, size);
  const u32 step = size / kSamples;
  u64 h = kFnvBasis ^ size;
  for (u32 i = 0; i < kSamples; ++i) h = Mix(h, p + i * step);
  return Mix(h, p + size - 8);
}

bool Overlaps(const void* a, u32 aSize, const void* b, u32 bSize) {
  const auto* pa = static_cast<const u8*>(a);
  const auto* pb = static_cast<const u8*>(b);
  return pa < pb + bSize && pb < pa + aSize;
}

u32 Halved(u32 size, u32 level) { return size >> level > 0 ? size >> level : 1; }

// The further levels an object draws: those its largest level of detail
// allows, while each is still at least a texel across.
u32 FurtherLevels(const GXTexObj& obj) {
  if (!obj.mipmap || obj.maxLod <= 0) return 0;
  u32 levels = 0;
  const u32 wanted = static_cast<u32>(obj.maxLod) / 256;
  while (levels < wanted && (obj.width >> (levels + 1) > 0 || obj.height >> (levels + 1) > 0)) ++levels;
  return levels;
}

}  // namespace

u32 TextureImageBytes(const GXTexObj& obj, u32 levels) {
  u32 bytes = 0;
  for (u32 level = 0; level <= levels; ++level)
    bytes += TexImageSize(Halved(obj.width, level), Halved(obj.height, level), obj.format);
  return bytes;
}

u32 GLTextureStore::Create() {
  u32 texture = 0;
  glGenTextures(1, &texture);
  return texture;
}

void GLTextureStore::Delete(u32 texture) { glDeleteTextures(1, &texture); }

void GLTextureStore::Upload(u32 texture, const GXTexObj& obj, u32 levels, const Palette& palette, const u8* bytes) {
  glBindTexture(GL_TEXTURE_2D, texture);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  const u8* at = bytes;
  for (u32 level = 0; level <= levels; ++level) {
    const u32 w = Halved(obj.width, level), h = Halved(obj.height, level);
    mScratch.resize(static_cast<size_t>(w) * h * 4);
    DecodeTexture(at, w, h, obj.format, palette, mScratch.data());
    // Row 0 of the image (t = 0) is the first row of the texture.
    glTexImage2D(GL_TEXTURE_2D, static_cast<GLint>(level), GL_RGBA8, static_cast<GLsizei>(w),
                 static_cast<GLsizei>(h), 0, GL_RGBA, GL_UNSIGNED_BYTE, mScratch.data());
    at += TexImageSize(w, h, obj.format);
  }
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, static_cast<GLint>(levels));
}

void GLTextureStore::Allocate(u32 texture, u32 width, u32 height) {
  glBindTexture(GL_TEXTURE_2D, texture);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, static_cast<GLsizei>(width), static_cast<GLsizei>(height), 0, GL_RGBA,
               GL_UNSIGNED_BYTE, nullptr);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
}

size_t TextureCache::KeyHash::operator()(const Key& k) const {
  u64 h = reinterpret_cast<uintptr_t>(k.image) * 0x9E3779B97F4A7C15ull;
  h ^= (static_cast<u64>(k.width) << 40 | static_cast<u64>(k.height) << 20 | k.format) + (h << 6) + (h >> 2);
  h ^= k.levels * 0xBF58476D1CE4E5B9ull;
  h ^= k.palette + 0x9E3779B97F4A7C15ull + (h << 6) + (h >> 2);
  return static_cast<size_t>(h);
}

TextureCache::~TextureCache() {
  DeleteAll();
  for (auto& [address, copy] : mCopies) mStore.Delete(copy.texture);
}

void TextureCache::DeleteAll() {
  for (auto& [key, d] : mDecoded) mStore.Delete(d.texture);
  mDecoded.clear();
  mByAddress.clear();
  mLargestImage = 0;
}

u32 TextureCache::Get(const GXTexObj& obj, const GXState& state) {
  if (obj.image == nullptr || obj.width == 0 || obj.height == 0) return 0;
  if (!mCopies.empty()) {
    if (auto copy = mCopies.find(obj.image); copy != mCopies.end()) return copy->second.texture;
  }

  const bool indexed = TexFormatIsIndexed(obj.format) && obj.tlut < GX_MAX_TLUT;
  const u32 levels = FurtherLevels(obj);
  const Key key{obj.image, obj.width, obj.height, obj.format, levels, indexed ? state.tluts[obj.tlut].hash : 0};
  const auto* bytesAt = static_cast<const u8*>(obj.image);
  const auto found = mDecoded.find(key);
  if (found != mDecoded.end()) {
    Decoded& d = found->second;
    if (!d.stored && d.checkedIn == mLook) return d.texture;
    if (d.stored) {
      // Written over: the same bytes need no second decode (a store of a
      // neighbouring array often covers an image it does not change).
      const u64 whole = WholeHash(bytesAt, d.bytes);
      d.stored = false;
      d.checkedIn = mLook;
      if (whole == d.whole) return d.texture;
      d.whole = whole;
      d.sampled = SampledHash(bytesAt, d.bytes);
    } else {
      d.checkedIn = mLook;
      const u64 sampled = SampledHash(bytesAt, d.bytes);
      if (sampled == d.sampled) return d.texture;
      d.sampled = sampled;
      d.whole = WholeHash(bytesAt, d.bytes);
    }
    Upload(obj, levels, state, d.texture);
    return d.texture;
  }

  if (mDecoded.size() >= kMaxDecoded) DeleteAll();
  const u32 bytes = TextureImageBytes(obj, levels);
  Decoded d{bytes, SampledHash(bytesAt, bytes), WholeHash(bytesAt, bytes), 0, mLook, false};
  d.texture = mStore.Create();
  Upload(obj, levels, state, d.texture);
  Decoded& added = mDecoded.emplace(key, d).first->second;
  mByAddress.emplace(reinterpret_cast<std::uintptr_t>(obj.image), &added);
  mLargestImage = std::max(mLargestImage, bytes);
  return added.texture;
}

void TextureCache::Upload(const GXTexObj& obj, u32 levels, const GXState& state, u32 texture) {
  Palette palette;
  if (TexFormatIsIndexed(obj.format) && obj.tlut < GX_MAX_TLUT) {
    const TlutState& tlut = state.tluts[obj.tlut];
    palette = Palette{tlut.data.data(), static_cast<u32>(tlut.data.size() / 2), tlut.format};
  }
  mStore.Upload(texture, obj, levels, palette, static_cast<const u8*>(obj.image));
  ++mDecodes;
}

u32 TextureCache::CopyTarget(void* dest, u32 pixelWidth, u32 pixelHeight, u32 bytes) {
  Drop(dest, bytes, dest);
  CopyTexture& copy = mCopies[dest];
  if (copy.texture == 0) copy.texture = mStore.Create();
  if (copy.width != pixelWidth || copy.height != pixelHeight) {
    mStore.Allocate(copy.texture, pixelWidth, pixelHeight);
    copy.width = pixelWidth;
    copy.height = pixelHeight;
  }
  copy.bytes = bytes;
  return copy.texture;
}

void TextureCache::Invalidate(const void* start, u32 size) { Drop(start, size, nullptr); }

void TextureCache::Drop(const void* start, u32 size, const void* keep) {
  // Invalidating the whole texture cache says nothing of what changed: each
  // image's samples are compared again on its next use, as in a new frame.
  // A store over an image's memory compares all of its bytes.
  if (start == nullptr) {
    ++mLook;
    return;
  }
  // An image overlapping [from, to) starts before to, and less than the
  // largest image's bytes before from.
  const auto from = reinterpret_cast<std::uintptr_t>(start);
  const std::uintptr_t to = from + size;
  auto it = mByAddress.lower_bound(from >= mLargestImage ? from - mLargestImage + 1 : 0);
  for (; it != mByAddress.end() && it->first < to; ++it)
    if (it->first + it->second->bytes > from) it->second->stored = true;
  // The processor writing a copy target's memory makes it an ordinary image
  // again; invalidating the whole texture cache keeps the copies.
  for (auto it = mCopies.begin(); it != mCopies.end();) {
    if (it->first != keep && Overlaps(start, size, it->first, it->second.bytes)) {
      mStore.Delete(it->second.texture);
      it = mCopies.erase(it);
    } else {
      ++it;
    }
  }
}

}  // namespace gx
