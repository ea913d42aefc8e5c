// One bolt of the lightning component: its points, the ribbon's vertex pairs
// and their colours, growth, hold, fade and jitter.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/snipheap.h"
#include "render/components/lightningcomponent.h"
#include "render/fxrandom.h"
#include "render/gl/gl.h"

namespace {

f32 Clamp(f32 v, f32 lo, f32 hi) { return std::min(std::max(v, lo), hi); }

// Null when the heap has no room. The constructor does not stop at that; IsUsable is what keeps
// later calls away from the arrays.
template <typename T>
T* Zeroed(u32 count) {
  void* block = _Mem_AllocAlign(static_cast<u32>(sizeof(T)) * count, ALIGN_32);
  if (block != nullptr) std::memset(block, 0, sizeof(T) * count);
  return static_cast<T*>(block);
}

}  // namespace

// Each point owns a pair of vertices, and one unused pair sits in front: point i has pair i + 1.
// With 10 segments there are 11 points, mVertexCount is 22 and the arrays hold 24 vertices.
Lightning::Lightning(const LightningComponentParams* params, int) : mpParams(params) {
  const u32 points = params->segmentCount + 1;
  mVertexCount = static_cast<u16>(2 * points);
  const f32 fadeTime = params->fadeTime;
  // Colour units a second: a fadeTime of 2 s gives 127. The cap comes before the cast, because a
  // float too large for u16 has no defined conversion.
  mFadeStep = fadeTime > 0.0f ? static_cast<u16>(std::min(255.0f / fadeTime, 65535.0f)) : 65535;
  const u32 vertices = 2 * points + 2;
  mPositions = Zeroed<V_t>(vertices);
  mTexCoords = Zeroed<f32>(2 * vertices);
  mColours = Zeroed<u8>(4 * vertices);
  mPoints = reinterpret_cast<f32(*)[4]>(Zeroed<f32>(4 * points));
  Mtx_EulerY(&mBoltMtx, 0.0f);
}

Lightning::~Lightning() {
  for (void* block : {static_cast<void*>(mPositions), static_cast<void*>(mTexCoords), static_cast<void*>(mColours),
                      static_cast<void*>(mPoints)})
    if (block != nullptr) Mem_Free(block);
}

// Lays out the whole path at once; Update then reveals it point by point. Old colours may stay, as
// Update darkens each pair it makes and Render stops at mSegments.
void Lightning::Fire(const Mtx_t* frame) {
  mBoltMtx = *frame;
  if (!IsUsable()) return;
  const LightningComponentParams& p = *mpParams;
  const u32 segments = SegmentCount();
  const f32 segmentLength = p.boltLength / static_cast<f32>(segments);
  // The waves' angle goes round once over the bolt, so a frequency of 2 gives two full cycles from
  // base to tip.
  const f32 angleStep = 6.28318531f / static_cast<f32>(segments);
  const f32 amplitude = p.waveAmplitude;
  for (u32 i = 0; i <= segments; ++i) {
    f32* point = mPoints[i];
    const f32 a = static_cast<f32>(i) * angleStep;
    const f32 wave = amplitude * (std::sin(p.wave2Freq * a + p.wave2Phase) + std::sin(p.wave1Freq * a + p.wave1Phase) +
                                  std::sin(p.wave3Freq * a + p.wave3Phase));
    point[3] = static_cast<f32>(i) * segmentLength;
    if (i == 0) {
      point[1] = point[2] = 0.0f;
    } else {
      // Each point is held near the one before it, so the points must be made in order: with px 2
      // and maxStepX 0.5, x ends between 1.5 and 2.5. The random numbers are drawn in declarations
      // of their own, which fixes the order of the draws.
      const f32 px = mPoints[i - 1][1], py = mPoints[i - 1][2];
      const f32 rx = FxRandomSigned(), ux = FxRandomUnit();
      point[1] = Clamp(wave * rx + ux * p.driftX * px, px - p.maxStepX, px + p.maxStepX);
      const f32 ry = FxRandomSigned(), uy = FxRandomUnit();
      point[2] = Clamp(wave * ry + uy * p.driftY * py, py - p.maxStepY, py + p.maxStepY);
    }
    point[0] = p.minWidth + FxRandomUnit() * (p.maxWidth - p.minWidth);
  }
  mSegments = 0;
  mFadePair = 0;
  mGrowProgress = mFadeProgress = 0.0f;
  mFirstPair = 0;
  mFades = p.holdTime > 0.0f ? 1 : 0;
  mHoldTimer = p.holdTime;
  mActive = 1;
}

void Lightning::WritePair(unsigned i) {
  const f32* point = mPoints[i];
  const u32 v = 2 * (i + 1);
  mPositions[v] = V_t{point[1], point[2] + point[0], point[3]};
  mPositions[v + 1] = V_t{point[1], point[2] - point[0], point[3]};
}

void Lightning::CreateSegment(unsigned i) {
  WritePair(i);
  ++mTexStep;
  // u runs 0.25, 0.5, 0.75, 1, 0 and round again. Fire does not reset the counter, so a refired
  // bolt goes on from where the last one ended.
  const f32 u = 0.25f * static_cast<f32>(mTexStep % 5);
  const u32 v = 2 * (i + 1);
  mTexCoords[2 * v] = u;
  mTexCoords[2 * v + 1] = 0.0f;
  mTexCoords[2 * v + 2] = u;
  mTexCoords[2 * v + 3] = 1.0f;
}

void Lightning::SetSegmentColor(u32 pair) {
  const u32 c = mpParams->color;
  // Shifts put red first in memory whatever the host's byte order.
  const u8 rgba[4] = {static_cast<u8>(c >> 24), static_cast<u8>(c >> 16), static_cast<u8>(c >> 8), static_cast<u8>(c)};
  std::memcpy(&mColours[8 * pair], rgba, 4);
  std::memcpy(&mColours[8 * pair + 4], rgba, 4);
}

void Lightning::ClrSegmentColor(u32 pair) { std::memset(&mColours[8 * pair], 0, 8); }

void Lightning::FadeSegment(u32 pair, float dt) {
  u8* bytes = &mColours[8 * pair];
  if ((mpParams->flags & LIGHTNING_FADE) == 0) {
    std::memset(bytes, 0, 8);
    return;
  }
  const int step = static_cast<int>(std::min(static_cast<f32>(mFadeStep) * dt, 255.0f));
  for (int k = 0; k < 8; ++k) bytes[k] = static_cast<u8>(std::max(0, bytes[k] - step));
}

u32 Lightning::FadeStepsThatMatter(float dt) const {
  if ((mpParams->flags & LIGHTNING_FADE) == 0) return mSegments;
  const u32 step = static_cast<u32>(std::min(static_cast<f32>(mFadeStep) * dt, 255.0f));
  // 10 segments and a step of 100 give 3 passes, 30 steps in all: a byte goes 255, 155, 55, 0.
  return step == 0 ? mSegments : mSegments * (255 / step + 1);
}

void Lightning::Update(float dt) {
  if (mActive == 0 || !IsUsable()) return;
  const LightningComponentParams& p = *mpParams;
  const u32 points = SegmentCount() + 1;
  // Growth: the newest pair is always dark, so the bolt tapers at its tip;
  // the base pair stays dark too. Once every point is made the steps left
  // change nothing (a new fire starts the progress again), so a rate from
  // data costs at most one bolt's points an update.
  mGrowProgress += p.growRate * dt;
  while (mGrowProgress > 1.0f && mSegments < points) {
    // The first step makes two points, as one pair alone spans no ribbon. At k = 2 the new point
    // arrives dark in pair 3, and pair 2, the tip until now, gets its colour. Pair 1, the base, is
    // never coloured because of the k >= 2 test.
    if (mSegments == 0) {
      CreateSegment(0);
      ClrSegmentColor(1);
      ++mSegments;
    }
    if (mSegments < points) {
      const u32 k = mSegments;
      CreateSegment(k);
      ClrSegmentColor(k + 1);
      if (k >= 2) SetSegmentColor(k);
      ++mSegments;
    }
    mGrowProgress -= 1.0f;
  }
  const bool jitter = (p.flags & LIGHTNING_JITTER) != 0;
  if (mFades != 0 && mHoldTimer <= 0.0f) {
    mFadeProgress += p.fadeStepRate * dt;
    // Steps beyond those that can still change a colour are spent at once:
    // a fade whose step removes nothing in a short update would otherwise
    // go round the pairs for as long as its rate lets it.
    for (u32 left = FadeStepsThatMatter(dt); mFadeProgress > 1.0f && mActive != 0; --left) {
      // Nothing has grown, so there is nothing to fade, and the modulo below would divide by zero.
      if (mSegments == 0) {
        mActive = 0;
        break;
      }
      if (left == 0) {
        mFadeProgress = 1.0f;
        break;
      }
      FadeSegment(mFadePair + 1u, dt);
      mFadePair = static_cast<u8>((mFadePair + 1) % mSegments);
      // The tip pair is dark from the start, so the pair before it is the last lit one and the
      // last the fade reaches.
      if (PairColour(mSegments - 1u)[0] == 0) mActive = 0;
      mFadeProgress -= 1.0f;
    }
    if (jitter) Jitter(dt);
    return;
  }
  mHoldTimer -= dt;
  if (jitter) Jitter(dt);
}

void Lightning::Jitter(float dt) {
  const LightningComponentParams& p = *mpParams;
  if (mSegments < 2) return;
  const u32 last = (p.flags & LIGHTNING_JITTER_TIP) != 0 ? mSegments - 1u : mSegments - 2u;
  // Point 0 stays at the bolt's origin. Going outwards, each point is clamped against a neighbour
  // that has already moved.
  for (u32 i = 1; i <= last; ++i) {
    f32* point = mPoints[i];
    const f32 px = mPoints[i - 1][1], py = mPoints[i - 1][2];
    point[1] = Clamp(point[1] + dt * p.jitterX * FxRandomSigned(), px - p.maxStepX, px + p.maxStepX);
    point[2] = Clamp(point[2] + dt * p.jitterY * FxRandomSigned(), py - p.maxStepY, py + p.maxStepY);
    point[0] = Clamp(point[0] + dt * p.jitterWidth * FxRandomSigned(), p.minWidth, p.maxWidth);
    WritePair(i);
  }
}

void Lightning::Render() const {
  if (mActive == 0 || mSegments == 0 || !IsUsable()) return;
  glPushMultMatrixf(&mBoltMtx.m[0][0]);
  const u8 fog = glIsEnabled(GL_FOG);
  // Fog would mix its colour into the dark pairs, and additive blending would then show them.
  if (fog != 0) glDisable(GL_FOG);
  glEnable(GL_BLEND);
  glBlendFunc(GX_BL_ONE, GX_BL_ONE);
  glDepthMask(0);
  glDisable(GL_CULL_FACE);
  glEnable(GL_TEXTURE_2D);
  glBindTexture(GL_TEXTURE_2D, mpParams->texture);
  glBegin(GX_TRIANGLESTRIP);
  // Starts past the unused pair: with 3 points made it draws vertices 2 to 7.
  for (u32 v = 2; v < 2u + 2u * mSegments; ++v) {
    glColor4ubv(&mColours[4 * v]);
    glTexCoord2f(mTexCoords[2 * v], mTexCoords[2 * v + 1]);
    glVertex3fv(&mPositions[v].x);
  }
  glEnd();
  glBlendFunc(GX_BL_SRCALPHA, GX_BL_INVSRCALPHA);
  glDisable(GL_TEXTURE_2D);
  glEnable(GL_CULL_FACE);
  glDepthMask(1);
  glDisable(GL_BLEND);
  if (fog != 0) glEnable(GL_FOG);
  glPopMatrix();
}
