// The processor's texture formats: their tiled, big-endian layouts pinned by
// hand-made images, and encode-decode round trips within each format's
// precision.
#include "host/gx/texcodec.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "host/gx/gxenum.h"

namespace {

using gx::Palette;

// Returns rows of w RGBA texels, four bytes each, with no tile padding, whatever the format. A
// refused format is reported as a failure here, yet the buffer is still returned and the test goes
// on. The empty default palette serves the formats that store their colours directly.
std::vector<u8> Decode(const std::vector<u8>& image, u32 w, u32 h, u32 format, const Palette& palette = {}) {
  std::vector<u8> out(w * h * 4);
  EXPECT_TRUE(gx::DecodeTexture(image.data(), w, h, format, palette, out.data()));
  return out;
}

// The pointer is into the vector itself, so it must be taken again after the vector is reassigned.
// w has to be the width the image was decoded with.
const u8* Texel(const std::vector<u8>& rgba, u32 w, u32 x, u32 y) { return &rgba[(y * w + x) * 4]; }

TEST(TexCodec, ImageSizesArePaddedToWholeTiles) {
  // Each side is rounded up to whole tiles before the bytes are counted. A width of 9 in I8
  // becomes 16, two 8 x 4 tiles of 32 bytes; a height of 5 in RGB565 becomes 8, again two tiles of
  // 32. An RGBA8 tile takes 64 bytes for its 4 x 4 texels.
  EXPECT_EQ(gx::TexImageSize(8, 8, GX_TF_I4), 32u);
  EXPECT_EQ(gx::TexImageSize(9, 4, GX_TF_I8), 64u);
  EXPECT_EQ(gx::TexImageSize(4, 5, GX_TF_RGB565), 64u);
  EXPECT_EQ(gx::TexImageSize(4, 4, GX_TF_RGBA8), 64u);
  EXPECT_EQ(gx::TexImageSize(16, 16, GX_TF_CMPR), 128u);
  EXPECT_EQ(gx::TexImageSize(640, 480, GX_TF_RGBA8), 640u * 480u * 4u);
  EXPECT_EQ(gx::TexImageSize(8, 8, 7), 0u);  // no such format
}

TEST(TexCodec, I8TilesAreEightByFour) {
  // 16 x 4: two tiles side by side; texel (x, y) of a tile at byte 8y + x.
  std::vector<u8> image(64);
  image[0] = 10;       // (0, 0)
  image[8 + 3] = 20;   // (3, 1)
  // The second tile starts after the 8 x 4 = 32 bytes of the first, and x = 9 is column 1 within
  // it.
  image[32 + 1] = 30;  // (9, 0), second tile
  const std::vector<u8> rgba = Decode(image, 16, 4, GX_TF_I8);
  EXPECT_EQ(Texel(rgba, 16, 0, 0)[0], 10);
  EXPECT_EQ(Texel(rgba, 16, 0, 0)[3], 10);  // intensity is alpha too
  EXPECT_EQ(Texel(rgba, 16, 3, 1)[1], 20);
  EXPECT_EQ(Texel(rgba, 16, 9, 0)[2], 30);
}

TEST(TexCodec, RGBA8TilesHoldAlphaRedThenGreenBlue) {
  std::vector<u8> image(64);
  // Texel 1 of the tile, (1, 0): alpha and red at bytes 2 and 3, green and
  // blue at 34 and 35.
  image[2] = 0x40;
  image[3] = 0x11;
  image[34] = 0x22;
  image[35] = 0x33;
  const std::vector<u8> rgba = Decode(image, 4, 4, GX_TF_RGBA8);
  const u8* t = Texel(rgba, 4, 1, 0);
  EXPECT_EQ(t[0], 0x11);
  EXPECT_EQ(t[1], 0x22);
  EXPECT_EQ(t[2], 0x33);
  EXPECT_EQ(t[3], 0x40);
}

TEST(TexCodec, SixteenBitTexelsAreBigEndian) {
  std::vector<u8> image(32);
  image[0] = 0xF8;  // RGB565 red
  image[1] = 0x00;
  image[2] = 0x80;  // RGB5A3 opaque blue
  image[3] = 0x1F;
  // 0x3F0F has its top bit clear, so it splits into alpha 011 and the colour nibbles F, 0, F.
  // Alpha 3 of 7 widens to 3 x 255 / 7 = 109. The entry before it, 0x801F, has the top bit set:
  // five bits a channel and full alpha.
  image[4] = 0x3F;  // RGB5A3 with alpha 3 of 7, colour (15, 0, 15)
  image[5] = 0x0F;
  std::vector<u8> rgba = Decode(image, 4, 4, GX_TF_RGB565);
  EXPECT_EQ(Texel(rgba, 4, 0, 0)[0], 255);
  EXPECT_EQ(Texel(rgba, 4, 0, 0)[1], 0);
  rgba = Decode(image, 4, 4, GX_TF_RGB5A3);
  EXPECT_EQ(Texel(rgba, 4, 1, 0)[2], 255);
  EXPECT_EQ(Texel(rgba, 4, 1, 0)[3], 255);
  EXPECT_EQ(Texel(rgba, 4, 2, 0)[0], 255);
  EXPECT_EQ(Texel(rgba, 4, 2, 0)[1], 0);
  EXPECT_EQ(Texel(rgba, 4, 2, 0)[3], 109);
  rgba = Decode(image, 4, 4, GX_TF_IA8);  // alpha byte first
  EXPECT_EQ(Texel(rgba, 4, 0, 0)[3], 0xF8);
  EXPECT_EQ(Texel(rgba, 4, 0, 0)[0], 0x00);
}

TEST(TexCodec, IndexedTexelsReadTheirPalette) {
  // Palette: entry 0 IA8 (alpha 0x80, intensity 0x10), entry 1 (0xFF, 0xC0).
  const u8 palette[4] = {0x80, 0x10, 0xFF, 0xC0};
  std::vector<u8> image(32);
  image[0] = 1;
  image[1] = 0;
  image[2] = 7;  // past the palette
  const std::vector<u8> rgba = Decode(image, 8, 4, GX_TF_C8, Palette{palette, 2, GX_TL_IA8});
  EXPECT_EQ(Texel(rgba, 8, 0, 0)[0], 0xC0);
  EXPECT_EQ(Texel(rgba, 8, 0, 0)[3], 0xFF);
  EXPECT_EQ(Texel(rgba, 8, 1, 0)[0], 0x10);
  EXPECT_EQ(Texel(rgba, 8, 1, 0)[3], 0x80);
  // An index with no entry gives a transparent texel; the four palette bytes end at entry 1.
  EXPECT_EQ(Texel(rgba, 8, 2, 0)[3], 0);

  std::vector<u8> c4(32);
  c4[0] = 0x10;  // texels 0 and 1: indices 1 and 0, high nibble first
  const std::vector<u8> rgba4 = Decode(c4, 8, 8, GX_TF_C4, Palette{palette, 2, GX_TL_IA8});
  EXPECT_EQ(Texel(rgba4, 8, 0, 0)[0], 0xC0);
  EXPECT_EQ(Texel(rgba4, 8, 1, 0)[0], 0x10);
}

TEST(TexCodec, PaletteEntriesRoundTrip) {
  const u8 colors[][4] = {{200, 100, 50, 255}, {10, 250, 130, 96}};
  for (u32 format : {GX_TL_IA8, GX_TL_RGB565, GX_TL_RGB5A3}) {
    for (const auto& c : colors) {
      u8 out[4];
      // The exact match for IA8 pins its intensity to the red channel: 200 comes back as 200,
      // where the weighted luma of that colour would be 124.
      gx::DecodePaletteEntry(gx::EncodePaletteEntry(c, format), format, out);
      // The tolerances are about one step of the coarsest channel: 255 / 31 is just over 8 for
      // five bits, 255 / 15 is 17 for four. The second colour's alpha of 96 puts it in RGB5A3's
      // four-bit form.
      const int tolerance = format == GX_TL_IA8 ? 0 : format == GX_TL_RGB565 ? 8 : 17;
      EXPECT_NEAR(out[0], c[0], tolerance) << "format " << format;
      if (format != GX_TL_IA8) {
        EXPECT_NEAR(out[1], c[1], tolerance) << "format " << format;
      }
    }
  }
}

// An odd-sized picture (not whole tiles) in which every channel varies.
std::vector<u8> Pattern(u32 w, u32 h) {
  // Both sides must be at least 2, since the ramps divide by w - 1 and h - 1. Blue stays within a
  // byte while x + y is at most 25; at 13 x 10 it peaks at 210.
  std::vector<u8> rgba(w * h * 4);
  for (u32 y = 0; y < h; ++y) {
    for (u32 x = 0; x < w; ++x) {
      u8* p = &rgba[(y * w + x) * 4];
      p[0] = static_cast<u8>(x * 255 / (w - 1));
      p[1] = static_cast<u8>(y * 255 / (h - 1));
      p[2] = static_cast<u8>((x + y) * 10);
      p[3] = static_cast<u8>(x < w / 2 ? 255 : 60);
    }
  }
  return rgba;
}

// The weights add up to 256, so white stays 255 after the shift. I8 and IA8 are compared with no
// tolerance, so the encoder has to agree with this sum and its truncation exactly.
u8 Luma(const u8* p) { return static_cast<u8>((p[0] * 77 + p[1] * 150 + p[2] * 29) >> 8); }

TEST(TexCodec, DirectFormatsRoundTripWithinTheirPrecision) {
  const struct {
    u32 format;
    int colorTolerance;
    bool intensity;
    bool alpha;  // alpha kept (to within the tolerance)
    int alphaTolerance;
  } cases[] = {{GX_TF_RGBA8, 0, false, true, 0},  {GX_TF_RGB565, 8, false, false, 0},
               {GX_TF_I8, 0, true, false, 0},     {GX_TF_IA8, 0, true, true, 0},
               {GX_TF_I4, 17, true, false, 0},    {GX_TF_IA4, 17, true, true, 17}};
  // Neither side is a multiple of a tile's, so the right and bottom tiles are only partly covered
  // by the picture.
  constexpr u32 w = 13, h = 10;
  const std::vector<u8> source = Pattern(w, h);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.format);
    std::vector<u8> image(gx::TexImageSize(w, h, c.format));
    ASSERT_TRUE(gx::EncodeTexture(source.data(), w, h, c.format, image.data()));
    const std::vector<u8> out = Decode(image, w, h, c.format);
    for (u32 i = 0; i < w * h; ++i) {
      const u8* s = &source[i * 4];
      const u8* d = &out[i * 4];
      // An intensity format decodes to the same value in all three channels, so each is held
      // against the source's luma.
      for (int ch = 0; ch < 3; ++ch) ASSERT_NEAR(d[ch], c.intensity ? Luma(s) : s[ch], c.colorTolerance) << i;
      if (c.alpha) {
        ASSERT_NEAR(d[3], s[3], c.alphaTolerance) << i;
      }
    }
  }
}

TEST(TexCodec, RGB5A3KeepsOpaqueColoursFinerThanTranslucentOnes) {
  constexpr u32 w = 13, h = 10;
  const std::vector<u8> source = Pattern(w, h);
  std::vector<u8> image(gx::TexImageSize(w, h, GX_TF_RGB5A3));
  gx::EncodeTexture(source.data(), w, h, GX_TF_RGB5A3, image.data());
  const std::vector<u8> out = Decode(image, w, h, GX_TF_RGB5A3);
  for (u32 i = 0; i < w * h; ++i) {
    // Columns 0 to 5 of the pattern are opaque and keep five bits a channel; the rest, at alpha
    // 60, drop to four. One step of 3-bit alpha is 255 / 7, about 36.
    const bool opaque = source[i * 4 + 3] == 255;
    for (int ch = 0; ch < 3; ++ch) ASSERT_NEAR(out[i * 4 + ch], source[i * 4 + ch], opaque ? 8 : 17) << i;
    ASSERT_NEAR(out[i * 4 + 3], source[i * 4 + 3], opaque ? 0 : 36) << i;  // 3-bit alpha
  }
}

TEST(TexCodec, CompressedBlocksKeepShapeAndOneBitAlpha) {
  constexpr u32 w = 16, h = 16;
  std::vector<u8> source(w * h * 4);
  for (u32 i = 0; i < w * h; ++i) {
    const u32 x = i % w, y = i / w;
    u8* p = &source[i * 4];
    // Red rises as green falls and blue is constant, so the colours of a block lie on one line,
    // which two end colours and the blends between them can follow closely.
    p[0] = static_cast<u8>(x * 16);
    p[1] = static_cast<u8>(255 - x * 16);
    p[2] = 80;
    // The change at row 8 falls on a tile edge, so no block mixes the fully opaque half with the
    // striped one.
    p[3] = y < 8 ? 255 : (x & 1 ? 255 : 0);  // the lower half has transparent columns
  }
  std::vector<u8> image(gx::TexImageSize(w, h, GX_TF_CMPR));
  ASSERT_TRUE(gx::EncodeTexture(source.data(), w, h, GX_TF_CMPR, image.data()));
  const std::vector<u8> out = Decode(image, w, h, GX_TF_CMPR);
  for (u32 i = 0; i < w * h; ++i) {
    ASSERT_EQ(out[i * 4 + 3], source[i * 4 + 3] < 128 ? 0 : 255) << i;
    // A transparent texel keeps no colour of its own to compare.
    if (source[i * 4 + 3] < 128) continue;
    for (int ch = 0; ch < 3; ++ch) ASSERT_NEAR(out[i * 4 + ch], source[i * 4 + ch], 40) << i;
  }
}

TEST(TexCodec, UnknownFormatsAreRefused) {
  std::vector<u8> out(16 * 4);
  const u8 image[64] = {};
  EXPECT_FALSE(gx::DecodeTexture(image, 4, 4, 7, Palette{}, out.data()));
  // A refused decode still fills the output, so an unknown format shows up as a plain colour.
  EXPECT_EQ(out[0], 255);  // magenta
  EXPECT_EQ(out[1], 0);
  u8 encoded[64];
  // C8 decodes through a palette, but the encoder takes none and refuses it.
  EXPECT_FALSE(gx::EncodeTexture(out.data(), 4, 4, GX_TF_C8, encoded));
}

}  // namespace
