/*
 * Turns printf-style text into screen text through one shared printer. The queueing calls copy
 * each text into a pooled item, and RenderInternal later draws the queue inside one ortho push and
 * pop; the immediate calls fill a text string and draw it on the spot. Wrapping goes through one
 * shared set of line buffers, which PrintLines and LayOutWrapped read straight after WordWrap has
 * filled them. The current slot and scale are shared by all callers, so they must be set before a
 * text is printed, wrapped or measured.
 */
#include "ui/gltextmgr.h"

#include <cstdio>
#include <algorithm>
#include <cstring>
#include <new>

#include "render/core/nimbra.h"
#include "render/core/texrom.h"
#include "render/fontset.h"
#include "render/gl/gl.h"
#include "render/texstr.h"

glTextMgr* glTextMgr::mpMgr = nullptr;

namespace {

// The placement bits a text string takes: 1 or 2, 0x10 or 0x20.
u32 PlacementBits(glTextBase::AlignFlags_t align) {
  // The two halves are checked apart, and a value outside the two allowed ones becomes 0, which is
  // centred: 0x13 gives 0x10, so x is centred and the text hangs below y.
  u32 bits = 0;
  if ((align & 0xF) == 1 || (align & 0xF) == 2) bits |= align & 0xF;
  if ((align & 0xF0) == 0x10 || (align & 0xF0) == 0x20) bits |= align & 0xF0;
  return bits;
}

void FillTexStr(TexStr* str, glTextBase::AlignFlags_t align, f32 sx, f32 sy, f32 r, f32 g, f32 b, f32 a,
                const char* text, f32 x, f32 y) {
  // Only the low byte holds placement; the flags above it stay as they were.
  str->flags = (str->flags & ~0xFFu) | PlacementBits(align);
  str->scaleX = sx;
  str->scaleY = sy;
  str->scaleZ = 1.0f;
  str->colour[0] = wiigl_ColorByte(r);
  str->colour[1] = wiigl_ColorByte(g);
  str->colour[2] = wiigl_ColorByte(b);
  str->colour[3] = wiigl_ColorByte(a);
  // The pointer is stored, not the characters, so the buffer must stay valid and unchanged until
  // the string has been rendered.
  str->text = text;
  str->x = x;
  str->y = y;
  str->z = 0.0f;
}

// Copies at most size - 1 characters and terminates.
void CopyCut(char* out, u32 size, const char* in) {
  std::strncpy(out, in, size - 1);
  // strncpy writes no terminator when the source fills the whole count, so the last byte is set by
  // hand: 70 characters into 64 bytes leave 63 and the zero.
  out[size - 1] = '\0';
}

}  // namespace

// mpText points into the object itself, so a plain copy of an item would still read the text of
// the item it was copied from.
glTextBase::glTextBase(f32 x, f32 y, f32 z) : mpText(mText) {
  glTextMgr::Create();
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) mPlacement.m[r][c] = r == c ? 1.0f : 0.0f;
  mPlacement.m[3][0] = x;
  mPlacement.m[3][1] = y;
  mPlacement.m[3][2] = z;
  mText[0] = '\0';
}

glTextMgr::~glTextMgr() {
  for (Slot& slot : mSlots) TexStr_Delete(slot.texStr);
  TexStr_Delete(mpOtherStr);
  if (mpItems != nullptr) {
    // The items were built in place inside one raw block, so their destructors are run by hand
    // before the block is freed.
    for (int i = 0; i < kNumItems; ++i) mpItems[i].~glTextBase();
    Mem_Free(mpItems);
  }
  for (char* line : mpWrapLines) Mem_Free(line);
}

void glTextMgr::Create() {
  if (mpMgr != nullptr) return;
  glTextMgr* mgr = new glTextMgr;
  if (mgr == nullptr) return;
  for (char*& line : mgr->mpWrapLines) {
    line = static_cast<char*>(_Mem_Alloc(kWrapLineSize));
    if (line != nullptr) line[0] = '\0';
  }
  // Must be set before the items are built: their constructor calls Create again, and only a
  // non-null mpMgr makes that inner call return at once instead of building another printer.
  mpMgr = mgr;
  mgr->mpItems = static_cast<glTextBase*>(_Mem_AllocAlign(kNumItems * sizeof(glTextBase), ALIGN_16));
  // Without the pool mnFree stays 0, so Queue drops its texts while immediate printing still
  // works.
  if (mgr->mpItems != nullptr) {
    for (int i = 0; i < kNumItems; ++i) {
      new (&mgr->mpItems[i]) glTextBase(0, 0, 0);
      mgr->mpFree[i] = &mgr->mpItems[i];
    }
    mgr->mnFree = kNumItems;
  }
}

void glTextMgr::Destroy() {
  delete mpMgr;
  // Lets a later Create build a fresh printer. Its slots are empty and its scale is 1, so font
  // sets have to be added again.
  mpMgr = nullptr;
}

void glTextMgr::SetScale(f32 sx, f32 sy) {
  if (mpMgr == nullptr) return;
  mpMgr->mfScaleX = sx;
  mpMgr->mfScaleY = sy;
}

void glTextMgr::GetScale(f32& sx, f32& sy) {
  if (mpMgr == nullptr) return;
  sx = mpMgr->mfScaleX;
  sy = mpMgr->mfScaleY;
}

void glTextMgr::SetFont(Fontset* fontset) {
  if (mpMgr == nullptr) return;
  for (int i = 0; i < kNumSlots; ++i)
    if (mpMgr->mSlots[i].fontset == fontset) mpMgr->mnCurrentSlot = i;
}

void glTextMgr::SetFont(int slot) {
  if (mpMgr == nullptr || slot < 0 || slot >= kNumSlots) return;
  mpMgr->mnCurrentSlot = slot;
}

void glTextMgr::AddFont(Fontset* fontset) {
  Create();
  if (mpMgr == nullptr || fontset == nullptr) return;
  for (const Slot& slot : mpMgr->mSlots)
    if (slot.fontset == fontset) return;
  // Searched from the top, so the first set added lands in slot 1 and the second in slot 0. The
  // current slot starts as 0, and RenderInternal draws nothing until slot 0 is filled.
  for (int i = kNumSlots - 1; i >= 0; --i) {
    Slot& slot = mpMgr->mSlots[i];
    if (slot.fontset != nullptr) continue;
    slot.fontset = fontset;
    slot.texStr = TexStr_New(fontset, nullptr, 0, 0, 0);
    slot.page = Fontset_GetPage(fontset, 0);
    if (slot.page != nullptr && slot.page->texture != nullptr) {
      slot.textureWidth = slot.page->texture->width.get();
      slot.textureHeight = slot.page->texture->height.get();
    }
    return;
  }
}

void glTextMgr::Queue(f32 x, f32 y, f32 r, f32 g, f32 b, f32 a, AlignFlags_t align, const char* text) {
  if (mnFree == 0 || mnQueued == kNumItems) return;  // dropped: the pool is used up for now
  glTextBase* item = mpFree[--mnFree];
  mpQueue[mnQueued++] = item;
  // Scale, colour and slot string are captured now, so a later SetScale or SetFont does not change
  // texts already queued.
  item->mScaleX = mfScaleX;
  item->mScaleY = mfScaleY;
  item->SetAlignment(align);
  item->mPlacement.m[3][0] = x;
  item->mPlacement.m[3][1] = y;
  item->mPlacement.m[3][2] = 0.0f;
  item->mRed = r;
  item->mGreen = g;
  item->mBlue = b;
  item->mAlpha = a;
  item->mpTexStr = mSlots[mnCurrentSlot].texStr;
  // The source is the shared format buffer or a wrap line, which the next print overwrites, so the
  // item needs its own copy.
  CopyCut(item->mText, glTextBase::kTextSize, text);
}

void glTextMgr::DrawNow(f32 x, f32 y, f32 r, f32 g, f32 b, f32 a, AlignFlags_t align, const char* text) {
  TexStr* str = mSlots[mnCurrentSlot].texStr;
  if (str == nullptr) return;
  // The string keeps its text pointer after the draw, so it is aimed at the printer's own buffer.
  // strncpy may not copy a buffer onto itself, hence the test.
  if (text != mNowText) CopyCut(mNowText, kFormatSize, text);
  FillTexStr(str, align, mfScaleX, mfScaleY, r, g, b, a, mNowText, x, y);
  // Slot 0 shows lower-case letters with their capitals; slot 1 keeps case.
  TexStr_Render(str, mnCurrentSlot);
}

// Turns the left edge and width of a wrapped block into the x its alignment expects: with x 100
// and width 200, left gives 100, right 300 and centred 200.
f32 glTextMgr::WrapAnchor(f32 x, f32 width, AlignFlags_t align) {
  if ((align & 0xF) == 1) return x;
  if ((align & 0xF) == 2) return x + width;
  return x + width / 2;
}

glTextMgr* glTextMgr::Formatted(const char* format, va_list args) {
  Create();
  if (mpMgr == nullptr) return nullptr;
  // There is one format buffer, so the result holds only until the next formatted print.
  std::vsnprintf(mpMgr->mFormat, kFormatSize, format, args);
  return mpMgr;
}

void glTextMgr::PrintLines(f32 x, f32 y, f32 lineStep, f32 width, f32 r, f32 g, f32 b, f32 a, AlignFlags_t align,
                           int first, int count, bool now) {
  const f32 anchor = WrapAnchor(x, width, align);
  // Stops at whichever comes first, count or the last wrapped line, so passing kWrapLines means
  // the whole text. With y 400 and lineStep 20 the lines stand at 400, 380, 360.
  for (int i = first; i < first + count && i < mnWrapLines; ++i, y -= lineStep) {
    if (now)
      DrawNow(anchor, y, r, g, b, a, align, mpWrapLines[i]);
    else
      Queue(anchor, y, r, g, b, a, align, mpWrapLines[i]);
  }
}

void glTextMgr::print(f32 x, f32 y, f32 r, f32 g, f32 b, f32 a, AlignFlags_t align, const char* format, ...) {
  va_list args;
  va_start(args, format);
  glTextMgr* mgr = Formatted(format, args);
  va_end(args);
  if (mgr != nullptr) mgr->Queue(x, y, r, g, b, a, align, mgr->mFormat);
}

void glTextMgr::printWrap(f32 x, f32 y, f32 lineStep, f32 width, f32 r, f32 g, f32 b, f32 a, AlignFlags_t align,
                          const char* format, ...) {
  va_list args;
  va_start(args, format);
  glTextMgr* mgr = Formatted(format, args);
  va_end(args);
  if (mgr == nullptr) return;
  WordWrap(mgr->mFormat, width);
  // Queue keeps 63 characters of a line, though a wrap line can hold 127; printWrapNow draws from
  // the same buffers without that shorter cut.
  mgr->PrintLines(x, y, lineStep, width, r, g, b, a, align, 0, kWrapLines, false);
}

void glTextMgr::printNow(f32 x, f32 y, f32 r, f32 g, f32 b, f32 a, AlignFlags_t align, const char* format, ...) {
  va_list args;
  va_start(args, format);
  glTextMgr* mgr = Formatted(format, args);
  va_end(args);
  if (mgr != nullptr) mgr->DrawNow(x, y, r, g, b, a, align, mgr->mFormat);
}

void glTextMgr::printNowIn(Fontset* fontset, f32 x, f32 y, f32 r, f32 g, f32 b, f32 a, AlignFlags_t align,
                           const char* text) {
  glTextMgr* mgr = mpMgr;
  if (mgr == nullptr || text == nullptr) return;
  if (fontset == nullptr) {
    mgr->DrawNow(x, y, r, g, b, a, align, text);
    return;
  }
  // Made once, with the first set given; later calls reuse it by replacing its fontset before each
  // draw.
  if (mgr->mpOtherStr == nullptr) mgr->mpOtherStr = TexStr_New(fontset, nullptr, 0, 0, 0);
  TexStr* str = mgr->mpOtherStr;
  if (str == nullptr) return;
  str->fontset = fontset;
  CopyCut(mgr->mNowText, kFormatSize, text);
  FillTexStr(str, align, mgr->mfScaleX, mgr->mfScaleY, r, g, b, a, mgr->mNowText, x, y);
  TexStr_Render(str, 1);
}

void glTextMgr::printWrapNow(f32 x, f32 y, f32 lineStep, f32 width, f32 r, f32 g, f32 b, f32 a, AlignFlags_t align,
                             const char* format, ...) {
  va_list args;
  va_start(args, format);
  glTextMgr* mgr = Formatted(format, args);
  va_end(args);
  if (mgr == nullptr) return;
  WordWrap(mgr->mFormat, width);
  mgr->PrintLines(x, y, lineStep, width, r, g, b, a, align, 0, kWrapLines, true);
}

void glTextMgr::printWrapNowWithTime(f32 x, f32 y, f32 lineStep, f32 width, f32 r, f32 g, f32 b, f32 a,
                                     AlignFlags_t align, s32 linesPerPage, f32 totalTime, f32 time,
                                     const char* format, ...) {
  va_list args;
  va_start(args, format);
  glTextMgr* mgr = Formatted(format, args);
  va_end(args);
  if (mgr == nullptr || linesPerPage <= 0) return;
  WordWrap(mgr->mFormat, width);
  const int n = mgr->mnWrapLines;
  // With 4 lines, 2 per page and totalTime 8, the first page shows from 0 up to 4 and the second
  // from 4 up to 8. When n is 0 the loop body, and so the division, is not reached.
  for (int i = 0; i < n; i += linesPerPage) {
    const f32 start = totalTime * static_cast<f32>(i) / static_cast<f32>(n);
    const f32 end = totalTime * static_cast<f32>(i + 2) / static_cast<f32>(n);
    if (!(start <= time && time < end)) continue;
    mgr->PrintLines(x, y, lineStep, width, r, g, b, a, align, i, linesPerPage, true);
    // Reached only after a page was drawn. At one line per page neighbouring windows overlap, and
    // this step puts the second line below the first.
    y -= lineStep * static_cast<f32>(std::min(linesPerPage, n - i));
  }
}

int glTextMgr::LayOutWrapped(f32 x, f32 y, f32 lineStep, f32 width, AlignFlags_t align, const char* text,
                             TexStrBox* boxes, int maxBoxes) {
  Create();
  glTextMgr* mgr = mpMgr;
  if (mgr == nullptr) return 0;
  WordWrap(text, width);
  const TexStr* slot = mgr->mSlots[mgr->mnCurrentSlot].texStr;
  const f32 anchor = WrapAnchor(x, width, align);
  for (int i = 0; i < mgr->mnWrapLines && i < maxBoxes; ++i, y -= lineStep) {
    // Set first, so a line keeps an empty box at its anchor when the slot has no string to measure
    // with.
    boxes[i] = TexStrBox{anchor, y, anchor, y};
    if (slot == nullptr) continue;
    // As DrawNow fills the slot's string, on a copy of it.
    TexStr str = *slot;
    FillTexStr(&str, align, mgr->mfScaleX, mgr->mfScaleY, 1, 1, 1, 1, mgr->mpWrapLines[i], anchor, y);
    TexStr_Bounds(&str, mgr->mnCurrentSlot, &boxes[i]);
  }
  // May exceed maxBoxes, so the caller must limit its reading of boxes itself.
  return mgr->mnWrapLines;
}

f32 glTextMgr::CalcWidth(const char* text, f32 scale) {
  Create();
  if (mpMgr == nullptr || text == nullptr) return 0.0f;
  const Fontset* fontset = mpMgr->mSlots[mpMgr->mnCurrentSlot].fontset;
  if (fontset == nullptr) return 0.0f;
  f32 line = 0.0f, widest = 0.0f;
  for (const auto* p = reinterpret_cast<const u8*>(text); *p != 0; ++p) {
    u32 code = *p;
    // 0x80 leads a two-byte character: 0x80 0x41 is measured as code 0x8041, and both bytes are
    // consumed.
    if (code == 0x80 && p[1] != 0) code = 0x8000u + *++p;
    line += scale * Fontset_CharW(fontset, static_cast<int>(code));
    bool lineEnd = code == 10;
    if (code == '\\') {
      if (p[1] == 0) break;  // a backslash at the end escapes nothing
      lineEnd = *++p == 'n';
    }
    if (lineEnd) {
      if (line > widest) widest = line;
      line = 0.0f;
    }
  }
  // The last line has no break after it to update widest, so it is compared here.
  return line > widest ? line : widest;
}

f32 glTextMgr::CalcHeight(f32 scale) {
  if (mpMgr == nullptr) return 0.0f;
  const TexStr* str = mpMgr->mSlots[mpMgr->mnCurrentSlot].texStr;
  if (str == nullptr || str->fontset == nullptr) return 0.0f;
  const Fontset* fontset = str->fontset;
  // The cast cuts toward zero after the half is taken off: a line factor of 1, a grid height of 20
  // and scaleY 1 give 19.5, so h is 19.
  const int h = static_cast<int>(fontset->lineFactor * static_cast<f32>(FontPage_GridH(fontset->page0)) * str->scaleY -
                                 0.5f);
  return scale * static_cast<f32>(h);
}

// Lines fill left to right; a line that reaches the width gives the text
// after its last space to the next line (the space stays at its end).
void glTextMgr::WordWrap(const char* text, f32 width) {
  Create();
  glTextMgr* mgr = mpMgr;
  if (mgr == nullptr) return;
  for (char* line : mgr->mpWrapLines)
    if (line == nullptr) return;
  mgr->mnWrapLines = 0;
  mgr->mpWrapLines[0][0] = '\0';
  // pos is where the next character goes; lastBreak is the index just after the line's last usable
  // space, or 0 when there is none.
  int pos = 0, lastBreak = 0;
  for (const char* p = text != nullptr ? text : ""; *p != '\0' && mgr->mnWrapLines < kWrapLines; ++p) {
    char c = *p;
    if (c == '\\') {
      if (p[1] == '\0') break;  // a backslash at the end escapes nothing
      c = *++p == 'n' ? '\n' : *p;
    }
    if (c == '\n') {
      // mnWrapLines is still an index here; once it reaches 16 there is no buffer to clear, and
      // the loop ends.
      if (++mgr->mnWrapLines < kWrapLines) mgr->mpWrapLines[mgr->mnWrapLines][0] = '\0';
      pos = lastBreak = 0;
      continue;
    }
    char* line = mgr->mpWrapLines[mgr->mnWrapLines];
    if (pos == kWrapLineSize - 1) continue;  // the line's buffer is full: the rest of it is not shown
    line[pos++] = c;
    line[pos] = '\0';
    const f32 w = CalcWidth(line, mgr->mfScaleX);
    if (w < width) {
      if (c == ' ') lastBreak = pos;
    } else if (lastBreak > 0) {
      // If "ab cd" reaches the width at "d", lastBreak is 3: "cd" moves to the next line, pos
      // becomes 2 and this line is left as "ab ". The tail must be copied before the terminator
      // cuts it off.
      ++mgr->mnWrapLines;
      if (mgr->mnWrapLines < kWrapLines) {
        char* next = mgr->mpWrapLines[mgr->mnWrapLines];
        std::strcpy(next, line + lastBreak);
        pos = static_cast<int>(std::strlen(next));
      }
      line[lastBreak] = '\0';
      lastBreak = 0;
    }
  }
  // Turns the index of the open last line into a count. An empty text therefore gives one empty
  // line, and a text that filled all 16 is already counted.
  if (mgr->mnWrapLines < kWrapLines) ++mgr->mnWrapLines;
}

void glTextMgr::Render(void*) { RenderInternal(); }

void glTextMgr::RenderString(glTextBase* item, u32) {
  const size_t length = std::strlen(item->mpText);
  if (length == 0 || length > glTextBase::kTextSize - 1 || item->mpTexStr == nullptr) return;
  FillTexStr(item->mpTexStr, item->mAlign, item->mScaleX, item->mScaleY, item->mRed, item->mGreen, item->mBlue,
             item->mAlpha, item->mpText, item->mPlacement.m[3][0], item->mPlacement.m[3][1]);
  TexStr_Render(item->mpTexStr, 1);  // queued texts keep case
}

void glTextMgr::RenderInternal() {
  Create();
  glTextMgr* mgr = mpMgr;
  if (mgr == nullptr || mgr->mSlots[0].fontset == nullptr) return;
  while (mgr->mnDrawn > 0) mgr->mpFree[mgr->mnFree++] = mgr->mpDrawn[--mgr->mnDrawn];
  if (mgr->mnQueued == 0) return;
  GL_PushOrtho();
  for (int i = 0; i < mgr->mnQueued; ++i) {
    RenderString(mgr->mpQueue[i], 0);
    // Drawn items return to the free list only at the next call, so free, queued and drawn items
    // add up to the pool's 100. After 60 texts are drawn, 40 more can be queued until then.
    mgr->mpDrawn[mgr->mnDrawn++] = mgr->mpQueue[i];
  }
  mgr->mnQueued = 0;
  GL_PopOrtho();
}
