// The Home Button Menu's cues: heard while every game sound is paused and the
// game's frame stands, silent without their file, and gone with the kit.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "host/audio/audiooutput.h"
#include "sound/menucues.h"
#include "tests/sound/soundfixture.h"
#include "tools/discwriter/eventprojectwriter.h"
#include "tools/discwriter/soundsynth.h"

using namespace Halvoran::Sound;

namespace {

class MenuCuesTest : public SoundTest {
 protected:
  void TearDown() override {
    MenuCues_Release();
    SoundTest::TearDown();
  }
  // Event 0 a click of 0.05 s, event 1 a chime of 0.3 s.
  void WriteCues() {
    using discwriter::EncodeSound;
    using discwriter::MakeTone;
    using discwriter::SoundEncoding;
    constexpr int kRate = 22050;
    discwriter::EventProjectDef project;
    project.bank.push_back({EncodeSound(MakeTone(1760, 0.05f, kRate, 1), 1, kRate, SoundEncoding::Wav16), "click"});
    project.bank.push_back({EncodeSound(MakeTone(880, 0.3f, kRate, 1), 1, kRate, SoundEncoding::Wav16), "chime"});
    project.groups = {{"menu", {{"focus", {{0, 1.0f}}}, {"choose", {{1, 1.0f}}}}}};
    Write(kMenuCuesPath, discwriter::WriteEventProject(project));
  }
  // Two loads and a cue asked for: nothing plays, and the line saying the
  // cues could not be loaded stands in the log once when `said`.
  static void ExpectSilentMenu(bool said) {
    testing::internal::CaptureStderr();
    EXPECT_FALSE(MenuCues_Load());
    EXPECT_FALSE(MenuCues_Load());
    MenuCues_Play(MenuCue::Focus);
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(MenuCues_Started(MenuCue::Focus), 0u);
    EXPECT_FALSE(MenuCues_IsPlaying(MenuCue::Focus));
    const std::string line = std::string("no sounds: ") + kMenuCuesPath;
    const size_t first = log.find(line);
    EXPECT_EQ(first != std::string::npos, said) << log;
    if (first != std::string::npos) {
      EXPECT_EQ(log.find(line, first + 1), std::string::npos) << "said once: " << log;
    }
  }
  // A frame with the menu open: the game's frame, and the sound manager's
  // update with it, stands; only the cues' update runs. The loudest sample
  // mixed.
  static float MenuFrame(float dt = 0.1f) {
    host::audio::WaitForIdle();
    std::vector<float> mixed(2 * static_cast<size_t>(dt * static_cast<float>(host::audio::MixRate())));
    host::audio::RenderFrames(static_cast<u32>(mixed.size() / 2), mixed.data());
    MenuCues_Update();
    float loudest = 0.0f;
    for (float s : mixed) loudest = std::max(loudest, std::fabs(s));
    return loudest;
  }
};

TEST_F(MenuCuesTest, TheCuesAreHeardWhileTheGamesSoundsArePausedAndEndWithoutTheGamesFrame) {
  WriteCues();
  ASSERT_NO_FATAL_FAILURE(StartGame());
  Mgr()->PauseAllSounds(1);
  ASSERT_TRUE(MenuCues_Load());
  EXPECT_EQ(MenuFrame(), 0.0f) << "nothing plays yet";

  MenuCues_Play(MenuCue::Focus);
  EXPECT_TRUE(MenuCues_IsPlaying(MenuCue::Focus));
  EXPECT_FALSE(MenuCues_IsPlaying(MenuCue::Choose));
  EXPECT_GT(MenuFrame(), 0.01f) << "heard through the paused groups";
  EXPECT_FALSE(MenuCues_IsPlaying(MenuCue::Focus)) << "the click is over after a tenth of a second";

  MenuCues_Play(MenuCue::Choose);
  MenuCues_Play(MenuCue::Focus);
  EXPECT_EQ(MenuCues_Started(MenuCue::Focus), 2u);
  EXPECT_EQ(MenuCues_Started(MenuCue::Choose), 1u);
  MenuFrame();
  EXPECT_TRUE(MenuCues_IsPlaying(MenuCue::Choose)) << "the chime lasts 0.3 s";
  EXPECT_FALSE(MenuCues_IsPlaying(MenuCue::Focus));
  Mgr()->ResumeAllSounds();
}

// Without the file the menu is silent and says nothing (a disc may leave the
// cues out); with a damaged one it is silent and says so once. Neither is
// asked for again.
TEST_F(MenuCuesTest, ADiscWithoutThemHasASilentMenuThatSaysNothing) {
  ASSERT_NO_FATAL_FAILURE(StartGame());
  ExpectSilentMenu(false);
}

TEST_F(MenuCuesTest, ADamagedFileLeavesTheMenuSilentAndIsSaidOnce) {
  Write(kMenuCuesPath, std::string("BVEP and nothing of a project"));
  ASSERT_NO_FATAL_FAILURE(StartGame());
  ExpectSilentMenu(true);
}

// The kit the project belongs to goes with the sound manager (as at exit):
// the cues let go of it first, and a new manager's kit loads them anew.
TEST_F(MenuCuesTest, TheCuesGoWithTheSoundManagersKit) {
  WriteCues();
  ASSERT_NO_FATAL_FAILURE(StartGame());
  ASSERT_TRUE(MenuCues_Load());
  MenuCues_Play(MenuCue::Choose);
  ASSERT_TRUE(MenuCues_IsPlaying(MenuCue::Choose));
  ASSERT_NO_FATAL_FAILURE(UseOutput(host::audio::Output::Null));
  EXPECT_FALSE(MenuCues_IsPlaying(MenuCue::Choose));
  EXPECT_EQ(MenuCues_Started(MenuCue::Choose), 0u);
  MenuCues_Play(MenuCue::Choose);
  MenuCues_Update();
  EXPECT_FALSE(MenuCues_Load()) << "no manager, no kit";
  ASSERT_NO_FATAL_FAILURE(UseOutput(host::audio::Output::Manual));
  ASSERT_NE(Mgr()->GetEventSystem(), nullptr);
  EXPECT_TRUE(MenuCues_Load());
}

}  // namespace
