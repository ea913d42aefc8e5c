/*
 * Runs the effects that animate an overlay element and works out the corners they produce. The
 * element owns its effects and keeps them packed at the front of a four-slot array, highest
 * priority first, as AddEffect inserts them. Update steps them in that order, and GetPostEffectPos
 * averages the corners they report. Because a step can lead back into ClearEffects, clearing
 * during an update only marks effects, and Update deletes them after its loop.
 */
#include "ui/overlayelement.h"

#include "host/os.h"
#include "ui/elementeffects.h"
#include "ui/overlay.h"

OverlayElement::OverlayElement(const Halvoran::Crc32* name, float x, float y, float height, float width, int layer,
                               float alpha, int visible)
    : mX(x),
      mY(y),
      mHeight(height),
      mWidth(width),
      mLayer(layer),
      mNameId(name != nullptr ? name->Value() : 0),
      mAlpha(alpha),
      mVisible(static_cast<s8>(visible)) {
  const Overlay* overlay = Overlay::mpOverlay;
  if (Overlay::IsPaused() || (overlay != nullptr && overlay->mnSystemCondition != 0)) mFreezeWhenPaused = 0;
}

OverlayElement::~OverlayElement() {
  // With the flag still set, ClearEffects would only mark the effects and they would leak.
  mbUpdatingEffects = 0;
  ClearEffects();
}

bool OverlayElement::IsTalmyrType(int typeId) {
  return typeId == kTalmyrTypeId || TalmyrObject::IsTalmyrType(typeId);
}

// For each slot from the first: a removed effect is deleted and the slot is
// looked at again; otherwise the effect steps (with 0 while paused, when the
// element freezes), and a blocking effect holds back the rest of the list.
// An effect's step may call a script that clears the effects; the effect
// still runs to its end, and the cleared effects go after the loop.
void OverlayElement::Update(Input*, float dt, int paused) {
  mbUpdatingEffects = 1;
  int i = 0;
  while (i < mEffectCount && !mbEffectsCleared) {
    ElementEffects* effect = mapEffects[i];
    if (effect->mRemove) {
      DeleteEffectAt(i);
      // The slot index stays put because the deletion has moved the next effect into this slot.
      continue;
    }
    effect->Update(paused != 0 && mFreezeWhenPaused ? 0.0f : dt);
    if (effect->mBlocking) break;
    ++i;
  }
  mbUpdatingEffects = 0;
  if (mbEffectsCleared) DeleteRemovedEffects();
}

void OverlayElement::DeleteEffectAt(int slot) {
  delete mapEffects[slot];
  // Closing the gap by shifting keeps the priority order, which swapping in the last effect would
  // not.
  for (int j = slot + 1; j < mEffectCount; ++j) mapEffects[j - 1] = mapEffects[j];
  --mEffectCount;
  mapEffects[mEffectCount] = nullptr;
}

void OverlayElement::DeleteRemovedEffects() {
  mbEffectsCleared = 0;
  int i = 0;
  while (i < mEffectCount) {
    if (mapEffects[i]->mRemove) {
      DeleteEffectAt(i);
    } else {
      ++i;
    }
  }
}

int OverlayElement::IsReadyToDie() {
  if (!mDieWhenDone) return 0;
  for (int i = 0; i < mEffectCount; ++i) {
    if (!mapEffects[i]->mFinished) return 0;
  }
  return 1;
}

void OverlayElement::Remove() { Overlay::RemoveElement(this); }

void OverlayElement::UpdateEffects() {
  for (int i = 0; i < mEffectCount; ++i) mapEffects[i]->UpdatePosition();
}

void OverlayElement::ClearEffects() {
  // Deleting now would destroy the effect whose step is still on the call stack.
  if (mbUpdatingEffects) {
    // An effect of this element is running: effects added after the clear stay.
    for (int i = 0; i < mEffectCount; ++i) mapEffects[i]->mRemove = 1;
    mbEffectsCleared = 1;
    return;
  }
  for (int i = 0; i < mEffectCount; ++i) {
    delete mapEffects[i];
    mapEffects[i] = nullptr;
  }
  mEffectCount = 0;
}

// Takes ownership even on failure: when the element is full the effect is deleted, so the caller
// must not use the pointer after false.
bool OverlayElement::AddEffect(ElementEffects* effect) {
  if (effect == nullptr) return false;
  if (mEffectCount >= kMaxEffects) {
    OSReport("OverlayElement: an element holds at most %d effects; the new one is dropped\n", kMaxEffects);
    delete effect;
    return false;
  }
  // With priorities 5, 3, 3 a new 4 goes to slot 1 and a new 3 to slot 3.
  int slot = 0;
  while (slot < mEffectCount && mapEffects[slot]->mPriority >= effect->mPriority) ++slot;
  // Moves from the back so that no pointer is overwritten before it is copied.
  for (int j = mEffectCount; j > slot; --j) mapEffects[j] = mapEffects[j - 1];
  mapEffects[slot] = effect;
  ++mEffectCount;
  return true;
}

void OverlayElement::AddFadeEffect(float time, u32 modeId, int dieWhenDone) {
  mDieWhenDone = static_cast<s8>(dieWhenDone);
  auto* fade = new FadeEffect(mWidth, mHeight, &mAlpha, time, modeId);
  for (int i = 0; i < mEffectCount; ++i) {
    // Replacing in place leaves the count alone, so it works even when all four slots are taken.
    if (mapEffects[i]->GetName() == kFadeEffectId) {
      delete mapEffects[i];
      mapEffects[i] = fade;
      return;
    }
    // Slots run from high to low priority, so the search can end at the first lower one.
    if (mapEffects[i]->mPriority < fade->mPriority) break;
  }
  AddEffect(fade);
}

void OverlayElement::GetPostEffectPos(int corner, float* x, float* y) {
  float sumX = 0, sumY = 0;
  int contributors = 0;
  for (int i = 0; i < mEffectCount; ++i) {
    // Skipped effects must stay out of the divisor too, or they would pull the average toward the
    // element's origin.
    if (mapEffects[i]->GetName() == kAnimationEffectId) continue;
    float ex = 0, ey = 0;
    mapEffects[i]->GetVert(corner, &ex, &ey);
    sumX += ex;
    sumY += ey;
    ++contributors;
  }
  // Also keeps the division below from dividing by zero. Corner 1 adds the width, 2 the height and
  // 3 both. Otherwise effect corners count from mX and mY: with mX 100, reports of 10 and 20 give
  // 115.
  if (contributors == 0) {
    *x = (corner == 1 || corner == 3) ? mX + mWidth : mX;
    *y = (corner == 2 || corner == 3) ? mY + mHeight : mY;
    return;
  }
  *x = mX + sumX / static_cast<float>(contributors);
  *y = mY + sumY / static_cast<float>(contributors);
}

int OverlayElement::ModeCrc2Enum(u32 modeId) {
  switch (modeId) {
    case 0x32C8975D:
      return 0;
    case 0x640A6A12:
      return 1;
    case 0x8369B1E6:
      return 2;
    case 0x7D41DCD0:
      return 3;
    case 0x427D1D44:
      return 4;
    case 0x31E826F0:
      return 5;
    // An unknown id is not an error; it selects the mode that draws nothing.
    default:
      return 6;
  }
}
