#include "ui/elementeffects.h"

#include <cmath>

void ElementEffects_PlainVert(float w, float h, int corner, float* x, float* y) {
  *x = (corner == 1 || corner == 3) ? w : 0.0f;
  *y = (corner == 2 || corner == 3) ? h : 0.0f;
}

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
