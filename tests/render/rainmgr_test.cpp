// Rain: the fades and what scripts see of them, the rain fog, the latch of a
// player running out of the rain, the drops' spawning round the camera, the
// descriptor's fallbacks, and a picture of rain falling past the camera.
#include "render/rainmgr.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

#include "render/rendermgr.h"
#include "tests/render/worldfxscene.h"
#include "tests/script/scripttest.h"

namespace {

using scripttest::Id;
using scripttest::Num;

f32 sPlayerSpeed = -1.0f;  // below 0: no player 1

class RainTest : public scripttest::ScriptTest {
 protected:
  void SetUp() override {
    ScriptTest::SetUp();
    ASSERT_NE(RenderMgr_New(), nullptr);
    std::srand(7);
    sPlayerSpeed = -1.0f;
    // The first hook writes the speed and returns whether there is a player to have one. It reads
    // the global at each call, so a case can change the speed between two updates without setting
    // the hooks again.
    RainMgr::SetHooks({[](f32* speed) {
                         *speed = sPlayerSpeed;
                         return sPlayerSpeed >= 0.0f;
                       },
                       [] { return true; }});
    RainMgr::Create(0);
    // Scripts reach the manager through the table rainmgr.
    ASSERT_TRUE(Load("function on() rainmgr:turnon() end\n"
                     "function off() rainmgr:turnoff() end\n"
                     "function raining() return rainmgr:israining() end\n"
                     "function cell() return rainmgr:israincell() end\n"
                     "function restart() rainmgr:restart() end\n"
                     "function fog5() rainmgr:setfog(10, 60, 0.2, 0.25, 0.3) end\n"
                     "function fog4() rainmgr:setfog(10, 60, 0.2, 0.25) end\n"
                     "function enable() rainmgr:enable() end\n"));
  }
  void TearDown() override {
    RainMgr::Destroy();
    RainMgr::SetHooks({nullptr, nullptr});
    RenderMgr_Delete();
    ScriptTest::TearDown();
  }
  static RainMgr& Rain() { return *RainMgr::mpMgr; }
  // Whole steps of 1/60 s are taken, so the time covered rounds up. The waits of 2.1 s below leave
  // room past the end of a fade.
  static void Run(f32 seconds) {
    for (f32 t = 0; t < seconds; t += 1.0f / 60) RainMgr::Update(1.0f / 60);
  }
  static bool Raining() { return Call("raining").value != 0; }
};

TEST_F(RainTest, ItRainsOnlyWhenNoFadeIsUnderwayAndTurningOffBringsThePlainFogBack) {
  RainMgr::Enable();
  Call("on");
  Run(0.1f);
  EXPECT_TRUE(Raining()) << "a new manager starts at full strength: no fade in";
  EXPECT_TRUE(Call("cell").value != 0);

  Call("fog5");
  EXPECT_EQ(RenderMgr_Get()->fogSet, 1u);
  // The targets hold the script's numbers at once. The set's current values fade towards them in
  // RenderMgr_Update, which this test does not call.
  const RenderFogSet* rainFog = RenderMgr_GetFogSet(1);
  EXPECT_EQ(rainFog->targetStart, 10.0f);
  EXPECT_EQ(rainFog->targetEnd, 60.0f);
  EXPECT_EQ(rainFog->targetColor[2], 0.3f);

  Call("off");
  EXPECT_EQ(RenderMgr_Get()->fogSet, 0u) << "turning off brings the plain fog back";
  EXPECT_FALSE(Raining()) << "fading out";
  Run(2.1f);
  EXPECT_FALSE(Rain().IsOn());
  EXPECT_EQ(Rain().Intensity(), 0.0f);
  EXPECT_TRUE(Rain().IsEnabled()) << "only TurnOffAndDisable disables after the fade";

  Call("on");
  Run(0.5f);
  EXPECT_FALSE(Raining()) << "fading in from nothing";
  // 0.125 after half a second is a rise of about 0.25 a second. One step of 1/60 s adds about
  // 0.004, so the tolerance covers a step more or less.
  EXPECT_NEAR(Rain().Intensity(), 0.125f, 0.01f);
  Run(1.6f);
  EXPECT_TRUE(Raining());
  EXPECT_EQ(Rain().Intensity(), RainMgr::kFullIntensity);

  // The full call picks set 1 first; without it the set would be 0 already and the check after
  // fog4 would prove nothing.
  Call("fog5");
  Call("fog4");
  EXPECT_EQ(RenderMgr_Get()->fogSet, 0u) << "four numbers are not a rain fog";
}

TEST_F(RainTest, APlayerRunningOutOfTheRainBringsItBackOnReturningUnlessTheySlowDown) {
  struct Case {
    f32 speedAtExit, speedAfter;
    bool rainingAtExit, onAgain;
  };
  // Rain that was not falling as the player ran out (never turned on, or
  // turned off and fading) stays off on the way back in.
  for (const Case& c : {Case{6.0f, 6.0f, true, true}, Case{6.0f, 5.0f, true, false}, Case{5.0f, 6.0f, true, false},
                        Case{-1.0f, -1.0f, true, false}, Case{6.0f, 6.0f, false, false}}) {
    // Restart turns the rain off and disables it, so no case inherits the weather of the one
    // before.
    Call("restart");
    RainMgr::Enable();
    if (c.rainingAtExit) Call("on");
    Run(2.1f);
    // The speed is in place before the call, because the latch is checked straight after it, with
    // no update between. 6 has to count as running and 5 not; at -1 the hook reports no player.
    sPlayerSpeed = c.speedAtExit;
    RainMgr::TurnOffAndDisable();
    EXPECT_EQ(Rain().IsRunningLatch(), c.rainingAtExit && c.speedAtExit > RainMgr::kRunningSpeed) << c.speedAtExit;
    // The latch is not final at the exit: this speed holds during the fade. In the case 6 then 5
    // the latch is set and then lost, so enabling leaves the rain off.
    sPlayerSpeed = c.speedAfter;
    Run(2.1f);
    EXPECT_FALSE(Rain().IsEnabled()) << "disabled after the fade";
    RainMgr::Enable();
    EXPECT_EQ(Rain().IsOn(), c.onAgain) << c.speedAtExit << " then " << c.speedAfter;
  }
}

TEST_F(RainTest, DropsSpawnInARingAboveTheCameraAtTheirRate) {
  EXPECT_FLOAT_EQ(Rain().SpawnCycle(), 2.4f) << "600 drops at 250 a second";
  RainMgr::Update(1.0f / 60);
  EXPECT_EQ(Rain().NumSpawned(), 0u) << "not enabled: nothing moves";
  RainMgr::Enable();
  u32 before = 0;
  for (int frame = 0; frame < 60; ++frame) {
    RainMgr::Update(1.0f / 60);
    const u32 spawned = Rain().NumSpawned() - before;
    // 250 drops a second over 60 frames is 4.17 a frame. The fraction has to carry over, so some
    // frames spawn 5 and the total after a second is still about 250.
    EXPECT_TRUE(spawned == 4 || spawned == 5) << frame << ": " << spawned;
    before = Rain().NumSpawned();
  }
  EXPECT_NEAR(static_cast<f32>(Rain().NumSpawned()), 250.0f, 1.0f);
  for (s32 i = 1; i <= 200; ++i) {
    const RainMgr::Drop& d = Rain().GetDrop(i);
    // Distance from the world's vertical axis stands for distance from the camera, which holds
    // while the camera has x and z of 0.
    const f32 across = std::sqrt(d.position.x * d.position.x + d.position.z * d.position.z);
    EXPECT_GE(across, 3.0f - 1e-4f) << i;
    EXPECT_LE(across, 9.0f + 1e-4f) << i;
    EXPECT_NEAR(std::sqrt(d.direction.x * d.direction.x + d.direction.y * d.direction.y +
                          d.direction.z * d.direction.z),
                1.0f, 1e-5f);
    EXPECT_GT(d.direction.y, 0.9f) << "mostly along the fall direction";
  }
  EXPECT_NEAR(Rain().GetDrop(1).position.y, 15.0f, 1e-5f);
  // With the second already run this makes about 3.4 s, past the 2.4 s cycle, so a clock that did
  // not wrap would fail.
  Run(2.4f);
  EXPECT_LT(Rain().Clock(), Rain().SpawnCycle()) << "the clock wraps each cycle";
}

TEST_F(RainTest, WithoutAManagerScriptsAreToldAndRestartForgetsTheWeather) {
  RainMgr::Enable();
  Call("on");
  Call("restart");
  EXPECT_FALSE(Rain().IsOn());
  EXPECT_FALSE(Rain().IsEnabled());

  scripttest::LogCapture log;
  RainMgr* keep = RainMgr::mpMgr;
  // Only the pointer is taken away. The manager lives on and is put back below, so that TearDown
  // can destroy it.
  RainMgr::mpMgr = nullptr;
  Call("on");
  Call("enable");
  EXPECT_EQ(log.Count("Error: RainMgr doesn't exist!"), 2) << log.Text();
  RainMgr::mpMgr = keep;
}

TEST_F(RainTest, AMissingDescriptorFallsBackToDefaultAndChangeTakesAnother) {
  DescMgr::Create(DescMgr::kGameHeapSize);
  ASSERT_TRUE(RainDesc_Register());
  std::string text =
      "<descriptors>\n<rain name=\"default\"><drops max=\"300\" maxpersec=\"100\"/></rain>\n"
      "<rain name=\"storm\"><drops max=\"1000\" maxpersec=\"500\"/><area outerradius=\"20\"/></rain>\n"
      "<rain name=\"broken\"><drops max=\"-5\" maxpersec=\"0\"/></rain>\n</descriptors>\n";
  std::vector<char> buffer(text.begin(), text.end());
  ASSERT_EQ(DescMgr::AddXML(buffer.data(), static_cast<int>(buffer.size()), 1, "rain.ddf"), 1);
  // The manager was created in SetUp, before these descriptors were loaded; restarting makes it
  // look its descriptor up again.
  Call("restart");
  EXPECT_EQ(Rain().NumDrops(), 300) << "id 0 is no descriptor: default";
  EXPECT_FLOAT_EQ(Rain().SpawnCycle(), 3.0f);
  ASSERT_TRUE(Load("function storm() rainmgr:change('storm') end\n"
                   "function broken() rainmgr:change('broken') end\n"));
  Call("storm");
  EXPECT_EQ(Rain().NumDrops(), 1000);
  EXPECT_EQ(Rain().Desc().outerRadius.get(), 20.0f);
  EXPECT_EQ(Rain().DescriptorId(), Id("storm"));
  // Counts from the disc are held to what the descriptor allows.
  Call("broken");
  EXPECT_EQ(Rain().NumDrops(), 1);
  // One drop and a cycle of 0.1 s stand in for the -5 and 0 of the text. A rate of 0 used as given
  // would leave the cycle, count over rate, without a finite value.
  EXPECT_FLOAT_EQ(Rain().SpawnCycle(), 0.1f);
  RainMgr::Enable();
  Run(0.5f);
  DescMgr::Destroy();
}

using worldfxscene::WorldFxGoldenTest;

// Rain falling past the camera over the ground, at full strength.
TEST_F(WorldFxGoldenTest, RainFallsPastTheCamera) {
  // The fixed seed puts the drops in the same places on every run, which the picture comparison
  // needs.
  std::srand(11);
  RainMgr::Create(0);
  RainMgr* rain = RainMgr::mpMgr;
  ASSERT_NE(rain, nullptr);
  RainMgr::Enable();
  rain->TurnOn();
  // Two and a half seconds fill the sky and finish the fade.
  for (int frame = 0; frame < 150; ++frame) RainMgr::Update(1.0f / 60);
  ASSERT_TRUE(rain->IsRaining());
  StartFrame(V_t{0, 1.7f, 6}, V_t{0, 1.2f, 0});
  RainMgr::Render();
  RenderMgr_Render();
  EXPECT_TRUE(Frame("rain_falling"));
  RainMgr::Destroy();
}

}  // namespace
