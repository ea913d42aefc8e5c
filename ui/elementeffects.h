// Element effects: animations owned by one overlay element. An element holds
// up to four, sorted by priority (highest first); each frame it updates them
// in that order (a blocking effect holds back the ones after it), deletes
// those that asked to be removed, and draws its corners as the average of the
// corners its effects report.
#pragma once

#include "host/types.h"
#include "script/talmyrobject.h"

class ElementEffects : public TalmyrObject {
 public:
  ElementEffects(int priority, int blocking)
      : mPriority(static_cast<s8>(priority)), mBlocking(static_cast<s8>(blocking)) {}

  // Effects are not script objects of their own unless a kind says so.
  bool IsTalmyrType(int) override { return false; }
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

// The corners of a plain w by h rectangle (shared by the effects that do not
// move corners).
void ElementEffects_PlainVert(float w, float h, int corner, float* x, float* y);
