/*
 * Assembles a texture file in one buffer: the fixed header, the image table, the image headers,
 * then the texel data. The first three have sizes known from the picture count, so they are
 * reserved up front and filled by offset as each picture is encoded and appended. Pictures are
 * checked before anything is written, so one bad picture rejects the whole list.
 */
#include "tools/discwriter/tplwriter.h"

#include "host/gx/gxenum.h"
#include "host/gx/texcodec.h"
#include "host/tpl.h"

namespace discwriter {

namespace {

void PutU32(std::vector<u8>* out, size_t at, u32 v) {
  for (int i = 0; i < 4; ++i) (*out)[at + i] = static_cast<u8>(v >> (24 - 8 * i));
}
void PutU16(std::vector<u8>* out, size_t at, u16 v) {
  (*out)[at] = static_cast<u8>(v >> 8);
  (*out)[at + 1] = static_cast<u8>(v);
}

constexpr u32 kHeader = 12, kEntry = 8, kImageHeader = 36, kDataAlign = 32;

}  // namespace

std::vector<u8> TplBytes(const std::vector<Image>& images, std::string* error) {
  for (const Image& image : images) {
    if (image.width == 0 || image.height == 0 || image.width % 4 != 0 || image.height % 4 != 0 ||
        image.width > 1024 || image.height > 1024 || image.rgba.size() != size_t{image.width} * image.height * 4) {
      if (error != nullptr) *error = "a picture of a texture file must be whole 4 x 4 tiles, at most 1024 a side";
      return {};
    }
  }
  const u32 count = static_cast<u32>(images.size());
  u32 at = kHeader + count * kEntry + count * kImageHeader;
  std::vector<u8> out(at, 0);
  PutU32(&out, 0, TPL_MAGIC);
  PutU32(&out, 4, count);
  PutU32(&out, 8, kHeader);
  for (u32 i = 0; i < count; ++i) {
    const Image& image = images[i];
    const u32 header = kHeader + count * kEntry + i * kImageHeader;
    PutU32(&out, kHeader + i * kEntry, header);
    PutU32(&out, kHeader + i * kEntry + 4, 0);  // no palette
    // Rounds the data start up to 32 bytes. Two pictures take 12 + 16 + 72 = 100 bytes of headers,
    // so the first data begins at 128; the resize zero-fills the gap.
    at = (static_cast<u32>(out.size()) + kDataAlign - 1) / kDataAlign * kDataAlign;
    const u32 size = gx::TexImageSize(image.width, image.height, GX_TF_RGB5A3);
    out.resize(at + size, 0);
    // Height goes before width in the image header.
    PutU16(&out, header, static_cast<u16>(image.height));
    PutU16(&out, header + 2, static_cast<u16>(image.width));
    PutU32(&out, header + 4, TPL_RGB5A3);
    PutU32(&out, header + 8, at);
    gx::EncodeTexture(image.rgba.data(), image.width, image.height, GX_TF_RGB5A3, out.data() + at);
  }
  return out;
}

}  // namespace discwriter
