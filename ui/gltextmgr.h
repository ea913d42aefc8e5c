// The text printer: the one place where the game turns formatted strings into
// screen text. Texts are queued during the frame (print, printWrap) and drawn
// together by the render-bin callback Render in screen space; code already
// drawing in screen space prints at once (printNow and friends). Positions are
// in the 640 x 480 screen with y up, so a following line has a smaller y.
//
// Two font slots hold font sets; each has one text string used for every
// draw with it. Texts longer than the buffers are cut: formatted texts at
// 1023 characters, queued texts at 63, wrapped lines at 127, and wrapping
// stops after 16 lines.
#pragma once

#include <cstdarg>

#include "core/snipheap.h"
#include "core/snipmath.h"
#include "host/types.h"

struct Fontset;
struct FontPage;
struct TexStr;
struct TexStrBox;

class glTextBase {
 public:
  // Placement bits: low four bits 1 left edge at x, 2 right edge, else
  // centred; bits 4 to 7 0x10 text below y, 0x20 above, else centred.
  using AlignFlags_t = u32;
  static constexpr u32 kTextSize = 64;  // 63 characters and the terminator

  glTextBase(f32 x, f32 y, f32 z);
  void SetAlignment(AlignFlags_t align) { mAlign = align; }

  Mtx_t mPlacement;  // identity with the anchor in the translation row
  f32 mScaleX = 1.0f, mScaleY = 1.0f;
  AlignFlags_t mAlign = 0;
  f32 mRed = 0.9f, mGreen = 0.7f, mBlue = 0.5f, mAlpha = 1.0f;
  TexStr* mpTexStr = nullptr;  // of the slot current when queued
  char* mpText;                // mText
  char mText[kTextSize];
};

class glTextMgr : public HeapAllocated {
 public:
  using AlignFlags_t = glTextBase::AlignFlags_t;
  static constexpr int kNumSlots = 2;
  static constexpr int kNumItems = 100;
  static constexpr int kWrapLines = 16;
  static constexpr int kWrapLineSize = 128;  // 127 characters and the terminator
  static constexpr int kFormatSize = 1024;

  static glTextMgr* mpMgr;

  static void Create();
  static void Destroy();

  static void SetScale(f32 sx, f32 sy);
  static void GetScale(f32& sx, f32& sy);
  // Makes current the slot holding the font set; unchanged when none does.
  static void SetFont(Fontset* fontset);
  static void SetFont(int slot);
  // Into the highest free slot, with its text string; nothing when the set is
  // in a slot already or both slots are taken.
  static void AddFont(Fontset* fontset);

  static void print(f32 x, f32 y, f32 r, f32 g, f32 b, f32 a, AlignFlags_t align, const char* format, ...)
      __attribute__((format(printf, 8, 9)));
  static void printWrap(f32 x, f32 y, f32 lineStep, f32 width, f32 r, f32 g, f32 b, f32 a, AlignFlags_t align,
                        const char* format, ...) __attribute__((format(printf, 10, 11)));
  static void printNow(f32 x, f32 y, f32 r, f32 g, f32 b, f32 a, AlignFlags_t align, const char* format, ...)
      __attribute__((format(printf, 8, 9)));
  // Draws a text at once in a font set that need not hold a slot (its case
  // kept); the current font when fontset is null.
  static void printNowIn(Fontset* fontset, f32 x, f32 y, f32 r, f32 g, f32 b, f32 a, AlignFlags_t align,
                         const char* text);
  static void printWrapNow(f32 x, f32 y, f32 lineStep, f32 width, f32 r, f32 g, f32 b, f32 a, AlignFlags_t align,
                           const char* format, ...) __attribute__((format(printf, 10, 11)));
  // Draws the page of wrapped lines that the time falls in: the page starting
  // at line i shows while totalTime x i / n <= time < totalTime x (i + 2) / n.
  static void printWrapNowWithTime(f32 x, f32 y, f32 lineStep, f32 width, f32 r, f32 g, f32 b, f32 a,
                                   AlignFlags_t align, s32 linesPerPage, f32 totalTime, f32 time, const char* format,
                                   ...) __attribute__((format(printf, 13, 14)));

  // Where printWrapNow puts the text at x, y with the current font and
  // scale, without drawing it: the box of each wrapped line (the first
  // maxBoxes of them; a line with nothing to draw has an empty box at its
  // anchor). Returns how many lines the text wraps into.
  static int LayOutWrapped(f32 x, f32 y, f32 lineStep, f32 width, AlignFlags_t align, const char* text,
                           TexStrBox* boxes, int maxBoxes);

  // The widest line of the text with the current font, times scale.
  static f32 CalcWidth(const char* text, f32 scale);
  // scale x the current font's line height.
  static f32 CalcHeight(f32 scale);
  // Fills the wrap buffer: words move to the next line when the line reaches
  // width; a word wider than width stays whole on its line.
  static void WordWrap(const char* text, f32 width);

  // The render-bin callback: draws this frame's queue.
  static void Render(void* unused);
  static void RenderString(glTextBase* item, u32 unused);
  static void RenderInternal();

  // The wrap buffer WordWrap filled.
  s32 GetNumWrapLines() const { return mnWrapLines; }
  const char* GetWrapLine(int i) const { return mpWrapLines[i]; }
  // How many texts are queued for the next Render, and free.
  int GetNumQueued() const { return mnQueued; }
  int GetNumFree() const { return mnFree; }
  int GetCurrentSlot() const { return mnCurrentSlot; }
  Fontset* GetSlotFont(int slot) const { return mSlots[slot].fontset; }

 private:
  struct Slot {
    Fontset* fontset = nullptr;
    TexStr* texStr = nullptr;
    FontPage* page = nullptr;  // kept with its texture's size; read by nothing
    u32 textureWidth = 0, textureHeight = 0;
  };

  glTextMgr() = default;
  ~glTextMgr();
  void Queue(f32 x, f32 y, f32 r, f32 g, f32 b, f32 a, AlignFlags_t align, const char* text);
  void DrawNow(f32 x, f32 y, f32 r, f32 g, f32 b, f32 a, AlignFlags_t align, const char* text);
  static f32 WrapAnchor(f32 x, f32 width, AlignFlags_t align);
  // Formats into the format buffer (creating the printer); null without one.
  static glTextMgr* Formatted(const char* format, va_list args);
  // Wrapped lines first .. first + count - 1, at their anchor, y stepping down.
  void PrintLines(f32 x, f32 y, f32 lineStep, f32 width, f32 r, f32 g, f32 b, f32 a, AlignFlags_t align, int first,
                  int count, bool now);

  Slot mSlots[kNumSlots];
  TexStr* mpOtherStr = nullptr;  // printNowIn's string, over whichever set it is given
  s32 mnCurrentSlot = 0;
  f32 mfScaleX = 1.0f, mfScaleY = 1.0f;
  glTextBase* mpItems = nullptr;
  glTextBase* mpFree[kNumItems] = {};
  glTextBase* mpQueue[kNumItems] = {};
  glTextBase* mpDrawn[kNumItems] = {};
  int mnFree = 0, mnQueued = 0, mnDrawn = 0;
  s32 mnWrapLines = 0;
  char* mpWrapLines[kWrapLines] = {};
  char mFormat[kFormatSize] = {};
  char mNowText[kFormatSize] = {};  // what the slot's text string points at while it draws
};
