#include "render/fontset.h"

#include <cstdint>

#include "core/crc32.h"
#include "core/database.h"
#include "core/sniphash.h"
#include "core/snipheap.h"
#include "host/os.h"
#include "render/core/texrom.h"

namespace {

u32 FontsetNameId(const Fontset* fontset) { return fontset->nameId; }

u32 GlyphIndex(const FontPage* page, u32 code) {
  return static_cast<u32>(reinterpret_cast<std::uintptr_t>(HashTab_Find(page->codes, code)));
}

// A character the font cannot draw is said once per font and character
// (drawing happens on the main thread alone): it shows as nothing.
void ReportMissingGlyph(const Fontset* fontset, u32 code) {
  constexpr int kMaxReported = 64;
  static u32 reported[kMaxReported][2];
  static int count = 0;
  for (int i = 0; i < count; ++i) {
    if (reported[i][0] == fontset->nameId && reported[i][1] == code) return;
  }
  if (count == kMaxReported) return;
  reported[count][0] = fontset->nameId;
  reported[count][1] = code;
  ++count;
  OSReport("Fontset: the font 0x%08x has no glyph for the character 0x%02X; it is drawn as nothing\n",
           static_cast<unsigned>(fontset->nameId), static_cast<unsigned>(code));
}

// A texture coordinate of a font's metrics held to 0..1 (NaN to 0): the
// metrics come from font files, and no glyph lies outside its texture.
f32 Unit(f32 v) { return v >= 0.0f ? (v <= 1.0f ? v : 1.0f) : 0.0f; }

}  // namespace

f32 Font_TexelToST(f32 texel, u32 size) {
  if (size == 0) return 0.0f;
  // Rectangles come from font files: an edge outside the texture is held to it.
  const f32 held = texel >= 0.0f ? (texel <= static_cast<f32>(size) ? texel : static_cast<f32>(size)) : 0.0f;
  const s32 t = static_cast<s32>(held);
  return static_cast<f32>(static_cast<s32>(static_cast<u32>(t) << 10) / static_cast<s32>(size)) / 1024.0f;
}

FontPage* FontPage_New2(u32 user, TexRom* texture, u32 textureName, const MyBitmapST* metrics) {
  auto* page = static_cast<FontPage*>(_Mem_AllocAlign(sizeof(FontPage), ALIGN_16));
  if (page == nullptr) return nullptr;
  page->widths = static_cast<f32*>(_Mem_Alloc(FONT_NUM_GLYPHS * sizeof(f32)));
  page->codes = HashTab_New(FONT_NUM_GLYPHS);
  if (page->widths == nullptr || page->codes == nullptr) {
    Mem_Free(page->widths);
    if (page->codes != nullptr) HashTab_Delete(page->codes);
    Mem_Free(page);
    return nullptr;
  }
  HashTab_DuplicatesDisable(page->codes);
  page->flags = FONTPAGE_OWNS_WIDTHS;
  page->user = user;
  page->textureName = textureName;
  page->texture = texture;
  page->metrics = metrics;
  page->glyphST = page->glyphTable;
  const f32 width = texture != nullptr ? texture->width.get() : 0.0f;
  const f32 height = texture != nullptr ? texture->height.get() : 0.0f;
  page->gridWidth = 1;
  page->gridHeight = static_cast<s32>(height * (Unit(metrics[0].t1.get()) - Unit(metrics[0].t0.get())));
  for (u32 i = 0; i < FONT_NUM_GLYPHS; ++i) {
    const MyBitmapST& m = metrics[i];
    const f32 s0 = Unit(m.s0.get()), t0 = Unit(m.t0.get()), s1 = Unit(m.s1.get()), t1 = Unit(m.t1.get());
    page->widths[i] = width * (s1 - s0);
    const f32 corners[6][2] = {{s0, t0}, {s0, t1}, {s1, t0}, {s0, t1}, {s1, t1}, {s1, t0}};
    for (int c = 0; c < 6; ++c) {
      page->glyphTable[i].corner[c].s = corners[c][0];
      page->glyphTable[i].corner[c].t = corners[c][1];
    }
    HashTab_Insert(page->codes, m.code.get(), reinterpret_cast<void*>(static_cast<std::uintptr_t>(i)));
  }
  return page;
}

void FontPage_Delete(FontPage* page) {
  if (page == nullptr) return;
  if ((page->flags & FONTPAGE_OWNS_WIDTHS) != 0) Mem_Free(page->widths);
  HashTab_Delete(page->codes);
  Mem_Free(page);
}

const FontGlyphST* FontPage_CharST(const FontPage* page, u32 code) { return &page->glyphST[GlyphIndex(page, code)]; }
f32 FontPage_SpaceX(const FontPage* page, u32 code) { return page->widths[GlyphIndex(page, code)]; }
s32 FontPage_GridW(const FontPage* page) { return page->gridWidth; }
s32 FontPage_GridH(const FontPage* page) { return page->gridHeight; }

bool Fontset_IsButtonCode(u32 code) { return (code >= 1 && code <= 4) || (code >= 16 && code <= 29); }

Fontset* Fontset_New2(const char* name, TexRom* texture, int textureName, const MyBitmapST* metrics) {
  auto* fontset = static_cast<Fontset*>(_Mem_Alloc(sizeof(Fontset)));
  if (fontset == nullptr) return nullptr;
  fontset->nameId = Halvoran::Crc32(name).Value();
  fontset->lineFactor = FONTSET_LINE_FACTOR;
  fontset->page1 = nullptr;
  fontset->page0 = FontPage_New2(0, texture, static_cast<u32>(textureName), metrics);
  if (fontset->page0 == nullptr) {
    Mem_Free(fontset);
    return nullptr;
  }
  return fontset;
}

void Fontset_SetPage1(Fontset* fontset, TexRom* texture, int textureName, const MyBitmapST* metrics) {
  if (fontset == nullptr) return;
  fontset->page1 = FontPage_New2(0, texture, static_cast<u32>(textureName), metrics);
}

void Fontset_Delete(Fontset* fontset) {
  if (fontset == nullptr) return;
  FontPage_Delete(fontset->page0);
  FontPage_Delete(fontset->page1);
  Mem_Free(fontset);
}

FontPage* Fontset_GetPage(const Fontset* fontset, int i) { return i == 0 ? fontset->page0 : fontset->page1; }

void Fontset_GetChar(const Fontset* fontset, int code, CharInfo* out) {
  const u32 c = static_cast<u32>(code);
  // A button code of a set without a button page is drawn from its text page.
  const FontPage* page = Fontset_IsButtonCode(c) && fontset->page1 != nullptr ? fontset->page1 : fontset->page0;
  // One look-up for the glyph's width and corners. A code the page has no
  // glyph for finds glyph 0 (the table's values are indices, and 0 is also
  // "not found"); glyph 0 itself has its own code.
  const u32 glyph = GlyphIndex(page, c);
  if (glyph == 0 && page->metrics[0].code.get() != c) ReportMissingGlyph(fontset, c);
  out->textureName = page->textureName;
  out->gridWidth = static_cast<f32>(page->gridWidth);
  out->advance = static_cast<f32>(page->gridWidth) * page->widths[glyph];
  out->st = &page->glyphST[glyph];
}

f32 Fontset_CharW(const Fontset* fontset, int code) {
  const FontPage* page = fontset->page0;
  return static_cast<f32>(page->gridWidth) * FontPage_SpaceX(page, static_cast<u32>(code));
}

void Fontset_InstallDatabaseHooks() {
  static const DatabaseFontHooks hooks = {FontsetNameId, Fontset_Delete};
  Database_SetFontHooks(&hooks);
}
