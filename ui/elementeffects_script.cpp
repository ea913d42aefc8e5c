// The effects that scripts steer through tables of their own: the animation
// (moves the element and can be stopped), the expand (grows and shrinks on
// command) and the rotation (angle, speed and pivot can be changed). A
// method called on a table whose effect is gone does nothing.
#include <algorithm>
#include <cmath>

#include "script/dscriptmgr.h"
#include "script/vm.h"
#include "ui/elementclass.h"
#include "ui/elementeffects.h"
#include "ui/overlayelement.h"
#include "ui/scriptargs.h"

namespace {

using uiscript::IsNumber;
using uiscript::Num;

// Finds the effect behind the running script call by the type id of T, so T must declare
// kTalmyrTypeId. A miss is reported and gives null, which each caller tests before use.
template <typename T>
T* This(const char* message) {
  auto* effect = static_cast<T*>(TalmyrObject::GetThis(T::kTalmyrTypeId));
  if (effect == nullptr) VM::Error("%s", message);
  return effect;
}

}  // namespace

// ---- Animation ----

AnimationEffect::AnimationEffect(OverlayElement* element, int mode, float destX, float destY, float time,
                                 u32 callbackId)
    : ElementEffects(6, 0), mpElement(element), mTime(time), mCallback(callbackId) {
  // Both modes are reduced to an offset from the present position. With the element at x 100,
  // destX 300 and time 2, a non-zero mode gives an offset of 200, a speed of 100 per second and an
  // end at 300; mode 0 gives an offset of 300 and an end at 400.
  const float dx = mode != 0 ? destX - element->mX : destX;
  const float dy = mode != 0 ? destY - element->mY : destY;
  // A time of 0 or less is a jump to the end at the first update.
  mVX = time > 0.0f ? dx / time : 0.0f;
  mVY = time > 0.0f ? dy / time : 0.0f;
  // The end is fixed here, so the last step can land on it exactly instead of on a sum of rounded
  // steps.
  mEndX = element->mX + dx;
  mEndY = element->mY + dy;
}

bool AnimationEffect::IsTalmyrType(int typeId) { return typeId == kTalmyrTypeId || TalmyrObject::IsTalmyrType(typeId); }

void AnimationEffect::Update(float dt) {
  // A step that would reach or pass the time is not taken: with time 1, elapsed 0.9 and dt 0.2 the
  // element goes straight to its end.
  if (mElapsed + dt < mTime) {
    mElapsed += dt;
    mpElement->mX += mVX * dt;
    mpElement->UpdateEffects();
    mpElement->mY += mVY * dt;
    mpElement->UpdateEffects();
    return;
  }
  mpElement->mX = mEndX;
  mpElement->mY = mEndY;
  mpElement->UpdateEffects();
  // Called once the element stands at its destination, so the script reads the final position.
  ElementEffects_CallScript(mCallback);
  mRemove = 1;
  mElapsed = 0.0f;
}

void AnimationEffect::GetVert(int corner, float* x, float* y) {
  ElementEffects_PlainVert(mpElement->mWidth, mpElement->mHeight, corner, x, y);
  *x += mpElement->mX;
  *y += mpElement->mY;
}

namespace {

// Only asks for removal: it neither moves the element to its destination nor calls the callback.
void DStop(int, int) {
  if (auto* e = This<AnimationEffect>("AnimationEffect:DStop - Error, could not find Talmyr Object.")) e->mRemove = 1;
}

VM::VMObject* sAnimationClass = nullptr;
const ElementClassMethod kAnimationMethods[] = {{"stop", "animationeffect_stop", 1, DStop}};

}  // namespace

VM::VMObject* AnimationEffect::GetTalmyrClass() {
  return ElementClass_Get(&sAnimationClass, "animationeffect", ElementBaseMethods::NONE, kAnimationMethods);
}

// ---- Expand ----
//
// idle -(grow)-> growing -(time1)-> grown -(shrink)-> shrinking -(t to 0)-> idle;
// shrink from growing turns back from the point reached.

ExpandEffect::ExpandEffect(OverlayElement* element, float magnitude, float time1, float time2, u32 growCallbackId,
                           u32 shrinkCallbackId)
    : ElementEffects(5, 1),
      mpElement(element),
      mMagnitude(magnitude),
      mTime1(time1 > 0.0f ? time1 : 0.0f),
      mTime2(time2),
      mGrowCallback(growCallbackId),
      mShrinkCallback(shrinkCallbackId) {
  ComputeRates(mTime1);
}

bool ExpandEffect::IsTalmyrType(int typeId) { return typeId == kTalmyrTypeId || TalmyrObject::IsTalmyrType(typeId); }

// Sets how fast each side moves outward. Width 200 and magnitude 1.5 give 50 units a side; over
// 0.5 seconds that is a rate of 100, and at mT 0.5 the rectangle runs from -50 to 250, which is
// 300 wide. A time of 0 or less leaves the distance undivided.
void ExpandEffect::ComputeRates(float time) {
  mRateX = 0.5f * (mMagnitude - 1.0f) * mpElement->mWidth;
  mRateY = 0.5f * (mMagnitude - 1.0f) * mpElement->mHeight;
  if (time > 0.0f) {
    mRateX /= time;
    mRateY /= time;
  }
}

void ExpandEffect::Update(float dt) {
  if (mState == GROWING) {
    if (mT < mTime1) {
      mT += dt;
      return;
    }
    // The callback is taken and cleared before the call, so it runs at most once in the effect's
    // life, and the state is already GROWN, so the script may ask for the shrink from inside it.
    const u32 callback = mGrowCallback;
    mGrowCallback = 0;
    mState = GROWN;
    // From here mT counts down from the shrink time, with rates to match. For 50 units a side and
    // mTime2 0.25 the rate becomes 200, and 200 times 0.25 is still 50, so the change of rates
    // does not move the corners.
    mT = mTime2 > 0.0f ? mTime2 : 0.0f;
    ComputeRates(mTime2);
    ElementEffects_CallScript(callback);
  } else if (mState == SHRINKING) {
    if (mT > 0.0f) {
      mT -= dt;
      return;
    }
    // The last step may have taken mT below 0, which would draw the rectangle slightly too small,
    // so it is set back before the effect rests.
    mT = 0.0f;
    const u32 callback = mShrinkCallback;
    mShrinkCallback = 0;
    mState = IDLE;
    // Puts the growing rates back for the next Grow; with mT at 0 the change cannot be seen.
    ComputeRates(mTime1);
    ElementEffects_CallScript(callback);
  }
}

void ExpandEffect::GetVert(int corner, float* x, float* y) {
  const float w = mpElement->mWidth, h = mpElement->mHeight;
  const float ox = mRateX * mT, oy = mRateY * mT;
  *x = (corner == 1 || corner == 3) ? w + ox : -ox;
  *y = (corner == 2 || corner == 3) ? h + oy : -oy;
}

// Ignored unless idle, since growing relies on mT being 0 and on the rates for mTime1.
void ExpandEffect::Grow() {
  if (mState == IDLE) mState = GROWING;
}

// From GROWING, mT and the rates stay as they are, so the rectangle turns back without a jump and
// at the speed it grew. The grow callback has not been used then and waits for a later full
// growth.
void ExpandEffect::Shrink() {
  if (mState == GROWN || mState == GROWING) mState = SHRINKING;
}

namespace {

void DStart(int, int) {
  if (auto* e = This<ExpandEffect>("ExpandEffect:DStart - Error, could not find Talmyr Object.")) e->Grow();
}
void DGoBack(int, int) {
  if (auto* e = This<ExpandEffect>("ExpandEffect:DGoBack - Error, could not find Talmyr Object.")) e->Shrink();
}
void DRemoveMyself(int, int) {
  if (auto* e = This<ExpandEffect>("ExpandEffect:DRemoveMyself - Error, could not find Talmyr Object."))
    e->mRemove = 1;
}

VM::VMObject* sExpandClass = nullptr;
const ElementClassMethod kExpandMethods[] = {
    {"grow", "expandeffect_start", 1, DStart},
    {"shrink", "expandeffect_goback", 1, DGoBack},
    {"removemyself", "expandeffect_removemyself", 1, DRemoveMyself},
};

}  // namespace

VM::VMObject* ExpandEffect::GetTalmyrClass() {
  return ElementClass_Get(&sExpandClass, "expandeffect", ElementBaseMethods::NONE, kExpandMethods);
}

// ---- Rotation ----

RotationEffect::RotationEffect(OverlayElement* element, float angle, float speed, float pivotOffsetX,
                               float pivotOffsetY, u32 callbackId)
    : ElementEffects(7, 0),
      mpElement(element),
      mAngle(angle),
      mSpeed(speed),
      mCallback(callbackId),
      mPivotX(element->mWidth * 0.5f + pivotOffsetX),
      mPivotY(element->mHeight * 0.5f + pivotOffsetY),
      mW(element->mWidth),
      mH(element->mHeight) {}

bool RotationEffect::IsTalmyrType(int typeId) {
  return typeId == kTalmyrTypeId || TalmyrObject::IsTalmyrType(typeId);
}

// The callback comes at the first update that finds the angle reached.
void RotationEffect::Update(float dt) {
  // Reaching the angle does not ask for removal: the effect stays and GetVert goes on drawing the
  // turned corners.
  if (mDone) return;
  if (mProgress >= 1.0f) {
    mDone = 1;
    ElementEffects_CallScript(mCallback);
    return;
  }
  // The speed is a share of the whole turn per second, whatever the angle: 0.5 takes two seconds
  // for 10 degrees and for 180 alike.
  mProgress = std::min(mProgress + dt * mSpeed, 1.0f);
}

void RotationEffect::GetVert(int corner, float* x, float* y) {
  const float theta = mAngle * mProgress * 3.14159265f / 180.0f;
  float sx, sy;
  ElementEffects_PlainVert(mW, mH, corner, &sx, &sy);
  // The corner is turned about the pivot with y pointing up. For a 100 by 100 rectangle, pivot
  // (50, 50) and 90 degrees at full progress, the bottom-left corner has dx and dy of -50 and
  // lands on (0, 100), the top left: a clockwise turn.
  const float dx = sx - mPivotX, dy = sy - mPivotY;
  const float c = std::cos(theta), s = std::sin(theta);
  *x = mPivotX + dx * c + dy * s;
  *y = mPivotY - dx * s + dy * c;
}

namespace {

// Does the work of This for the rotation methods, putting the method's name into the message.
RotationEffect* Rotation(const char* method) {
  auto* e = static_cast<RotationEffect*>(TalmyrObject::GetThis(RotationEffect::kTalmyrTypeId));
  if (e == nullptr) VM::Error("RotationEffect:%s - Error, could not find Talmyr Object.", method);
  return e;
}

// Progress is kept, so a new angle shows at once: halfway through, a change from 90 to 180 takes
// the picture from 45 to 90 degrees.
void DSetAngle(int n, int) {
  if (auto* e = Rotation("DSetAngle")) e->mAngle = Num(n, 1);
}
void DAddAngle(int n, int) {
  if (auto* e = Rotation("DAddAngle")) e->mAngle += Num(n, 1);
}
void DSetSpeed(int n, int) {
  if (auto* e = Rotation("DSetSpeed")) e->mSpeed = Num(n, 1);
}
// A number is an offset from the middle of the element, as in the constructor: width 200 and 30
// give a pivot at 130.
void DSetPivotX(int n, int) {
  if (auto* e = Rotation("DSetPivotX"))
    e->mPivotX = IsNumber(n, 1) ? e->mpElement->mWidth * 0.5f + Num(n, 1) : e->mpElement->mWidth;
}
void DSetPivotY(int n, int) {
  if (auto* e = Rotation("DSetPivotY"))
    e->mPivotY = IsNumber(n, 1) ? e->mpElement->mHeight * 0.5f + Num(n, 1) : e->mpElement->mHeight;
}
void DRemoveEffect(int, int) {
  if (auto* e = Rotation("DRemoveEffect")) e->mRemove = 1;
}

VM::VMObject* sRotationClass = nullptr;
// The methods that read a value at index 1 are listed with argc 2, and removeeffect, which reads
// none, with 1.
const ElementClassMethod kRotationMethods[] = {
    {"setangle", nullptr, 2, DSetAngle},   {"addangle", nullptr, 2, DAddAngle},
    {"setspeed", nullptr, 2, DSetSpeed},   {"setpivotx", nullptr, 2, DSetPivotX},
    {"setpivoty", nullptr, 2, DSetPivotY}, {"removeeffect", nullptr, 1, DRemoveEffect},
};

}  // namespace

VM::VMObject* RotationEffect::GetTalmyrClass() {
  return ElementClass_Get(&sRotationClass, "rotationeffect", ElementBaseMethods::NONE, kRotationMethods);
}
