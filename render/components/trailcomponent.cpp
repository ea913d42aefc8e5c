/*
 * Draws a tapering, fading ribbon along the path its owner has taken. Update records the owner's
 * position and sideways axis in a ring buffer, mpSamples, with mWriteIndex and mSampleCount saying
 * which slots are valid. Draw walks that buffer from the newest stored sample to the oldest,
 * widens each into two edge points and runs a smooth curve through both edges. Init has to succeed
 * first: without the buffer, Update records nothing and Draw returns at once.
 */
#include "render/components/trailcomponent.h"

#include <cmath>
#include <cstddef>
#include <cstring>

#include "core/memdelay.h"
#include "core/snipgeom.h"
#include "core/snipheap.h"
#include "entity/componentcontainer.h"
#include "host/gx/gxenum.h"
#include "host/os.h"
#include "render/core/nimbra.h"
#include "render/gl/alphateststack.h"
#include "render/gl/gl.h"
#include "render/rendermgr.h"

static_assert(sizeof(TrailComponent::Sample) == 24);

const ComponentStructDescEntry aTrailComponentStructDesc[12] = {
    ComponentField("isActive", FieldWord, offsetof(TrailParams, isActive)),
    ComponentStructDescEntry{0x8541406C, FieldWord, offsetof(TrailParams, onMsg), 0, nullptr, 0},
    ComponentStructDescEntry{0xF7BE9018, FieldWord, offsetof(TrailParams, offMsg), 0, nullptr, 0},
    ComponentStructDescEntry{0x9A666965, FieldWord, offsetof(TrailParams, resetMsg), 0, nullptr, 0},
    ComponentStructDescEntry{0xF6A5B4B4, FieldFloat, offsetof(TrailParams, startWidth), 0, nullptr, 0},
    ComponentStructDescEntry{0x438170DA, FieldFloat, offsetof(TrailParams, endWidth), 0, nullptr, 0},
    ComponentStructDescEntry{0xC2267172, FieldWord, offsetof(TrailParams, sampleFrames), 0, nullptr, 0},
    ComponentStructDescEntry{0x1479F8C7, FieldWord, offsetof(TrailParams, numSamples), 0, nullptr, 0},
    ComponentField("color", FieldWord, offsetof(TrailParams, color)),
    ComponentField("texture", FieldWord, offsetof(TrailParams, texture)),
    ComponentStructDescEntry{0xA3BF687A, FieldFloat, offsetof(TrailParams, fadeStart), 0, nullptr, 0},
    ComponentStructDescEntry{0x95ABA708, FieldWord, offsetof(TrailParams, subdivisions), 0, nullptr, 0},
};

TrailComponent::TrailComponent(u32 name, ComponentContainer* owner, const void* params) : Component(name, owner) {
  kParams.Copy(&mParams, params);
}

TrailComponent::~TrailComponent() {
  if (mpSamples != nullptr) MemDelay_Free(mpSamples);
  mpSamples = nullptr;
}

void TrailComponent::LoadParams(const ComponentHeader* items, int existed) {
  kParams.Load(&mParams, this, items, existed);
}

// Returns the first broken rule as text, or null if all hold. The lower limits protect Init's
// divisions: numSamples 2 would make (numSamples - 2) * subdivisions zero. The upper limit on
// samples keeps the count within the s8 that Update uses.
const char* TrailComponent::CheckParams(const TrailParams& p) {
  const f32 start = p.startWidth, end = p.endWidth, fade = p.fadeStart;
  if (p.numSamples < 3 || p.numSamples > kMaxSamples) return "numSamples must be 3 to 100";
  if (p.subdivisions < 1 || p.subdivisions > kMaxSubdivisions) return "subdivisions must be 1 to 32";
  if (p.sampleFrames > 300) return "sampleFrames must be 0 to 300 (ten seconds)";
  if (!std::isfinite(start) || !std::isfinite(end) || start < 0.0f || end < 0.0f || start > 100.0f || end > 100.0f)
    return "startWidth and endWidth must be 0 to 100";
  if (!(fade >= 0.0f && fade <= 1.0f)) return "fadeStart must be 0 to 1";
  return nullptr;
}

void TrailComponent::Init() {
  if (mpSamples != nullptr || GetOwner() == nullptr) return;
  mSampleTimer = 0.0f;
  mAlphaScale = 1.0f;
  if (const char* why = CheckParams(mParams)) {
    OSReport("TrailComponent %08X of container %u: %s (numSamples %u, subdivisions %u, sampleFrames %u, widths %g to %g, "
             "fadeStart %g); it never draws\n",
             GetName(), GetOwner()->mvId, why, mParams.numSamples.get(), mParams.subdivisions.get(),
             mParams.sampleFrames.get(), static_cast<double>(mParams.startWidth),
             static_cast<double>(mParams.endWidth), static_cast<double>(mParams.fadeStart));
    return;
  }
  // sampleFrames counts thirtieths of a second: 6 gives 0.2 seconds, and 0 stores a sample on
  // every update.
  mSampleInterval = static_cast<f32>(mParams.sampleFrames) / 30.0f;
  mStepT = 1.0f / static_cast<f32>(mParams.subdivisions);
  // The steps drawn when the buffer is full, leaving out the segment into the oldest sample. 10
  // samples with 4 subdivisions give 32 steps, so a width going from 1 to 0 loses 1/32 a step. An
  // endWidth above startWidth makes the step negative and the trail widens with age.
  const f32 steps = static_cast<f32>((mParams.numSamples - 2) * mParams.subdivisions);
  mWidthStep = (mParams.startWidth - mParams.endWidth) / steps;
  mLengthStep = 1.0f / steps;
  mpSamples = static_cast<Sample*>(_Mem_AllocAlign(mParams.numSamples * sizeof(Sample), ALIGN_16));
  if (mpSamples == nullptr)
    OSReport("TrailComponent %08X of container %u: no room for %u samples; it never draws\n", GetName(),
             GetOwner()->mvId, mParams.numSamples.get());
}

void TrailComponent::Update(float dt) {
  Component::Update(dt);
  if (mOn == 0 || mpSamples == nullptr) return;
  mSampleTimer -= dt;
  // The slot being written follows the object until the interval has passed.
  const Mtx_t& world = GetOwner()->mWorld;
  Sample& s = mpSamples[mWriteIndex];
  s.position = V_t{world.m[3][0], world.m[3][1], world.m[3][2]};
  s.side = V_t{world.m[0][0], world.m[0][1], world.m[0][2]};
  if (mSampleTimer > 0.0f) return;
  // The timer is set, not added to, so any overshoot is dropped: an interval of 0.1 with updates
  // of 0.04 stores a sample every third update, 0.12 seconds apart.
  mSampleTimer = mSampleInterval;
  const s8 n = static_cast<s8>(mParams.numSamples);
  // Until the buffer is full the count equals the write index, which Draw relies on when it wraps
  // from slot 0 to count - 1. After that the count stays at n and only the index goes round. Reset
  // clears both together for the same reason.
  if (mSampleCount < n) ++mSampleCount;
  if (++mWriteIndex >= n) mWriteIndex = 0;
}

void TrailComponent::Reset() {
  mSampleCount = 0;
  mWriteIndex = 0;
  mSampleTimer = 0.0f;
}

// A teleported object must not draw a streak across the jump.
void TrailComponent::Beam(const Mtx_t* m) {
  Component::Beam(m);
  Reset();
}

void TrailComponent::Message(u32 msg) {
  if (msg == 0) return;
  if (msg == kAttackStartMsg) mAlphaScale = 1.0f;
  if (msg == kAttackEndMsg) mAlphaScale = 0.95f;
  // These are separate tests, so one id may do several things; with equal onMsg and offMsg the
  // trail ends up off.
  if (msg == mParams.onMsg) mOn = 1;
  if (msg == mParams.offMsg) mOn = 0;
  if (msg == mParams.resetMsg) Reset();
}

int TrailComponent::Render(int mode) {
  if (mode == 0) {
    RenderCallBack(this);
    return 1;
  }
  if (mOn == 0 || mpSamples == nullptr) return 0;
  const V_t at = GetOwner()->GetWorldPosition();
  // A fixed sphere round the owner's present position stands for the whole trail, whatever its
  // real length.
  const Sphere sphere{at, 10.0f};
  const int cull = Frustum_x_Sphere(&Nimbra_ScreenFrustum, &sphere);
  if (cull == 1 || cull == 2) RenderObj_AddCB(RENDERBIN_TRANSLUCENT, 0, RenderCallBack, this, &at);
  return cull;
}

void TrailComponent::RenderCallBack(void* c) { static_cast<const TrailComponent*>(c)->Draw(); }

namespace {

struct EdgePair {
  V_t a, b;
};

// w is measured from the centre line, so with a side vector of length 1 the ribbon is 2 * w
// across: 0.5 puts the edges 1 unit apart.
EdgePair Edges(const TrailComponent::Sample& s, f32 w) {
  return {V_t{s.position.x - s.side.x * w, s.position.y - s.side.y * w, s.position.z - s.side.z * w},
          V_t{s.position.x + s.side.x * w, s.position.y + s.side.y * w, s.position.z + s.side.z * w}};
}

// The Catmull-Rom point between p1 (t = 0) and p2 (t = 1).
V_t CatmullRom(const V_t& p0, const V_t& p1, const V_t& p2, const V_t& p3, f32 t) {
  const f32 t2 = t * t, t3 = t2 * t;
  // Works on one coordinate; a and d only bend the curve between b and c. For a = 0, b = 0, c = 1,
  // d = 0 and t = 0.5 it gives 0.5625 rather than the straight midpoint 0.5.
  auto axis = [&](f32 a, f32 b, f32 c, f32 d) {
    return 0.5f * (2.0f * b + (c - a) * t + (2.0f * a - 5.0f * b + 4.0f * c - d) * t2 + (3.0f * b - a - 3.0f * c + d) * t3);
  };
  return V_t{axis(p0.x, p1.x, p2.x, p3.x), axis(p0.y, p1.y, p2.y, p3.y), axis(p0.z, p1.z, p2.z, p3.z)};
}

}  // namespace

void TrailComponent::Draw() const {
  if (mSampleCount == 0 || mpSamples == nullptr) return;
  const u8 fog = glIsEnabled(GL_FOG);
  glDisable(GL_LIGHTING);
  if (fog != 0) glDisable(GL_FOG);
  glAlphaTestPushEXT();
  glEnable(GL_ALPHA_TEST);
  // Pixels with alpha of 0.25 or less are dropped, so the tail is cut off before it fades to
  // nothing.
  glAlphaFunc(GX_GREATER, 0.25f);
  glEnable(GL_TEXTURE_2D);
  glBindTexture(GL_TEXTURE_2D, mParams.texture);
  glDisable(GL_CULL_FACE);
  glEnable(GL_BLEND);
  glBlendFunc(GX_BL_SRCALPHA, GX_BL_INVSRCALPHA);
  const u32 tint = mParams.color;
  // Red is the lowest byte and the top byte is not read: 0x00FF8000 gives red 0, green about 0.5
  // and blue 1.
  const f32 r = static_cast<f32>(tint & 0xFF) / 255.0f;
  const f32 g = static_cast<f32>((tint >> 8) & 0xFF) / 255.0f;
  const f32 b = static_cast<f32>((tint >> 16) & 0xFF) / 255.0f;

  const int count = mSampleCount;
  auto older = [count](int i) { return i - 1 < 0 ? count - 1 : i - 1; };
  int index = mWriteIndex - 1 < 0 ? count - 1 : mWriteIndex - 1;
  f32 w = mParams.startWidth;
  EdgePair p0 = Edges(mpSamples[index], w);
  // Nothing is newer than the first sample, so it stands in as its own neighbour for the curve. At
  // least three samples are needed before any segment is drawn.
  EdgePair p1 = p0;
  index = older(index);
  EdgePair p2 = Edges(mpSamples[index], w);

  glBegin(GX_TRIANGLESTRIP);
  glColor4f(r, g, b, 1.0f);
  glTexCoord2f(0.0f, 0.0f);
  glVertex3f(p0.a.x, p0.a.y, p0.a.z);
  glColor4f(r, g, b, 1.0f);
  glTexCoord2f(0.0f, 1.0f);
  glVertex3f(p0.b.x, p0.b.y, p0.b.z);
  const f32 fadeStart = mParams.fadeStart;
  f32 u = 0.0f, s = 1.0f;
  for (int segment = 0; segment < count - 1; ++segment) {
    // The segment into the oldest sample is computed but not drawn: it only
    // bends the one before it.
    const bool last = segment == count - 2;
    if (!last) index = older(index);
    // The width is fixed for each sample at this point. w shrinks on every step below, but only
    // the next p3 picks it up, and the curve blends the change.
    const EdgePair p3 = Edges(mpSamples[index], w);
    for (u32 step = 0; step < mParams.subdivisions; ++step) {
      const f32 t = static_cast<f32>(step) * mStepT;
      // u is the age along a full trail, not a texture coordinate. With 10 samples allowed, 4
      // subdivisions and only 5 stored, 12 steps are drawn and u ends at 12/32 = 0.375, so a short
      // trail may not reach its fade.
      u += mLengthStep;
      w -= mWidthStep;
      f32 alpha = 1.0f;
      // The second test avoids dividing by zero when fadeStart is 1. With fadeStart 0.5, u = 0.75
      // gives x = 0.5 and alpha 0.75.
      if (u >= fadeStart && fadeStart < 1.0f) {
        const f32 x = (u - fadeStart) / (1.0f - fadeStart);
        alpha = std::fmax(0.0f, 1.0f - x * x);
      }
      alpha *= mAlphaScale;
      if (last) continue;
      const V_t a = CatmullRom(p0.a, p1.a, p2.a, p3.a, t);
      const V_t bb = CatmullRom(p0.b, p1.b, p2.b, p3.b, t);
      glColor4f(r, g, b, alpha);
      glTexCoord2f(s, 0.0f);
      glVertex3f(a.x, a.y, a.z);
      glColor4f(r, g, b, alpha);
      glTexCoord2f(s, 1.0f);
      glVertex3f(bb.x, bb.y, bb.z);
      s = 1.0f - s;
    }
    p0 = p1;
    p1 = p2;
    p2 = p3;
  }
  glEnd();
  glDisable(GL_LIGHTING);
  glDisable(GL_BLEND);
  glDisable(GL_TEXTURE_2D);
  // Fog and the alpha test return to their earlier state; the other switches are left at fixed
  // settings.
  if (fog != 0) glEnable(GL_FOG);
  glAlphaTestPopEXT();
  glEnable(GL_CULL_FACE);
}

const void* TrailComponent::PersistenceLoad(const void* p) {
  be_u32 word;
  std::memcpy(&word, p, sizeof word);
  mOn = word != 0u ? 1 : 0;
  return static_cast<const u8*>(p) + sizeof word;
}

void* TrailComponent::PersistenceSave(void* p) {
  const be_u32 word(static_cast<u32>(mOn));
  std::memcpy(p, &word, sizeof word);
  return static_cast<u8*>(p) + sizeof word;
}

void TrailComponent::PersistenceReset() { mOn = mParams.isActive != 0 ? 1 : 0; }

template class ComponentFactoryOf<TrailComponent>;
