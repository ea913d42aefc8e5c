// Movies played headless from a disc folder: to their end, cancelled with a
// fade, and refused or cut short when their file is missing or damaged.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "host/dvd.h"
#include "host/moviefile.h"
#include "host/thp.h"
#include "render/moviewii.h"
#include "tests/render/goldenfixture.h"
#include "tools/discwriter/discfolder.h"
#include "tools/discwriter/moviewriter.h"

namespace {

constexpr u32 kW = 64, kH = 48;

// Frame i: a gradient background with a white square moving right and a bar
// of frame i's colour.
std::vector<u8> Picture(int i) {
  std::vector<u8> rgba(kW * kH * 4);
  for (u32 y = 0; y < kH; ++y) {
    for (u32 x = 0; x < kW; ++x) {
      u8* p = &rgba[(y * kW + x) * 4];
      p[0] = static_cast<u8>(x * 4);
      p[1] = static_cast<u8>(y * 5);
      p[2] = 160;
      p[3] = 255;
      const u32 left = 4 + static_cast<u32>(i) * 6;
      if (x >= left && x < left + 12 && y >= 8 && y < 20) p[0] = p[1] = p[2] = 255;
      if (y >= 34 && y < 44 && x >= 8 && x < 56) {
        p[0] = static_cast<u8>(40 * (i % 6));
        p[1] = 220;
        p[2] = 40;
      }
    }
  }
  return rgba;
}

std::string MovieOf(int frames, u32 fpsMilli = 30000) {
  discwriter::MovieSettings settings;
  settings.width = kW;
  settings.height = kH;
  settings.fpsMilli = fpsMilli;
  settings.audioRate = 8000;
  settings.audioChannels = 1;
  std::vector<discwriter::MovieFrameSource> sources;
  for (int i = 0; i < frames; ++i) sources.push_back({Picture(i), std::vector<s16>(266, static_cast<s16>(i * 100))});
  std::string why;
  std::string bytes = discwriter::MovieBytes(settings, sources, &why);
  EXPECT_FALSE(bytes.empty()) << why;
  return bytes;
}

class MovieTest : public GoldenTest {
 protected:
  void SetUp() override {
    GoldenTest::SetUp();
    mDir = testing::TempDir() + "movies_" + std::to_string(getpid());
    std::filesystem::remove_all(mDir);
    std::filesystem::create_directories(mDir);
    mLog = mDir + "/log.txt";
    host::SetLogFile(mLog.c_str());
  }
  void TearDown() override {
    host::SetLogFile(nullptr);
    std::filesystem::remove_all(mDir);
    GoldenTest::TearDown();
  }
  void Disc(const std::string& name, const std::string& bytes) {
    ASSERT_TRUE(discwriter::WriteDiscFile(mDir, name, bytes));
    ASSERT_TRUE(host::DVDSetDiscRoot(mDir.c_str()));
  }
  std::string Log() const {
    std::ifstream in(mLog);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  // One pass of the run loop at 60 a second: update, draw, swap.
  void Pass(CMovie* movie, Input* in, int allowCancel) {
    host::AdvanceManualClock(1.0 / 60);
    movie->Update(in, 1.0f / 60, allowCancel);
    movie->Render();
  }

  std::string mDir, mLog;
  Input mIdle{};
};

TEST_F(MovieTest, PlaysEveryFrameToItsEnd) {
  Disc("fmv/sample.thp", MovieOf(6));
  CMovie* movie = Movie_New("fmv/sample", 640, 480, 0, 0, 1, 1, 0, 0, 640, 480, 0);
  ASSERT_NE(movie, nullptr);
  ASSERT_EQ(movie->failed, 0);
  EXPECT_EQ(static_cast<MovieWII*>(movie)->totalFrames, 6);
  int passes = 0;
  while (movie->isDone() == MOVIE_PLAYING && passes < 100) {
    ++passes;
    const u32 before = host::THP_DecodedFrames();
    Pass(movie, &mIdle, 1);
    if (host::THP_DecodedFrames() == 6 && before == 5) {
      EXPECT_TRUE(Frame("movie_last_frame"));
    } else {
      wiiglSwapBuffers(false);
    }
  }
  EXPECT_EQ(movie->isDone(), MOVIE_FINISHED);
  EXPECT_EQ(host::THP_DecodedFrames(), 6u);
  // The first frame shows at the first pass and each of the six stays for two
  // passes at 60 a second: the movie is done when the 13th pass begins.
  EXPECT_EQ(passes, 13);
  delete movie;
  EXPECT_EQ(THPIsInitialized(), 0);
}

TEST_F(MovieTest, ACancelFadesPictureAndSoundOutOverOneSecond) {
  // 60 frames a second: every pass draws a new picture.
  Disc("fmv_fr/long.thp", MovieOf(90, 60000));
  CMovie* movie = Movie_New("fmv/long", 640, 480, 0, 0, 1, 1, 0, 0, 640, 480, 3);
  ASSERT_NE(movie, nullptr);
  ASSERT_EQ(movie->failed, 0);
  THPSimpleSetVolume(100, 0);

  Input pressB{};
  pressB.pressed = INPUT_BUTTON_B;
  Pass(movie, &pressB, 0);  // not allowed now: nothing happens
  wiiglSwapBuffers(false);
  EXPECT_EQ(movie->cancelled, 0);
  EXPECT_EQ(movie->fade.duration, 0);

  Pass(movie, &pressB, 1);
  wiiglSwapBuffers(false);
  EXPECT_EQ(movie->cancelled, 1);
  EXPECT_EQ(movie->fade.duration, 1);
  for (int i = 0; i < 30; ++i) {
    Pass(movie, &mIdle, 1);
    if (i == 29) {
      EXPECT_NEAR(movie->fade.level, 0.5f, 1e-4f);
      EXPECT_EQ(THPSimpleGetVolume(), 50);
      EXPECT_TRUE(Frame("movie_half_faded"));
    } else {
      wiiglSwapBuffers(false);
    }
  }
  EXPECT_EQ(movie->isDone(), MOVIE_PLAYING);
  // Sixty steps of 1/60 leave the level a rounding error above 0: the 61st
  // reaches it.
  for (int i = 0; i < 31; ++i) {
    Pass(movie, &mIdle, 1);
    wiiglSwapBuffers(false);
  }
  EXPECT_EQ(movie->fade.level, 0);
  EXPECT_EQ(THPSimpleGetVolume(), 0);
  EXPECT_EQ(movie->isDone(), MOVIE_CANCELLED);
  delete movie;
}

TEST_F(MovieTest, AMissingOrTruncatedFileEndsTheMovieAtOnceWithAMessage) {
  std::string bytes = MovieOf(4);
  bytes.resize(bytes.size() - 100);
  Disc("fmv/cut.thp", bytes);
  for (const char* name : {"fmv/cut", "fmv/absent", "fmv"}) {
    CMovie* movie = Movie_New(name, 640, 480, 0, 0, 1, 1, 0, 0, 640, 480, 0);
    ASSERT_NE(movie, nullptr);
    EXPECT_EQ(movie->failed, 1) << name;
    EXPECT_NE(movie->isDone(), MOVIE_PLAYING) << name;
    movie->Render();  // draws nothing
    delete movie;
  }
  const std::string log = Log();
  EXPECT_NE(log.find("movie fmv/cut.thp: refused: frame 3: outside the file"), std::string::npos) << log;
  EXPECT_NE(log.find("movie fmv/absent.thp: no such file"), std::string::npos) << log;
  EXPECT_NE(log.find("movie fmv: not a movie name"), std::string::npos) << log;
}

TEST_F(MovieTest, ADamagedPictureEndsTheMovieAtThatFrame) {
  std::string bytes = MovieOf(6);
  // Frame 3's picture becomes zeros: its sizes still check out.
  host::MovieFrameEntry entry;
  std::memcpy(&entry, bytes.data() + sizeof(host::MovieHeader) + 3 * sizeof entry, sizeof entry);
  std::fill_n(bytes.begin() + entry.offset, entry.pictureBytes.get(), '\0');
  Disc("fmv/damaged.thp", bytes);
  CMovie* movie = Movie_New("fmv/damaged", 640, 480, 0, 0, 1, 1, 0, 0, 640, 480, 0);
  ASSERT_NE(movie, nullptr);
  ASSERT_EQ(movie->failed, 0);
  int passes = 0;
  while (movie->isDone() == MOVIE_PLAYING && passes < 100) {
    ++passes;
    Pass(movie, &mIdle, 1);
    wiiglSwapBuffers(false);
  }
  EXPECT_EQ(movie->isDone(), MOVIE_FINISHED);
  EXPECT_EQ(host::THP_DecodedFrames(), 3u);
  EXPECT_EQ(passes, 7);
  EXPECT_NE(Log().find("movie fmv/damaged.thp: frame 3 does not decode"), std::string::npos) << Log();
  delete movie;
}

}  // namespace
