// Writes texture records (render/core/texrom.h) from ordinary pictures: a PNG
// file or RGBA8 texels, in one of the formats the records use, with mip
// levels made by halving, the flags and the animation frames. The texels go
// through the GX tile encoders (host/gx/texcodec.h), so what the record holds
// is what the graphics processor reads.
//
// Inputs:
// - the picture: width and height multiples of the format's tile (8 x 8 for
//   the compressed format, 8 x 4 for I8 and C8, 4 x 4 for the others), at
//   most 1024 each; rows from the top;
// - the format: I8 (luminance), IA8 (luminance and alpha), C8 (at most 256
//   distinct colours, which become the palette), RGB565, RGB5A3, RGBA8, or
//   the 4-bit compressed format;
// - mip levels: how many levels to write, level 0 included; halving stops
//   early at the last level that is still whole tiles. Palettised levels
//   keep one texel of every 2 x 2 so that they stay within the palette;
// - flags: repeat in S and T, linear minification, resident (never
//   registered); the name field (0: the key given at registration); the
//   base image's time and up to 9 animation frames (time, texture id).
#pragma once

#include <string>
#include <vector>

#include "host/types.h"

namespace discwriter {

// RGBA8 texels, rows from the top.
struct Image {
  u32 width = 0;
  u32 height = 0;
  std::vector<u8> rgba;
};

// A PNG file as RGBA8; false with *error when it does not read.
bool ReadImagePng(const std::string& path, Image* out, std::string* error);

enum class TexRomFormat { I8, IA8, C8, RGB565, RGB5A3, RGBA8, Compressed };

struct TexRomFrameSpec {
  f32 time = 0.0f;  // seconds
  u32 id = 0;       // name id of the frame's texture
};

struct TexRomSpec {
  TexRomFormat format = TexRomFormat::RGBA8;
  u32 mipLevels = 1;
  bool repeatS = false;
  bool repeatT = false;
  bool linearMin = false;
  bool resident = false;
  u32 name = 0;
  f32 baseTime = 0.0f;
  std::vector<TexRomFrameSpec> frames;  // at most 9
};

// The record, or empty with *error (when given) saying what does not fit.
std::vector<u8> TexRomBytes(const Image& image, const TexRomSpec& spec, std::string* error = nullptr);

// The record's pixel format code of a format.
u32 TexRomFormatCode(TexRomFormat format);

}  // namespace discwriter
