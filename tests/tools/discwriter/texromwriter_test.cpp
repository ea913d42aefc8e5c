// Texture records from pictures: the texels GX reads back, mip levels and
// the palette, and what the writer refuses.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "host/gx/gxenum.h"
#include "host/gx/pngfile.h"
#include "host/gx/texcodec.h"
#include "render/core/texrom.h"
#include "tools/discwriter/texromwriter.h"

namespace {

using discwriter::Image;
using discwriter::TexRomFormat;
using discwriter::TexRomSpec;

// With colours at 0 the texel's own number makes its colour; otherwise the same few colours come
// round again. The first three channels repeat after 256 and the alpha after 3, so 768 colours
// differ before the whole repeats. That puts the 32 x 32 picture well past 256 colours.
Image Picture(u32 w, u32 h, u32 colours = 0) {
  Image image{w, h, std::vector<u8>(static_cast<size_t>(w) * h * 4)};
  for (u32 t = 0; t < w * h; ++t) {
    const u32 c = colours ? t % colours : t;
    image.rgba[4 * t] = static_cast<u8>(c * 13);
    image.rgba[4 * t + 1] = static_cast<u8>(c * 7);
    image.rgba[4 * t + 2] = static_cast<u8>(c);
    image.rgba[4 * t + 3] = static_cast<u8>(255 - c % 3);
  }
  return image;
}

// Points into the vector, so it holds only while the vector lives, and needs bytes that are not
// empty.
const TexRom* Header(const std::vector<u8>& bytes) { return reinterpret_cast<const TexRom*>(bytes.data()); }

TEST(TexRomWriterTest, Level0DecodesToThePicture) {
  const Image image = Picture(16, 8);
  TexRomSpec spec;
  spec.repeatS = true;
  spec.name = 0x99;
  spec.baseTime = 0.5f;
  spec.frames = {{0.25f, 0x123}};
  const std::vector<u8> bytes = discwriter::TexRomBytes(image, spec);
  // A header of 128 bytes, then 16 x 8 texels of four bytes: 640 in all.
  ASSERT_EQ(bytes.size(), 128u + 16 * 8 * 4);
  const TexRom* t = Header(bytes);
  EXPECT_EQ(t->format.get(), TEXROM_FORMAT_RGBA8);
  EXPECT_EQ(t->flags.get(), TEXROM_FLAG_REPEAT_S);
  EXPECT_EQ(t->name.get(), 0x99u);
  EXPECT_EQ(t->frames[0].id.get(), 0x123u);
  EXPECT_EQ(t->baseTime.get(), 0.5f);
  EXPECT_EQ(TexRom_Check(t, static_cast<u32>(bytes.size())), nullptr);
  std::vector<u8> decoded(16 * 8 * 4);
  ASSERT_TRUE(gx::DecodeTexture(bytes.data() + 128, 16, 8, GX_TF_RGBA8, {}, decoded.data()));
  // RGBA8 keeps all eight bits of each channel, so the texels must come back exactly.
  EXPECT_EQ(decoded, image.rgba);
}

TEST(TexRomWriterTest, APngPictureReadsAsItsTexels) {
  const Image image = Picture(8, 4);
  const std::string path = testing::TempDir() + "texromwriter_picture_" + std::to_string(getpid()) + ".png";
  ASSERT_TRUE(gx::WritePng(path.c_str(), image.rgba.data(), image.width, image.height));
  Image read;
  std::string error;
  ASSERT_TRUE(discwriter::ReadImagePng(path, &read, &error)) << error;
  EXPECT_EQ(read.width, 8u);
  EXPECT_EQ(read.rgba, image.rgba);
  std::remove(path.c_str());
  // The file has just been removed, so the same path now tests a read that fails, and the error
  // must name it.
  EXPECT_FALSE(discwriter::ReadImagePng(path, &read, &error));
  EXPECT_NE(error.find(path), std::string::npos) << error;
}

TEST(TexRomWriterTest, MipLevelsHalveWhileTheyAreWholeTiles) {
  TexRomSpec spec;
  spec.format = TexRomFormat::I8;  // 8 x 4 tiles
  // More levels than the picture can give: the writer stops at the last whole tile and does not
  // refuse.
  spec.mipLevels = 10;
  const std::vector<u8> bytes = discwriter::TexRomBytes(Picture(32, 16), spec);
  const TexRom* t = Header(bytes);
  // 32 x 16, 16 x 8, 8 x 4: the next, 4 x 2, is not a whole tile.
  EXPECT_EQ(t->mipBytes.get(), 128u + 32u);
  EXPECT_EQ(bytes.size(), 128u + 512 + 160);
  // I8 takes one byte a texel, so image 2 starts after the header's 128 bytes, 512 for 32 x 16 and
  // 128 for 16 x 8.
  EXPECT_EQ(TexRom_MipMapImage(t, 2), bytes.data() + 128 + 512 + 128);
  EXPECT_EQ(TexRom_Check(t, static_cast<u32>(bytes.size())), nullptr);
}

TEST(TexRomWriterTest, APalettisedRecordHoldsItsColoursInTwoTablesAfterItsLevels) {
  TexRomSpec spec;
  spec.format = TexRomFormat::C8;
  spec.mipLevels = 2;
  const Image image = Picture(16, 8, 5);
  const std::vector<u8> bytes = discwriter::TexRomBytes(image, spec);
  const TexRom* t = Header(bytes);
  ASSERT_EQ(bytes.size(), 128u + 128 + 32 + TEXROM_PALETTE_BYTES);
  // The levels come first, at one byte a texel: 128 for 16 x 8 and 32 for 8 x 4.
  const u8* palette = bytes.data() + 128 + 128 + 32;
  // Texel 1's colour is entry 1: red and green, then blue and alpha.
  EXPECT_EQ(palette[2], image.rgba[5]);
  EXPECT_EQ(palette[3], image.rgba[4]);
  // The second table starts 512 bytes on, after 256 entries of two bytes. Within an entry the
  // later channel stands first: green at 2 and red at 3, then alpha at 514 and blue at 515.
  EXPECT_EQ(palette[512 + 2], image.rgba[7]);
  EXPECT_EQ(palette[512 + 3], image.rgba[6]);
  EXPECT_EQ(TexRom_Check(t, static_cast<u32>(bytes.size())), nullptr);
}

TEST(TexRomWriterTest, PicturesTheRecordsCannotHoldAreRefused) {
  TexRomSpec palettised;
  palettised.format = TexRomFormat::C8;
  TexRomSpec compressed;
  compressed.format = TexRomFormat::Compressed;  // 8 x 8 tiles
  TexRomSpec animated;
  animated.frames.resize(10);
  // A width of 6 is no multiple of a 4-texel tile, and a height of 4 is half of a compressed tile.
  // The last picture claims 8 x 8, which needs 256 bytes, and has 10.
  const struct {
    const char* what;
    Image image;
    TexRomSpec spec;
  } cases[] = {
      {"not whole tiles", Picture(6, 4), {}},
      {"smaller than a tile", Picture(8, 4), compressed},
      {"larger than 1024", Picture(2048, 4), {}},
      {"more than 256 colours", Picture(32, 32), palettised},
      {"ten frames", Picture(4, 4), animated},
      {"texels missing", Image{8, 8, std::vector<u8>(10)}, {}},
  };
  for (const auto& c : cases) {
    std::string error;
    EXPECT_TRUE(discwriter::TexRomBytes(c.image, c.spec, &error).empty()) << c.what;
    EXPECT_FALSE(error.empty()) << c.what;
  }
}

}  // namespace
