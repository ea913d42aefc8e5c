// A light state's ambient colour (global, a zone's colour, or an ambient
// texture's colour under the receiver, each faded in) and the loading of its
// lights into the drawing layer.
#include <algorithm>
#include <cmath>

#include "core/snipheap.h"
#include "host/os.h"
#include "render/core/texrom.h"
#include "render/gl/gl.h"
#include "render/light.h"
#include "render/lightmgr.h"
#include "render/lightstate.h"

namespace {

void Copy3(f32* out, const f32* in) {
  out[0] = in[0];
  out[1] = in[1];
  out[2] = in[2];
}

// Starts a fade from the current colour to target; a fade time of 0 (or
// less) reaches it at once rather than never.
void StartFade(LightAmbientRecord* a, const f32* target) {
  Copy3(a->fadeStart, a->current);
  Copy3(a->fadeTarget, target);
  if (a->fadeTime > 0.0f) {
    a->fadeTimeLeft = a->fadeTime;
  } else {
    a->fadeTimeLeft = 0.0f;
    Copy3(a->current, target);
  }
}

f32 Fraction(f32 value, f32 from, f32 to) {
  const f32 extent = to - from;
  if (!(extent > 0.0f)) return 0.0f;  // a flat box samples its first texel
  const f32 f = (value - from) / extent;
  return f > 0.0f ? std::min(f, 1.0f) : 0.0f;  // no number samples the first texel
}

}  // namespace

void LightState::UpdateAmbient(float dt) {
  LightAmbientRecord* a = mpAmbient;
  if (a == nullptr) return;
  if (a->fadeTimeLeft > 0.0f) {
    a->fadeTimeLeft = std::max(0.0f, a->fadeTimeLeft - dt);
    const f32 t = a->fadeTime > 0.0f ? a->fadeTimeLeft / a->fadeTime : 0.0f;
    for (int i = 0; i < 3; ++i) a->current[i] = a->fadeStart[i] * t + a->fadeTarget[i] * (1.0f - t);
  }
  if (a->markedForDeletion != 0 && a->fadeTimeLeft == 0.0f) DeleteAmbient();
}

void LightState::DeleteAmbient() {
  if (mpAmbient == nullptr) return;
  Mem_Free(mpAmbient);
  mpAmbient = nullptr;
}

void LightState::SetupAmbientTextureParams(const V_t& zoneColour, float fadeTime, LightAmbientZone* zone) {
  if (mpAmbient == nullptr) {
    auto* a = static_cast<LightAmbientRecord*>(_Mem_Alloc(sizeof(LightAmbientRecord)));
    if (a == nullptr) {
      OSReport("LightState: no memory for an ambient record; the receiver keeps the global ambient\n");
      return;
    }
    *a = LightAmbientRecord{};
    a->paletteIndex = -1;
    Copy3(a->current, LightMgr::saGlobalAmbient);
    mpAmbient = a;
  }
  LightAmbientRecord* a = mpAmbient;
  a->texture = nullptr;
  a->zone = zone;
  a->zoneColour[0] = zoneColour.x;
  a->zoneColour[1] = zoneColour.y;
  a->zoneColour[2] = zoneColour.z;
  a->fadeTime = fadeTime;
  a->fadeTimeLeft = 0.0f;
  a->markedForDeletion = 0;
}

void LightState::SetupAmbientTexture(const TexRom* texture, u32 bytes) {
  if (mpAmbient == nullptr) return;
  mpAmbient->texture = texture;
  mpAmbient->textureBytes = bytes;
  mpAmbient->fadeTimeLeft = 0.0f;
  mpAmbient->markedForDeletion = 0;
}

void LightState::MarkAmbientTextureForDeletion() {
  LightAmbientRecord* a = mpAmbient;
  if (a == nullptr) return;
  a->markedForDeletion = 1;
  StartFade(a, LightMgr::saGlobalAmbient);
}

void LightState::SampleAmbient() {
  LightAmbientRecord* a = mpAmbient;
  const TexRom* t = a->texture;
  if (t != nullptr) {
    const u32 width = t->width, height = t->height;
    // One byte a texel, row by row: an image smaller than that is not an
    // ambient texture, and one whose level 0 runs past its record (a
    // resident record needs only its header to load) is not sampled.
    if (a->zone == nullptr || width == 0 || height == 0 || TexRom_MipMapSizeofLevel(t, 0) < width * height ||
        u64{TEXROM_HEADER_SIZE} + u64{width} * height > a->textureBytes)
      return;
    V_t min, max;
    a->zone->GetAABBMinMax(min, max);
    const f32 u = Fraction(mvPosition.x, min.x, max.x);
    const f32 v = 1.0f - Fraction(mvPosition.z, min.z, max.z);
    const u32 column = static_cast<u32>(u * static_cast<f32>(width - 1));
    const u32 row = static_cast<u32>(v * static_cast<f32>(height - 1));
    const s16 index = TexRom_MipMapImage(t, 0)[row * width + column];
    if (index == a->paletteIndex) return;
    a->paletteIndex = index;
    // Only the triples that fit in the header are colours; an index past
    // them keeps the colour there is.
    if (index >= LIGHTSTATE_AMBIENT_PALETTE_ENTRIES) return;
    const u8* rgb = reinterpret_cast<const u8*>(t) + LIGHTSTATE_AMBIENT_PALETTE_OFFSET + 3 * index;
    const f32 target[3] = {rgb[0] / 256.0f, rgb[1] / 256.0f, rgb[2] / 256.0f};
    StartFade(a, target);
    return;
  }
  if (a->fadeTarget[0] != a->zoneColour[0] && a->fadeTarget[1] != a->zoneColour[1] &&
      a->fadeTarget[2] != a->zoneColour[2]) {
    a->paletteIndex = -1;
    StartFade(a, a->zoneColour);
  }
}

void LightState::GetAmbientColour(f32 out[3]) const {
  Copy3(out, mpAmbient != nullptr ? mpAmbient->current : LightMgr::saGlobalAmbient);
}

void LightState::EnableLightsForRendering() {
  f32 ambient[4];
  if (mpAmbient != nullptr) {
    if (mpAmbient->markedForDeletion == 0) SampleAmbient();
    Copy3(ambient, mpAmbient->current);
    ambient[3] = 1.0f;
  } else {
    for (int i = 0; i < 4; ++i) ambient[i] = LightMgr::saGlobalAmbient[i];
  }
  glLightModelfv(GL_LIGHT_MODEL_AMBIENT, ambient);

  static const f32 kZero[4] = {0, 0, 0, 0};
  static const f32 kOne[4] = {1, 0, 0, 0};
  for (int i = 0; i < mnApplied; ++i) {
    const Light* light = mapApplied[i];
    const u32 n = GL_LIGHT0 + static_cast<u32>(i);
    if (light == nullptr) {
      glDisable(n);
      continue;
    }
    // Full strength inside the near radius, none beyond the far one, seen
    // from the receiver's surface rather than its centre.
    const f32 nearR = light->nearRadius, farR = light->farRadius;
    const f32 e = std::max(DistanceTo(light) - mvRadius, nearR);
    const f32 f = farR > nearR ? std::clamp((farR - e) / (farR - nearR), 0.0f, 1.0f) : (e < farR ? 1.0f : 0.0f);
    wiiglSetAttenuationNumerator(e * f);
    glLightfv(n, GL_CONSTANT_ATTENUATION, kZero);
    glLightfv(n, GL_LINEAR_ATTENUATION, kOne);
    glLightfv(n, GL_QUADRATIC_ATTENUATION, kZero);
    const f32 position[4] = {light->position[0], light->position[1], light->position[2], 1.0f};
    glLightfv(n, GL_POSITION, position);
    const f32 colour[4] = {light->colour[0], light->colour[1], light->colour[2], light->colour[3]};
    glLightfv(n, GL_DIFFUSE, colour);
    glEnable(n);
  }
  if (mnApplied > 0) {
    for (int i = mnApplied; i < 8; ++i) glDisable(GL_LIGHT0 + static_cast<u32>(i));
    glEnable(GL_LIGHTING);
  } else {
    glDisable(GL_LIGHTING);
  }
  for (int i = mnApplied; i < LIGHTSTATE_MAX_APPLIED; ++i) {
    const u32 n = GL_LIGHT0 + static_cast<u32>(i);
    glDisable(n);
    glLightfv(n, GL_POSITION, kZero);
    glLightfv(n, GL_DIFFUSE, kZero);
  }
}

void LightState::RenderFixedLighting(int n, const float* positions, const float* colours) {
  glLightModelfv(GL_LIGHT_MODEL_AMBIENT, LightMgr::saGlobalAmbient);
  static const f32 kZero[4] = {0, 0, 0, 0};
  for (int i = 0; i < n && i < 8; ++i) {
    const u32 light = GL_LIGHT0 + static_cast<u32>(i);
    glLightfv(light, GL_POSITION, positions != nullptr ? positions + 4 * i : kZero);
    glLightfv(light, GL_DIFFUSE, colours != nullptr ? colours + 4 * i : kZero);
    glEnable(light);
  }
}
