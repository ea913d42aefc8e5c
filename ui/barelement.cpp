/*
 * Draws four overlay elements from their textures: a bar that fills in one of four directions, a
 * slider, a check box and a counter with formatted text. The bar also holds stream entries for its
 * two textures from construction to destruction. Bar and slider read the drawn corners from
 * GetPostEffectPos, so that their moving part follows the element as drawn, while the counter's
 * text is placed from the element's plain position. What is drawn later lies on top, so the order
 * of the draw calls matters.
 */
#include "ui/barelement.h"

#include <algorithm>
#include <cstdio>

#include "render/gl/gl.h"
#include "host/gx/gxenum.h"
#include "script/nativeargs.h"
#include "script/vm.h"
#include "stream/texromstr.h"
#include "ui/gltextmgr.h"
#include "ui/pingpong.h"
#include "ui/printformat.h"
#include "ui/texentries.h"
#include "ui/textelement.h"
#include "ui/textureelement.h"

namespace {

using texentries::ReadyOrAbsent;
using texentries::Release;

// The vertex takes up the texture coordinate current at that moment, so the coordinate has to be
// set first.
void BarVertex(float x, float y, float u, float v) {
  glTexCoord2f(u, v);
  glVertex3f(x, y, 0.0f);
}

// The element's texture on its drawn corners, coordinates as DrawQuad's.
void BarQuad(OverlayElement* e, u32 texture, const float* rgba) {
  vec2f p[9];
  e->BuildModePoints(0, p);
  OverlayElement::DrawQuad(texture, p, rgba);
}

}  // namespace

// The mode id is argument 1. Argument 2 is read only when exactly three arguments came; otherwise
// the default second texture is used.
void ElementTextureMode(int nArgs, s32* mode, u32* secondTexture) {
  *mode = OverlayElement::ModeCrc2Enum(VM::Word(nArgs, 1));
  *secondTexture = nArgs == 3 ? VM::Word(nArgs, 2) : kDefaultSecondTexture;
}

// ---- Bar ----

BarElement::BarElement(const Halvoran::Crc32* background, float x, float y, float height, float width, int layer,
                       const Halvoran::Crc32* bar, float barX, float barY, float barWidth, float barHeight,
                       float scale, u32 directionId, float alpha, int visible, UnloadCallback unload)
    : OverlayElement(background, x, y, height, width, layer, alpha, visible),
      mpfnUnload(unload),
      mnBarTexture(bar != nullptr ? bar->Value() : 0),
      mScale(scale),
      mBarX(barX),
      mBarY(barY),
      mBarWidth(barWidth),
      mBarHeight(barHeight) {
  switch (directionId) {
    case 0x1DB0EC64:
      mDirection = GROW_UP;
      break;
    case 0xA1D0F8B5:
      mDirection = GROW_RIGHT;
      break;
    case 0xDC5F7866:
      mDirection = GROW_DOWN;
      break;
    case 0xBAC70F35:
      mDirection = GROW_LEFT;
      break;
    default:
      // An unknown id is reported but the element is still built. RenderBar draws any direction
      // other than right, down and left as growing up.
      VM::Error(
          "***BareElement::Constructor - Error: arguement needs to be changed to 'grow_up', 'grow_right', "
          "'grow_down' or 'grow_left'.\n");
      break;
  }
  mpBarEntry = TexRomStr::Create(mnBarTexture, 0, 0);
  mpBackgroundEntry = TexRomStr::Create(mNameId, 0, 0);
}

BarElement::~BarElement() {
  Release(&mpBarEntry);
  Release(&mpBackgroundEntry);
  if (mpfnUnload != nullptr) mpfnUnload(this);
}

bool BarElement::IsTalmyrType(int typeId) { return typeId == kTalmyrTypeId || OverlayElement::IsTalmyrType(typeId); }

int BarElement::IsReady() { return ReadyOrAbsent(mpBarEntry) && ReadyOrAbsent(mpBackgroundEntry); }

// The element is kept until both textures are loaded or absent, even when the base class would let
// it go.
int BarElement::IsReadyToDie() { return OverlayElement::IsReadyToDie() && IsReady(); }

// The phase runs between 0 and 0.5 and back at the flash speed.
void BarElement::Update(Input*, float dt, int) { PingPong(&mFlashPhase, &mFlashSpeed, 0.0f, 0.5f, dt); }

void BarElement::RenderBar() {
  vec2f c[4];
  for (int i = 0; i < 4; ++i) GetPostEffectPos(i, &c[i].x, &c[i].y);
  // The bar rectangle follows the drawn corners: scaled about their centre.
  const float sx = mWidth != 0.0f ? (c[1].x - c[0].x) / mWidth : 0.0f;
  // A zero height would divide by zero, as a zero width would above; a factor of 0 collapses the
  // bar onto the centre instead.
  const float sy = mHeight != 0.0f ? (c[2].y - c[0].y) / mHeight : 0.0f;
  const float cx = c[0].x + 0.5f * (c[1].x - c[0].x), cy = c[0].y + 0.5f * (c[2].y - c[0].y);
  float x0 = mX + mBarX, y0 = mY + mBarY;
  float x1 = x0 + mBarWidth, y1 = y0 + mBarHeight;
  // With mX 100, mBarX 20 and mWidth 200, drawn between 150 and 250, sx is 0.5 and cx is 200, so
  // x0 goes from 120 to 200 + 0.5 * (120 - 200) = 160.
  x0 = cx + sx * (x0 - cx);
  x1 = cx + sx * (x1 - cx);
  y0 = cy + sy * (y0 - cy);
  y1 = cy + sy * (y1 - cy);

  float rgb[3] = {1, 1, 1};
  if (mbFlashOn) {
    const float flash[3] = {mFlashRed, mFlashGreen, mFlashBlue};
    // A non-zero flash channel holds its value and a zero one follows the phase. A flash colour of
    // 1, 0, 0 therefore swings between pure red and 1, 0.5, 0.5.
    for (int k = 0; k < 3; ++k) rgb[k] = flash[k] != 0.0f ? flash[k] : mFlashPhase;
  }
  glBindTexture(GL_TEXTURE_2D, mnBarTexture);
  glColor4f(rgb[0], rgb[1], rgb[2], mAlpha);
  // The fill moves one edge and its texture coordinate together, so the image is uncovered and not
  // squeezed. Growing right with s = 0.25 between x0 100 and x1 300 ends at xe = 150 with u =
  // 0.25; growing left starts at xe = 250 with u = 0.75. Up keeps y0 fixed, down keeps y1.
  const float s = mScale;
  glBegin(GX_TRIANGLESTRIP);
  switch (mDirection) {
    case GROW_RIGHT: {
      const float xe = x0 + s * (x1 - x0);
      BarVertex(x0, y0, 0, 1), BarVertex(xe, y0, s, 1), BarVertex(x0, y1, 0, 0), BarVertex(xe, y1, s, 0);
      break;
    }
    case GROW_DOWN: {
      const float ye = y1 + s * (y0 - y1);
      BarVertex(x0, ye, 0, s), BarVertex(x1, ye, 1, s), BarVertex(x0, y1, 0, 0), BarVertex(x1, y1, 1, 0);
      break;
    }
    case GROW_LEFT: {
      const float xe = x1 + s * (x0 - x1);
      BarVertex(xe, y0, 1 - s, 1), BarVertex(x1, y0, 1, 1), BarVertex(xe, y1, 1 - s, 0), BarVertex(x1, y1, 1, 0);
      break;
    }
    default: {
      const float ye = y0 + s * (y1 - y0);
      BarVertex(x0, y0, 0, 1), BarVertex(x1, y0, 1, 1), BarVertex(x0, ye, 0, 1 - s), BarVertex(x1, ye, 1, 1 - s);
      break;
    }
  }
  glEnd();
}

// Without bar at front the background lies over the bar.
void BarElement::RenderElement() {
  const float rgba[4] = {1, 1, 1, mAlpha};
  if (mbBarAtFront) {
    DrawInMode(mMode, mNameId, mnSecondTexture, rgba);
    RenderBar();
  } else {
    RenderBar();
    DrawInMode(mMode, mNameId, mnSecondTexture, rgba);
  }
}

// ---- Slider ----

SliderElement::SliderElement(const Halvoran::Crc32* track, float x, float y, float height, float width, int layer,
                             const Halvoran::Crc32* knob, float value, float thickness, float alpha, int visible)
    : OverlayElement(track, x, y, height, width, layer, alpha, visible),
      mnKnobTexture(knob != nullptr ? knob->Value() : 0),
      mValue(value),
      mThickness(thickness) {}

void SliderElement::RenderElement() {
  const float rgba[4] = {1, 1, 1, mAlpha};
  BarQuad(this, mNameId, rgba);
  vec2f c[4];
  for (int i = 0; i < 4; ++i) GetPostEffectPos(i, &c[i].x, &c[i].y);
  // b and t lie at the same fraction along edges 0-1 and 2-3, so the knob stays on a slanted
  // track. A value of 0.25 on an edge from x 100 to 300 gives 150; a thickness of 8 then makes the
  // knob span 142 to 158, twice the thickness.
  const vec2f b = {c[0].x + mValue * (c[1].x - c[0].x), c[0].y + mValue * (c[1].y - c[0].y)};
  const vec2f t = {c[2].x + mValue * (c[3].x - c[2].x), c[2].y + mValue * (c[3].y - c[2].y)};
  const vec2f knob[4] = {{b.x - mThickness, b.y}, {b.x + mThickness, b.y}, {t.x - mThickness, t.y},
                         {t.x + mThickness, t.y}};
  DrawQuad(mnKnobTexture, knob, rgba);
}

// ---- Check box ----

CheckBoxElement::CheckBoxElement(const Halvoran::Crc32* box, float x, float y, float height, float width, int layer,
                                 const Halvoran::Crc32* check, int on, float alpha, int visible)
    : OverlayElement(box, x, y, height, width, layer, alpha, visible),
      mnCheckTexture(check != nullptr ? check->Value() : 0),
      mbOn(on) {}

void CheckBoxElement::RenderElement() {
  const float rgba[4] = {1, 1, 1, mAlpha};
  BarQuad(this, mNameId, rgba);
  // The mark uses the same corners as the box and is drawn second to lie on top.
  if (mbOn) BarQuad(this, mnCheckTexture, rgba);
}

// ---- Counter ----

CounterElement::CounterElement(int layer, const Halvoran::Crc32* image, float x, float y, float width, float height,
                               const char* format, float textX, float textY, u32 alignId, float red, float green,
                               float blue, float alpha, int visible)
    : OverlayElement(image, x, y, height, width, layer, alpha, visible),
      mAlign(static_cast<s32>(TextElement::AlignFromId(alignId))),
      mTextX(textX),
      mTextY(textY),
      mRed(red),
      mGreen(green),
      mBlue(blue) {
  // Copied as text through "%s", so its own percent signs are not acted on yet. A format too long
  // for mFormat is cut short and stays terminated.
  if (format != nullptr) std::snprintf(mFormat, sizeof mFormat, "%s", format);
}

bool CounterElement::IsTalmyrType(int typeId) {
  return typeId == kTalmyrTypeId || OverlayElement::IsTalmyrType(typeId);
}

void CounterElement::RenderElement() {
  const float rgba[4] = {1, 1, 1, mAlpha};
  glTextMgr::SetFont(1);
  DrawInMode(mMode, mNameId, mnSecondTexture, rgba);
  // An empty format is reported once, not on every frame it is drawn.
  if (mFormat[0] == '\0') {
    if (!mbFormatReported) VM::Error("*** CounterElement::DIncrement - Error, invalid string. ***\n");
    mbFormatReported = 1;
    return;
  }
  const float x = mX + mTextX, y = mY + mTextY;
  const u32 align = static_cast<u32>(mAlign);
  const PrintFormatCheck check = PrintFormat_Check(mFormat, PrintArg::FLOATING, 1);
  PrintFormat_Report("CounterElement", mFormat, check, &mbFormatReported);
  // Only a format that takes one floating argument may be used as a format, since another could
  // read arguments that were not passed. Any other is shown as it stands, percent signs included.
  if (check != PrintFormatCheck::TAKES) {
    glTextMgr::printNow(x, y, mRed, mGreen, mBlue, mAlpha, align, "%s", mFormat);
    return;
  }
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
#pragma GCC diagnostic ignored "-Wformat-security"
  glTextMgr::printNow(x, y, mRed, mGreen, mBlue, mAlpha, align, mFormat, static_cast<double>(mCounter));
#pragma GCC diagnostic pop
}
