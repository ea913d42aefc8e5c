#include "render/homemenufont.h"

#include <algorithm>
#include <iterator>
#include <string_view>

#include "host/input/typedtext.h"
#include "render/gl/gl.h"

namespace {

// Rows from the top; bit 4 is the leftmost pixel.
using Rows = u8[7];
constexpr Rows kLetters[26] = {
    {14, 17, 17, 31, 17, 17, 17}, {30, 17, 17, 30, 17, 17, 30}, {14, 17, 16, 16, 16, 17, 14},
    {30, 17, 17, 17, 17, 17, 30}, {31, 16, 16, 30, 16, 16, 31}, {31, 16, 16, 30, 16, 16, 16},
    {14, 17, 16, 23, 17, 17, 15}, {17, 17, 17, 31, 17, 17, 17}, {14, 4, 4, 4, 4, 4, 14},
    {7, 2, 2, 2, 2, 18, 12},      {17, 18, 20, 24, 20, 18, 17}, {16, 16, 16, 16, 16, 16, 31},
    {17, 27, 21, 21, 17, 17, 17}, {17, 17, 25, 21, 19, 17, 17}, {14, 17, 17, 17, 17, 17, 14},
    {30, 17, 17, 30, 16, 16, 16}, {14, 17, 17, 17, 21, 18, 13}, {30, 17, 17, 30, 20, 18, 17},
    {15, 16, 16, 14, 1, 1, 30},   {31, 4, 4, 4, 4, 4, 4},       {17, 17, 17, 17, 17, 17, 14},
    {17, 17, 17, 17, 17, 10, 4},  {17, 17, 17, 21, 21, 21, 10}, {17, 17, 10, 4, 10, 17, 17},
    {17, 17, 10, 4, 4, 4, 4},     {31, 1, 2, 4, 8, 16, 31},
};
constexpr Rows kDigits[10] = {
    {14, 17, 19, 21, 25, 17, 14}, {4, 12, 4, 4, 4, 4, 14},   {14, 17, 1, 2, 4, 8, 31},
    {30, 1, 1, 14, 1, 1, 30},     {2, 6, 10, 18, 31, 2, 2},  {31, 16, 30, 1, 1, 17, 14},
    {6, 8, 16, 30, 17, 17, 14},   {31, 1, 2, 4, 8, 8, 8},    {14, 17, 17, 14, 17, 17, 14},
    {14, 17, 17, 15, 1, 2, 12},
};
constexpr Rows kSharpS = {14, 17, 17, 22, 17, 17, 22};
constexpr Rows kHyphen = {0, 0, 0, 14, 0, 0, 0};
constexpr Rows kApostrophe = {4, 4, 8, 0, 0, 0, 0};
constexpr Rows kBlank = {};

// The mark of an accented letter: two rows above the letter, one row of
// space between (a cedilla: two rows under it).
enum class Mark : u8 { kNone, kGrave, kAcute, kCircumflex, kTilde, kDiaeresis, kRing, kCedilla };
constexpr u8 kMarkRows[][2] = {
    {0, 0}, {8, 4}, {2, 4}, {4, 10}, {13, 22}, {0, 10}, {14, 10}, {4, 8},
};
static_assert(std::size(kMarkRows) == static_cast<size_t>(Mark::kCedilla) + 1, "a row pair for each mark");

// The capitals of the Latin-1 letters with marks (the small ones are drawn
// as these, as the plain letters are).
struct Accented {
  u32 code;
  char letter;
  Mark mark;
};
constexpr Accented kAccented[] = {
    {0xC0, 'A', Mark::kGrave},     {0xC1, 'A', Mark::kAcute},      {0xC2, 'A', Mark::kCircumflex},
    {0xC3, 'A', Mark::kTilde},     {0xC4, 'A', Mark::kDiaeresis},  {0xC5, 'A', Mark::kRing},
    {0xC7, 'C', Mark::kCedilla},   {0xC8, 'E', Mark::kGrave},      {0xC9, 'E', Mark::kAcute},
    {0xCA, 'E', Mark::kCircumflex}, {0xCB, 'E', Mark::kDiaeresis}, {0xCC, 'I', Mark::kGrave},
    {0xCD, 'I', Mark::kAcute},     {0xCE, 'I', Mark::kCircumflex}, {0xCF, 'I', Mark::kDiaeresis},
    {0xD1, 'N', Mark::kTilde},     {0xD2, 'O', Mark::kGrave},      {0xD3, 'O', Mark::kAcute},
    {0xD4, 'O', Mark::kCircumflex}, {0xD5, 'O', Mark::kTilde},     {0xD6, 'O', Mark::kDiaeresis},
    {0xD9, 'U', Mark::kGrave},     {0xDA, 'U', Mark::kAcute},      {0xDB, 'U', Mark::kCircumflex},
    {0xDC, 'U', Mark::kDiaeresis}, {0xDD, 'Y', Mark::kAcute},      {0x178, 'Y', Mark::kDiaeresis},
};

struct Glyph {
  const u8* rows = nullptr;  // null: a character the font lacks
  Mark mark = Mark::kNone;
};

// The capital of a small letter of Latin-1 (or of Latin Extended-A's Ÿ).
u32 Capital(u32 code) {
  if (code >= 'a' && code <= 'z') return code - 0x20;
  if (code >= 0xE0 && code <= 0xFE && code != 0xF7) return code - 0x20;  // not ÷
  if (code == 0xFF) return 0x178;                                         // ÿ
  return code;
}

Glyph GlyphOf(u32 code) {
  if (code == 0xDF || code == 0x1E9E) return {kSharpS};  // ß and its capital
  code = Capital(code);
  if (code >= 'A' && code <= 'Z') return {kLetters[code - 'A']};
  if (code >= '0' && code <= '9') return {kDigits[code - '0']};
  if (code == ' ') return {kBlank};
  if (code == '-') return {kHyphen};
  if (code == '\'') return {kApostrophe};
  for (const Accented& a : kAccented)
    if (a.code == code) return {kLetters[a.letter - 'A'], a.mark};
  return {};
}

// The menu's words are short: longer texts are cut.
constexpr int kMaxCharacters = 64;

// The code points of UTF-8 text (at most kMaxCharacters); -1 when the text is
// not UTF-8.
int Decode(const char* text, u32 (&codes)[kMaxCharacters]) {
  const int count = host::TypedText::DecodeUtf8(std::string_view(text), codes, kMaxCharacters);
  return count < 0 ? -1 : std::min(count, kMaxCharacters);
}

void Pixel(f32 x, f32 y, f32 z, f32 pixel) {
  glVertex3f(x, y, z);
  glVertex3f(x + pixel, y, z);
  glVertex3f(x + pixel, y + pixel, z);
  glVertex3f(x, y + pixel, z);
}

// Draws rows of a glyph cell; row 0 is the letter's top, negative rows are
// above it and rows past 6 under the line.
void DrawRows(const u8* rows, int count, int firstRow, f32 left, f32 y, f32 z, f32 pixel) {
  for (int i = 0; i < count; ++i) {
    for (int col = 0; col < 5; ++col) {
      if (!(rows[i] & (16 >> col))) continue;
      Pixel(left + static_cast<f32>(col) * pixel, y + static_cast<f32>(6 - firstRow - i) * pixel, z, pixel);
    }
  }
}

}  // namespace

bool HomeMenuFont_CanDraw(const char* text) {
  u32 codes[kMaxCharacters];
  const int count = Decode(text, codes);
  if (count < 0) return false;
  return std::all_of(codes, codes + count, [](u32 code) { return GlyphOf(code).rows != nullptr; });
}

f32 HomeMenuFont_Width(const char* text, f32 pixel) {
  u32 codes[kMaxCharacters];
  const int count = Decode(text, codes);
  return count <= 0 ? 0.0f : (static_cast<f32>(count) * 6.0f - 1.0f) * pixel;
}

void HomeMenuFont_Draw(const char* text, f32 x, f32 y, f32 z, f32 pixel) {
  u32 codes[kMaxCharacters];
  const int count = Decode(text, codes);
  glBegin(GX_QUADS);
  for (int i = 0; i < count; ++i) {
    const Glyph glyph = GlyphOf(codes[i]);
    if (glyph.rows == nullptr) continue;
    const f32 left = x + static_cast<f32>(i) * 6.0f * pixel;
    DrawRows(glyph.rows, 7, 0, left, y, z, pixel);
    const u8* mark = kMarkRows[static_cast<int>(glyph.mark)];
    DrawRows(mark, 2, glyph.mark == Mark::kCedilla ? 7 : -3, left, y, z, pixel);
  }
  glEnd();
}
