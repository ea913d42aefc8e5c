// A line or a word-wrapped block of text in a colour, a font and a scale,
// with up to four integers formatted into it when drawn. The element's width
// is the wrapping width and its height the step between wrapped lines. The
// text is drawn at the element's own position: effects that move it or
// change its alpha act on it, effects that move corners do not.
#pragma once

#include "ui/gltextmgr.h"
#include "ui/overlayelement.h"

struct TexStrBox;

class TextElement : public OverlayElement {
 public:
  static constexpr int kTalmyrTypeId = static_cast<int>(0xADFF2049u);  // "textelement"
  static constexpr int kTextSize = 256;  // 255 characters and the terminator
  static constexpr int kMaxArgs = 4;

  // parse non-zero: "@dFFFF" fields of text are filled from values (parse of
  // them). alignId: the name id of "align_center", "align_left" or
  // "align_right" (any other centres).
  TextElement(float x, float y, int layer, const char* text, float width, float height, u32 alignId, float red,
              float green, float blue, float alpha, int visible, int font, int parse, const float* values);
  bool IsTalmyrType(int typeId) override;
  VM::VMObject* GetTalmyrClass() override;
  void RenderElement() override;
  // Where RenderElement draws the text's wrapped lines: their boxes (the
  // first maxBoxes), and how many lines there are.
  int LayOut(TexStrBox* boxes, int maxBoxes);
  // The text as drawn: the arguments formatted into it when it takes them.
  void FormatText(char (&out)[glTextMgr::kFormatSize]);

  // Printer alignment flags of an alignment name id (0 centred, 1 left, 2 right).
  static u32 AlignFromId(u32 alignId);

  float mRed, mGreen, mBlue;
  float mScaleX = 1, mScaleY = 1;
  float mBaseScaleX = 1, mBaseScaleY = 1;
  s32 mAlign;
  char mText[kTextSize] = {};
  s32 mFont;
  s32 mArgCount = 0;
  float mFontHeight;
  s32 maArgs[kMaxArgs] = {};
  u8 mbFormatReported = 0;  // a format too wide to print has been reported
};
