// The written scene of the world-effect pictures: a lit checker ground seen
// from a little above, under a night-blue clear, with the render manager
// running, and the small textures the effects draw with (a soft round spot, a
// scorch ring, a drip streak, a glow), made here so the pictures need no
// disc and named as a descriptor file names them ("fx_glow").
#pragma once

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "core/crc32.h"
#include "core/descmgr.h"
#include "render/core/scene.h"
#include "render/rendermgr.h"
#include "tests/render/goldenfixture.h"
#include "tests/render/goldenscene.h"
#include "tests/render/meshfixture.h"
#include "tools/discwriter/meshshapes.h"

namespace worldfxscene {

inline const u32 kGroundTexture = Halvoran::Crc32("fx_ground").Value();
inline const u32 kSpotTexture = Halvoran::Crc32("fx_spot").Value();
inline const u32 kRingTexture = Halvoran::Crc32("fx_ring").Value();
inline const u32 kStreakTexture = Halvoran::Crc32("fx_streak").Value();
inline const u32 kGlowTexture = Halvoran::Crc32("fx_glow").Value();

inline Mtx_t At(f32 x, f32 y, f32 z) {
  Mtx_t m;
  Mtx_EulerY(&m, 0.0f);
  m.m[3][0] = x;
  m.m[3][1] = y;
  m.m[3][2] = z;
  return m;
}

class WorldFxGoldenTest : public GoldenTest {
 protected:
  void SetUp() override {
    GoldenTest::SetUp();
    glClearColor(0.03f, 0.04f, 0.1f, 1.0f);
    glClear(0);
    mScene = Scene_New(nullptr);
    ASSERT_NE(mScene, nullptr);
    ASSERT_NE(RenderMgr_New(), nullptr);
    Texture(kGroundTexture, Image([](f32 u, f32 v) {
              const bool dark = ((static_cast<int>(u * 8) + static_cast<int>(v * 8)) & 1) != 0;
              return Rgba{dark ? 70 : 95, dark ? 72 : 98, dark ? 80 : 105, 255};
            }),
            32, 32, GX_TF_RGBA8);
    // White with alpha falling off from the centre: glows and splats.
    Texture(kSpotTexture, Image([](f32 u, f32 v) {
              const f32 r = std::sqrt((u - 0.5f) * (u - 0.5f) + (v - 0.5f) * (v - 0.5f)) * 2.0f;
              const f32 a = r >= 1.0f ? 0.0f : (1.0f - r) * (1.0f - r);
              return Rgba{255, 255, 255, static_cast<int>(a * 255)};
            }),
            32, 32, GX_TF_RGBA8);
    // Colour falling off from the centre: what additive glows draw with.
    Texture(kGlowTexture, Image([](f32 u, f32 v) {
              const f32 r = std::sqrt((u - 0.5f) * (u - 0.5f) + (v - 0.5f) * (v - 0.5f)) * 2.0f;
              const int c = static_cast<int>((r >= 1.0f ? 0.0f : (1.0f - r) * (1.0f - r)) * 255);
              return Rgba{c, c, c, 255};
            }),
            32, 32, GX_TF_RGBA8);
    // A dark ring with a burnt orange rim: a scorch mark.
    Texture(kRingTexture, Image([](f32 u, f32 v) {
              const f32 r = std::sqrt((u - 0.5f) * (u - 0.5f) + (v - 0.5f) * (v - 0.5f)) * 2.0f;
              const f32 a = r >= 1.0f ? 0.0f : (r < 0.6f ? 0.85f : (1.0f - r) * 2.1f);
              return Rgba{r > 0.6f ? 200 : 20, r > 0.6f ? 90 : 15, 10, static_cast<int>(a * 255)};
            }),
            32, 32, GX_TF_RGBA8);
    // Red, fading towards the far end (t = 1): a trickle.
    Texture(kStreakTexture, Image([](f32 u, f32 v) {
              const f32 edge = 1.0f - std::fabs(u - 0.5f) * 2.0f;
              return Rgba{170, 20, 20, static_cast<int>(255 * edge * (1.0f - 0.7f * v))};
            }),
            32, 32, GX_TF_RGBA8);
    glBindTexture(GL_TEXTURE_2D, 0);
  }
  void TearDown() override {
    RenderMgr_Delete();
    if (mpDescs) DescMgr::Destroy();
    Scene_Delete(mScene);
    GoldenTest::TearDown();
  }

  struct Rgba {
    int r, g, b, a;
  };
  template <typename Fn>
  static std::vector<u8> Image(Fn texel) {
    std::vector<u8> rgba(32 * 32 * 4);
    for (u32 y = 0; y < 32; ++y)
      for (u32 x = 0; x < 32; ++x) {
        const Rgba c = texel((static_cast<f32>(x) + 0.5f) / 32.0f, (static_cast<f32>(y) + 0.5f) / 32.0f);
        const u8 bytes[4] = {static_cast<u8>(c.r), static_cast<u8>(c.g), static_cast<u8>(c.b), static_cast<u8>(c.a)};
        std::memcpy(&rgba[(y * 32 + x) * 4], bytes, 4);
      }
    return rgba;
  }

  static constexpr GoldenLight kLight{{0.5f, 0.5f, 0.55f, 1.0f}, {-0.2f, 1.0f, 0.3f, 0.0f}};

  // The camera from eye to target, a soft light from above, and the ground
  // queued in the opaque bin (unless the picture is of what lies below it).
  void StartFrame(const V_t& eye, const V_t& target, bool ground = true) {
    StartSceneFrame(mScene, eye, target, kLight);
    if (!ground) return;
    if (!mGroundLoaded) mGround.Load(discwriter::GroundMesh(8.0f, kGroundTexture));
    mGroundLoaded = true;
    mGroundPlace = At(0, 0, 0);
    RenderObj_AddMtx(RENDERBIN_OPAQUE, 0, mGround.Mesh(), &mGroundPlace);
  }

  // Loads the text of a descriptor file, as the game does at start.
  void LoadDescriptors(bool (*registerType)(), const std::string& text) {
    if (!mpDescs) DescMgr::Create(DescMgr::kGameHeapSize);
    mpDescs = true;
    ASSERT_TRUE(registerType());
    std::vector<char> buffer(text.begin(), text.end());
    ASSERT_EQ(DescMgr::AddXML(buffer.data(), static_cast<int>(buffer.size()), 1, "test.ddf"), 1);
    DescMgr::Fixup();
  }

  // Moves the camera without starting a frame (what a frame's camera update does).
  void Aim(const V_t& eye, const V_t& target) { StartSceneFrame(mScene, eye, target, kLight); }

  Scene* mScene = nullptr;
  bool mpDescs = false;
  LoadedMesh mGround;
  bool mGroundLoaded = false;
  Mtx_t mGroundPlace;
};

}  // namespace worldfxscene
