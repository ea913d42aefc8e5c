// Halos: the descriptor as a file gives it, groups by descriptor, culling,
// the trail history the camera leaves, and pictures of the three passes.
#include "render/halomgr.h"

#include <gtest/gtest.h>

#include <vector>

#include "core/snipheap.h"
#include "render/core/nimbra.h"
#include "tests/render/worldfxscene.h"
#include "tests/script/scripttest.h"

namespace {

using scripttest::Id;
using worldfxscene::WorldFxGoldenTest;

// The window names no reflection or trail texture and gives no z_offset, so it shows what a
// descriptor holds when attributes are left out. Colours are written from 0 to 255.
const char* const kHaloText =
    "<descriptors>\n"
    "<halodesc name=\"lamp\">\n"
    "<settings texture=\"fx_glow\" reflectiontexture=\"fx_glow\" trailtexture=\"fx_glow\" view_angle=\"0.4\"\n"
    "          light_angle=\"1\" fade_max=\"40\" fade_min=\"4\" fade_size=\"0.6\" z_offset=\"0.2\"\n"
    "          color=\"255 204 102\" radius=\"0.5\"/>\n"
    "</halodesc>\n"
    "<halodesc name=\"window\">\n"
    "<settings texture=\"fx_glow\" view_angle=\"0\" light_angle=\"1\" fade_max=\"30\" fade_min=\"2\"\n"
    "          fade_size=\"0.6\" color=\"120 160 255\" radius=\"0.4\"/>\n"
    "</halodesc>\n"
    "</descriptors>\n";

// The default facing is +z, towards the cameras of these tests, which stand at positive z and look
// down it. The fields not set here are zero, and desc holds the hashed name that picks the group.
RomHalo Halo(const V_t& at, const char* desc, const V_t& facing = {0, 0, 1}, f32 intensity = 1.0f) {
  RomHalo h{};
  h.position[0] = at.x;
  h.position[1] = at.y;
  h.position[2] = at.z;
  h.intensity = intensity;
  h.direction[0] = facing.x;
  h.direction[1] = facing.y;
  h.direction[2] = facing.z;
  h.desc = Id(desc);
  return h;
}

class HaloTest : public WorldFxGoldenTest {
 protected:
  void SetUp() override {
    WorldFxGoldenTest::SetUp();
    // The descriptors are registered before any halo is added, since AddHalo returns 0 for a
    // descriptor it cannot find.
    LoadDescriptors(HaloDesc_Register, kHaloText);
    HaloMgr::Create();
  }
  void TearDown() override {
    HaloMgr::Destroy();
    WorldFxGoldenTest::TearDown();
  }
};

TEST_F(HaloTest, TheDescriptorKeepsItsColourInOneAndNoReflectionOrTrailWhenNotNamed) {
  const auto* lamp = static_cast<const HaloDesc*>(DescMgr::FindID(static_cast<int>(Id("lamp")), kHaloDescTypeId));
  const auto* window = static_cast<const HaloDesc*>(DescMgr::FindID(static_cast<int>(Id("window")), kHaloDescTypeId));
  ASSERT_NE(lamp, nullptr);
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(lamp->texture.get(), worldfxscene::kGlowTexture);
  // The fix-up scales each channel by 1/255: 255 gives 1, 204 gives 0.8 and 102 gives 0.4.
  EXPECT_FLOAT_EQ(lamp->colour[0].get(), 1.0f);
  EXPECT_FLOAT_EQ(lamp->colour[1].get(), 0.8f);
  EXPECT_FLOAT_EQ(lamp->colour[2].get(), 0.4f);
  EXPECT_EQ(lamp->fadeMax.get(), 40.0f);
  EXPECT_EQ(lamp->zOffset.get(), 0.2f);
  EXPECT_EQ(window->reflectionTexture.get(), 0u);
  EXPECT_EQ(window->trailTexture.get(), 0u);
  // Loading has already scaled the colour. Were it scaled again, red would drop from 1 to about
  // 0.004.
  DescMgr::Fixup();
  EXPECT_FLOAT_EQ(lamp->colour[0].get(), 1.0f) << "a second fix-up leaves the colour alone";
}

TEST_F(HaloTest, HalosGroupByDescriptorAndAnUnknownDescriptorIsRefused) {
  // A group keeps the address of each RomHalo, as the check on Get(0).rom shows, so a halo must
  // stay where it is while it is registered.
  RomHalo a = Halo({0, 3, 0}, "lamp"), b = Halo({2, 3, 0}, "lamp"), c = Halo({4, 3, 0}, "lamp");
  RomHalo w = Halo({0, 2, -2}, "window"), lost = Halo({0, 0, 0}, "nothing");
  for (RomHalo* h : {&a, &b, &c, &w}) EXPECT_EQ(HaloMgr::AddHalo(h, nullptr, nullptr), 1);
  EXPECT_EQ(HaloMgr::AddHalo(&lost, nullptr, nullptr), 0);
  EXPECT_EQ(HaloMgr::FindGroup(Id("nothing")), nullptr);
  HaloGroup* lamps = HaloMgr::FindGroup(Id("lamp"));
  ASSERT_NE(lamps, nullptr);
  EXPECT_EQ(lamps->Count(), 3u);
  EXPECT_EQ(HaloMgr::FindGroup(Id("window"))->Count(), 1u);

  // A full group refuses the next halo and says so to its caller.
  std::vector<RomHalo> crowd(HaloGroup::kMaxHalos - 3, Halo({0, 3, 0}, "lamp"));
  for (RomHalo& h : crowd) ASSERT_EQ(HaloMgr::AddHalo(&h, nullptr, nullptr), 1);
  RomHalo oneTooMany = Halo({0, 3, 0}, "lamp");
  EXPECT_EQ(HaloMgr::AddHalo(&oneTooMany, nullptr, nullptr), 0);
  // Removing the crowd never vacates slots 0 to 2, so a, b and c are still there in the order they
  // were added.
  for (RomHalo& h : crowd) HaloMgr::RemoveHalo(&h);

  // Removal fills the gap with the last entry instead of shifting the rest: a, b, c becomes c, b.
  // An index into a group is therefore not stable across a removal.
  HaloMgr::RemoveHalo(&a);
  ASSERT_EQ(lamps->Count(), 2u);
  EXPECT_EQ(lamps->Get(0).rom, &c) << "the last took the removed one's place";
  // Neither removal may change the group: the stranger has a known descriptor but was never added,
  // and lost has a descriptor with no group at all.
  RomHalo stranger = Halo({0, 0, 0}, "lamp");
  HaloMgr::RemoveHalo(&stranger);
  HaloMgr::RemoveHalo(&lost);
  EXPECT_EQ(lamps->Count(), 2u);
}

TEST_F(HaloTest, CullingKeepsHalosInViewAndTheirStreaksOnTheGround) {
  Aim(V_t{0, 2, 10}, V_t{0, 2, 0});
  RomHalo ahead = Halo({0, 3, 0}, "lamp"), behind = Halo({0, 3, 30}, "lamp"), high = Halo({0, 60, 0}, "lamp");
  const f32 ground = 0.0f;
  for (RomHalo* h : {&ahead, &behind, &high}) HaloMgr::AddHalo(h, nullptr, &ground);
  HaloMgr::Update(1.0f / 60);
  const HaloGroup* g = HaloMgr::FindGroup(Id("lamp"));
  struct Expect {
    s16 culled, reflectCulled;
  };
  // The eye is at z = 10 looking towards -z. The lamp ahead keeps both its glow and its streak,
  // and the one at z = 30 is behind the eye and loses both. The high one is 58 units above the eye
  // and only 10 in front, so its glow is culled, but its streak on the ground at height 0 stays.
  const Expect expected[] = {{0, 0}, {1, 1}, {1, 0}};
  for (u32 i = 0; i < 3; ++i) {
    EXPECT_EQ(g->Get(i).culled, expected[i].culled) << i;
    EXPECT_EQ(g->Get(i).reflectCulled, expected[i].reflectCulled) << i;
  }
}

TEST_F(HaloTest, TheTrailFollowsTheCameraAndStartsWithNoLengthAfterAReset) {
  // This flattens the history to three floats a point, newest first, so the x of point k is at
  // index 3k. Eight points make the 24 values compared below.
  auto offsets = [] {
    std::vector<f32> out;
    for (int k = 0; k < HaloMgr::kTrailPoints; ++k)
      for (f32 v : HaloMgr::mpMgr->mpNearOffsets[k].xyz) out.push_back(v);
    return out;
  };
  Aim(V_t{0, 2, 10}, V_t{0, 2, 0});
  HaloMgr::Update(0.02f);
  EXPECT_EQ(offsets(), std::vector<f32>(24, 0.0f)) << "the first sample fills the history";
  // The camera steps to x = 1, 2 and 3 after the history was filled with x = 0. Seen from x = 3,
  // the earlier samples lie 1, 2 and then 3 units back, and a scale of 0.35 gives -0.35, -0.7 and
  // -1.05. Points 3 to 7 still hold the first place, so index 21 reads -1.05 as well.
  for (int step = 1; step <= 3; ++step) {
    Aim(V_t{static_cast<f32>(step), 2, 10}, V_t{static_cast<f32>(step), 2, 0});
    HaloMgr::Update(0.02f);
  }
  const std::vector<f32> moved = offsets();
  EXPECT_EQ(moved[0], 0.0f) << "the newest sample is where the camera is";
  EXPECT_NEAR(moved[3], -0.35f, 1e-5f) << "one step back, scaled";
  EXPECT_NEAR(moved[6], -0.7f, 1e-5f);
  EXPECT_NEAR(moved[21], -1.05f, 1e-5f) << "the oldest sample is the first place";

  // A sample comes only when more than 0.01 s has passed.
  Aim(V_t{9, 2, 10}, V_t{9, 2, 0});
  // The jump to x = 9 makes an unwanted sample easy to see: on the same scale, point 1 would
  // become (3 - 9) * 0.35 = -2.1.
  HaloMgr::Update(0.005f);
  EXPECT_EQ(offsets(), moved);

  // After the reset the next update fills the whole history with the camera's present place, so
  // the jump from x = 3 to x = 9 leaves no streak.
  HaloMgr::ResetHaloTrailHistory();
  HaloMgr::Update(0.02f);
  EXPECT_EQ(offsets(), std::vector<f32>(24, 0.0f));
}

// Lamps along a street at night: warm glows with their streaks below them
// (where a wet ground drawn after them lets them through; the ground is left
// out here), one lamp turned away (no streak and a dimmer glow), blue windows
// without streaks, and one lamp's intensity at 0 (not drawn).
TEST_F(HaloTest, GlowsAndReflectionsAlongAStreet) {
  const f32 ground = 0.0f;
  std::vector<RomHalo> halos = {Halo({-3, 2.5f, -2}, "lamp"), Halo({3, 2.5f, -2}, "lamp"),
                                Halo({-3, 2.5f, -7}, "lamp"), Halo({3, 2.5f, -7}, "lamp", {0, 0, -1}),
                                Halo({0, 2.5f, 1}, "lamp", {0, 0, 1}, 0.0f),
                                Halo({-1.5f, 1.5f, -9}, "window"), Halo({1.5f, 1.5f, -9}, "window")};
  for (RomHalo& h : halos) HaloMgr::AddHalo(&h, nullptr, &ground);
  HaloMgr::SetTrailsOn(false);
  StartFrame(V_t{0, 1.8f, 6}, V_t{0, 1.5f, -4}, false);
  // Culling depends on the camera, so the update comes after StartFrame has aimed it and before
  // the halos are rendered.
  HaloMgr::Update(1.0f / 60);
  HaloMgr::Render();
  RenderMgr_Render();
  EXPECT_TRUE(Frame("halos_glow_and_reflection"));
}

// A camera sweeping right leaves the glows smeared back along its path.
TEST_F(HaloTest, TrailsSmearTheGlowsAlongTheCamerasPath) {
  const f32 ground = 0.0f;
  std::vector<RomHalo> halos = {Halo({-2, 2.5f, -3}, "lamp"), Halo({2, 2.5f, -3}, "lamp")};
  for (RomHalo& h : halos) HaloMgr::AddHalo(&h, nullptr, &ground);
  // Each step passes 0.02 s, above the 0.01 s threshold, so all eight places from x = 0 to x = 4.2
  // are sampled.
  for (int step = 0; step < 8; ++step) {
    const f32 x = 0.6f * static_cast<f32>(step);
    Aim(V_t{x, 1.8f, 6}, V_t{x, 1.5f, -4});
    HaloMgr::Update(0.02f);
  }
  StartFrame(V_t{4.2f, 1.8f, 6}, V_t{4.2f, 1.5f, -4});
  // This takes one more sample at x = 4.2, where the sweep ended. The eight points now run 4.2,
  // 4.2, 3.6 and so on down to 0.6, and the sample at x = 0 has dropped out.
  HaloMgr::Update(0.02f);
  HaloMgr::Render();
  RenderMgr_Render();
  EXPECT_TRUE(Frame("halos_trail"));
}

}  // namespace
