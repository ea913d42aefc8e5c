/*
 * Tests the parts of a movie that need no film: the path made from a name and language, the cancel
 * buttons and the fade-out. The fade runs through RecordingMovie, whose Update hands the time step
 * to HandleFade; that lowers the level, sets the volume and aborts at zero, and the movie records
 * those calls.
 */
#include "core/movie.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/filedev.h"

namespace {

// A movie whose player only records what the fade asks of it.
class RecordingMovie : public CMovie {
 public:
  void Update(Input*, float dt, int) override { HandleFade(&fade, dt); }
  // Stored as whole percent, cut off rather than rounded: 0.875 becomes 87.
  void SetVolume(float f) override { volumes.push_back(static_cast<int>(f * 100)); }
  int isDone() override { return aborted ? MOVIE_CANCELLED : MOVIE_PLAYING; }
  void Render() override {}
  void Abort() override { ++aborted; }
  int BranchTo(const char*) override { return 0; }

  std::vector<int> volumes;
  int aborted = 0;
};

TEST(MovieName, GoesToTheFolderOfTheLanguage) {
  struct Case {
    const char* name;
    int language;
    const char* path;
  };
  // The language changes only the first folder; deeper ones such as m01 stay. Numbers outside the
  // known languages, like 11 and -1, keep the plain folder, and unusable names give an empty path.
  const Case cases[] = {
      {"fmv/intro", 0, "fmv/intro.thp"},        {"fmv/intro", 3, "fmv_fr/intro.thp"},
      {"fmv/intro", 10, "fmv_jp/intro.thp"},    {"FMV\\Logo", 1, "fmv_ge/logo.thp"},
      {"fmv/m01/end", 9, "fmv_sw/m01/end.thp"}, {"fmv/intro", 11, "fmv/intro.thp"},
      {"fmv/intro", -1, "fmv/intro.thp"},       {"fmv/", 0, ""},
      {"ab", 0, ""},                            {nullptr, 0, ""},
  };
  for (const Case& c : cases) {
    char out[FILEDEV_MAX_PATH];
    CMovie::RemapFilename(c.name, out, c.language);
    EXPECT_STREQ(out, c.path) << (c.name ? c.name : "null") << " in language " << c.language;
  }
  char out[FILEDEV_MAX_PATH];
  // An overlong name gives an empty path, not a shortened one.
  CMovie::RemapFilename(("fmv/" + std::string(300, 'x')).c_str(), out, 0);
  EXPECT_STREQ(out, "");
}

TEST(MovieCancel, ButtonOneOrBPressedCancels) {
  Input in{};
  for (u32 pressed : {INPUT_BUTTON_1, INPUT_BUTTON_B, INPUT_BUTTON_1 | INPUT_BUTTON_A}) {
    in.pressed = pressed;
    EXPECT_EQ(CMovie::doCancel(&in), 1) << std::hex << pressed;
  }
  in.pressed = INPUT_BUTTON_A | INPUT_BUTTON_2;
  in.held = INPUT_BUTTON_B;  // held from before: not a new press
  EXPECT_EQ(CMovie::doCancel(&in), 0);
  EXPECT_EQ(CMovie::doCancel(nullptr), 0);  // no system pad yet
}

TEST(MovieFade, LowersTheVolumeWithTheLevelAndAbortsAtZero) {
  RecordingMovie movie;
  CMovie::InitFade(&movie.fade);
  movie.Update(nullptr, 0.25f, 1);
  EXPECT_TRUE(movie.volumes.empty());  // no fade running

  movie.FadeOut(1.0f);
  // Eighths are exact in binary, so the level can be compared with 0.5 without a tolerance.
  for (int i = 0; i < 4; ++i) movie.Update(nullptr, 0.125f, 1);
  EXPECT_EQ(movie.fade.level, 0.5f);
  EXPECT_EQ(movie.volumes, (std::vector<int>{87, 75, 62, 50}));
  EXPECT_EQ(movie.aborted, 0);
  movie.Update(nullptr, 0.75f, 1);  // past the end: held at 0
  EXPECT_EQ(movie.fade.level, 0);
  EXPECT_EQ(movie.volumes.back(), 0);
  EXPECT_EQ(movie.aborted, 1);
  // A zero duration marks that no fade is running, which keeps the next update from aborting
  // again.
  EXPECT_EQ(movie.fade.duration, 0);
  movie.Update(nullptr, 0.5f, 1);  // the fade is over
  EXPECT_EQ(movie.aborted, 1);
  EXPECT_EQ(movie.isDone(), MOVIE_CANCELLED);
}

}  // namespace
