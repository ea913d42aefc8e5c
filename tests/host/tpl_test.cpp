// The texture-file reader: an image's size, format and data, and files that
// do not hold what their tables say.
#include "host/tpl.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Stores v high byte first, whatever the host's byte order: 0x20000000 becomes 20 00 00 00. The
// four bytes must already exist, since the vector isn't grown.
void Put32(std::vector<u8>* f, size_t at, u32 v) {
  for (int i = 0; i < 4; ++i) (*f)[at + i] = static_cast<u8>(v >> (24 - 8 * i));
}

// One 8 x 4 RGB5A3 image (two tiles, 64 bytes) at offset 64.
std::vector<u8> OneImageFile() {
  std::vector<u8> f(64 + 64, 0);
  Put32(&f, 0, TPL_MAGIC);
  Put32(&f, 4, 1);
  // The table at 12 holds one entry, whose first word leads to the image header at 20.
  Put32(&f, 8, 12);
  Put32(&f, 12, 20);  // image header
  f[20] = 0, f[21] = 4;  // height
  f[22] = 0, f[23] = 8;  // width
  Put32(&f, 24, TPL_RGB5A3);
  Put32(&f, 28, 64);
  for (size_t i = 64; i < f.size(); ++i) f[i] = static_cast<u8>(i);
  return f;
}

TEST(TplReader, AnImagesDataIsFoundAndSized) {
  const std::vector<u8> file = OneImageFile();
  EXPECT_EQ(TPLBind(file.data(), static_cast<u32>(file.size())), 1);
  TPLImage image = {};
  ASSERT_TRUE(TPLGet(file.data(), static_cast<u32>(file.size()), 0, &image));
  EXPECT_EQ(image.width, 8);
  EXPECT_EQ(image.height, 4);
  EXPECT_EQ(image.dataSize, 64u);
  EXPECT_EQ(image.data, file.data() + 64);
  // Indices count from 0, so 1 is already past a count of 1.
  EXPECT_FALSE(TPLGet(file.data(), static_cast<u32>(file.size()), 1, &image)) << "one image only";
  // Sizes of whole tiles, by format.
  EXPECT_EQ(TPL_ImageSize(TPL_RGB5A3, 192, 64), 24576u);
  EXPECT_EQ(TPL_ImageSize(TPL_RGB5A3, 48, 48), 4608u);
  // Each side rounds up to whole 8-texel tiles: 9 x 9 takes 2 x 2 tiles of 32 bytes.
  EXPECT_EQ(TPL_ImageSize(TPL_CMPR, 9, 9), 128u);
  EXPECT_EQ(TPL_ImageSize(TPL_RGBA8, 4, 4), 64u);
  EXPECT_EQ(TPL_ImageSize(7, 4, 4), 0u);
}

// Some values are picked to wrap in 32 bits: 0x20000000 entries of 8 bytes come to 0, and
// 0xFFFFFFE0 plus 64 data bytes comes to 0x20, so a plain 32-bit bounds sum would let them
// through.
TEST(TplReader, FilesThatDoNotHoldTheirImagesAreRefused) {
  const struct {
    const char* what;
    void (*damage)(std::vector<u8>*);
  } cases[] = {
      {"cut inside the data", [](std::vector<u8>* f) { f->resize(100); }},
      {"cut inside the header", [](std::vector<u8>* f) { f->resize(8); }},
      {"another magic", [](std::vector<u8>* f) { (*f)[1] = 0x21; }},
      {"a table past the end", [](std::vector<u8>* f) { Put32(f, 8, 0xFFFFFFF0u); }},
      {"a count the table cannot hold", [](std::vector<u8>* f) { Put32(f, 4, 0x20000000u); }},
      {"an image header past the end", [](std::vector<u8>* f) { Put32(f, 12, 120); }},
      {"data past the end", [](std::vector<u8>* f) { Put32(f, 28, 0xFFFFFFE0u); }},
      {"an unknown format", [](std::vector<u8>* f) { Put32(f, 24, 7); }},
      {"a size beyond the file", [](std::vector<u8>* f) { (*f)[21] = 0xFF; }},
  };
  for (const auto& c : cases) {
    // A fresh file for each case, so a refusal comes from that one damage alone.
    std::vector<u8> file = OneImageFile();
    c.damage(&file);
    TPLImage image = {};
    // The size is read after the damage, so the reader is told the shortened length of a cut file.
    EXPECT_FALSE(TPLGet(file.data(), static_cast<u32>(file.size()), 0, &image)) << c.what;
  }
  TPLImage image = {};
  EXPECT_FALSE(TPLGet(nullptr, 0, 0, &image));
}

}  // namespace
