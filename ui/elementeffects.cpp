// The effects that change an element's alpha or move its corners on their
// own: fade, timer, elastic and wobble. The effects that scripts steer
// (animation, expand, rotation) are in elementeffects_script.cpp.
#include "ui/elementeffects.h"

#include <cmath>
#include <cstdlib>

#include "script/dscriptmgr.h"
#include "ui/overlayelement.h"

void ElementEffects_PlainVert(float w, float h, int corner, float* x, float* y) {
  *x = (corner == 1 || corner == 3) ? w : 0.0f;
  *y = (corner == 2 || corner == 3) ? h : 0.0f;
}

// The callbacks run with no result slot: an effect updates outside any
// script call, where a slot of the running frame would be a stranger's.
void ElementEffects_CallScript(u32 callbackId) {
  if (callbackId != 0) DScriptMgr::Call(callbackId, 0, -1);
}

// ---- Fade ----

FadeEffect::FadeEffect(float width, float height, float* alpha, float time, u32 modeId)
    : ElementEffects(4, 0), mWidth(width), mHeight(height), mpAlpha(alpha), mTime(time), mMode(modeId) {
  mFinished = 0;
}

void FadeEffect::End() {
  mFinished = 1;
  mRemove = 1;
}

void FadeEffect::Update(float dt) {
  if (mMode != kFadeModeIn && mMode != kFadeModeOut) {
    End();
    return;
  }
  const float target = mMode == kFadeModeIn ? 1.0f : 0.0f;
  if (std::fabs(mTime) < 0.01f) {
    *mpAlpha = target;
    End();
    return;
  }
  if (mMode == kFadeModeIn) {
    *mpAlpha += dt / mTime;
    if (*mpAlpha >= 1.0f) {
      *mpAlpha = 1.0f;
      End();
    }
  } else {
    *mpAlpha -= dt / mTime;
    if (*mpAlpha <= 0.0f) {
      *mpAlpha = 0.0f;
      End();
    }
  }
}

void FadeEffect::GetVert(int corner, float* x, float* y) { ElementEffects_PlainVert(mWidth, mHeight, corner, x, y); }

// ---- Timer ----
//
// fading in -> (alpha 1) holding -> (hold time) fading out -> (alpha 0)
// fading in again while cycles remain (for ever with count -1), else done.

TimerEffect::TimerEffect(float width, float height, float* alpha, float fadeTime, float holdTime, int count)
    : ElementEffects(3, 0),
      mWidth(width),
      mHeight(height),
      mpAlpha(alpha),
      mFadeTime(fadeTime),
      mHoldTime(holdTime),
      mCount(count) {
  mFinished = 0;
  *mpAlpha = 0.0f;
}

void TimerEffect::Update(float dt) {
  // A fade time of 0 or less would divide by zero: the fade is a jump.
  const float step = mFadeTime > 0.0f ? dt / mFadeTime : 1.0f;
  switch (mState) {
    case FADING_IN:
      *mpAlpha += step;
      if (*mpAlpha >= 1.0f) {
        *mpAlpha = 1.0f;
        mState = HOLDING;
      }
      break;
    case HOLDING:
      mTimer += dt;
      if (mTimer >= mHoldTime) {
        mState = FADING_OUT;
        mTimer = 0.0f;
      }
      break;
    case FADING_OUT:
      *mpAlpha -= step;
      if (*mpAlpha <= 0.0f) {
        *mpAlpha = 0.0f;
        if (mCount == -1) {
          mState = FADING_IN;
        } else if (++mCycles < mCount) {
          mState = FADING_IN;
        } else {
          mState = DONE;
          mFinished = 1;
          mRemove = 1;
        }
      }
      break;
    case DONE:
      break;
  }
}

void TimerEffect::GetVert(int corner, float* x, float* y) { ElementEffects_PlainVert(mWidth, mHeight, corner, x, y); }

// ---- Elastic ----
//
// The inset (x, y) of the bottom-left corner starts at the centre and is
// pulled back to 0 by a spring with a little damping; the corners sit at
// (x, y), (w - x, y), (x, h - y), (w - x, h - y).

ElasticEffect::ElasticEffect(OverlayElement* element, float width, float height, float stiffnessX, float stiffnessY,
                             float mass)
    : ElementEffects(2, 1),
      mpElement(element),
      mX(width * 0.5f),
      mY(height * 0.5f),
      mW(width),
      mH(height),
      mKX(stiffnessX),
      mKY(stiffnessY),
      mMass(mass) {
  mFinished = 0;
}

void ElasticEffect::Update(float dt) {
  // A mass of 0 or less has no motion to show: it settles at once.
  if (mMass <= 0.0f || (std::fabs(mVX) < 20.0f && std::fabs(mVY) < 20.0f && std::fabs(mX) < 1.0f && std::fabs(mY) < 1.0f)) {
    mFinished = 1;
    mRemove = 1;
    return;
  }
  dt = std::fmin(dt, 0.04f);
  mVX += dt * (-mKX * mX - 0.1f * mVX) / mMass;
  mVY += dt * (-mKY * mY - 0.1f * mVY) / mMass;
  mX += mVX * dt;
  mY += mVY * dt;
  mSpanX = 2.0f * (mW * 0.5f - mX);
  mSpanY = 2.0f * (mH * 0.5f - mY);
}

void ElasticEffect::UpdatePosition() {
  mW = mpElement->mWidth;
  mH = mpElement->mHeight;
}

void ElasticEffect::GetVert(int corner, float* x, float* y) {
  *x = (corner == 1 || corner == 3) ? mX + mSpanX : mX;
  *y = (corner == 2 || corner == 3) ? mY + mSpanY : mY;
}

// ---- Wobble ----
//
// Points 0 to 3 are based at (0, 0), (0, h), (w, h), (w, 0).

WobbleEffect::WobbleEffect(OverlayElement* element, float magnitude, float speed)
    : ElementEffects(1, 1), mpElement(element), mMagnitude(magnitude), mSpeed(speed) {
  for (int i = 0; i < 4; ++i) {
    PickTarget(i);
    maPoints[i].duration = 0.0f;
    maPoints[i].t = 1.0f;
  }
  Update(1.0f);
}

void WobbleEffect::PickTarget(int point) {
  const float w = mpElement->mWidth, h = mpElement->mHeight;
  static const float kBaseX[4] = {0, 0, 1, 1}, kBaseY[4] = {0, 1, 1, 0};
  const float rx = static_cast<float>(std::rand() % 101 - 50);
  const float ry = static_cast<float>(std::rand() % 101 - 50);
  maPoints[point].targetX = kBaseX[point] * w + mMagnitude * 0.02f * rx;
  maPoints[point].targetY = kBaseY[point] * h + mMagnitude * 0.02f * ry;
}

void WobbleEffect::Update(float dt) {
  for (int i = 0; i < 4; ++i) {
    Point& p = maPoints[i];
    p.t += dt;
    if (p.t < p.duration) continue;
    p.startX = p.targetX;
    p.startY = p.targetY;
    PickTarget(i);
    const float distance = std::hypot(p.targetX - p.startX, p.targetY - p.startY);
    // Without speed the points stand where they are.
    p.duration = mSpeed > 0.0f ? distance / mSpeed : INFINITY;
    p.t = 0.0f;
  }
}

void WobbleEffect::GetVert(int corner, float* x, float* y) {
  static const int kPointOfCorner[4] = {0, 3, 1, 2};
  const Point& p = maPoints[kPointOfCorner[corner & 3]];
  // A move of no length (a wobble of magnitude 0) is at its target.
  const float f = p.duration > 0.0f ? p.t / p.duration : 1.0f;
  *x = p.startX + (p.targetX - p.startX) * f;
  *y = p.startY + (p.targetY - p.startY) * f;
}
