// brisvane_romfont: rasterises a TrueType font into the system font image
// that host/osfont.h describes and writes it as a C++ source file, so that
// the program carries its system font without reading a file.
//
//   brisvane_romfont FONT.ttf OUTPUT.cpp
//
// The glyphs are the one-byte codes 0x20 to 0xFF and the Greek and Cyrillic
// rows of the Shift-JIS two-byte range; the two-byte full-width Latin letters
// and digits reuse the one-byte glyphs. A code whose character the font lacks
// gets the fallback box.
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#define STB_TRUETYPE_IMPLEMENTATION
#include <stb/stb_truetype.h>

#include "host/gx/gxenum.h"
#include "host/osfont.h"

namespace {

constexpr int kCellWidth = 16;
constexpr int kCellHeight = 18;
constexpr int kColumns = 16;
constexpr int kSheetWidth = kCellWidth * kColumns;
constexpr int kFirstChar = 0x20;
constexpr int kLastChar = 0xFF;

// Characters 0x80 to 0x9F as the Windows code page has them (0: none).
constexpr u16 kCodePage80[32] = {0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                 0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
                                 0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

// One entry of the two-byte code table. A non-zero unicode gets a glyph cell of its own; with
// zero, oneByte names the one-byte code whose glyph is shared, and no cell is used.
struct TwoByte {
  u16 code;
  u32 unicode;   // drawn glyph when non-zero
  int oneByte;   // or the glyph of this one-byte code
};

// Gives chars consecutive codes from first, stepping over skip. The small Cyrillic run starts at
// 0x8470, so its 16th character would get 0x847F; it gets 0x8480 instead and the rest follow on.
// The default skip of 0 matches no code in these runs.
void AddRun(std::vector<TwoByte>* out, u16 first, const std::vector<u32>& chars, u16 skip = 0) {
  u16 code = first;
  for (u32 c : chars) {
    if (code == skip) ++code;
    out->push_back({code++, c, 0});
  }
}

std::vector<u32> Range(u32 first, u32 last, u32 skip = 0) {
  std::vector<u32> r;
  for (u32 c = first; c <= last; ++c)
    if (c != skip) r.push_back(c);
  return r;
}

// Entries must be listed in ascending code order, since main refuses a table that is not strictly
// ascending. There are 63 entries that share one-byte glyphs and 114 that are drawn.
std::vector<TwoByte> TwoByteCodes() {
  std::vector<TwoByte> codes;
  codes.push_back({0x8140, 0, ' '});  // the full-width space
  for (int i = 0; i < 10; ++i) codes.push_back({static_cast<u16>(0x824F + i), 0, '0' + i});
  for (int i = 0; i < 26; ++i) codes.push_back({static_cast<u16>(0x8260 + i), 0, 'A' + i});
  for (int i = 0; i < 26; ++i) codes.push_back({static_cast<u16>(0x8281 + i), 0, 'a' + i});
  AddRun(&codes, 0x839F, Range(0x391, 0x3A9, 0x3A2));  // Greek capitals
  AddRun(&codes, 0x83BF, Range(0x3B1, 0x3C9, 0x3C2));  // Greek small letters
  std::vector<u32> upper = Range(0x410, 0x415), lower = Range(0x430, 0x435);
  // This letter stands seventh in the code row but outside the main run in Unicode, so it goes in
  // before the rest is appended.
  upper.push_back(0x401);
  lower.push_back(0x451);
  for (u32 c : Range(0x416, 0x42F)) upper.push_back(c);
  for (u32 c : Range(0x436, 0x44F)) lower.push_back(c);
  AddRun(&codes, 0x8440, upper);          // Cyrillic capitals
  AddRun(&codes, 0x8470, lower, 0x847F);  // Cyrillic small letters (0x7F is no second byte)
  return codes;
}

struct Rasteriser {
  stbtt_fontinfo font{};
  float scale = 0;
  int ascent = 0;

  // Draws the glyph into its cell of an 8-bit sheet; returns its advance, or
  // -1 when the font has no glyph for it.
  int Draw(u32 unicode, std::vector<u8>* sheet, int cellX, int cellY) const {
    // Index 0 is the font's own missing glyph; refusing it lets the caller draw the box instead.
    const int glyph = stbtt_FindGlyphIndex(&font, static_cast<int>(unicode));
    if (glyph == 0) return -1;
    int advance = 0, lsb = 0;
    stbtt_GetGlyphHMetrics(&font, glyph, &advance, &lsb);
    int x0, y0, x1, y1;
    stbtt_GetGlyphBitmapBox(&font, glyph, scale, scale, &x0, &y0, &x1, &y1);
    const int w = x1 - x0, h = y1 - y0;
    // A space has an empty box: nothing is drawn, but its advance still counts.
    if (w > 0 && h > 0) {
      std::vector<u8> bitmap(static_cast<size_t>(w * h));
      stbtt_MakeGlyphBitmap(&font, bitmap.data(), w, h, w, scale, scale, glyph);
      // A glyph that reaches left of its origin is shifted right to column 0 instead of entering
      // the cell on its left.
      const int left = x0 < 0 ? 0 : x0;
      for (int y = 0; y < h; ++y) {
        // y0 counts from the baseline and is negative above it. With an ascent of 14 and y0 of -10
        // the first bitmap row lands on cell row 4. Rows outside the cell are dropped here and
        // columns past it below, so neighbouring glyphs stay intact.
        const int sy = ascent + y0 + y;
        if (sy < 0 || sy >= kCellHeight) continue;
        for (int x = 0; x < w; ++x) {
          const int sx = left + x;
          if (sx >= kCellWidth) break;
          (*sheet)[static_cast<size_t>((cellY + sy) * kSheetWidth + cellX + sx)] = bitmap[static_cast<size_t>(y * w + x)];
        }
      }
    }
    // Rounded to the nearest pixel, then held to the cell width because nothing is drawn beyond
    // it.
    const int pixels = static_cast<int>(static_cast<float>(advance) * scale + 0.5f);
    return pixels > kCellWidth ? kCellWidth : pixels;
  }
};

// The fallback: a hollow box as tall as a capital letter.
int DrawFallback(std::vector<u8>* sheet, int cellX, int cellY, int ascent) {
  const int left = 2, right = 10, top = 3, bottom = ascent;
  for (int y = top; y <= bottom; ++y)
    for (int x = left; x <= right; ++x)
      if (y == top || y == bottom || x == left || x == right)
        (*sheet)[static_cast<size_t>((cellY + y) * kSheetWidth + cellX + x)] = 255;
  return 13;
}

// GX I8: tiles of 8 x 4 texels, row by row.
std::vector<u8> TileI8(const std::vector<u8>& linear, int width, int height) {
  // Needs a width that is a multiple of 8 and a height that is a multiple of 4, or the loops would
  // index past the sheet's edge. Output byte 8 is the texel at x 0, y 1, and byte 32 starts the
  // next tile at x 8, y 0.
  std::vector<u8> out(linear.size());
  size_t o = 0;
  for (int ty = 0; ty < height; ty += 4)
    for (int tx = 0; tx < width; tx += 8)
      for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 8; ++x) out[o++] = linear[static_cast<size_t>((ty + y) * width + tx + x)];
  return out;
}

u32 Align32(u32 v) { return (v + 31u) & ~31u; }

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: brisvane_romfont FONT.ttf OUTPUT.cpp\n");
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  std::vector<u8> ttf((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  Rasteriser r;
  // stb_truetype keeps a pointer to the data, so ttf must live as long as r.font is used. An
  // unreadable file leaves ttf empty and ends here too.
  if (ttf.empty() || !stbtt_InitFont(&r.font, ttf.data(), stbtt_GetFontOffsetForIndex(ttf.data(), 0))) {
    std::fprintf(stderr, "brisvane_romfont: %s is not a TrueType font\n", argv[1]);
    return 1;
  }
  r.scale = stbtt_ScaleForPixelHeight(&r.font, static_cast<float>(kCellHeight));
  int ascent = 0, descent = 0, gap = 0;
  stbtt_GetFontVMetrics(&r.font, &ascent, &descent, &gap);
  r.ascent = static_cast<int>(static_cast<float>(ascent) * r.scale + 0.5f);
  // The scale fits the font's ascent and descent into 18 pixels; taking the descent as what the
  // rounded ascent leaves keeps the two adding up to the cell height.
  const int descentPixels = kCellHeight - r.ascent;

  const std::vector<TwoByte> twoByte = TwoByteCodes();
  int drawnTwoByte = 0;
  for (const TwoByte& t : twoByte) drawnTwoByte += t.unicode != 0;
  // Glyph 0 is the fallback box, 1 to 224 are the one-byte codes and the drawn two-byte glyphs
  // follow from 225. That makes 1 + 224 + 114 = 339 glyphs in 22 rows, and a sheet 396 texels
  // high, already a multiple of the tile height 4.
  const int numGlyphs = 1 + (kLastChar - kFirstChar + 1) + drawnTwoByte;
  const int rows = (numGlyphs + kColumns - 1) / kColumns;
  int sheetHeight = rows * kCellHeight;
  sheetHeight = (sheetHeight + 3) & ~3;
  std::vector<u8> sheet(static_cast<size_t>(kSheetWidth * sheetHeight), 0);
  std::vector<u8> widths(static_cast<size_t>(numGlyphs), 0);

  auto cellOf = [&](int glyph, int* x, int* y) {
    *x = (glyph % kColumns) * kCellWidth;
    *y = (glyph / kColumns) * kCellHeight;
  };
  int cx, cy;
  cellOf(0, &cx, &cy);
  widths[0] = static_cast<u8>(DrawFallback(&sheet, cx, cy, r.ascent));
  // Draws one glyph and records its width. A zero character, as in the gaps of kCodePage80, or one
  // the font lacks gets the box and the box's width.
  auto place = [&](int glyph, u32 unicode) {
    cellOf(glyph, &cx, &cy);
    int advance = unicode != 0 ? r.Draw(unicode, &sheet, cx, cy) : -1;
    if (advance < 0) advance = DrawFallback(&sheet, cx, cy, r.ascent);
    widths[static_cast<size_t>(glyph)] = static_cast<u8>(advance);
  };
  for (int c = kFirstChar; c <= kLastChar; ++c) {
    // Only 0x80 to 0x9F need the table: for the other codes the code and the Unicode value agree.
    const u32 unicode = (c >= 0x80 && c < 0xA0) ? kCodePage80[c - 0x80] : static_cast<u32>(c);
    place(1 + c - kFirstChar, unicode);
  }
  std::vector<OSFontCode> codes(twoByte.size());
  int next = 1 + (kLastChar - kFirstChar + 1);
  for (size_t i = 0; i < twoByte.size(); ++i) {
    codes[i].code = twoByte[i].code;
    if (twoByte[i].unicode != 0) {
      place(next, twoByte[i].unicode);
      codes[i].glyph = static_cast<u16>(next++);
    } else {
      // 'A' is 0x41, so its full-width form points at glyph 1 + 0x41 - 0x20 = 34, the one already
      // placed for the one-byte code.
      codes[i].glyph = static_cast<u16>(1 + twoByte[i].oneByte - kFirstChar);
    }
  }
  for (size_t i = 1; i < codes.size(); ++i)
    if (codes[i].code.get() <= codes[i - 1].code.get()) {
      std::fprintf(stderr, "brisvane_romfont: code table out of order at %zu\n", i);
      return 1;
    }

  const u32 widthTable = sizeof(OSFontHeader);
  const u32 codeTable = widthTable + static_cast<u32>(widths.size());
  // The width table holds one byte per glyph, 339 here, so the code table has to be rounded up to
  // an even offset. The sheet then starts at a multiple of 32, in step with the alignas(32) of
  // kImage.
  const u32 codeTableAligned = (codeTable + 1u) & ~1u;
  const u32 sheetImage = Align32(codeTableAligned + static_cast<u32>(codes.size() * sizeof(OSFontCode)));
  const u32 imageSize = sheetImage + static_cast<u32>(sheet.size());
  if (imageSize > OS_FONT_SIZE_ANSI) {
    std::fprintf(stderr, "brisvane_romfont: the image (%u bytes) does not fit the font buffer\n", imageSize);
    return 1;
  }
  std::vector<u8> image(imageSize, 0);
  OSFontHeader header{};
  header.fontType = OS_FONT_ENCODE_ANSI;
  header.firstChar = kFirstChar;
  header.lastChar = kLastChar;
  header.invalidChar = 0;
  header.ascent = static_cast<u16>(r.ascent);
  header.descent = static_cast<u16>(descentPixels);
  header.width = kCellWidth;
  header.leading = static_cast<u16>(kCellHeight + 2);
  header.cellWidth = kCellWidth;
  header.cellHeight = kCellHeight;
  header.sheetSize = static_cast<u32>(sheet.size());
  header.sheetFormat = GX_TF_I8;
  header.sheetColumn = kColumns;
  header.sheetRow = static_cast<u16>(rows);
  header.sheetWidth = kSheetWidth;
  header.sheetHeight = static_cast<u16>(sheetHeight);
  header.numGlyphs = static_cast<u16>(numGlyphs);
  header.numCodes = static_cast<u16>(codes.size());
  header.widthTable = widthTable;
  header.codeTable = codeTableAligned;
  header.sheetImage = sheetImage;
  header.imageSize = imageSize;
  std::memcpy(image.data(), &header, sizeof header);
  std::memcpy(image.data() + widthTable, widths.data(), widths.size());
  std::memcpy(image.data() + codeTableAligned, codes.data(), codes.size() * sizeof(OSFontCode));
  // Tiling waits until all glyphs are drawn, since Draw and DrawFallback address the sheet as
  // plain rows. It keeps the byte count, so the offsets computed above still hold.
  const std::vector<u8> tiled = TileI8(sheet, kSheetWidth, sheetHeight);
  std::memcpy(image.data() + sheetImage, tiled.data(), tiled.size());

  std::string text =
      "// Made by brisvane_romfont from a TrueType font at build time.\n"
      "#include \"host/osfont.h\"\n\nnamespace {\nalignas(32) const u8 kImage[] = {\n";
  char buf[8];
  for (size_t i = 0; i < image.size(); ++i) {
    std::snprintf(buf, sizeof buf, "%u,", image[i]);
    text += buf;
    if (i % 32 == 31) text += '\n';
  }
  text += "\n};\n}  // namespace\n\nnamespace host {\nconst u8* RomFontImage() { return kImage; }\n"
          "u32 RomFontImageSize() { return sizeof kImage; }\n}  // namespace host\n";
  std::ofstream out(argv[2], std::ios::binary);
  out << text;
  if (!out) {
    std::fprintf(stderr, "brisvane_romfont: cannot write %s\n", argv[2]);
    return 1;
  }
  return 0;
}
