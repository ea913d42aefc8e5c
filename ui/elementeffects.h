// Element effects: animations owned by one overlay element. An element holds
// up to four, sorted by priority (highest first); each frame it updates them
// in that order (a blocking effect holds back the ones after it), deletes
// those that asked to be removed, and draws its corners as the average of the
// corners its effects report.
//
//   kind       priority  blocking  ends by itself
//   rotation   7         no        no (done flag only)
//   animation  6         no        yes, at its destination
//   expand     5         yes       no
//   fade       4         no        yes
//   timer      3         no        yes, unless it repeats for ever
//   elastic    2         yes       yes, once settled
//   wobble     1         yes       no
#pragma once

#include "host/types.h"
#include "script/talmyrobject.h"

class OverlayElement;

class ElementEffects : public TalmyrObject {
 public:
  ElementEffects(int priority, int blocking)
      : mPriority(static_cast<s8>(priority)), mBlocking(static_cast<s8>(blocking)) {}

  // Effects are not script objects of their own unless a kind says so.
  bool IsTalmyrType(int) override { return false; }
  // Kinds without script methods have no class table: scripts get a bare table.
  VM::VMObject* GetTalmyrClass() override { return nullptr; }
  // The kind's type id; 0 in the base.
  virtual u32 GetName() { return 0; }
  virtual void Update(float dt) = 0;
  // Told when the element's position or size was set.
  virtual void UpdatePosition() {}
  // The corner's position relative to the element's bottom-left corner
  // (corners 0 bottom-left, 1 bottom-right, 2 top-left, 3 top-right).
  virtual void GetVert(int corner, float* x, float* y) = 0;

  s8 mPriority;
  s8 mRemove = 0;    // the element deletes the effect at its next update
  s8 mBlocking;      // the effects after this one wait while it is present
  s8 mFinished = 1;  // read by the element's IsReadyToDie
};

// Type ids (GetName) of the effect kinds.
constexpr u32 kRotationEffectId = 0x9FAD55D4;
constexpr u32 kAnimationEffectId = 0x1F13140E;
constexpr u32 kExpandEffectId = 0x8FAE9490;
constexpr u32 kFadeEffectId = 0xFEE674F4;
constexpr u32 kTimerEffectId = 0x41FC8658;
constexpr u32 kElasticEffectId = 0x62C33645;
constexpr u32 kWobbleEffectId = 0x16C45762;

// Fade modes: toward opaque, toward transparent.
constexpr u32 kFadeModeIn = 0x5FEC8E4E;
constexpr u32 kFadeModeOut = 0xB9EA6D99;

// Calls the global script function named by a name id with no arguments;
// nothing for 0.
void ElementEffects_CallScript(u32 callbackId);

// Moves an alpha toward 1 (kFadeModeIn) or 0 (kFadeModeOut) over time
// seconds, then asks to be removed. A time under 0.01 s reaches the end at
// once, and so does an unknown mode (leaving the alpha alone), so no fade
// divides by zero or runs for ever.
class FadeEffect : public ElementEffects {
 public:
  FadeEffect(float width, float height, float* alpha, float time, u32 modeId);
  u32 GetName() override { return kFadeEffectId; }
  void Update(float dt) override;
  void GetVert(int corner, float* x, float* y) override;

 private:
  void End();

  float mWidth, mHeight;
  float* mpAlpha;
  float mTime;
  u32 mMode;
};

// A blink: fades the alpha in, holds it, fades it out; count cycles (0 and
// 1 give one, -1 repeats for ever). A fade time of 0 or less jumps.
class TimerEffect : public ElementEffects {
 public:
  enum State { FADING_IN, HOLDING, FADING_OUT, DONE };
  TimerEffect(float width, float height, float* alpha, float fadeTime, float holdTime, int count);
  u32 GetName() override { return kTimerEffectId; }
  void Update(float dt) override;
  void GetVert(int corner, float* x, float* y) override;
  State GetState() const { return mState; }

 private:
  float mWidth, mHeight;
  float* mpAlpha;
  float mFadeTime, mHoldTime;
  int mCount;
  int mCycles = 0;
  float mTimer = 0;
  State mState = FADING_IN;
};

// A damped spring that pops the element out of its centre: the corners
// start together at the centre and swing about the full rectangle until
// they settle.
class ElasticEffect : public ElementEffects {
 public:
  ElasticEffect(OverlayElement* element, float width, float height, float stiffnessX, float stiffnessY, float mass);
  u32 GetName() override { return kElasticEffectId; }
  void Update(float dt) override;
  void UpdatePosition() override;
  void GetVert(int corner, float* x, float* y) override;

 private:
  OverlayElement* mpElement;
  float mX, mY, mVX = 0, mVY = 0;
  float mW, mH;
  float mKX, mKY, mMass;
  float mSpanX = 0, mSpanY = 0;
};

// Four points wander at random about the element's corners; never ends.
class WobbleEffect : public ElementEffects {
 public:
  WobbleEffect(OverlayElement* element, float magnitude, float speed);
  u32 GetName() override { return kWobbleEffectId; }
  void Update(float dt) override;
  void GetVert(int corner, float* x, float* y) override;

 private:
  struct Point {
    float startX, startY, targetX, targetY;
    float t, duration;
  };
  void PickTarget(int point);

  OverlayElement* mpElement;
  float mMagnitude, mSpeed;
  Point maPoints[4] = {};
};

// Moves the element itself along a straight line at constant speed, then
// calls its callback and ends. Mode non-zero: the destination is absolute.
class AnimationEffect : public ElementEffects {
 public:
  static constexpr int kTalmyrTypeId = static_cast<int>(kAnimationEffectId);
  AnimationEffect(OverlayElement* element, int mode, float destX, float destY, float time, u32 callbackId);
  bool IsTalmyrType(int typeId) override;
  VM::VMObject* GetTalmyrClass() override;
  u32 GetName() override { return kAnimationEffectId; }
  void Update(float dt) override;
  void GetVert(int corner, float* x, float* y) override;

 private:
  OverlayElement* mpElement;
  float mVX, mVY, mEndX, mEndY;
  float mTime, mElapsed = 0;
  u32 mCallback;
};

// Grows the element's rectangle about its centre to magnitude times its size
// and back, on the script's command.
class ExpandEffect : public ElementEffects {
 public:
  static constexpr int kTalmyrTypeId = static_cast<int>(kExpandEffectId);
  enum State { IDLE, GROWN, GROWING, SHRINKING };
  ExpandEffect(OverlayElement* element, float magnitude, float time1, float time2, u32 growCallbackId,
               u32 shrinkCallbackId);
  bool IsTalmyrType(int typeId) override;
  VM::VMObject* GetTalmyrClass() override;
  u32 GetName() override { return kExpandEffectId; }
  void Update(float dt) override;
  void GetVert(int corner, float* x, float* y) override;

  void Grow();
  void Shrink();
  State GetState() const { return mState; }

 private:
  void ComputeRates(float time);

  OverlayElement* mpElement;
  float mMagnitude, mTime1, mTime2;
  u32 mGrowCallback, mShrinkCallback;
  State mState = IDLE;
  float mRateX = 0, mRateY = 0, mT = 0;
};

// Turns the element's rectangle about a pivot, easing the angle in at speed
// (progress per second); positive angles turn clockwise on the screen.
class RotationEffect : public ElementEffects {
 public:
  static constexpr int kTalmyrTypeId = static_cast<int>(kRotationEffectId);
  RotationEffect(OverlayElement* element, float angle, float speed, float pivotOffsetX, float pivotOffsetY,
                 u32 callbackId);
  bool IsTalmyrType(int typeId) override;
  VM::VMObject* GetTalmyrClass() override;
  u32 GetName() override { return kRotationEffectId; }
  void Update(float dt) override;
  void GetVert(int corner, float* x, float* y) override;

  OverlayElement* mpElement;
  float mProgress = 0;
  float mAngle, mSpeed;
  u32 mCallback;
  float mPivotX, mPivotY;
  float mW, mH;
  int mDone = 0;
};

// The corners of a plain w by h rectangle (shared by the effects that do not
// move corners).
void ElementEffects_PlainVert(float w, float h, int corner, float* x, float* y);
