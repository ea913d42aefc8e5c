// The simple gauges of the overlay: a bar that fills a second texture by a
// fraction in one of four directions over a background (with an optional
// pulsing colour flash); a slider, a track with a knob at a fraction of its
// length; a check box with a check mark drawn over it when on; and a counter,
// an image with a number printed beside it.
#pragma once

#include "ui/overlayelement.h"

class TexRomStr;

class BarElement : public OverlayElement {
 public:
  static constexpr int kTalmyrTypeId = static_cast<int>(0x4FD93E76u);  // "barelement"
  using UnloadCallback = void (*)(OverlayElement*);
  enum Direction : s32 { GROW_UP, GROW_RIGHT, GROW_DOWN, GROW_LEFT };

  // directionId: the name id of "grow_up", "grow_right", "grow_down" or
  // "grow_left" (any other is reported and grows up).
  BarElement(const Halvoran::Crc32* background, float x, float y, float height, float width, int layer,
             const Halvoran::Crc32* bar, float barX, float barY, float barWidth, float barHeight, float scale,
             u32 directionId, float alpha, int visible, UnloadCallback unload);
  // Gives back its texture entries, then tells the unload callback.
  ~BarElement() override;
  bool IsTalmyrType(int typeId) override;
  VM::VMObject* GetTalmyrClass() override;
  void RenderElement() override;
  // Only the flash: a bar does not run its effects.
  void Update(Input* input, float dt, int paused) override;
  int IsReadyToDie() override;
  // Each texture entry it holds is ready.
  int IsReady() override;

  UnloadCallback mpfnUnload;
  u32 mnBarTexture;
  float mScale;
  float mBarX, mBarY, mBarWidth, mBarHeight;
  s32 mDirection = GROW_UP;
  u32 mnSecondTexture = 0;
  s32 mbBarAtFront = 0;
  s32 mMode = 0;
  float mFlashPhase = 0;
  float mFlashSpeed = 0.75f;
  s32 mbFlashOn = 0;
  float mFlashRed = 0, mFlashGreen = 0, mFlashBlue = 0;
  TexRomStr* mpBarEntry = nullptr;
  TexRomStr* mpBackgroundEntry = nullptr;

 private:
  void RenderBar();
};

class SliderElement : public OverlayElement {
 public:
  static constexpr int kTalmyrTypeId = static_cast<int>(0xE8AC6B8Eu);  // found as an overlay element

  SliderElement(const Halvoran::Crc32* track, float x, float y, float height, float width, int layer,
                const Halvoran::Crc32* knob, float value, float thickness, float alpha, int visible);
  VM::VMObject* GetTalmyrClass() override;
  void RenderElement() override;

  u32 mnKnobTexture;
  float mValue;
  float mThickness;  // half the knob's width, pixels
};

class CheckBoxElement : public OverlayElement {
 public:
  CheckBoxElement(const Halvoran::Crc32* box, float x, float y, float height, float width, int layer,
                  const Halvoran::Crc32* check, int on, float alpha, int visible);
  VM::VMObject* GetTalmyrClass() override;
  void RenderElement() override;

  u32 mnCheckTexture;
  s32 mbOn;
};

class CounterElement : public OverlayElement {
 public:
  static constexpr int kTalmyrTypeId = static_cast<int>(0x6DC06127u);  // "counterelement"
  static constexpr int kFormatSize = 32;

  // format: a print format that takes the counter as one floating value
  // (at most 31 characters are kept).
  CounterElement(int layer, const Halvoran::Crc32* image, float x, float y, float width, float height,
                 const char* format, float textX, float textY, u32 alignId, float red, float green, float blue,
                 float alpha, int visible);
  bool IsTalmyrType(int typeId) override;
  VM::VMObject* GetTalmyrClass() override;
  void RenderElement() override;

  float mCounter = 0;
  char mFormat[kFormatSize] = {};
  s32 mAlign;
  float mTextX, mTextY;
  float mRed, mGreen, mBlue;
  u32 mnSecondTexture = 0;
  s32 mMode = 0;
  u8 mbFormatReported = 0;
};

// The draw mode and second texture that "settexturemode" gives: the second
// texture is the one named with exactly two arguments, else the default.
void ElementTextureMode(int nArgs, s32* mode, u32* secondTexture);
