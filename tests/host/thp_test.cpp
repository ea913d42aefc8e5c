// The movie player over a disc folder: its clock runs from the first decode
// and is kept past the tick counter's wrap, so a long movie plays to its end.
#include "host/thp.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "host/dvd.h"
#include "host/ostime.h"
#include "tools/discwriter/moviewriter.h"

namespace {

class ThpTest : public testing::Test {
 protected:
  void SetUp() override {
    mDir = testing::TempDir() + "thp_" + std::to_string(getpid());
    std::filesystem::create_directories(mDir + "/fmv");
    host::SetManualClock(true);
  }
  void TearDown() override {
    THPSimpleQuit();
    host::SetManualClock(false);
    std::filesystem::remove_all(mDir);
  }

  // A silent 16 x 16 movie of `frames` frames at `fpsMilli`, as fmv/NAME.thp.
  void WriteMovie(const std::string& name, int frames, u32 fpsMilli) {
    discwriter::MovieSettings settings;
    settings.width = settings.height = 16;
    settings.fpsMilli = fpsMilli;
    std::vector<discwriter::MovieFrameSource> sources(frames);
    for (int i = 0; i < frames; ++i) sources[i].rgba.assign(16 * 16 * 4, static_cast<u8>(i));
    std::string why;
    const std::string bytes = discwriter::MovieBytes(settings, sources, &why);
    ASSERT_FALSE(bytes.empty()) << why;
    std::ofstream(mDir + "/fmv/" + name + ".thp", std::ios::binary) << bytes;
    ASSERT_TRUE(host::DVDSetDiscRoot(mDir.c_str()));
  }

  void Start(const std::string& name) {
    ASSERT_EQ(THPSimpleInit(1), 1);
    ASSERT_EQ(THPSimpleOpen(("fmv/" + name + ".thp").c_str()), 1);
    mBuffer.assign(THPSimpleCalcNeedMemory() + 32, 0);
    u8* aligned = mBuffer.data() + (32 - reinterpret_cast<uintptr_t>(mBuffer.data()) % 32) % 32;
    ASSERT_EQ(THPSimpleSetBuffer(aligned), 1);
    ASSERT_EQ(THPSimplePreLoad(0), 1);
    THPSimpleAudioStart();
  }

  std::string mDir;
  std::vector<u8> mBuffer;
};

// Two minutes at one frame a second, decoded once a second: every frame is
// shown once and the movie ends after its last second, across the wrap of
// the 32-bit tick counter at about 71 seconds. It starts just before a wrap.
TEST_F(ThpTest, AMovieLongerThanTheTickCounterPlaysToItsEnd) {
  WriteMovie("long", 120, 1000);
  host::SetManualTick(0xFFFFFFFFu - OS_TIMER_CLOCK);
  Start("long");
  int seconds = 0;
  for (; seconds < 200 && THPSimpleIsDone() == 0; ++seconds) {
    THPSimpleDecode(0);
    host::AdvanceManualClock(1.0);
  }
  EXPECT_EQ(host::THP_DecodedFrames(), 120u);
  EXPECT_EQ(THPSimpleIsDone(), 1);
  EXPECT_EQ(seconds, 120);
}

}  // namespace
