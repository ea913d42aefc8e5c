/*
 * Converts an RGBA8 picture into a texture record: a header, the encoded levels from largest to
 * smallest and, for C8, the palette tables. TexRomBytes checks the input before encoding anything,
 * then makes each further level from the one before it. For C8 one palette is built from level 0
 * and shared by the smaller levels, which is why those are point-sampled rather than averaged. A
 * failure returns an empty vector with its reason passed to Fail.
 */
#include "tools/discwriter/texromwriter.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <map>

#include "host/gx/gxenum.h"
#include "host/gx/pngfile.h"
#include "host/gx/texcodec.h"
#include "render/core/texrom.h"
#include "tools/discwriter/writerhelpers.h"

namespace discwriter {
namespace {

// The GX format a record format is drawn as.
u32 GxFormatOf(TexRomFormat format) { return TexRom_DrawnFormat(TexRomFormatCode(format)); }

// The lower bounds matter because 0 is a multiple of any tile size: without them a level halved
// down to nothing would pass.
bool IsWholeTiles(u32 width, u32 height, u32 gxFormat) {
  const u32 tw = gx::TexTileWidth(gxFormat), th = gx::TexTileHeight(gxFormat);
  return width >= tw && height >= th && width % tw == 0 && height % th == 0;
}

// The next level: each texel the mean of a 2 x 2 block, or, for palettised
// levels, its top-left texel (so that every colour stays in the palette).
Image Halve(const Image& in, bool pointSample) {
  Image out;
  out.width = in.width / 2;
  out.height = in.height / 2;
  out.rgba.resize(static_cast<size_t>(out.width) * out.height * 4);
  for (u32 y = 0; y < out.height; ++y) {
    for (u32 x = 0; x < out.width; ++x) {
      for (u32 c = 0; c < 4; ++c) {
        auto at = [&](u32 dx, u32 dy) { return in.rgba[((2 * y + dy) * in.width + 2 * x + dx) * 4 + c]; };
        // Adding 2 before dividing by 4 rounds to nearest: 1, 2, 2, 2 sum to 7 and give 2, not 1.
        const u32 value = pointSample ? at(0, 0) : (at(0, 0) + at(1, 0) + at(0, 1) + at(1, 1) + 2) / 4;
        out.rgba[(y * out.width + x) * 4 + c] = static_cast<u8>(value);
      }
    }
  }
  return out;
}

using Colour = std::array<u8, 4>;

// The palette of the image's distinct colours, and its indices; false when
// there are more than 256.
bool MakePalette(const Image& image, std::vector<Colour>* palette, std::vector<u8>* indices) {
  // Colours are numbered in order of first appearance, so texels A, B, A give the palette A, B and
  // the indices 0, 1, 0. Alpha is part of the comparison, so one colour with two alphas takes two
  // entries. The palette must be empty on entry.
  std::map<Colour, u8> seen;
  indices->resize(static_cast<size_t>(image.width) * image.height);
  for (size_t t = 0; t < indices->size(); ++t) {
    Colour c;
    std::memcpy(c.data(), &image.rgba[t * 4], 4);
    auto found = seen.find(c);
    if (found == seen.end()) {
      // Tested before adding, so exactly 256 colours still fit and the largest index, 255, stays
      // within a u8.
      if (palette->size() == TEXROM_PALETTE_ENTRIES) return false;
      found = seen.emplace(c, static_cast<u8>(palette->size())).first;
      palette->push_back(c);
    }
    (*indices)[t] = found->second;
  }
  return true;
}

// Indices of a level against a palette made from level 0.
std::vector<u8> IndicesOf(const Image& image, const std::vector<Colour>& palette) {
  std::vector<u8> indices(static_cast<size_t>(image.width) * image.height);
  for (size_t t = 0; t < indices.size(); ++t) {
    Colour c;
    std::memcpy(c.data(), &image.rgba[t * 4], 4);
    // The search has to succeed, as a miss would yield an index past the last colour. Point
    // sampling in Halve ensures it, since no level gains a colour that level 0 lacks.
    indices[t] = static_cast<u8>(std::find(palette.begin(), palette.end(), c) - palette.begin());
  }
  return indices;
}

// The two tables the drawing layer recombines: red and green, then blue and
// alpha, each entry two bytes.
std::vector<u8> PaletteBytes(const std::vector<Colour>& palette) {
  // Within each pair the second channel comes first: entry 0 stores green, red at bytes 0 and 1,
  // and alpha, blue at 512 and 513. Entries beyond the palette's colours stay zero.
  std::vector<u8> bytes(TEXROM_PALETTE_BYTES, 0);
  for (size_t e = 0; e < palette.size(); ++e) {
    const Colour& c = palette[e];
    bytes[2 * e] = c[1];
    bytes[2 * e + 1] = c[0];
    bytes[TEXROM_PALETTE_ENTRIES * 2 + 2 * e] = c[3];
    bytes[TEXROM_PALETTE_ENTRIES * 2 + 2 * e + 1] = c[2];
  }
  return bytes;
}

}  // namespace

u32 TexRomFormatCode(TexRomFormat format) {
  switch (format) {
    case TexRomFormat::I8:
      return TEXROM_FORMAT_I8;
    case TexRomFormat::IA8:
      return TEXROM_FORMAT_IA8;
    case TexRomFormat::C8:
      return TEXROM_FORMAT_C8;
    case TexRomFormat::RGB565:
      return TEXROM_FORMAT_RGB565;
    case TexRomFormat::RGB5A3:
      return TEXROM_FORMAT_RGB5A3;
    case TexRomFormat::RGBA8:
      return TEXROM_FORMAT_RGBA8;
    case TexRomFormat::Compressed:
      return TEXROM_FORMAT_COMPRESSED4;
  }
  return TEXROM_FORMAT_RGBA8;
}

bool ReadImagePng(const std::string& path, Image* out, std::string* error) {
  if (!gx::ReadPng(path.c_str(), &out->rgba, &out->width, &out->height))
    return Fail(error, path + " is not a PNG picture that reads");
  return true;
}

std::vector<u8> TexRomBytes(const Image& image, const TexRomSpec& spec, std::string* error) {
  const u32 gxFormat = GxFormatOf(spec.format);
  // Later steps index the texels by width and height without a bounds check, so the sizes must
  // agree first.
  if (image.rgba.size() != static_cast<size_t>(image.width) * image.height * 4) {
    Fail(error, "the picture's texels do not match its size");
    return {};
  }
  if (image.width > TEXROM_MAX_SIZE || image.height > TEXROM_MAX_SIZE ||
      !IsWholeTiles(image.width, image.height, gxFormat)) {
    Fail(error, "a " + std::to_string(image.width) + " x " + std::to_string(image.height) +
                    " picture is not whole tiles of its format (or is larger than 1024)");
    return {};
  }
  if (spec.frames.size() > TEXROM_NUM_FRAMES) {
    Fail(error, "more than 9 animation frames");
    return {};
  }

  TexRom header{};
  header.format = TexRomFormatCode(spec.format);
  u16 flags = 0;
  if (spec.repeatS) flags |= TEXROM_FLAG_REPEAT_S;
  if (spec.repeatT) flags |= TEXROM_FLAG_REPEAT_T;
  if (spec.linearMin) flags |= TEXROM_FLAG_LINEAR_MIN;
  if (spec.resident) flags |= TEXROM_FLAG_RESIDENT;
  header.flags = flags;
  header.width = static_cast<u16>(image.width);
  header.height = static_cast<u16>(image.height);
  header.name = spec.name;
  header.baseTime = spec.baseTime;
  for (size_t f = 0; f < spec.frames.size(); ++f) {
    header.frames[f].time = spec.frames[f].time;
    header.frames[f].id = spec.frames[f].id;
  }

  const bool palettised = spec.format == TexRomFormat::C8;
  std::vector<Colour> palette;
  std::vector<u8> indices;
  if (palettised && !MakePalette(image, &palette, &indices)) {
    Fail(error, "the picture has more than 256 colours for a palettised texture");
    return {};
  }

  std::vector<u8> levels;
  Image level = image;
  // A request for 0 levels still writes level 0. A 32 x 32 compressed picture asked for 5 levels
  // gets 3 (32, 16 and 8), because 4 x 4 is less than one 8 x 8 tile.
  for (u32 l = 0; l < std::max<u32>(spec.mipLevels, 1); ++l) {
    if (l > 0) {
      if (!IsWholeTiles(level.width / 2, level.height / 2, gxFormat)) break;
      level = Halve(level, palettised);
    }
    // Whole tiles: the level's size by the record's rule is what GX reads.
    std::vector<u8> texels(gx::TexImageSize(level.width, level.height, gxFormat));
    const bool encoded = palettised
                             ? gx::EncodeIndexed(IndicesOf(level, palette).data(), level.width, level.height,
                                                 gxFormat, texels.data())
                             : gx::EncodeTexture(level.rgba.data(), level.width, level.height, gxFormat,
                                                 texels.data());
    if (!encoded) {
      Fail(error, "the format cannot be encoded");
      return {};
    }
    // Counts only the levels below level 0: in that 32 x 32 case 128 + 32 = 160 bytes.
    if (l > 0) header.mipBytes = static_cast<u32>(header.mipBytes + texels.size());
    levels.insert(levels.end(), texels.begin(), texels.end());
  }

  // The header is copied only now because mipBytes is not final until the loop ends.
  std::vector<u8> out(sizeof header);
  std::memcpy(out.data(), &header, sizeof header);
  out.insert(out.end(), levels.begin(), levels.end());
  if (palettised) {
    const std::vector<u8> table = PaletteBytes(palette);
    out.insert(out.end(), table.begin(), table.end());
  }
  return out;
}

}  // namespace discwriter
