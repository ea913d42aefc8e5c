// The movie container: what the writer makes reads back, every broken rule of
// the header and the index is refused with its reason, and pictures decode
// into the planes of the player's layout.
#include "host/moviefile.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "host/moviejpeg.h"
#include "tools/discwriter/moviewriter.h"

namespace {

// Makes a w x h picture of one colour, four bytes a pixel in the order red, green, blue, alpha.
// The width is widened to size_t first so that the product isn't taken in 32 bits.
std::vector<u8> Solid(u32 w, u32 h, u8 r, u8 g, u8 b) {
  std::vector<u8> rgba(static_cast<size_t>(w) * h * 4);
  for (size_t i = 0; i < rgba.size(); i += 4) {
    rgba[i] = r;
    rgba[i + 1] = g;
    rgba[i + 2] = b;
    rgba[i + 3] = 255;
  }
  return rgba;
}

// Three 32 x 16 frames with stereo sound, 25 frames a second.
std::string SampleMovie() {
  discwriter::MovieSettings settings;
  settings.width = 32;
  settings.height = 16;
  settings.fpsMilli = 25000;
  settings.audioRate = 8000;
  settings.audioChannels = 2;
  std::vector<discwriter::MovieFrameSource> frames;
  for (int i = 0; i < 3; ++i) {
    // 640 values are 320 stereo samples, the sound of one frame: 8000 / 25. They take 1280 bytes.
    // Red rises with the frame (0, 80, 160) so that the pictures differ.
    frames.push_back({Solid(32, 16, static_cast<u8>(80 * i), 100, 200), std::vector<s16>(640, static_cast<s16>(i))});
  }
  std::string why;
  std::string bytes = discwriter::MovieBytes(settings, frames, &why);
  EXPECT_FALSE(bytes.empty()) << why;
  return bytes;
}

// Reads a whole movie held in memory. The header has to be accepted before the index is copied,
// because the copy uses its frame count and index offset unchecked; the early return keeps a
// refused header from steering the memcpy.
bool Parse(const std::string& bytes, host::MovieInfo* info, std::string* why) {
  if (!host::Movie_ParseHeader(bytes.data(), bytes.size(), bytes.size(), info, why)) return false;
  std::vector<host::MovieFrameEntry> index(info->frameCount);
  std::memcpy(index.data(), bytes.data() + info->indexOffset, index.size() * sizeof(host::MovieFrameEntry));
  return host::Movie_ParseIndex(index.data(), bytes.size(), info, why);
}

// Overwrites four bytes with v, highest byte first whatever the host's own order: 0x424D4F57 is
// stored as 42 4D 4F 57.
void PutBig32(std::string* bytes, size_t at, u32 v) {
  for (int i = 0; i < 4; ++i) (*bytes)[at + i] = static_cast<char>(v >> (24 - 8 * i));
}

TEST(MovieFile, WhatTheWriterMakesReadsBack) {
  const std::string bytes = SampleMovie();
  host::MovieInfo info;
  std::string why;
  ASSERT_TRUE(Parse(bytes, &info, &why)) << why;
  EXPECT_EQ(info.width, 32u);
  EXPECT_EQ(info.height, 16u);
  EXPECT_EQ(info.frameCount, 3u);
  EXPECT_EQ(info.fpsMilli, 25000u);
  EXPECT_EQ(info.audioRate, 8000u);
  EXPECT_EQ(info.audioChannels, 2u);
  EXPECT_EQ(info.maxAudioBytes, 1280u);
  EXPECT_EQ(info.totalAudioSamples, 3u * 320);
  EXPECT_GT(info.maxPictureBytes, 0u);
}

TEST(MovieFile, BrokenHeadersAndIndexesAreRefusedWithTheirReason) {
  struct Case {
    const char* what;
    size_t at;  // a big-endian word to overwrite; SIZE_MAX: cut the file to `value` bytes
    u32 value;
    const char* reason;
  };
  constexpr size_t kCut = SIZE_MAX;
  // The writer's index starts straight after the header, so this is the first entry's first word,
  // the frame's place in the file. The picture size follows at + 4 and the sound size at + 8.
  const size_t firstEntry = sizeof(host::MovieHeader);
  // Width and height share the word at 8, width in the upper half, so (40 << 16) | 16 is a picture
  // of 40 x 16. Each row breaks one rule and names a piece of the reason expected.
  const Case cases[] = {
      {"magic", 0, 0x424D4F57, "magic"},
      {"version", 4, 2, "version"},
      {"width not a multiple of 16", 8, (40u << 16) | 16, "picture size"},
      {"no height", 8, 32u << 16, "picture size"},
      {"too wide", 8, (2048u << 16) | 16, "picture size"},
      {"no frames", 12, 0, "frame count"},
      {"too many frames", 12, 2000000, "frame count"},
      {"frame rate", 16, 500, "frame rate"},
      {"sound rate", 20, 1000, "sound format"},
      {"channels without a rate", 20, 0, "sound channels"},
      {"index inside the header", 28, 8, "frame index"},
      {"index past the end", 28, 0x7FFFFFF0, "frame index"},
      {"frame inside the index", firstEntry, 12, "outside the file"},
      {"frame past the end", firstEntry, 0xFFFFFF00, "outside the file"},
      {"empty picture", firstEntry + 4, 0, "size out of range"},
      {"huge sound", firstEntry + 8, 0x10000000, "size out of range"},
      {"half a sample", firstEntry + 8, 1279, "whole samples"},
      {"shorter than a header", kCut, 20, "header"},
      {"truncated", kCut, 0, "outside the file"},
  };
  const std::string good = SampleMovie();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Start from the good bytes again, so that one case's damage doesn't reach the next.
    std::string bytes = good;
    if (c.at == kCut) {
      // A value of 0 stands for cutting off just the last byte, which leaves the header and index
      // whole.
      bytes.resize(c.value != 0 ? c.value : bytes.size() - 1);
    } else {
      PutBig32(&bytes, c.at, c.value);
    }
    host::MovieInfo info;
    std::string why;
    EXPECT_FALSE(Parse(bytes, &info, &why));
    EXPECT_NE(why.find(c.reason), std::string::npos) << why;
  }
}

TEST(MovieJpeg, DecodesIntoTiledPlanesAndRefusesOtherPictures) {
  // Left half red, right half blue, 32 x 16: the luminance of texel (x, y) is
  // at tile (y / 4) * 4 + x / 8, byte (y % 4) * 8 + x % 8.
  std::vector<u8> rgba = Solid(32, 16, 255, 0, 0);
  for (u32 y = 0; y < 16; ++y)
    for (u32 x = 16; x < 32; ++x) {
      rgba[(y * 32 + x) * 4] = 0;
      rgba[(y * 32 + x) * 4 + 2] = 255;
    }
  std::string jpeg;
  ASSERT_TRUE(host::MovieJpeg_Encode(rgba.data(), 32, 16, 95, &jpeg));
  // The chroma planes have half the width and half the height of the luminance plane: 16 x 8 for
  // this picture.
  std::vector<u8> scratch(host::MovieJpeg_ScratchBytes(32)), y(32 * 16), cb(16 * 8), cr(16 * 8);
  std::string why;
  ASSERT_TRUE(host::MovieJpeg_Decode(reinterpret_cast<const u8*>(jpeg.data()), jpeg.size(), 32, 16, scratch.data(),
                                     y.data(), cb.data(), cr.data(), &why))
      << why;
  // Texel (3, 9) is in tile (9 / 4) * 4 + 3 / 8 = 8, at byte (9 % 4) * 8 + 3 = 11, so at 8 * 32 +
  // 11 = 267.
  auto lumaAt = [&](u32 x, u32 row) { return y[((row / 4) * 4 + x / 8) * 32 + (row % 4) * 8 + x % 8]; };
  // A chroma row is 16 texels, two tiles, hence the 2 where luminance has 4. Texel (2, 5) is in
  // tile 2 at byte 10, index 74.
  auto chromaAt = [](const std::vector<u8>& p, u32 x, u32 row) { return p[((row / 4) * 2 + x / 8) * 32 + (row % 4) * 8 + x % 8]; };
  // Full red has a luminance of 0.299 * 255 = 76 and full blue 0.114 * 255 = 29. The margins allow
  // for the loss in JPEG coding.
  EXPECT_NEAR(lumaAt(3, 9), 76, 4);    // red
  EXPECT_NEAR(lumaAt(28, 2), 29, 4);   // blue
  EXPECT_NEAR(chromaAt(cr, 2, 5), 255, 6);
  EXPECT_NEAR(chromaAt(cb, 13, 1), 255, 6);

  // A sound picture is still refused when its size isn't the one asked for, and the reason gives
  // the picture's own size.
  EXPECT_FALSE(host::MovieJpeg_Decode(reinterpret_cast<const u8*>(jpeg.data()), jpeg.size(), 16, 16, scratch.data(),
                                      y.data(), cb.data(), cr.data(), &why));
  EXPECT_NE(why.find("32x16"), std::string::npos) << why;
  EXPECT_FALSE(host::MovieJpeg_Decode(reinterpret_cast<const u8*>("nonsense"), 8, 32, 16, scratch.data(), y.data(),
                                      cb.data(), cr.data(), &why));
}

}  // namespace
