// The music manager, frame by frame: each test records what every frame left
// (the current, queued and main music, the fade, the volumes of the music and
// cross-fade emitters) and compares it with the frames the state machine must
// give. Frames are 1/8 s, so fades of 2 per second move by exactly 0.25.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#include "sound/musicmgr.h"
#include "sound/soundemitter.h"
#include "tests/sound/soundfixture.h"

namespace {

using namespace Halvoran;
using namespace Halvoran::Sound;

constexpr float kDt = 0.125f;

class MusicTest : public SoundScriptTest {
 protected:
  void SetUp() override {
    SoundScriptTest::SetUp();
    StartFullGame();
    ASSERT_TRUE(Load(
        "function stopmusic() musicmgr:stopmusic() end\n"
        "function stopall() soundmgr:stop() end\n"));
  }
  // musicmgr:playmusic(args...)
  static void Play(const std::vector<VM::VarType>& args) { Method(MusicMgr::kScriptGlobalId, "playmusic", args); }

  static const char* NameOf(int id) {
    for (const char* name : {"theme", "sting", "calm"}) {
      if (static_cast<u32>(id) == Crc32(name).Value()) return name;
    }
    return id == 0 ? "-" : "?";
  }
  static std::string Volume(const SoundEmitter* emitter) {
    if (emitter == nullptr) return "-";
    char text[16];
    std::snprintf(text, sizeof text, "%.2f", static_cast<double>(emitter->GetVolume()));
    return text;
  }
  // What the music manager holds now.
  static std::string State() {
    char text[160];
    std::snprintf(text, sizeof text, "%s q=%s main=%s f=%.2f m=%s x=%s", NameOf(MusicMgr::smCurrentMusic),
                  NameOf(MusicMgr::smMusicOnQueue), NameOf(MusicMgr::smMainMusic),
                  static_cast<double>(MusicMgr::smFadeValue), Volume(MusicMgr::smMusicID).c_str(),
                  Volume(MusicMgr::smXFadeID).c_str());
    return text;
  }
  // n frames, each recorded.
  static std::vector<std::string> Record(int n) {
    std::vector<std::string> frames;
    for (int i = 0; i < n; ++i) {
      Frame(kDt);
      frames.push_back(State());
    }
    return frames;
  }
  template <class Cond>
  static bool Until(Cond cond, int limit = 60) {
    return FramesUntil(cond, limit, kDt);
  }
  // The first music of the tests: "theme", looping, in and playing.
  static void StartTheme() {
    Play({Name("theme")});
    ASSERT_TRUE(Until([] { return MusicMgr::mvIsMusicReady != 0; }));
  }
  static bool Playing(const char* name) {
    const VM::VarType result = Method(MusicMgr::kScriptGlobalId, "isplaying", {Name(name)});
    EXPECT_EQ(result.type, VM::TYPE_BOOLEAN);
    return result.value != 0;
  }
};

// The first music after a looping request fades in over 4 seconds; a
// cross-fade then moves both volumes by the fade rate, and the incoming
// emitter becomes the music with the volume it has reached. A one-shot piece
// returns to the music it interrupted when it ends.
TEST_F(MusicTest, FirstMusicFadesInThenACrossFadeHandsOver) {
  StartTheme();
  EXPECT_EQ(State(), "theme q=- main=- f=0.00 m=0.00 x=-");
  EXPECT_EQ(Record(2), (std::vector<std::string>{"theme q=- main=- f=0.00 m=0.03 x=-",
                                                 "theme q=- main=- f=0.00 m=0.06 x=-"}));
  Play({Name("calm"), Bool(true), Number(0.5f), Bool(true)});
  EXPECT_EQ(Record(4), (std::vector<std::string>{
                           "theme q=calm main=- f=0.25 m=0.75 x=0.25",
                           "theme q=calm main=- f=0.50 m=0.50 x=0.50",
                           "theme q=calm main=- f=0.75 m=0.25 x=0.75",
                           "calm q=- main=theme f=0.00 m=0.75 x=-",
                       }));
  EXPECT_TRUE(Playing("calm"));
  ASSERT_TRUE(Until([] { return MusicMgr::smCurrentMusic == static_cast<int>(Crc32("theme").Value()); }));
  EXPECT_EQ(State(), "theme q=- main=- f=0.00 m=1.00 x=-");
  EXPECT_TRUE(Until([] { return Playing("theme"); }, 3));
}

// The emitter handed over at the end of a cross-fade is the music emitter
// from then on: when it goes, the music manager forgets it.
TEST_F(MusicTest, EmitterHandedOverByACrossFadeIsTheMusicFromThenOn) {
  StartTheme();
  Play({Name("calm"), Bool(false), Number(0.5f), Bool(true)});
  Record(4);
  ASSERT_EQ(State(), "calm q=- main=- f=0.00 m=0.75 x=-");
  Play({Name("sting"), Bool(true), Number(0.0f)});
  Frame(kDt);
  // (Its volume depends on whether the new stream opened within the frame.)
  EXPECT_EQ(State().substr(0, 27), "sting q=- main=calm f=0.00 ");
  EXPECT_EQ(Mgr()->GetNumEmitters(), 1);
}

// Without cross-fade the old music fades out and the new one starts after
// it; a fade time of 0 switches in one frame.
TEST_F(MusicTest, OneShotReturnsToTheLoopingMusicWhichALoopingRequestOnlyReplaces) {
  StartTheme();
  Play({Name("sting"), Bool(true), Number(0.0f)});
  EXPECT_EQ(Record(1), std::vector<std::string>{"sting q=- main=theme f=0.00 m=1.00 x=-"});
  // During the one-shot: a looping request replaces the music to return to.
  Play({Name("calm")});
  EXPECT_EQ(State(), "sting q=- main=calm f=0.00 m=1.00 x=-");
  // The music playing, queued or to return to is asked for in vain.
  for (const char* name : {"calm", "sting"}) Play({Name(name), Bool(true), Number(0.0f)});
  EXPECT_EQ(State(), "sting q=- main=calm f=0.00 m=1.00 x=-");
  ASSERT_TRUE(Until([] { return MusicMgr::smCurrentMusic == static_cast<int>(Crc32("calm").Value()); }));
  EXPECT_EQ(State(), "calm q=- main=- f=0.00 m=1.00 x=-");
  EXPECT_TRUE(Until([] { return Playing("calm"); }, 3));
}

TEST_F(MusicTest, LoopingMusicStartsAgainWhenItsStreamEnds) {
  Play({Name("calm"), Bool(false), Number(0.0f)});
  int restarts = 0;
  SoundEmitter* last = nullptr;
  for (int i = 0; i < 24; ++i) {  // 3 seconds of a 0.6-second music
    Frame(kDt);
    if (MusicMgr::smMusicOnQueue == static_cast<int>(Crc32("calm").Value())) ++restarts;
    if (MusicMgr::smMusicID != nullptr) last = MusicMgr::smMusicID;
  }
  EXPECT_GE(restarts, 3);
  EXPECT_EQ(NameOf(MusicMgr::smCurrentMusic), std::string("calm"));
  EXPECT_NE(last, nullptr);
}

// A new request during a cross-fade aborts it: both volumes fall at the fade
// rate, then the newest request starts afresh.
TEST_F(MusicTest, RequestDuringACrossFadeAbortsIt) {
  StartTheme();
  Play({Name("calm"), Bool(true), Number(0.5f), Bool(true)});
  EXPECT_EQ(Record(1), std::vector<std::string>{"theme q=calm main=- f=0.25 m=0.75 x=0.25"});
  Play({Name("sting"), Bool(true), Number(0.5f), Bool(true)});
  EXPECT_EQ(MusicMgr::smAbortXfade, 0.01f);
  EXPECT_EQ(Record(3), (std::vector<std::string>{
                           "theme q=sting main=- f=0.25 m=0.49 x=0.00",
                           "theme q=sting main=- f=0.25 m=0.24 x=0.00",
                           "sting q=- main=theme f=0.00 m=1.00 x=-",
                       }));
  EXPECT_EQ(MusicMgr::smAbortXfade, 0.0f);
}

// A playlist picks an entry other than the music playing after a random
// wait; a playlist of one starts its music again from the beginning.
TEST_F(MusicTest, PlaylistPicksEntriesAfterRandomWaits) {
  std::srand(7);
  MusicMgr::smvMinTimeBetweenEntries = 0.25f;
  MusicMgr::smvMaxTimeBetweenEntries = 0.5f;
  MusicMgr::StartNewPlaylist(0);
  MusicMgr::AddToPlaylist(static_cast<int>(Crc32("sting").Value()));
  MusicMgr::AddToPlaylist(static_cast<int>(Crc32("calm").Value()));
  std::vector<std::string> played;
  for (int i = 0; i < 120 && played.size() < 5; ++i) {
    Frame(kDt);
    const std::string now = NameOf(MusicMgr::smCurrentMusic);
    if (now != "-" && (played.empty() || played.back() != now)) played.push_back(now);
    EXPECT_LE(MusicMgr::smvTimeBetweenEntries, 0.5f);
  }
  ASSERT_EQ(played.size(), 5u);
  for (size_t i = 1; i < played.size(); ++i) EXPECT_NE(played[i], played[i - 1]);

  // The music playing is one of a new playlist's entries: it plays on.
  MusicMgr::StartNewPlaylist(0);
  EXPECT_NE(MusicMgr::smCurrentMusic, 0);

  MusicMgr::smnPlaylistEntries = 0;
  MusicMgr::StartNewPlaylist(0);
  MusicMgr::AddToPlaylist(static_cast<int>(Crc32("calm").Value()));
  ASSERT_TRUE(Until([] { return Playing("calm"); }));
  SoundEmitter* first = MusicMgr::smMusicID;
  ASSERT_TRUE(Until([] { return MusicMgr::smMusicID != nullptr && MusicMgr::smMusicID->IsPlaying() == 0; }));
  ASSERT_TRUE(Until([first] { return MusicMgr::smMusicID != first || MusicMgr::smMusicID->IsPlaying() == 1; }));
  EXPECT_TRUE(Until([] { return Playing("calm"); }, 3)) << "the same music again";
}

TEST_F(MusicTest, PlayMusicArguments) {
  struct Case {
    std::vector<VM::VarType> args;
    const char* queued;  // null: nothing queued
    int loop;
    float rate;
    int crossFade;
    const char* error;  // null: none
  };
  const VM::VarType noText = Number(1);
  const Case cases[] = {
      {{Name("theme")}, "theme", 1, 0.25f, 0, nullptr},
      {{Name("calm"), Bool(true), Number(0.5f), Bool(true)}, "calm", 0, 2.0f, 1, nullptr},
      {{Name("sting"), Bool(false), Number(0.0f)}, "sting", 1, 1.0e9f, 0, nullptr},
      {{Name("calm"), Bool(true), Name("slow")}, "calm", 0, 0.25f, 0, "musicmgr:playmusic parameter 3 music be a number"},
      {{Name("calm"), noText}, "calm", 1, 0.25f, 0,
       "musicmgr:playmusic parameter 2 music be boolean (true or false) [IsOneShot?]"},
      {{Name("calm"), Bool(true), Number(1), noText}, "calm", 0, 1.0f, 0,
       "musicmgr:playmusic parameter 4 must be a boolean (true or false)"},
      {{noText}, nullptr, 0, 0, 0, "musicmgr:playmusic: First parameter must be crc32 name of the music stream"},
      {{}, nullptr, 0, 0, 0, "musicmgr:playmusic needs at least the name of the music stream as a parameter"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "case " << (&c - cases));
    MusicMgr::Flush(1);
    MusicMgr::smXfade = 1;
    const int errors = VM::GetErrorCount();
    Play(c.args);
    EXPECT_EQ(MusicMgr::smXfade, c.crossFade) << "off unless asked for";
    if (c.error != nullptr) {
      EXPECT_EQ(VM::GetLastError(), std::string(c.error));
    } else {
      EXPECT_EQ(VM::GetErrorCount(), errors);
    }
    if (c.queued == nullptr) {
      EXPECT_EQ(MusicMgr::smMusicOnQueue, 0);
      continue;
    }
    EXPECT_EQ(NameOf(MusicMgr::smMusicOnQueue), std::string(c.queued));
    EXPECT_EQ(MusicMgr::smQueueMusicWillLoop, c.loop);
    EXPECT_FLOAT_EQ(MusicMgr::smFadeTime, c.rate);
  }
}

// The music stops with stopmusic and with the sound manager's stop; while
// the mission is held (a cut-scene, a movie) nothing changes.
TEST_F(MusicTest, StopsWithEverythingAndHoldsWhileTheMissionDoes) {
  StartTheme();
  EXPECT_TRUE(Playing("theme"));
  EXPECT_FALSE(Playing("calm"));
  MusicMgr::mvIsMissionStarted = 0;
  Play({Name("calm"), Bool(true), Number(0.0f)});
  for (int i = 0; i < 4; ++i) {
    Frame(kDt);
    EXPECT_EQ(NameOf(MusicMgr::smMusicOnQueue), std::string("calm"));
    EXPECT_EQ(MusicMgr::smFadeValue, 0.0f);
  }
  EXPECT_TRUE(Playing("theme")) << "the emitters play on";
  Run("stopall");
  EXPECT_EQ(State(), "- q=- main=- f=0.00 m=- x=-");
  EXPECT_EQ(MusicMgr::mvIsMissionStarted, 1);
  StartTheme();
  Run("stopmusic");
  EXPECT_EQ(State(), "- q=- main=- f=0.00 m=- x=-");
  EXPECT_EQ(Mgr()->GetNumEmitters(), 0);
}

}  // namespace
