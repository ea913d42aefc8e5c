/*
 * Draws the finished picture back over itself through a swaying grid. The constructor lays out
 * fixed screen positions, the triangle indices and two random numbers per vertex; Update turns
 * those numbers and the running time into new texture coordinates, and Render queues RenderCB to
 * draw them. The queue entry carries the bare effect pointer, so the effect must still exist when
 * its bin is drawn.
 */
#include "render/underwatereffect.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "render/core/nimbra.h"
#include "render/gl/effectbuffer.h"
#include "render/gl/gl.h"
#include "render/rendermgr.h"

UnderwaterEffect* UnderwaterEffect::spThis = nullptr;

namespace {

constexpr f32 kWavePi = 3.14159265f;
constexpr u32 kScreenDistortionBin = 14;

template <typename T>
T* AllocBlock(u32 count) {
  return static_cast<T*>(_Mem_AllocAlign(static_cast<u32>(sizeof(T)) * count, ALIGN_32));
}

void RenderEffectCB(void* effect) { UnderwaterEffect::RenderCB(static_cast<UnderwaterEffect*>(effect)); }

}  // namespace

UnderwaterEffect::UnderwaterEffect()
    : mpPositions(AllocBlock<GXVec3>(kVertices)),
      mpTexCoords(AllocBlock<GXTexCoord2>(kVertices)),
      mpWaves(AllocBlock<f32>(2 * kVertices)),
      mpIndices(AllocBlock<be_u16>(kIndices)) {
  if (mpPositions == nullptr || mpTexCoords == nullptr || mpWaves == nullptr || mpIndices == nullptr) return;
  // Sixteen columns enclose 15 cells, so a cell is 640 / 15 = 42.67 wide and the last column lands
  // on the right edge; the 12 rows likewise give 480 / 11.
  const f32 cellWidth = 640.0f / static_cast<f32>(kColumns - 1);
  const f32 cellHeight = 480.0f / static_cast<f32>(kRows - 1);
  for (s32 r = 0; r < kRows; ++r) {
    for (s32 c = 0; c < kColumns; ++c) {
      const s32 v = r * kColumns + c;
      mpPositions[v].x = static_cast<f32>(c) * cellWidth;
      mpPositions[v].y = static_cast<f32>(r) * cellHeight;
      mpPositions[v].z = 0.0f;
      mpTexCoords[v].s = static_cast<f32>(c) / static_cast<f32>(kColumns - 1);
      // t falls from 1 in row 0 to 0 in the last row while y rises.
      mpTexCoords[v].t = 1.0f - static_cast<f32>(r) / static_cast<f32>(kRows - 1);
      // The remainder runs from 0 to 100, so the result lies in -1..1: a remainder of 75 gives 25
      // * 0.02 = 0.5.
      mpWaves[2 * v] = static_cast<f32>(std::rand() % 101 - 50) * 0.02f;
      mpWaves[2 * v + 1] = static_cast<f32>(std::rand() % 101 - 50) * 0.02f;
    }
  }
  u32 i = 0;
  for (s32 r = 0; r < kRows - 1; ++r) {
    for (s32 c = 0; c < kColumns - 1; ++c) {
      // Two triangles a cell, sharing its diagonal: cell 0 gives 0, 16, 1 and 1, 16, 17. The
      // highest vertex, 191, fits a u16.
      const u16 v = static_cast<u16>(r * kColumns + c);
      for (u16 k : {v, static_cast<u16>(v + kColumns), static_cast<u16>(v + 1), static_cast<u16>(v + 1),
                    static_cast<u16>(v + kColumns), static_cast<u16>(v + kColumns + 1)})
        mpIndices[i++] = k;
    }
  }
}

UnderwaterEffect::~UnderwaterEffect() {
  Mem_Free(mpPositions);
  Mem_Free(mpTexCoords);
  Mem_Free(mpWaves);
  Mem_Free(mpIndices);
}

UnderwaterEffect* UnderwaterEffect::Create() {
  if (spThis == nullptr) spThis = new UnderwaterEffect();
  return spThis;
}

void UnderwaterEffect::Destroy() {
  delete spThis;
  spThis = nullptr;
}

void UnderwaterEffect::Update(float dt) {
  mfTime += dt;
  if (mpTexCoords == nullptr || mpWaves == nullptr) return;
  for (s32 r = 0; r < kRows; ++r) {
    for (s32 c = 0; c < kColumns; ++c) {
      const s32 v = r * kColumns + c;
      const f32 p = mpWaves[2 * v], q = mpWaves[2 * v + 1];
      // Starting from the resting coordinates each time keeps the sway an offset that cannot build
      // up from frame to frame.
      f32 s = static_cast<f32>(c) / static_cast<f32>(kColumns - 1);
      f32 t = 1.0f - static_cast<f32>(r) / static_cast<f32>(kRows - 1);
      // With p and q in -1..1 the swing stays between 0.0005 and 0.0045. p sets the speed of s and
      // q its width, and the two swap roles for t; p = 0.5 repeats after mfTime has grown by 4.
      s += (0.002f * q + 0.0025f) * std::cos(kWavePi * p * mfTime);
      t += (0.002f * p + 0.0025f) * std::sin(kWavePi * q * mfTime);
      // Vertices on the border would otherwise sway past the edge of the picture.
      mpTexCoords[v].s = std::clamp(s, 0.0f, 1.0f);
      mpTexCoords[v].t = std::clamp(t, 0.0f, 1.0f);
    }
  }
}

void UnderwaterEffect::Render() { RenderObj_AddCB(kScreenDistortionBin, 0, RenderEffectCB, this, nullptr); }

void UnderwaterEffect::RenderCB(UnderwaterEffect* effect) {
  if (effect == nullptr || effect->mpIndices == nullptr || effect->mpPositions == nullptr ||
      effect->mpTexCoords == nullptr)
    return;
  GL_PushOrtho();
  glDisable(GL_CULL_FACE);
  glEnable(GL_TEXTURE_2D);
  // The frame so far, copied afresh, becomes the bound texture.
  glEffectResetFrameBufferEXT();
  glEffectAcquireFameBufferEXT();
  // The overlay must not write its flat grid into the depth buffer.
  glDepthMask(0);
  glColor4f(1, 1, 1, 1);
  glVertexPointer(3, GL_FLOAT_ELEMENTS, 0, effect->mpPositions);
  glTexCoordPointer(2, GL_FLOAT_ELEMENTS, 0, effect->mpTexCoords);
  glEnableClientState(GL_TEXTURE_COORD_ARRAY);
  glDrawElements(GX_TRIANGLES, kIndices, GL_SHORT_ELEMENTS, effect->mpIndices);
  glDisableClientState(GL_TEXTURE_COORD_ARRAY);
  // From here the state is set to fixed values, not to what was found on entry: depth writes on,
  // texturing off, culling on.
  glDepthMask(1);
  glDisable(GL_TEXTURE_2D);
  glEnable(GL_CULL_FACE);
  GL_PopOrtho();
}
