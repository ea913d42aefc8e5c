/*
 * Lays out and draws a string glyph by glyph in one font set. TexStr_CalcSize walks the text once
 * for its width and height, MeasureAndPlace turns these and the alignment into the top left
 * corner, and TexStr_RenderSJIS walks the text again from there, moving a pen to the right and
 * down. Bounds and drawing share the same placement step, so the box matches the place where the
 * text starts. Measuring writes width and height into the string itself, even when only the bounds
 * are asked for.
 */
#include "render/texstr.h"

#include <cmath>

#include "core/snipheap.h"
#include "render/core/vtxheap.h"
#include "render/fontset.h"
#include "render/gl/gl.h"

namespace {

// The capital of a Latin-1 letter (a to z, and the accented letters from
// 0xE0, but for the division sign 0xF7, whose place among the capitals is
// the multiplication sign's); ß and ÿ have none in Latin-1.
u32 UpperCase(u32 code) {
  if ((code >= 0x61 && code <= 0x7A) || (code >= 0xE0 && code <= 0xFE && code != 0xF7)) return code - 0x20;
  return code;
}

// (int)(factor x grid height x vertical scale - 0.5): a page's line height.
int PageLineHeight(const Fontset* fontset, const FontPage* page, f32 scaleY) {
  // The cast cuts towards zero after the half is taken off: factor 1, grid height 32 and scale 1
  // give 31.5 and so 31.
  return static_cast<int>(fontset->lineFactor * static_cast<f32>(FontPage_GridH(page)) * scaleY - 0.5f);
}

// Measures the text (TexStr_CalcSize) and gives the top left corner of its
// box: the anchor moved by the alignment.
void MeasureAndPlace(TexStr* str, int lineHeight, int caseSensitive, f32* left, f32* top) {
  TexStr_CalcSize(str, lineHeight, caseSensitive);
  // Anchor and offsets are cut to whole units, so the corner is whole too: x 100.7 with a width of
  // 51, centred, gives 100 - 25 = 75.
  f32 x = static_cast<f32>(static_cast<int>(str->x));
  f32 y = static_cast<f32>(static_cast<int>(str->y));
  const u32 h = str->flags & TEXSTR_ALIGN_HMASK, v = str->flags & TEXSTR_ALIGN_VMASK;
  if (h == TEXSTR_ALIGN_RIGHT) x -= str->width;
  else if (h != TEXSTR_ALIGN_LEFT) x -= static_cast<f32>(static_cast<int>(0.5f * str->width));
  // The y axis points up and the result is the top edge, so text standing on its anchor has its
  // top one height above it.
  if (v == TEXSTR_ALIGN_BOTTOM) y += str->height;
  else if (v != TEXSTR_ALIGN_TOP) y += static_cast<f32>(static_cast<int>(0.5f * str->height));
  *left = x;
  *top = y;
}

struct SavedState {
  u8 texturing, culling, blending;
};

// Has to be paired with EndGlyphs. Only the three switches are saved; the blend function, depth
// writes and the texture coordinate array are left at fixed values by EndGlyphs.
SavedState BeginGlyphs() {
  const SavedState saved = {glIsEnabled(GL_TEXTURE_2D), glIsEnabled(GL_CULL_FACE), glIsEnabled(GL_BLEND)};
  glEnable(GL_TEXTURE_2D);
  glDisable(GL_CULL_FACE);
  glEnable(GL_BLEND);
  glBlendFunc(GX_BL_SRCALPHA, GX_BL_INVSRCALPHA);
  glDepthMask(0);
  glEnableClientState(GL_TEXTURE_COORD_ARRAY);
  return saved;
}

void EndGlyphs(const SavedState& saved) {
  glDisableClientState(GL_TEXTURE_COORD_ARRAY);
  glBlendFunc(GX_BL_SRCALPHA, GX_BL_INVSRCALPHA);
  if (!saved.blending) glDisable(GL_BLEND);
  if (!saved.texturing) glDisable(GL_TEXTURE_2D);
  if (saved.culling) glEnable(GL_CULL_FACE);
  glDepthMask(1);
}

void DrawGlyph(const CharInfo& info, f32 x, f32 y, f32 z, f32 w, f32 h) {
  GXVec3* v = nullptr;
  VtxHeap_AllocV(6, 6, &v);
  // Without vertex memory this glyph is left out; the caller still moves the pen, so the rest keep
  // their places.
  if (v == nullptr) return;
  // Two triangles that share the diagonal from bottom left to top right, hanging down from y. The
  // six texture coordinates of the glyph are read in this same order.
  const f32 corners[6][2] = {{x, y}, {x, y - h}, {x + w, y}, {x, y - h}, {x + w, y - h}, {x + w, y}};
  for (int i = 0; i < 6; ++i) {
    v[i].x = corners[i][0];
    v[i].y = corners[i][1];
    v[i].z = z;
  }
  glBindTexture(GL_TEXTURE_2D, info.textureName);
  glVertexPointer(3, GL_FLOAT_ELEMENTS, 0, v);
  glTexCoordPointer(2, GL_FLOAT_ELEMENTS, 0, info.st->corner);
  glDrawArrays(GX_TRIANGLES, 0, 6);
}

}  // namespace

TexStr* TexStr_New(Fontset* fontset, const char* text, f32 x, f32 y, f32 z) {
  // No constructor runs on this memory, so a field added to TexStr needs its first value here as
  // well.
  auto* str = static_cast<TexStr*>(_Mem_Alloc(sizeof(TexStr)));
  if (str == nullptr) return nullptr;
  str->flags = 0;
  str->x = x;
  str->y = y;
  str->z = z;
  str->scaleX = str->scaleY = str->scaleZ = 1.0f;
  for (u8& c : str->colour) c = 255;
  str->fontset = fontset;
  str->text = text;
  str->width = 0.0f;
  str->height = 0.0f;
  return str;
}

void TexStr_Delete(TexStr* str) { Mem_Free(str); }

void TexStr_CalcSize(TexStr* str, int lineHeight, int caseSensitive) {
  if (str->text == nullptr || str->fontset == nullptr) return;
  const auto* p = reinterpret_cast<const u8*>(str->text);
  // Lines count from 1, so text without a break is one line high; two breaks at a line height of
  // 31 give 93.
  int line = 0, widest = 0, lines = 1;
  while (*p != 0) {
    u32 code = *p;
    if (code == '\n') {  // the byte 10 breaks the line as the escape does, and has no glyph
      ++lines;
      if (line > widest) widest = line;
      line = 0;
      ++p;
      continue;
    }
    // The byte 0x80 leads a two-byte code. The test for a following byte keeps the pointer from
    // stepping over the end of the text.
    if (code == 0x80 && p[1] != 0) code = 0x8000u | *++p;
    if (!caseSensitive) code = UpperCase(code);
    // Each scaled width is cut before it is added: two characters of 10.6 measure 20, not 21.
    line += static_cast<int>(Fontset_CharW(str->fontset, static_cast<int>(code)) * str->scaleX);
    if (*p == '\\') {
      if (p[1] == 0) break;  // a backslash at the end escapes nothing
      if (*++p == 'n') {
        ++lines;
        if (line > widest) widest = line;
        line = 0;
      }
    }
    ++p;
  }
  // The last line has no break to close it, so it is compared here.
  if (line > widest) widest = line;
  str->width = static_cast<f32>(widest);
  str->height = static_cast<f32>(lineHeight * lines);
}

bool TexStr_Bounds(TexStr* str, int caseSensitive, TexStrBox* box) {
  if (str->text == nullptr || str->fontset == nullptr || str->text[0] == '\0') return false;
  const int lineHeight = PageLineHeight(str->fontset, str->fontset->page0, str->scaleY);
  MeasureAndPlace(str, lineHeight, caseSensitive, &box->left, &box->top);
  box->right = box->left + str->width;
  box->bottom = box->top - str->height;
  return true;
}

// A maximum width of 0 turns the width limit off.
void TexStr_Render(TexStr* str, int caseSensitive) { TexStr_RenderSJIS(str, 0.0f, caseSensitive); }

void TexStr_RenderSJIS(TexStr* str, f32 maxWidth, int caseSensitive) {
  if (str->text == nullptr || str->fontset == nullptr || str->text[0] == '\0') return;
  const Fontset* fontset = str->fontset;
  // Button glyphs take their height from the second page. Without one the first page stands in,
  // both heights agree and the drop below is 0.
  const FontPage* page1 = fontset->page1 != nullptr ? fontset->page1 : fontset->page0;
  const int lineHeight = PageLineHeight(fontset, fontset->page0, str->scaleY);
  f32 x = 0.0f, y = 0.0f;
  MeasureAndPlace(str, lineHeight, caseSensitive, &x, &y);
  const f32 z = static_cast<f32>(static_cast<int>(str->z));

  const SavedState saved = BeginGlyphs();
  const int h0 = lineHeight;
  const int h1 = PageLineHeight(fontset, page1, str->scaleY);
  // Half the height difference centres a button on the line: heights 40 and 31 give 4.5, cut to 4.
  const f32 buttonDrop = static_cast<f32>(static_cast<int>(0.5f * static_cast<f32>(std::abs(h0 - h1))));
  const f32 space = static_cast<f32>(static_cast<int>(Fontset_CharW(fontset, ' ') * str->scaleX));
  const u8 white[4] = {255, 255, 255, 255};
  const f32 lineStart = x;
  for (const auto* p = reinterpret_cast<const u8*>(str->text); *p != 0; ++p) {
    u32 c = *p;
    bool escaped = false;
    if (c == '\\') {
      // The loop is left by break rather than return, here and at the width limit, so that
      // EndGlyphs still runs.
      if (p[1] == 0) break;  // a backslash at the end ends the text
      c = *++p;
      escaped = true;
    }
    if ((escaped && c == 'n') || (!escaped && c == '\n')) {
      x = lineStart;
      y -= static_cast<f32>(lineHeight);
      continue;
    }
    if (escaped && c == 't') {
      x += 3.0f * space;
    } else if (c == ' ') {
      x += space;
    } else {
      if (!caseSensitive) c = UpperCase(c);  // as measured: the accented letters too
      const bool button = Fontset_IsButtonCode(c);
      // Buttons are drawn in white so that the string's colour does not tint their picture.
      glColor4ubv(button ? white : str->colour);
      CharInfo info;
      Fontset_GetChar(fontset, static_cast<int>(c), &info);
      const f32 w = static_cast<f32>(static_cast<int>(info.advance * str->scaleX + 0.5f));
      const f32 drop = button ? buttonDrop : 0.0f;
      DrawGlyph(info, x, y - drop, z, w, static_cast<f32>(button ? h1 : h0));
      x += w;
    }
    // Tested after drawing, so the glyph that crosses the limit is still shown: with a limit of
    // 100 and glyphs 30 wide, the fourth ends at 120 and is the last. This ends the whole text,
    // not just the line.
    if (maxWidth > 0.0f && x - lineStart > maxWidth) break;
  }
  EndGlyphs(saved);
}
