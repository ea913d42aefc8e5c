#include "ui/textelement.h"

#include <cstdio>

#include "script/dscriptmgr.h"
#include "script/vm.h"
#include "ui/elementclass.h"
#include "ui/gltextmgr.h"
#include "ui/printformat.h"
#include "ui/scriptargs.h"

u32 TextElement::AlignFromId(u32 alignId) {
  switch (alignId) {
    case 0x35D3B237:  // "align_left"
      return 1;
    case 0x4F518D24:  // "align_right"
      return 2;
    default:  // "align_center", and any other
      return 0;
  }
}

TextElement::TextElement(float x, float y, int layer, const char* text, float width, float height, u32 alignId,
                         float red, float green, float blue, float alpha, int visible, int font, int parse,
                         const float* values)
    : OverlayElement(nullptr, x, y, height, width, layer, alpha, visible),
      mRed(red),
      mGreen(green),
      mBlue(blue),
      mAlign(static_cast<s32>(AlignFromId(alignId))),
      mFont(font) {
  // The height is measured in the element's font; the printer goes back to
  // the font it had, so making an element changes nothing else's text.
  const int previous = glTextMgr::mpMgr != nullptr ? glTextMgr::mpMgr->GetCurrentSlot() : 1;
  glTextMgr::SetFont(font);
  mFontHeight = glTextMgr::CalcHeight(1.0f);
  glTextMgr::SetFont(previous);
  if (text == nullptr) return;
  if (parse != 0)
    ParseString(mText, sizeof mText, text, values, parse);
  else
    std::snprintf(mText, sizeof mText, "%s", text);
}

bool TextElement::IsTalmyrType(int typeId) { return typeId == kTalmyrTypeId || OverlayElement::IsTalmyrType(typeId); }

void TextElement::FormatText(char (&out)[glTextMgr::kFormatSize]) {
  out[0] = '\0';
  if (mArgCount < 0 || mArgCount > kMaxArgs) return;
  // A text that is not a format for the arguments it has (a "%s", or more
  // conversions than arguments) is printed as it stands; so is one that asks
  // for more room than the printer has, which is said once.
  const PrintFormatCheck check = PrintFormat_Check(mText, PrintArg::INTEGER, mArgCount);
  PrintFormat_Report("TextElement", mText, check, &mbFormatReported);
  if (check != PrintFormatCheck::TAKES) {
    std::snprintf(out, sizeof out, "%s", mText);
    return;
  }
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
#pragma GCC diagnostic ignored "-Wformat-security"
  const s32* a = maArgs;
  switch (mArgCount) {
    case 0:
      std::snprintf(out, sizeof out, mText);
      break;
    case 1:
      std::snprintf(out, sizeof out, mText, a[0]);
      break;
    case 2:
      std::snprintf(out, sizeof out, mText, a[0], a[1]);
      break;
    case 3:
      std::snprintf(out, sizeof out, mText, a[0], a[1], a[2]);
      break;
    default:
      std::snprintf(out, sizeof out, mText, a[0], a[1], a[2], a[3]);
      break;
  }
#pragma GCC diagnostic pop
}

void TextElement::RenderElement() {
  if (mArgCount < 0 || mArgCount > kMaxArgs) return;
  char text[glTextMgr::kFormatSize];
  FormatText(text);
  float sx = 1, sy = 1;
  glTextMgr::GetScale(sx, sy);
  glTextMgr::SetScale(mScaleX, mScaleY);
  glTextMgr::SetFont(mFont);
  glTextMgr::printWrapNow(mX, mY, mHeight, mWidth, mRed, mGreen, mBlue, mAlpha, static_cast<u32>(mAlign), "%s",
                          text);
  glTextMgr::SetScale(sx, sy);
  glTextMgr::SetFont(1);
}

int TextElement::LayOut(TexStrBox* boxes, int maxBoxes) {
  if (mArgCount < 0 || mArgCount > kMaxArgs) return 0;
  char text[glTextMgr::kFormatSize];
  FormatText(text);
  float sx = 1, sy = 1;
  glTextMgr::GetScale(sx, sy);
  const int previous = glTextMgr::mpMgr != nullptr ? glTextMgr::mpMgr->GetCurrentSlot() : 1;
  glTextMgr::SetScale(mScaleX, mScaleY);
  glTextMgr::SetFont(mFont);
  const int lines =
      glTextMgr::LayOutWrapped(mX, mY, mHeight, mWidth, static_cast<u32>(mAlign), text, boxes, maxBoxes);
  glTextMgr::SetScale(sx, sy);
  glTextMgr::SetFont(previous);
  return lines;
}

// ---- Script methods ----
//
// None checks its arguments; a table without a live element does nothing.

namespace {

using uiscript::Num;

TextElement* ThisText() { return static_cast<TextElement*>(TalmyrObject::GetThis(TextElement::kTalmyrTypeId)); }

void DSetColor(int n, int) {
  if (TextElement* e = ThisText()) {
    e->mRed = Num(n, 1);
    e->mGreen = Num(n, 2);
    e->mBlue = Num(n, 3);
  }
}

void DSetScale(int n, int) {
  if (TextElement* e = ThisText()) {
    e->mScaleX = e->mBaseScaleX = Num(n, 1);
    e->mScaleY = e->mBaseScaleY = Num(n, 2);
  }
}

// setargs(a1 ...): the count is every argument given, the first four are kept
// as unsigned integers; with more than four nothing prints.
void DSetArgs(int n, int) {
  TextElement* e = ThisText();
  if (e == nullptr) return;
  e->mArgCount = n - 1;
  for (int i = 0; i < TextElement::kMaxArgs; ++i)
    e->maArgs[i] = i + 1 < n ? static_cast<s32>(VM::NumberToU32(Num(n, i + 1))) : 0;
}

void DGetFontHeight(int, int r) {
  TextElement* e = ThisText();
  if (e == nullptr) {
    VM::ReturnNil(r);
    return;
  }
  VM::ReturnNumber(r, e->mFontHeight / 480.0f * e->mScaleY);
}

void DSetTempScale(int n, int) {
  if (TextElement* e = ThisText()) {
    e->mScaleX *= Num(n, 1);
    e->mScaleY *= Num(n, 2);
  }
}

void DRestore(int, int) {
  if (TextElement* e = ThisText()) {
    e->mScaleX = e->mBaseScaleX;
    e->mScaleY = e->mBaseScaleY;
  }
}

VM::VMObject* sTextClass = nullptr;
const ElementClassMethod kTextMethods[] = {
    {"setcolor", nullptr, 4, DSetColor},           {"setscale", nullptr, 3, DSetScale},
    {"setargs", nullptr, -1, DSetArgs},            {"getfontheight", nullptr, 1, DGetFontHeight},
    {"settempscale", nullptr, 3, DSetTempScale},   {"restore", nullptr, 1, DRestore},
};

}  // namespace

VM::VMObject* TextElement::GetTalmyrClass() {
  return ElementClass_Get(&sTextClass, "textelement", ElementBaseMethods::AFTER, kTextMethods);
}
