// A picture of a play of the sample disc against its golden: the same, or at
// most one pixel in a thousand off by more than 3 in a channel (runs of the
// city differ at a few edge pixels from one run to the next).
#pragma once

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "host/gx/pngfile.h"
#include "host/types.h"
#include "tests/render/golden.h"

// A rectangle of an RGBA picture width pixels wide, its rows from the top.
inline std::vector<u8> Crop(const std::vector<u8>& rgba, u32 width, u32 x, u32 y, u32 w, u32 h) {
  std::vector<u8> part;
  for (u32 row = y; row < y + h; ++row) {
    const u8* from = &rgba[(row * width + x) * 4];
    part.insert(part.end(), from, from + w * 4);
  }
  return part;
}

// The pixels of the rectangle x0..x1, y0..y1 (rows from the top, ends
// excluded) whose red, green and blue are all at least `least`: what is
// near white there.
inline u32 CountBright(const std::vector<u8>& rgba, u32 width, u32 x0, u32 y0, u32 x1, u32 y1, u8 least = 235) {
  u32 n = 0;
  for (u32 y = y0; y < y1; ++y) {
    for (u32 x = x0; x < x1; ++x) {
      const u8* p = &rgba[(y * width + x) * 4];
      if (p[0] >= least && p[1] >= least && p[2] >= least) ++n;
    }
  }
  return n;
}

// A 640 x 480 picture a play wrote (--screenshot-at), read and removed.
inline std::vector<u8> TakePlayPicture(const std::string& file) {
  std::vector<u8> rgba;
  u32 width = 0, height = 0;
  EXPECT_TRUE(gx::ReadPng(file.c_str(), &rgba, &width, &height)) << file;
  std::remove(file.c_str());
  EXPECT_EQ(width, 640u);
  EXPECT_EQ(height, 480u);
  return rgba;
}

// The pixels of two pictures of one size whose red, green or blue differ by
// more than `most`.
inline size_t PixelsOffBy(const std::vector<u8>& a, const std::vector<u8>& b, int most) {
  size_t differing = 0;
  for (size_t i = 0; i + 3 < a.size() && i + 3 < b.size(); i += 4) {
    for (int c = 0; c < 3; ++c) {
      if (std::abs(a[i + c] - b[i + c]) > most) {
        ++differing;
        break;
      }
    }
  }
  return differing;
}

inline testing::AssertionResult NearGolden(const char* name, const std::vector<u8>& rgba, u32 width, u32 height) {
  if (MatchesGolden(name, rgba, width, height)) return testing::AssertionSuccess();
  std::vector<u8> golden;
  u32 w = 0, h = 0;
  if (!gx::ReadPng((std::string(BRISVANE_GOLDEN_DIR) + "/" + name + ".png").c_str(), &golden, &w, &h) ||
      golden.size() != rgba.size()) {
    return testing::AssertionFailure() << "no golden of this size for " << name;
  }
  const size_t differing = PixelsOffBy(golden, rgba, 3);
  if (differing < golden.size() / 4 / 1000) return testing::AssertionSuccess();
  return testing::AssertionFailure() << differing << " pixels of " << name << " differ from the golden";
}

// A play's picture (read and removed) of a screen faded to black with a
// subtitle line over it: the line's letters stand in its band (y 340 to 390
// from the top) and everything above the band is black.
inline testing::AssertionResult SubtitleOverBlack(const std::string& file) {
  const std::vector<u8> rgba = TakePlayPicture(file);
  if (rgba.size() != 640u * 480u * 4u) return testing::AssertionFailure() << "no picture " << file;
  // A line of the sample's subtitles lights some 500 pixels this brightly
  // (its letters are smoothed at their edges).
  const u32 letters = CountBright(rgba, 640, 0, 340, 640, 390, 160);
  const u32 lit = CountBright(rgba, 640, 0, 0, 640, 340, 24);
  if (letters > 250 && lit == 0) return testing::AssertionSuccess();
  return testing::AssertionFailure() << file << ": " << letters << " bright pixels in the line's band, " << lit
                                     << " lit pixels above it";
}
