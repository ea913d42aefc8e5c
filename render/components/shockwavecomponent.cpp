/*
 * Runs an expanding ring wave that is both drawn and tested for hits. Init checks the parameters
 * and builds the tables a wave needs; a non-null mPhases afterwards means that it can fire.
 * FireShockwave restarts clock, radius and phases, Update advances them and sizes the trigger's
 * sphere, and the wave stops at mDuration or through CancelShockwave. RenderCB draws from the
 * phases, while InDamageRegion works from mRadius. mOn starts at 1, so Init has to run before the
 * first Render.
 */
#include <algorithm>
#include <cmath>

#include "core/snipheap.h"
#include "entity/componentcontainer.h"
#include "host/os.h"
#include "physics/triggercomponent.h"
#include "physics/triggermgr.h"
#include "render/components/shockwavecomponent.h"
#include "render/gl/gl.h"
#include "render/rendermgr.h"

static_assert(ShockwaveComponent::kType == 0xCA152581u);

namespace {

constexpr u32 kShockwaveStartMsg = 0x9F79558F;  // "start"
constexpr u32 kShockwaveStopMsg = 0xB95616B6;   // "stop"
constexpr f32 kTwoPi = 6.28318531f;

// Rings and points enough for any wave; more is refused rather than
// allocated from a count on disc.
constexpr u32 kMaxRings = 256;
constexpr u32 kMaxSegments = 1024;

}  // namespace

const ComponentStructDescEntry ShockwaveDesc[13] = {
    ComponentField("isActive", FieldWord, offsetof(ShockwaveParams, isActive)),
    ComponentKeyField(0x8541406C, FieldWord, offsetof(ShockwaveParams, onMsg)),
    ComponentKeyField(0xF7BE9018, FieldWord, offsetof(ShockwaveParams, offMsg)),
    ComponentKeyField(0x939B68A0, FieldWord, offsetof(ShockwaveParams, ringParam)),
    ComponentKeyField(0xCEBCBE02, FieldWord, offsetof(ShockwaveParams, ringCount)),
    ComponentKeyField(0xE9F8A50E, FieldWord, offsetof(ShockwaveParams, ringSegments)),
    ComponentKeyField(0x6BAD9811, FieldFloat, offsetof(ShockwaveParams, waveHeight)),
    ComponentKeyField(0x700F6884, FieldFloat, offsetof(ShockwaveParams, waveSpeed)),
    ComponentKeyField(0x0B1D7850, FieldFloat, offsetof(ShockwaveParams, heightPower)),
    ComponentField("damage", FieldFloat, offsetof(ShockwaveParams, damage)),
    ComponentKeyField(0xF11B4790, FieldFloat, offsetof(ShockwaveParams, startRadius)),
    ComponentKeyField(0xE060A616, FieldFloat, offsetof(ShockwaveParams, endRadius)),
    ComponentKeyField(0xDC8182FF, FieldWord, offsetof(ShockwaveParams, texture)),
};

TriggerComponent* Shockwave_TagTrigger(ComponentContainer* owner) {
  auto* trigger = static_cast<TriggerComponent*>(owner->GetComponentByType(TriggerComponent::kType));
  if (trigger != nullptr) trigger->AddTriggerBits(TriggerMgr::ParseCollisionFilterStr("shockwave"));
  return trigger;
}

void Shockwave_SetTriggerRadius(TriggerComponent* trigger, f32 r) {
  if (trigger == nullptr) return;
  trigger->mvRadius = r;
  trigger->UpdateAABB();
}

ShockwaveComponent::ShockwaveComponent(u32 name, ComponentContainer* owner, const void* params)
    : Component(name, owner) {
  kParams.Copy(&mParams, params);
  Mtx_EulerY(&mFireMtx, 0.0f);
}

ShockwaveComponent::~ShockwaveComponent() {
  if (mPhases != nullptr) Mem_Free(mPhases);
  if (mCircle != nullptr) Mem_Free(mCircle);
}

void ShockwaveComponent::LoadParams(const ComponentHeader* items, int existed) {
  kParams.Load(&mParams, this, items, existed);
}

void ShockwaveComponent::Init() {
  mOn = 0;
  if (GetOwner() == nullptr || mPhases != nullptr) return;
  mpTrigger = Shockwave_TagTrigger(GetOwner());
  const u32 rings = mParams.ringCount, segments = mParams.ringSegments;
  const f32 speed = mParams.waveSpeed;
  // Two finite radii can still have an infinite difference, as 3e38 minus -3e38 does, so the check
  // below tests the difference too. The speed test is written as a negation so that a speed that
  // is no number is refused as well.
  const f32 start = mParams.startRadius, end = mParams.endRadius;
  // A wave whose radii are not numbers would never end (its duration would
  // be no number either).
  if (rings < 1 || rings > kMaxRings || segments < 1 || segments > kMaxSegments || !(speed > 0.0f) ||
      !std::isfinite(start) || !std::isfinite(end) || !std::isfinite(end - start)) {
    OSReport("ShockwaveComponent %08X of container %u: %u rings of %u points at speed %g cannot be drawn; it never fires\n",
             GetName(), GetOwner()->mvId, rings, segments, static_cast<double>(speed));
    return;
  }
  // Radii 2 to 10 at speed 4 with 8 rings give a range of 8, a spacing of 1, a duration of 2
  // seconds and a phase step of 0.589. An end radius not above the start gives a duration of zero
  // or less, and the first Update ends the wave.
  mRange = mParams.endRadius - mParams.startRadius;
  mRingSpacing = mRange / static_cast<f32>(rings);
  mDuration = mRange / speed;
  mPhaseStep = kLastPhase / static_cast<f32>(rings);
  // The rings' phases and the circle come from the engine heaps.
  mPhases = static_cast<f32*>(_Mem_Alloc(static_cast<u32>(sizeof(f32)) * rings));
  mCircle = static_cast<V_t*>(_Mem_Alloc(static_cast<u32>(sizeof(V_t)) * segments));
  if (mPhases == nullptr || mCircle == nullptr) {
    OSReport("ShockwaveComponent %08X of container %u: no room for %u rings of %u points; it never fires\n", GetName(),
             GetOwner()->mvId, rings, segments);
    // One allocation may have succeeded alone. Both pointers go back to null, so FireShockwave's
    // test of mPhases covers both.
    for (void* block : {static_cast<void*>(mPhases), static_cast<void*>(mCircle)})
      if (block != nullptr) Mem_Free(block);
    mPhases = nullptr;
    mCircle = nullptr;
    return;
  }
  std::fill(mPhases, mPhases + rings, 0.0f);
  for (u32 j = 0; j < segments; ++j) {
    const f32 a = kTwoPi * static_cast<f32>(j) / static_cast<f32>(segments);
    mCircle[j] = V_t{std::cos(a), 0.0f, std::sin(a)};
  }
}

void ShockwaveComponent::FireShockwave() {
  if (mPhases == nullptr) return;
  if (mpTrigger != nullptr) mpTrigger->Message(kShockwaveStartMsg);
  // Each ring starts one phase step behind the ring inside it and so peaks later: with 8 rings,
  // ring 7 starts at -4.12 and needs about 0.66 seconds to reach phase 0, its full height.
  for (u32 i = 0; i < mParams.ringCount; ++i) mPhases[i] = -static_cast<f32>(i) * mPhaseStep;
  // A copy, so the drawn rings stay where the wave was fired even if the owner moves on.
  mFireMtx = GetOwner()->mLocal;
  if (mpTrigger != nullptr) mpTrigger->TurnOn();
  mTime = 0.0f;
  mRadius = mParams.startRadius;
  mOn = 1;
}

void ShockwaveComponent::CancelShockwave() {
  if (mpTrigger != nullptr) mpTrigger->Message(kShockwaveStopMsg);
  mRadius = 0.0f;
  Shockwave_SetTriggerRadius(mpTrigger, 0.0f);
  if (mpTrigger != nullptr) mpTrigger->TurnOff();
  mOn = 0;
}

void ShockwaveComponent::Update(float dt) {
  if (mOn == 0) return;
  Component::Update(dt);
  mTime += dt;
  mRadius += mParams.waveSpeed * dt;
  Shockwave_SetTriggerRadius(mpTrigger, mRadius);
  if (mTime < mDuration) {
    // Phases advance by one full turn a second, whatever waveSpeed is.
    for (u32 i = 0; i < mParams.ringCount; ++i)
      if (mPhases[i] < kLastPhase) mPhases[i] += kTwoPi * dt;
    return;
  }
  // A wave that runs its full time sends the trigger no stop message; CancelShockwave does.
  mOn = 0;
  mRadius = 0.0f;
  Shockwave_SetTriggerRadius(mpTrigger, 0.0f);
  if (mpTrigger != nullptr) mpTrigger->TurnOff();
}

int ShockwaveComponent::InDamageRegion(const V_t* p) const {
  if (mOn == 0 || mRange == 0.0f) return 0;
  const Mtx_t& local = GetOwner()->mLocal;
  const V_t d{p->x - local.m[3][0], p->y - local.m[3][1], p->z - local.m[3][2]};
  // The distance is horizontal only. Height is judged at the end, with no lower limit, so points
  // below the owner can be hit too.
  const f32 r = std::sqrt(d.x * d.x + d.z * d.z);
  if (!(mParams.startRadius < r && r < mRadius)) return 0;
  // With range 9, radius 1.5, waveHeight 2 and heightPower 2, the angle is pi/4, c is 0.707 and
  // the height limit is 1 - 0.01 = 0.99. Refusing c at or below zero also keeps pow from a
  // negative base, which yields no number for fractional powers.
  const f32 c = std::cos(kLastPhase * mRadius / mRange);
  if (!(c > 0.0f)) return 0;
  return d.y < mParams.waveHeight * std::pow(c, static_cast<f32>(mParams.heightPower)) - 0.01f ? 1 : 0;
}

f32 ShockwaveComponent::RingHeight(u32 i) const {
  // The height peaks at phase 0. With waveHeight 2 and heightPower 2, a phase of pi/3 gives c =
  // 0.5 and a height of 0.5.
  const f32 c = std::cos(mPhases[i]);
  return c > 0.01f ? mParams.waveHeight * std::pow(c, static_cast<f32>(mParams.heightPower)) : 0.0f;
}

int ShockwaveComponent::Render(int mode) {
  if (mOn == 0) return 0;
  if (mode != 0) {
    RenderObj_AddCB(RENDERBIN_TRANSLUCENT, 0, RenderCB, this, nullptr);
  } else {
    RenderCB(this);
  }
  return 1;
}

void ShockwaveComponent::RenderCB(void* arg) {
  const auto* c = static_cast<ShockwaveComponent*>(arg);
  glPushMultMatrixf(&c->mFireMtx.m[0][0]);
  glEnable(GL_TEXTURE_2D);
  glBindTexture(GL_TEXTURE_2D, c->mParams.texture);
  glTexEnvi(0, 0, GL_TEV_DECAL);
  glEnable(GL_BLEND);
  // The destination factor ONE keeps the background whole, so the ribbons can only brighten it.
  glBlendFunc(GX_BL_INVSRCCLR, GX_BL_ONE);
  glDepthMask(0);
  glDisable(GL_CULL_FACE);
  const u32 segments = c->mParams.ringSegments;
  for (u32 i = 0; i < c->mParams.ringCount; ++i) {
    const f32 h = c->RingHeight(i);
    const f32 r = static_cast<f32>(i) * c->mRingSpacing;
    glBegin(GX_TRIANGLESTRIP);
    // Runs one past the last stored point to close the ring: 4 segments give 5 columns, the fifth
    // on top of the first. u flips between 0 and 1, so the texture is mirrored from one segment to
    // the next.
    for (u32 j = 0; j <= segments; ++j) {
      const V_t& p = c->mCircle[j % segments];
      const f32 u = (j & 1) != 0 ? 1.0f : 0.0f;
      glTexCoord2f(u, 0.0f);
      glVertex3f(r * p.x, h, r * p.z);
      glTexCoord2f(u, 1.0f);
      glVertex3f(r * p.x, 0.0f, r * p.z);
    }
    glEnd();
  }
  glTexEnvi(0, 0, GL_TEV_MODULATE);
  glEnable(GL_CULL_FACE);
  glDepthMask(1);
  glDisable(GL_BLEND);
  glDisable(GL_TEXTURE_2D);
  glPopMatrix();
}

void ShockwaveComponent::Message(u32 msg) {
  if (msg == 0) return;
  if (msg == mParams.onMsg) {
    FireShockwave();
  } else if (msg == mParams.offMsg) {
    CancelShockwave();
  }
}

template class ComponentFactoryOf<ShockwaveComponent>;
