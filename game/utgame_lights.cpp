// The lighting of the world on show: the light manager's ambient colour, a
// high sun-like light over the city's middle and a warm light over the start,
// and the sky colour the frame is cleared to.
//
// STANDIN for the world's own light instances (light components) and its sky
// dome: until those are built, every world the root shows is lit and coloured
// by these values.
#include "game/utgame.h"
#include "render/gl/gl.h"
#include "render/lightmgr.h"

namespace {

constexpr f32 kAmbient[3] = {0.7f, 0.7f, 0.75f};
constexpr f32 kSkyColour[3] = {0.45f, 0.62f, 0.85f};

struct LightPlace {
  f32 offset[3];  // from the start position
  f32 colour[3];
  f32 nearRadius;
  f32 farRadius;
};

constexpr LightPlace kLights[UTGame::kNumWorldLights] = {
    // High over the middle, reaching the whole of a small city.
    {{40.0f, 250.0f, -60.0f}, {0.9f, 0.85f, 0.7f}, 250.0f, 600.0f},
    // Low over the start, warm.
    {{0.0f, 12.0f, 0.0f}, {0.6f, 0.4f, 0.2f}, 10.0f, 45.0f},
};

}  // namespace

void UTGame::CreateWorldLights(const V_t& start) {
  if (LightMgr::spLightMgr == nullptr || mbWorldLights != 0) return;
  LightMgr::SetAmbientColor(kAmbient);
  for (u32 i = 0; i < kNumWorldLights; ++i) {
    const LightPlace& place = kLights[i];
    Light& light = maWorldLights[i];
    light = Light{};
    light.position[0] = start.x + place.offset[0];
    light.position[1] = start.y + place.offset[1];
    light.position[2] = start.z + place.offset[2];
    for (int c = 0; c < 3; ++c) light.colour[c] = place.colour[c];
    light.colour[3] = 1.0f;
    light.nearRadius = place.nearRadius;
    light.farRadius = place.farRadius;
    LightMgr::AddLight(&light);
  }
  glClearColor(kSkyColour[0], kSkyColour[1], kSkyColour[2], 1.0f);
  mbWorldLights = 1;
}

void UTGame::DestroyWorldLights() {
  if (mbWorldLights == 0) return;
  if (LightMgr::spLightMgr != nullptr) {
    for (Light& light : maWorldLights) LightMgr::RemoveLight(&light);
  }
  glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
  mbWorldLights = 0;
}
