// A movie's sound through the kit: heard while the player shows the movie,
// at the player's volume, also while the game's sounds are paused, and gone
// once the player stops it.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "host/ax.h"
#include "host/ostime.h"
#include "host/thp.h"
#include "tests/host/audio/kitfixture.h"
#include "tools/discwriter/moviewriter.h"
#include "tools/discwriter/soundsynth.h"

namespace {

class MovieSoundTest : public KitTest {
 protected:
  void SetUp() override {
    KitTest::SetUp();
    host::SetManualClock(true);
  }
  void TearDown() override {
    THPSimpleQuit();
    host::SetManualClock(false);
    KitTest::TearDown();
  }

  // Two seconds of 16 x 16 pictures at 10 frames a second with a tone.
  void WriteMovie(u32 channels) {
    discwriter::MovieSettings settings;
    settings.width = settings.height = 16;
    settings.fpsMilli = 10000;
    settings.audioRate = kRate;
    settings.audioChannels = channels;
    const std::vector<float> tone = discwriter::MakeTone(440, 2.0f, kRate, static_cast<int>(channels));
    const size_t perFrame = kRate / 10 * channels;
    std::vector<discwriter::MovieFrameSource> frames(20);
    for (size_t i = 0; i < frames.size(); ++i) {
      frames[i].rgba.assign(16 * 16 * 4, 128);
      for (size_t s = 0; s < perFrame; ++s) {
        frames[i].samples.push_back(static_cast<s16>(std::lround(tone[i * perFrame + s] * 32767.0f)));
      }
    }
    std::string why;
    const std::string bytes = discwriter::MovieBytes(settings, frames, &why);
    ASSERT_FALSE(bytes.empty()) << why;
    Write("fmv/tone.thp", std::vector<u8>(bytes.begin(), bytes.end()));
  }

  void StartMovie() {
    ASSERT_EQ(THPSimpleInit(1), 1);
    ASSERT_EQ(THPSimpleOpen("fmv/tone.thp"), 1);
    mBuffer.assign(THPSimpleCalcNeedMemory() + 32, 0);
    u8* aligned = mBuffer.data() + (32 - reinterpret_cast<uintptr_t>(mBuffer.data()) % 32) % 32;
    ASSERT_EQ(THPSimpleSetBuffer(aligned), 1);
    ASSERT_EQ(THPSimplePreLoad(0), 1);
    ASSERT_EQ(THPSimpleAudioStart(), 1);
  }

  // A tenth of a second of the movie: its frame shown, its sound mixed.
  float ShowFrame() {
    THPSimpleDecode(0);
    host::AdvanceManualClock(0.1);
    return Render(0.1f);
  }

  std::vector<u8> mBuffer;
};

TEST_F(MovieSoundTest, TheSoundIsHeardAtThePlayersVolumeUntilItStops) {
  for (u32 channels : {1u, 2u}) {
    SCOPED_TRACE(channels);
    WriteMovie(channels);
    Mount();
    Start();
    // The game's sounds paused for the movie leave it heard.
    FMOD::ChannelGroup* master = nullptr;
    ASSERT_EQ(mSystem->getMasterChannelGroup(&master), FMOD_OK);
    master->setPaused(true);
    StartMovie();
    const float full = ShowFrame();
    EXPECT_GT(full, 0.1f);
    ShowFrame();
    THPSimpleSetVolume(THP_MAX_VOLUME / 4, 0);
    ShowFrame();
    EXPECT_NEAR(ShowFrame(), full / 4, full / 10);
    THPSimpleAudioStop();
    Render(0.05f);
    EXPECT_LT(ShowFrame(), 0.001f);
    THPSimpleClose();
    EXPECT_EQ(mEventSystem->release(), FMOD_OK);
    mEventSystem = nullptr;
  }
}

// The program's last steps before it leaves (the mixer quits, the audio
// interface is reset) silence the kit, the movie's sound with the rest; the
// interface's start, as a movie is made, makes it heard again.
TEST_F(MovieSoundTest, TheResetBeforeLeavingSilencesTheKitUntilTheInterfaceStarts) {
  WriteMovie(1);
  Mount();
  Start();
  AIInit(nullptr);
  StartMovie();
  ShowFrame();
  EXPECT_GT(ShowFrame(), 0.1f);
  MIXQuit();
  AXQuit();
  AIReset();
  ShowFrame();
  EXPECT_LT(ShowFrame(), 0.001f);
  AIInit(nullptr);
  ShowFrame();
  EXPECT_GT(ShowFrame(), 0.1f);
  THPSimpleAudioStop();
  THPSimpleClose();
}

}  // namespace
