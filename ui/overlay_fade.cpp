// The overlay's fade (a coloured or textured full-screen cover with a timed
// amount and callbacks when it completes) and its frame-buffer effect
// records (strengths that glide toward a destination).
//
// A fade-out (rate > 0) rises to full cover, stays covered for the hold time
// (counted only while covered) and then completes; a fade-in (rate < 0)
// falls to clear and completes at once.
#include "core/descmgr.h"
#include "core/crc32.h"
#include "render/gl/effectbuffer.h"
#include "ui/overlay.h"
#include "ui/overlaydesc.h"
#include "stream/texromstr.h"

namespace {

// Stands in for either half of the cover when LoadFadingTexture is given an id of 0.
constexpr u32 kDefaultFadeTexture = 0x44BDE87A;

}  // namespace

// The colour shows only on an untextured cover: RenderFadeCB draws a texture pair in white.
void Overlay::SetFadeColor(float r, float g, float b) {
  Overlay* o = mpOverlay;
  if (o == nullptr) return;
  o->mfFadeRed = r;
  o->mfFadeGreen = g;
  o->mfFadeBlue = b;
}

void Overlay::SetFadeAmount(float amount, float r, float g, float b) {
  if (mpOverlay == nullptr) return;
  mpOverlay->mfFadeAmount = amount;
  SetFadeColor(r, g, b);
}

// Takes the colour from the overlay descriptor; with no descriptor the current colour stays.
void Overlay::SetFadeAmount(float amount) {
  Overlay* o = mpOverlay;
  if (o == nullptr) return;
  o->mfFadeAmount = amount;
  if (o->mpDesc != nullptr) SetFadeColor(o->mpDesc->fadered.get(), o->mpDesc->fadegreen.get(), o->mpDesc->fadeblue.get());
}

void Overlay::UpdateFading(float dt) {
  // A rate of 0 means no fade is running, so the amount stays where it was set.
  if (mfFadeRate == 0.0f) return;
  mfFadeAmount += mfFadeRate * dt;
  if (mfFadeAmount < 0.0f) {
    mfFadeAmount = 0;
    mfFadeRate = 0;
    if (mbFading) {
      // The fade's state is settled before the callback runs, so a new fade started there is not
      // overwritten.
      mbFading = 0;
      SetFadeColor(0, 0, 0);
      CallHeldOnce(&mpFadeInCB);
    }
  } else if (mfFadeAmount > 1.0f) {
    // The rate stays set during the hold, so the next step passes 1 again and comes back here to
    // count down more of the hold.
    mfFadeAmount = 1;
    mfFadeHold -= dt;
    if (mfFadeHold <= 0.0f) {
      mfFadeRate = 0;
      if (mbFading) {
        mbFading = 0;
        CallHeldOnce(&mpFadeOutCB);
      }
    }
  }
}

void Overlay::RefindGoneEffectRecords() {
  const u32 generation = DescMgr::Generation();
  if (generation == mnEffectRecordsGeneration) return;
  mnEffectRecordsGeneration = generation;
  // Slots the search does not fill must be null, since the loops over the records skip only null
  // ones.
  for (EffectDesc*& record : mapEffectRecords) record = nullptr;
  mnEffectRecords = DescMgr::FindAllByType(static_cast<int>(kEffectDescTypeId),
                                           reinterpret_cast<void**>(mapEffectRecords), kMaxEffectRecords);
}

// strength += delta dt, stopping at the destination from either side.
void Overlay::UpdateEffectRecords(float dt) {
  RefindGoneEffectRecords();
  for (EffectDesc* record : mapEffectRecords) {
    if (record == nullptr) continue;
    const float delta = record->strengthdelta.get();
    float strength = record->strength.get() + delta * dt;
    const float dest = record->strengthdest.get();
    // The delta stays set after arrival, and this clamp is what holds the strength at its
    // destination.
    strength = delta > 0 ? (strength < dest ? strength : dest) : (strength > dest ? strength : dest);
    record->strength = strength;
  }
}

void Overlay::LoadFadingTexture(u32 topId, u32 bottomId) {
  Overlay* o = mpOverlay;
  // A pair already held is kept, so it must be freed before another can be loaded.
  if (o == nullptr || o->mpFadeTexTop != nullptr || o->mpFadeTexBottom != nullptr) return;
  o->mpFadeTexTop = TexRomStr::Create(topId != 0 ? topId : kDefaultFadeTexture, 0, 0);
  o->mpFadeTexBottom = TexRomStr::Create(bottomId != 0 ? bottomId : kDefaultFadeTexture, 0, 0);
  // Half a pair is never kept, as RenderFadeCB needs both; this also clears the caption ids and
  // the fade amount.
  if (o->mpFadeTexTop == nullptr || o->mpFadeTexBottom == nullptr) FreeFadingTexture();
}

// RenderFadeCaption skips an id of 0, and draws the words only over a texture pair.
void Overlay::SetFadingCaption(u32 headingId, u32 textId) {
  Overlay* o = mpOverlay;
  if (o == nullptr) return;
  o->mnFadeCaptionHeading = headingId;
  o->mnFadeCaptionText = textId;
}

void Overlay::FreeFadingTexture() {
  Overlay* o = mpOverlay;
  if (o == nullptr) return;
  o->mnFadeCaptionHeading = o->mnFadeCaptionText = 0;
  for (TexRomStr** t : {&o->mpFadeTexTop, &o->mpFadeTexBottom}) {
    if (*t != nullptr) (*t)->Delete(0);
    *t = nullptr;
  }
  // Render queues the fade only above 0, so the cover is gone at once.
  o->mfFadeAmount = 0;
}

// True as soon as either half is held, even if it has not streamed in yet.
bool Overlay::HasFadingTexture() {
  const Overlay* o = mpOverlay;
  return o != nullptr && (o->mpFadeTexTop != nullptr || o->mpFadeTexBottom != nullptr);
}

void Overlay::ClearFrameBufferEffects() {
  Overlay* o = mpOverlay;
  if (o == nullptr) return;
  o->mfMotionBlur = 0;
  glSetMotionBlurExt(0);
  o->RefindGoneEffectRecords();
  for (EffectDesc* record : o->mapEffectRecords) {
    if (record == nullptr) continue;
    record->strength = 0;
    // With the strength alone cleared, the next UpdateEffectRecords would move it back toward the
    // old destination.
    record->strengthdelta = 0;
    record->strengthdest = 0;
    record->r = record->g = record->b = 0;
    record->fader = record->fadeg = record->fadeb = 0;
  }
}

EffectDesc* Overlay::FindEffect(const char* name) {
  return static_cast<EffectDesc*>(DescMgr::FindID(static_cast<int>(Halvoran::Crc32(name).Value()), static_cast<int>(kEffectDescTypeId)));
}

void Overlay::SetEffectStrength(const char* name, float strength, float fadeTime) {
  EffectDesc* record = FindEffect(name);
  if (record == nullptr) return;
  record->strengthdest = strength;
  if (fadeTime == 0.0f) {
    record->strength = strength;
    record->strengthdelta = 0;
  } else {
    // From 0.2 to 1 over 2 seconds gives 0.4 a second; a time of 0 is handled above, which avoids
    // dividing by it.
    record->strengthdelta = (strength - record->strength.get()) / fadeTime;
  }
}
