/*
 * Rasterises a TrueType font into a texture and derives the texture record, descriptor text and
 * metrics from the result. Rasterising first places a rectangle for each glyph, which fixes the
 * texture height, and only then draws into them. Rectangles and drawing use the same character
 * advances, so the two must change together. The glyph lists at the end supply the codes and
 * characters, and their order becomes the glyph order in the descriptor rows and metrics.
 */
#include "tools/discwriter/fontwriter.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>

#define STB_TRUETYPE_IMPLEMENTATION
#include <stb/stb_truetype.h>

namespace discwriter {

namespace {

constexpr u32 kTextureWidth = 256;
constexpr s32 kPadding = 1;  // texels between glyphs, so that filtering keeps to a glyph

struct Loaded {
  // stb_truetype keeps a pointer into these bytes, so they must stay unchanged while info is in
  // use; a copy of Loaded would still read the original's bytes.
  std::vector<u8> ttf;
  stbtt_fontinfo info{};
  f32 scale = 0.0f;
  // Pixels from the top of a line down to its baseline.
  s32 ascent = 0;
};

// Sums the scaled advances and rounds once at the end, without kerning. A fallback box takes three
// fifths of the line height, 14 texels for 24. At least 1 is returned, so a rectangle is never
// inverted.
s32 DrawnWidth(const Loaded& font, const FontGlyphSource& glyph, s32 lineHeight) {
  if (glyph.drawn.empty()) return std::max(1, lineHeight * 3 / 5);
  f32 pen = 0.0f;
  for (char32_t c : glyph.drawn) {
    int advance = 0, lsb = 0;
    stbtt_GetCodepointHMetrics(&font.info, static_cast<int>(c), &advance, &lsb);
    pen += static_cast<f32>(advance) * font.scale;
  }
  return std::max(1, static_cast<s32>(std::lround(pen)));
}

void Plot(Image* image, s32 x, s32 y, u8 coverage) {
  if (x < 0 || y < 0 || x >= static_cast<s32>(image->width) || y >= static_cast<s32>(image->height)) return;
  u8* texel = &image->rgba[(static_cast<size_t>(y) * image->width + static_cast<size_t>(x)) * 4];
  // Keeps the larger coverage, so characters that overlap within a symbol do not erase each other.
  texel[3] = std::max(texel[3], coverage);
}

void DrawBox(Image* image, const FontGlyphRect& r) {
  // Leaves a margin inside the rectangle: one with corners 1, 1 and 14, 24 gets an outline from 2,
  // 5 to 13, 22.
  const s32 left = r.left + 1, right = r.right - 1, top = r.top + (r.bottom - r.top) / 5, bottom = r.bottom - 2;
  for (s32 y = top; y <= bottom; ++y)
    for (s32 x = left; x <= right; ++x)
      if (y == top || y == bottom || x == left || x == right) Plot(image, x, y, 255);
}

void DrawGlyph(const Loaded& font, const FontGlyphSource& glyph, const FontGlyphRect& r, Image* image) {
  if (glyph.drawn.empty()) {
    DrawBox(image, r);
    return;
  }
  f32 pen = 0.0f;
  for (char32_t c : glyph.drawn) {
    const int index = stbtt_FindGlyphIndex(&font.info, static_cast<int>(c));
    int advance = 0, lsb = 0;
    stbtt_GetGlyphHMetrics(&font.info, index, &advance, &lsb);
    int x0, y0, x1, y1;
    stbtt_GetGlyphBitmapBox(&font.info, index, font.scale, font.scale, &x0, &y0, &x1, &y1);
    const int w = x1 - x0, h = y1 - y0;
    // Index 0 means the font lacks the character. It is left blank, as is a space with its empty
    // box, but the pen still advances by its width.
    if (index != 0 && w > 0 && h > 0) {
      std::vector<u8> bitmap(static_cast<size_t>(w) * static_cast<size_t>(h));
      stbtt_MakeGlyphBitmap(&font.info, bitmap.data(), w, h, w, font.scale, font.scale, index);
      const s32 originX = r.left + static_cast<s32>(std::lround(pen)) + x0;
      // y grows downward and y0 is negative above the baseline: with an ascent of 22 and a y0 of
      // -17 the bitmap starts 5 rows below the top.
      const s32 originY = r.top + font.ascent + y0;
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
          const s32 px = originX + x;
          // Strokes may reach beyond their advance; clipping to the rectangle, edges included,
          // keeps them out of neighbouring glyphs.
          if (px < r.left || px > r.right || originY + y < r.top || originY + y > r.bottom) continue;
          Plot(image, px, originY + y, bitmap[static_cast<size_t>(y * w + x)]);
        }
    }
    pen += static_cast<f32>(advance) * font.scale;
  }
}

FontGlyphSource Glyph(u32 code, std::u32string drawn) { return FontGlyphSource{code, std::move(drawn)}; }

}  // namespace

bool RasteriseFont(const FontSource& source, FontBitmap* out, std::string* error) {
  auto fail = [&](const std::string& why) {
    if (error != nullptr) *error = source.ttfPath + ": " + why;
    return false;
  };
  if (source.glyphs.empty() || source.glyphs.size() > FONT_NUM_GLYPHS) return fail("a font holds 1 to 320 glyphs");
  Loaded font;
  std::ifstream in(source.ttfPath, std::ios::binary);
  font.ttf.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  // A file that cannot be opened leaves ttf empty and ends here too, before stb_truetype reads
  // from it.
  if (font.ttf.empty() || stbtt_GetFontOffsetForIndex(font.ttf.data(), 0) < 0 ||
      !stbtt_InitFont(&font.info, font.ttf.data(), stbtt_GetFontOffsetForIndex(font.ttf.data(), 0)))
    return fail("not a TrueType font");
  // Scales the span from ascent to descent, without the line gap, to pixelHeight.
  font.scale = stbtt_ScaleForPixelHeight(&font.info, source.pixelHeight);
  int ascent = 0, descent = 0, gap = 0;
  stbtt_GetFontVMetrics(&font.info, &ascent, &descent, &gap);
  font.ascent = static_cast<s32>(std::lround(static_cast<f32>(ascent) * font.scale));
  const s32 lineHeight = static_cast<s32>(std::ceil(source.pixelHeight));

  // Rows of glyphs, left to right.
  out->glyphs.clear();
  s32 x = kPadding, y = kPadding;
  for (const FontGlyphSource& g : source.glyphs) {
    const s32 w = DrawnWidth(font, g, lineHeight);
    if (w + 2 * kPadding > static_cast<s32>(kTextureWidth)) return fail("a glyph is wider than the texture");
    // Wraps when the glyph and its right padding would pass the edge. Glyphs 14 wide start at 1,
    // 16, 31 and so on to 241, which makes 17 in a row; with 24 high lines the next row starts at
    // y 26.
    if (x + w + kPadding > static_cast<s32>(kTextureWidth)) {
      x = kPadding;
      y += lineHeight + kPadding;
    }
    out->glyphs.push_back({g.code, x, y, x + w - 1, y + lineHeight - 1});
    x += w + kPadding;
  }
  // The smallest power of two from 4 up that holds the rows and the bottom padding: three rows of
  // 24 need 76 texels and get 128.
  u32 height = 4;
  while (height < static_cast<u32>(y + lineHeight + kPadding)) height *= 2;
  if (height > 1024) return fail("the glyphs do not fit a 256 x 1024 texture");
  out->image.width = kTextureWidth;
  out->image.height = height;
  out->image.rgba.assign(static_cast<size_t>(kTextureWidth) * height * 4, 0);
  // Transparent texels are white as well, so filtering at a glyph's edge does not blend in black.
  for (size_t i = 0; i < out->image.rgba.size(); i += 4) out->image.rgba[i] = out->image.rgba[i + 1] = out->image.rgba[i + 2] = 255;
  for (size_t i = 0; i < source.glyphs.size(); ++i) DrawGlyph(font, source.glyphs[i], out->glyphs[i], &out->image);
  return true;
}

std::vector<u8> FontTexRomBytes(const FontBitmap& font, std::string* error) {
  TexRomSpec texture;
  texture.format = TexRomFormat::IA8;
  return TexRomBytes(font.image, texture, error);
}

std::string FontDescriptorText(const std::string& name, const std::string& texture, const FontBitmap& font) {
  std::string text = "<font name=\"" + name + "\" texture=\"" + texture + "\">\n";
  // Large enough for the fixed text and five numbers of at most 11 characters each.
  char row[128];
  for (const FontGlyphRect& g : font.glyphs) {
    // "st" is left, right, top, bottom.
    std::snprintf(row, sizeof row, "  <char id=\"%u\" st=\"%d %d %d %d\"/>\n", g.code, g.left, g.right, g.top, g.bottom);
    text += row;
  }
  return text + "</font>\n";
}

std::vector<MyBitmapST> FontMetrics(const FontBitmap& font) {
  // Indexed by glyph number, not by character code.
  std::vector<MyBitmapST> metrics(FONT_NUM_GLYPHS);
  for (MyBitmapST& m : metrics) m.code = 0, m.s0 = 0.0f, m.t0 = 0.0f, m.s1 = 0.0f, m.t1 = 0.0f;
  for (size_t i = 0; i < font.glyphs.size() && i < FONT_NUM_GLYPHS; ++i) {
    const FontGlyphRect& g = font.glyphs[i];
    metrics[i].code = g.code;
    metrics[i].s0 = Font_TexelToST(static_cast<f32>(g.left), font.image.width);
    // The right edge is inclusive, so one is added to reach the far side of the last texel: texels
    // 1 to 14 span 1 to 15. The bottom edge is treated alike.
    metrics[i].s1 = Font_TexelToST(static_cast<f32>(g.right + 1), font.image.width);
    metrics[i].t0 = Font_TexelToST(static_cast<f32>(g.top), font.image.height);
    metrics[i].t1 = Font_TexelToST(static_cast<f32>(g.bottom + 1), font.image.height);
  }
  return metrics;
}

// Gives 1 + 95 + 96 = 192 glyphs, within the limit of 320. The codes from 0x80 to 0x9F are control
// characters and are left out.
std::vector<FontGlyphSource> Latin1FontGlyphs() {
  std::vector<FontGlyphSource> glyphs{Glyph(0x7F, U"")};
  for (u32 c = 0x20; c <= 0x7E; ++c) glyphs.push_back(Glyph(c, std::u32string(1, static_cast<char32_t>(c))));
  for (u32 c = 0xA0; c <= 0xFF; ++c) glyphs.push_back(Glyph(c, std::u32string(1, static_cast<char32_t>(c))));
  return glyphs;
}

std::vector<FontGlyphSource> GreekFontGlyphs() {
  std::vector<FontGlyphSource> glyphs{Glyph(0x7F, U"")};
  for (u32 c = 0x20; c <= 0x7E; ++c) glyphs.push_back(Glyph(c, std::u32string(1, static_cast<char32_t>(c))));
  // ISO 8859-7: Latin-1 where it agrees, the Greek letters from 0xB4 on.
  const u32 upper[][2] = {{0xA1, 0x2018}, {0xA2, 0x2019}, {0xA4, 0x20AC}, {0xA5, 0x20AF}, {0xAA, 0x37A}, {0xAF, 0x2015}};
  for (u32 c = 0xA0; c <= 0xFE; ++c) {
    if (c == 0xAE || c == 0xD2) continue;  // not in the code page
    u32 unicode = c;
    for (const auto& pair : upper)
      if (pair[0] == c) unicode = pair[1];
    // The Greek block lies 0x2D0 above its bytes, so 0xC1 becomes U+0391, capital alpha. The three
    // exceptions keep their Latin-1 characters, and the codes in the table are all below 0xB4, so
    // the two steps never meet.
    if (c >= 0xB4 && c != 0xB7 && c != 0xBB && c != 0xBD) unicode = c + 0x2D0;
    glyphs.push_back(Glyph(c, std::u32string(1, static_cast<char32_t>(unicode))));
  }
  return glyphs;
}

std::vector<FontGlyphSource> KanaFontGlyphs() {
  // The space is listed by itself because the rule below would turn 0x20 into U+3020.
  std::vector<FontGlyphSource> glyphs{Glyph(0x7F, U""), Glyph(0x20, U" ")};
  auto kana = [&](u32 from, u32 to) {
    for (u32 b = from; b <= to; ++b) glyphs.push_back(Glyph(b, std::u32string(1, static_cast<char32_t>(0x3000 + b))));
  };
  kana(0x01, 0x02);
  kana(0x0C, 0x0D);
  kana(0x41, 0x96);
  kana(0x9B, 0x9C);
  kana(0xA1, 0xFC);
  return glyphs;
}

std::vector<FontGlyphSource> ButtonFontGlyphs() {
  // Glyph numbers and codes part after 4: code 16 is glyph 5. OFF, ON and the labels from L1 to R2
  // are drawn side by side in one rectangle.
  return {Glyph(0x7F, U""),      Glyph(1, U"\u2715"),  Glyph(2, U"\u25A1"),  Glyph(3, U"\u25B3"),
          Glyph(4, U"\u25CB"),   Glyph(16, U"\u2190"), Glyph(17, U"\u2196"), Glyph(18, U"\u2191"),
          Glyph(19, U"\u2197"),  Glyph(20, U"\u2192"), Glyph(21, U"\u2198"), Glyph(22, U"\u2193"),
          Glyph(23, U"\u2199"),  Glyph(24, U"OFF"),    Glyph(25, U"ON"),     Glyph(26, U"L1"),
          Glyph(27, U"L2"),      Glyph(28, U"R1"),     Glyph(29, U"R2")};
}

std::string DefaultFontPath() {
#ifdef BRISVANE_FONT_TTF
  // A path defined at build time, which must be a string literal, takes the place of the system
  // path below.
  return BRISVANE_FONT_TTF;
#else
  return "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
#endif
}

std::string KanaFontPath() {
#ifdef BRISVANE_KANA_FONT_TTF
  return BRISVANE_KANA_FONT_TTF;
#else
  return "/usr/share/fonts/truetype/vlgothic/VL-Gothic-Regular.ttf";
#endif
}

}  // namespace discwriter
