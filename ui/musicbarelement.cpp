/*
 * Runs a rhythm bar as a queue of scrolling prompts of which only the first is ever judged. Each
 * update moves the prompts, removes those that have passed or finished their pop, animates the
 * marker and then judges the input against the front prompt. Results go three ways: to the script
 * callback as queued calls, to a sound, and to an optional observer. A prompt's alpha doubles as
 * its judged flag, and mbHolding links the judging, the sound choice and the looping hold sound,
 * so the order of these steps matters.
 */
#include "ui/musicbarelement.h"

#include <algorithm>
#include <cmath>

#include "core/input.h"
#include "host/gx/gxenum.h"
#include "render/gl/gl.h"
#include "script/dscriptmgr.h"
#include "script/interpreter.h"
#include "script/vm.h"
#include "sound/soundemitter.h"
#include "sound/soundmgr.h"
#include "stream/texromstr.h"
#include "ui/pingpong.h"
#include "ui/texentries.h"
#include "ui/uisound.h"

namespace {

using texentries::ReadyOrAbsent;
using texentries::Release;
using uisound::Play;

MusicBarElement::JudgeObserver sJudgeObserver = nullptr;

TexRomStr* Stream(u32 id) { return TexRomStr::Create(id, 0, 0); }

// Swaps the function held in a slot. The new one is locked before the old one is unlocked, so
// passing the function already held never leaves it without a lock. The old one is unlocked only
// if the VM still exists and still knows it.
void Hold(VM::VMObject** slot, VM::VMObject* fn) {
  if (fn != nullptr) VM::LockObject(fn);
  if (*slot != nullptr && VM::IsCreated() && VM::CheckObject(*slot) != nullptr) VM::UnlockObject(*slot);
  *slot = fn;
}

// Queues a call of fn with one number (after the frame's safe slots).
void CallWith(VM::VMObject* fn, float number) {
  // Reporting does nothing once the VM or the function is gone, so callers need not check first.
  if (fn == nullptr || !VM::IsCreated() || VM::CheckObject(fn) == nullptr) return;
  const int base = VM::mnSafeStackIndex;
  VM::SetNumber(&VM::mpStack[base], number);
  DScriptMgr::DelayedCall(fn, 1, base);
}

// Not the plain gap between the two: 502 against 500 gives the root of 2004, about 44.8. For a
// prompt size of 20 that is good (up to 50) but not perfect (up to 20), and the windows narrow
// further as the marker's x grows.
float Distance(float a, float b) { return std::sqrt(std::fabs(a * a - b * b)); }

// A textured quad from (left, bottom) to (right, top), u running 0 to uRight.
void MusicBarQuad(u32 texture, float left, float bottom, float right, float top, float uRight, float alpha) {
  glColor4f(1, 1, 1, alpha);
  glBindTexture(GL_TEXTURE_2D, texture);
  glBegin(GX_TRIANGLESTRIP);
  glTexCoord2f(0, 1);
  glVertex3f(left, bottom, 0);
  glTexCoord2f(uRight, 1);
  glVertex3f(right, bottom, 0);
  glTexCoord2f(0, 0);
  glVertex3f(left, top, 0);
  glTexCoord2f(uRight, 0);
  glVertex3f(right, top, 0);
  glEnd();
}

}  // namespace

// The table follows the order of VALID_BUTTONS, which starts at 1. A kind outside 1 to 8 gives 0,
// a mask that matches no button.
u32 MusicBar_InputBit(int kind) {
  static const u32 kBits[MusicBarElement::kNumKinds] = {INPUT_BUTTON_UP, INPUT_BUTTON_LEFT, INPUT_BUTTON_DOWN,
                                                         INPUT_BUTTON_RIGHT, INPUT_BUTTON_Z, INPUT_BUTTON_B,
                                                         INPUT_BUTTON_A, INPUT_BUTTON_C};
  return kind >= 1 && kind <= MusicBarElement::kNumKinds ? kBits[kind - 1] : 0;
}

// ---- scrollableButton ----

scrollableButton::scrollableButton(float startX, float y, float size, u32 texture, u32 holdTexture, u32 flashTexture,
                                   float speed, float scale, float offset, int kind, float holdLength,
                                   VM::VMObject* callback)
    : mStartX(startX),
      mY(y),
      mWidth(size),
      mHeight(size),
      mTexture(texture),
      mHoldTexture(holdTexture),
      mFlashTexture(flashTexture),
      mSpeed(speed),
      mScale(scale),
      mOffset(offset),
      mKind(static_cast<s8>(kind)),
      mHoldLength(holdLength),
      mpCallback(nullptr) {
  // The slot has to be null before this call, because Hold unlocks whatever it finds there.
  Hold(&mpCallback, callback);
}

scrollableButton::~scrollableButton() { DropCallback(); }

void scrollableButton::DropCallback() { Hold(&mpCallback, nullptr); }

void scrollableButton::Report(float v) { CallWith(mpCallback, v); }

void scrollableButton::Update(float scroll, float dt) {
  // The bar passes a scroll time that falls below zero, so a positive speed carries the prompt to
  // the left.
  mCentre = mStartX + mOffset + scroll * mSpeed;
  mLeft = mCentre - 0.5f * mWidth;
  mRight = mLeft + mWidth;
  mBottom = mY;
  mTop = mY + mHeight;
  // A popped hold prompt shrinks back to its earlier scale and stays there without setting mDone;
  // it has to remain on the bar until its tail is judged or has passed.
  if (mPressed != 0 && mHoldLength > 0.0f && (mScale > mScaleLow || mScale < mScaleHigh)) {
    mScale += mShrink1 * dt;
    if (mScale < mScaleLow || mScale > mScaleHigh) mScale = mScaleLow;
  } else if (mPressed != 0 && mScale > mScaleLow) {
    mScale += mShrink2 * dt;
    if (mScale < mScaleLow) {
      mScale = mScaleLow;
      mDone = 1;
    }
  }
}

void scrollableButton::Render(float x, float, float w, float) {
  const float m = 0.05f * w;
  const float spanLeft = x + m, spanRight = x + w - m;
  const float right = mLeft + mScale * (mRight - mLeft);
  const float ew = mWidth * (mScale - 1.0f), eh = mHeight * (mScale - 1.0f);
  // A head must reach at least the margin m into the span, which keeps its left edge below its
  // right one after clipping. For a bar 400 wide at x 0, m is 20 and the span 20 to 380, so the
  // right edge must be at 40 or more.
  const auto inside = [&](float l, float r) { return r - m >= spanLeft && l + m <= spanRight; };
  const auto head = [&](float shift, bool grown) {
    float l = mLeft + shift, r = right + shift, b = mBottom, t = mTop;
    if (grown) {
      l -= 0.5f * ew, r += 0.5f * ew, b -= 0.5f * eh, t += 0.5f * eh;
    }
    if (!inside(l, r)) return;
    MusicBarQuad(mTexture, std::max(l, spanLeft), b, std::min(r, spanRight), t, mScale, mAlpha);
  };
  if (mHoldLength > 0.0f) {
    const float l = std::max(mCentre, spanLeft), r = std::min(mCentre + mHoldLength, spanRight);
    if (l < r) MusicBarQuad(mHoldTexture, l, mBottom, r, mTop, mScale, mAlpha);
    // The same head picture marks the tail's end, shifted by the hold length; mEnlarged picks
    // which of the two shows the pop.
    head(mHoldLength, mEnlarged == 2);
  }
  head(0.0f, mEnlarged == 1);
}

// ---- MusicBarElement ----

MusicBarElement::MusicBarElement(const Halvoran::Crc32* background, const Halvoran::Crc32* frame, float x, float y,
                                 float w, float h, const Halvoran::Crc32* bar, const Halvoran::Crc32* hold,
                                 const Halvoran::Crc32* flash, float speed, float scale, int layer, float alpha,
                                 int visible, VM::VMObject* callback, UnloadCallback unload)
    : OverlayElement(frame, x, y, h, w, layer, alpha, visible),
      mpfnUnload(unload),
      mnBackground(background != nullptr ? background->Value() : 0),
      mnBar(bar != nullptr ? bar->Value() : 0),
      mnCurrentPrompt(0),
      mnHold(hold != nullptr ? hold->Value() : 0),
      mnFlash(flash != nullptr ? flash->Value() : 0),
      mfMarkerOffsetX(0.1f * w),
      mfSpeed(speed),
      mfScale(scale) {
  mpBackgroundStr = Stream(mnBackground);
  mpFrameStr = Stream(mNameId);
  mpBarStr = Stream(mnBar);
  mpHoldStr = Stream(mnHold);
  mpFlashStr = Stream(mnFlash);
  Hold(&mpCallback, callback);
}

MusicBarElement::~MusicBarElement() {
  while (mpFirst != nullptr) {
    scrollableButton* next = mpFirst->mpNext;
    delete mpFirst;
    mpFirst = next;
  }
  mbHolding = mbPulse = 0;
  mnState = 0;
  mfPulse = 1.0f;
  for (TexRomStr** entry : {&mpBackgroundStr, &mpFrameStr, &mpBarStr, &mpHoldStr, &mpFlashStr}) Release(entry);
  for (TexRomStr*& entry : mapKindStr) Release(&entry);
  if (mpfnUnload != nullptr) mpfnUnload(this);
  StopHoldSound();
  Hold(&mpCallback, nullptr);
}

// May be called at any time: without an emitter it does nothing, and clearing the pointer prevents
// a second release.
void MusicBarElement::StopHoldSound() {
  if (mpHoldEmitter == nullptr) return;
  mpHoldEmitter->Stop();
  mpHoldEmitter->Release();
  mpHoldEmitter = nullptr;
}

int MusicBarElement::IsReady() {
  for (const TexRomStr* entry : {mpBackgroundStr, mpFrameStr, mpBarStr, mpHoldStr, mpFlashStr})
    if (!ReadyOrAbsent(entry)) return 0;
  for (const TexRomStr* entry : mapKindStr)
    if (!ReadyOrAbsent(entry)) return 0;
  return 1;
}

int MusicBarElement::IsReadyToDie() { return OverlayElement::IsReadyToDie() && IsReady(); }

int MusicBarElement::NumPrompts() const {
  int n = 0;
  for (const scrollableButton* p = mpFirst; p != nullptr; p = p->mpNext) ++n;
  return n;
}

// Adding a kind again replaces its texture and sound. Prompts already queued keep the texture id
// they were made with, but their sound is looked up when they are judged.
void MusicBarElement::AddValidButton(int kind, u32 texture, u32 sound) {
  if (kind < 1 || kind > kNumKinds) return;
  mnValidMask |= MusicBar_InputBit(kind);
  manKindTexture[kind - 1] = texture;
  manKindSound[kind - 1] = sound;
  Release(&mapKindStr[kind - 1]);
  mapKindStr[kind - 1] = Stream(texture);
}

// Gap and hold are laid out in bar widths: on a bar 400 wide with the sequence ending at 1.0, a
// gap of 0.5 gives an offset of 600 and a hold of 0.25 a tail of 100. mfSequenceEnd and
// mfScrollTime share one starting point, so resetting only one would misplace new prompts.
void MusicBarElement::QueuePrompt(float gap, int kind, float hold) {
  // An unknown kind keeps the previous prompt's texture. Such a prompt is never judged by input
  // and ends as a miss when it scrolls off.
  if (kind >= 1 && kind <= kNumKinds) mnCurrentPrompt = manKindTexture[kind - 1];
  auto* prompt = new scrollableButton(mX + 0.8f * mWidth, mY + 0.25f * mHeight, PromptSize(), mnCurrentPrompt, mnHold,
                                      mnFlash, mfSpeed, mfScale, mWidth * (mfSequenceEnd + gap), kind,
                                      hold * mWidth, mpCallback);
  scrollableButton** tail = &mpFirst;
  while (*tail != nullptr) tail = &(*tail)->mpNext;
  *tail = prompt;
  mfSequenceEnd += gap + hold;
}

// Prompts already queued keep the function they were created with; this one serves later prompts
// and the report of an empty queue.
void MusicBarElement::SetCallback(VM::VMObject* fn) { Hold(&mpCallback, fn); }

void MusicBarElement::Remove(scrollableButton* prompt) {
  // Walking the links rather than the prompts lets the first one be unlinked like the others.
  for (scrollableButton** at = &mpFirst; *at != nullptr; at = &(*at)->mpNext) {
    if (*at != prompt) continue;
    *at = prompt->mpNext;
    delete prompt;
    return;
  }
}

void MusicBarElement::Calm() {
  mbPulse = 0;
  mfPulseLow = mfPulse;
  mfPulseHigh = 1.0f;
  mfPulse = 1.0f;
}

void MusicBarElement::Flash() {
  mbPulse = 1;
  mfPulseLow = mfPulse;
  mfPulseHigh = 1.1f;
  mfPulse = 1.1f;
}

// The current scale is saved as the floor before it is overwritten, since the shrinking in
// scrollableButton::Update stops there.
void MusicBarElement::Pop(scrollableButton* p, int part) {
  p->mPressed = 1;
  p->mScaleLow = p->mScale;
  p->mScaleHigh = 2.0f;
  p->mScale = 2.0f;
  p->mEnlarged = part;
}

void MusicBarElement::Update(Input* input, float dt, int paused) {
  // A pause still places the prompts but stops the scrolling, and the zero dt also keeps input
  // from being judged below.
  if (paused != 0) dt = 0.0f;
  if (mnState == 0) {
    if (IsReady()) mnState = 1;
    return;
  }
  mfScrollTime -= dt;
  const float markerLeft = mX + mfMarkerOffsetX;
  for (scrollableButton* p = mpFirst; p != nullptr;) {
    // Taken first, because Remove deletes p.
    scrollableButton* next = p->mpNext;
    p->Update(mfScrollTime, dt);
    if (p->mRight + std::max(p->mHoldLength, 0.0f) < markerLeft || p->mDone != 0) {
      // A prompt that passed without a judgement counts as a miss; one judged earlier is not
      // reported again here.
      if (!p->IsJudged()) p->Report(0.0f);
      Remove(p);
      // Clearing mbHolding also ends the hold sound, which CheckButtonInput stops as soon as it
      // finds no hold in progress.
      mbHolding = mbPulse = 0;
      mfPulseLow = mfPulse;
      mfPulseHigh = 1.0f;
      mfPulse = 1.0f;
    }
    p = next;
  }
  // The marker swings between its limits as long as a hold lasts; after a tap it only sinks back,
  // from 1.1 to 1.0 in a quarter of a second.
  if (mbPulse != 0 && mbHolding != 0 && (mfPulse > mfPulseLow || mfPulse < mfPulseHigh)) {
    PingPong(&mfPulse, &mfPulseRate, mfPulseLow, mfPulseHigh, dt);
  } else if (mbPulse != 0 && mfPulse > mfPulseLow) {
    mfPulse += mfPulseReturn * dt;
    if (mfPulse <= mfPulseLow) {
      mfPulse = mfPulseLow;
      mbPulse = 0;
    }
  }
  if (dt > 0.0f) CheckButtonPressed(input, dt);
  if (mpFirst == nullptr) CallWith(mpCallback, static_cast<float>(NO_PROMPTS));
}

int MusicBarElement::CheckButtonPressed(Input* input, float) {
  if (mpFirst == nullptr) return NO_PROMPTS;
  // Read before judging, since CheckButtonInput may delete the front prompt.
  const int kind = mpFirst->GetButton();
  if (kind < 1 || kind > kNumKinds) return NOTHING;
  const int result = PlaySFX(CheckButtonInput(input, MusicBar_InputBit(kind)), manKindSound[kind - 1]);
  if (sJudgeObserver != nullptr && (result == MISS || result == GOOD || result == PERFECT || result == HOLD_STARTED))
    sJudgeObserver(result);
  return result;
}

void MusicBarElement::SetJudgeObserver(JudgeObserver observer) { sJudgeObserver = observer; }

int MusicBarElement::CheckButtonInput(Input* input, u32 bit) {
  scrollableButton* p = mpFirst;
  if (p == nullptr) return NO_PROMPTS;
  const float X = HitX(), c = p->mCentre, S = PromptSize();
  const float d = Distance(c, X);
  const float dH = Distance(c + p->mHoldLength, X);
  const u32 pressed = input != nullptr ? input->pressed : 0;
  const bool anyAdded = (pressed & mnValidMask) != 0;

  if (mbHolding == 0) StopHoldSound();
  if (mbHolding == 0 || p->IsJudged()) {
    // The prompt slipped past unpressed. With the hit x at 500 and a size of 20 this begins when
    // the centre falls below about 496.4; the lowered alpha keeps the miss from being reported
    // again on the next update.
    if (mbHolding == 0 && d > 3.0f * S && c < X && !p->IsJudged()) {
      p->mAlpha = 0.8f;
      mbHolding = mbPulse = 0;
      p->Report(0.0f);
      return MISS;
    }
    if (input == nullptr || !anyAdded) return NOTHING;
  } else if (input != nullptr && p->mHoldLength > 0.0f) {
    if ((input->released & bit) != 0) {
      // The release is judged by the tail's end, not the head. mbHolding stays set on success,
      // because PlaySFX needs it to tell the end of a hold from a tap.
      if (dH <= 2.5f * S) {
        const int result = dH <= S ? PERFECT : GOOD;
        p->mAlpha = 0.8f;
        Pop(p, 2);
        p->Report(static_cast<float>(result));
        p->DropCallback();
        Calm();
        return result;
      }
      p->Report(0.0f);
      p->mAlpha = 0.8f;
      mbHolding = 0;
      Calm();
      return MISS;
    }
    // Still held although the tail's end has left the good window: with the same numbers, between
    // about 496.4 and 497.5. The prompt is removed at once, so p must not be used afterwards.
    if ((input->held & bit) != 0 && c + p->mHoldLength < X && dH > 2.5f * S && dH <= 3.0f * S) {
      p->Report(0.0f);
      p->DropCallback();
      Remove(p);
      mbHolding = 0;
      Calm();
      return MISS;
    }
  }
  if ((pressed & bit) != 0) {
    // A judged prompt stays in front while its pop plays, so pressing again in that time is a miss
    // and does not reach the prompt behind it.
    if (p->IsJudged()) {
      p->Report(0.0f);
      return MISS;
    }
    if (p->mHoldLength > 0.0f) {
      // Too early a press costs a miss but leaves the prompt unjudged, so it can still be hit
      // later. The tap below follows the same rule.
      if (d > 2.5f * S) {
        p->Report(0.0f);
        return MISS;
      }
      mbHolding = 1;
      Flash();
      Pop(p, 1);
      if (Halvoran::Sound::SoundMgr* mgr = Halvoran::Sound::SoundMgr::Instance()) {
        // Any earlier emitter is stopped first, as overwriting the pointer would lose the only way
        // to stop it.
        StopHoldSound();
        mpHoldEmitter = mgr->CreateEmitter(Halvoran::Crc32::FromValue(kHoldSound), nullptr, nullptr, 0);
        if (mpHoldEmitter != nullptr) mpHoldEmitter->Start();
      }
      return HOLD_STARTED;
    }
    if (d > 2.5f * S) {
      p->Report(0.0f);
      return MISS;
    }
    const int result = d <= S ? PERFECT : GOOD;
    p->mAlpha = 0.8f;
    Flash();
    p->Report(static_cast<float>(result));
    // Dropped after the result is queued, so no later press or removal can report this prompt a
    // second time.
    p->DropCallback();
    Pop(p, 1);
    return result;
  }
  // Beyond this point a wrong button was pressed. Outside the good window it costs a miss but
  // leaves the prompt open.
  if (!anyAdded) return NOTHING;
  // Another of the bar's buttons: the prompt in reach fails.
  if (!p->IsJudged() && d <= 2.5f * S) p->mAlpha = 0.8f;
  p->Report(0.0f);
  return MISS;
}

int MusicBarElement::PlaySFX(int result, u32 sound) {
  switch (result) {
    case MISS: Play(kMissSound); break;
    case GOOD:
    case PERFECT:
      // The end of a hold clears the flag and plays nothing, as the kind's sound was already
      // played when the hold started; a tap plays it here.
      if (mbHolding != 0)
        mbHolding = 0;
      else
        Play(sound);
      break;
    case HOLD_STARTED: Play(sound); break;
    default: break;
  }
  return result;
}

void MusicBarElement::RenderElement() {
  if (!(ReadyOrAbsent(mpFrameStr) && ReadyOrAbsent(mpBarStr) && ReadyOrAbsent(mpHoldStr) &&
        ReadyOrAbsent(mpFlashStr)))
    return;
  const float rgba[4] = {1, 1, 1, mAlpha};
  vec2f p[9];
  BuildModePoints(3, p);
  DrawHorzMirror(mnBackground, p, rgba);
  // Prompts are drawn between the background and the frame, so the frame covers them.
  for (scrollableButton* b = mpFirst; b != nullptr; b = b->mpNext) b->Render(mX, mY, mWidth, mHeight);
  DrawHorzMirror(mNameId, p, rgba);
  // At rest the pulse is 1, giving 5 units of extra width on each side and no extra height. At 1.1
  // on a bar 100 high they become 6 and 10, and the flash behind the marker spreads 4.5 times as
  // far, 27 and 45.
  const float ex = 10.0f * (mfPulse - 0.5f), ey = mHeight * (mfPulse - 1.0f);
  const float left = mX + mfMarkerOffsetX, right = left + mfMarkerWidth, bottom = mY, top = mY + mHeight;
  const auto grown = [&](float gx, float gy, vec2f* q) {
    q[0] = {left - gx, bottom - gy};
    q[1] = {right + gx, bottom - gy};
    q[2] = {left - gx, top + gy};
    q[3] = {right + gx, top + gy};
  };
  vec2f q[4];
  if (mbPulse != 0 && mpFirst != nullptr) {
    grown(4.5f * ex, 4.5f * ey, q);
    DrawQuad(mnFlash, q, rgba);
  }
  grown(ex, ey, q);
  DrawQuad(mnBar, q, rgba);
}
