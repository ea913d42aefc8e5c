// The music bar: an overlay element for a rhythm game. Button prompts scroll
// from right to left along a bar towards a hit marker near its left end; the
// player presses the prompted button as a prompt meets the marker (holds it,
// for a prompt with a tail, until the tail's end passes). Each prompt is
// judged perfect (2), good (1) or missed (0) and reported to the script's
// callback, which also hears 3 on every update while no prompt is queued.
//
// Distances are judged in units of S, a prompt's width (0.4 of the bar's
// height), as the root of the difference of squares |c^2 - X^2| between a
// prompt's centre c and the hit x X: within S perfect, within 2.5 S good.
// Coordinates are screen units, y up.
#pragma once

#include "core/snipheap.h"
#include "ui/overlayelement.h"

class TexRomStr;
struct Input;
namespace Halvoran::Sound {
class SoundEmitter;
}

// The prompt kinds and the input bit each expects.
enum VALID_BUTTONS : int {
  MUSICBAR_UP = 1,
  MUSICBAR_LEFT = 2,
  MUSICBAR_DOWN = 3,
  MUSICBAR_RIGHT = 4,
  MUSICBAR_Z = 5,  // "btn_4"
  MUSICBAR_B = 6,  // "btn_2"
  MUSICBAR_A = 7,  // "btn_1"
  MUSICBAR_C = 8,  // "btn_3"
};
u32 MusicBar_InputBit(int kind);

// One prompt on the bar.
class scrollableButton : public HeapAllocated {
 public:
  scrollableButton(float startX, float y, float size, u32 texture, u32 holdTexture, u32 flashTexture, float speed,
                   float scale, float offset, int kind, float holdLength, VM::VMObject* callback);
  ~scrollableButton();

  // Places the head at its scrolled position and shrinks a popped prompt.
  void Update(float scroll, float dt);
  // Within the bar at (x, y) of width w and height h, clipped to its margins.
  void Render(float x, float y, float w, float h);
  int GetButton() const { return mKind; }
  bool IsJudged() const { return mAlpha != 1.0f; }
  // Reports v to the prompt's callback, if it still has one.
  void Report(float v);
  void DropCallback();

  float mStartX, mY, mWidth, mHeight;
  u32 mTexture, mHoldTexture, mFlashTexture;
  float mSpeed, mScale, mScaleLow = 1.0f, mScaleHigh = 1.0f;
  float mOffset;
  s8 mKind;
  float mHoldLength;
  float mAlpha = 1.0f;
  float mLeft = 0, mRight = 0, mBottom = 0, mTop = 0, mCentre = 0;
  s32 mPressed = 0;
  s32 mEnlarged = 1;  // 1 the head, 2 the tail's end
  float mShrink1 = -3.0f, mShrink2 = -3.0f;
  s32 mDone = 0;
  VM::VMObject* mpCallback;  // locked while held
  scrollableButton* mpNext = nullptr;
};

class MusicBarElement : public OverlayElement {
 public:
  static constexpr int kTalmyrTypeId = static_cast<int>(Halvoran::Crc32("musicbarelement").Value());
  static constexpr int kNumKinds = 8;
  static constexpr u32 kMissSound = 0xEC67394Du;
  static constexpr u32 kHoldSound = 0x5FA47A02u;
  static constexpr u32 kDefaultSound = 0xF009C860u;
  enum Result { MISS = 0, GOOD = 1, PERFECT = 2, NO_PROMPTS = 3, NOTHING = 4, HOLD_STARTED = 5 };
  using UnloadCallback = void (*)(OverlayElement*);

  MusicBarElement(const Halvoran::Crc32* background, const Halvoran::Crc32* frame, float x, float y, float w,
                  float h, const Halvoran::Crc32* bar, const Halvoran::Crc32* hold, const Halvoran::Crc32* flash,
                  float speed, float scale, int layer, float alpha, int visible, VM::VMObject* callback,
                  UnloadCallback unload);
  ~MusicBarElement() override;

  void Update(Input* input, float dt, int paused) override;
  int IsReady() override;
  int IsReadyToDie() override;
  void RenderElement() override;
  bool IsTalmyrType(int typeId) override;
  VM::VMObject* GetTalmyrClass() override;

  void AddValidButton(int kind, u32 texture, u32 sound);
  // Queues a prompt gap seconds after the end of the one before, held for
  // hold seconds (0 a tap).
  void QueuePrompt(float gap, int kind, float hold);
  void SetCallback(VM::VMObject* fn);
  int CheckButtonPressed(Input* input, float dt);
  int CheckButtonInput(Input* input, u32 bit);
  int PlaySFX(int result, u32 sound);
  // Told of every judgement CheckButtonPressed makes (MISS, GOOD, PERFECT,
  // HOLD_STARTED): the program's music trace listens.
  using JudgeObserver = void (*)(int result);
  static void SetJudgeObserver(JudgeObserver observer);

  float HitX() const { return mX + mfMarkerOffsetX + 5.0f; }
  float PromptSize() const { return 0.4f * mHeight; }
  scrollableButton* FirstPrompt() const { return mpFirst; }
  int NumPrompts() const;

  // Script methods.
  static void DSetButtonSequence(int n, int r);
  static void DAddValidButton(int n, int r);
  static void DSetCallback(int n, int r);
  static void DRemove(int n, int r);

  UnloadCallback mpfnUnload;
  u32 mnBackground, mnBar, mnCurrentPrompt, mnHold, mnFlash;
  TexRomStr* mpBackgroundStr = nullptr;
  TexRomStr* mpFrameStr = nullptr;
  TexRomStr* mpBarStr = nullptr;
  TexRomStr* mpHoldStr = nullptr;
  TexRomStr* mpFlashStr = nullptr;
  u32 manKindTexture[kNumKinds] = {};
  u32 manKindSound[kNumKinds] = {};
  TexRomStr* mapKindStr[kNumKinds] = {};
  u32 mnValidMask = 0;
  float mfMarkerOffsetX, mfMarkerOffsetY = 0.0f, mfMarkerWidth = 10.0f;
  float mfSpeed, mfScale;
  float mfPulse = 1.0f, mfPulseLow = 0.0f, mfPulseHigh = 0.0f, mfPulseRate = -0.4f, mfPulseReturn = -0.4f;
  s32 mbHolding = 0, mbPulse = 0;
  Halvoran::Sound::SoundEmitter* mpHoldEmitter = nullptr;
  float mfSequenceEnd = 0.0f, mfScrollTime = 0.0f;
  s32 mnState = 0;  // 0 waiting for the textures, 1 running
  VM::VMObject* mpCallback = nullptr;  // locked while held
  scrollableButton* mpFirst = nullptr;

 private:
  void Remove(scrollableButton* prompt);
  void Calm();
  void Flash();
  void Pop(scrollableButton* p, int part);
  void StopHoldSound();
};
