// The sample disc the build makes, played by the real program: the city
// behind the title as the game's camera shows it, a recorded flight of the
// debug camera over it, which plays the same every time, the title's music
// heard through a sound device, and the player walked, run and jumped by a
// recorded remote.
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <filesystem>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "core/crc32.h"
#include "core/snipmath.h"
#include "host/gx/pngfile.h"
#include "tests/game/citygolden.h"
#include "tests/game/messagetrace.h"
#include "tests/game/npctracelines.h"
#include "tests/game/playertracelines.h"
#include "tests/game/program.h"
#include "tests/render/golden.h"

namespace {

using brisvane_test::Count;
using brisvane_test::NoExitLeakScan;
using brisvane_test::Program;
using brisvane_test::ScopedEnv;
using brisvane_test::ReadFile;

// Lines of the log that report something gone wrong.
std::string TroubleIn(const std::string& log) {
  std::istringstream lines(log);
  std::string trouble;
  for (std::string line; std::getline(lines, line);) {
    for (const char* word : {"rror", "refuse", "cannot", "not read", "no memory", "NO MEMORY", "missing"}) {
      if (line.find(word) != std::string::npos) {
        trouble += line + "\n";
        break;
      }
    }
  }
  return trouble;
}

TEST(SampleDisc, PlaysHeadlessForTenSecondsWithoutTrouble) {
  const NoExitLeakScan noExitLeakScan;
  Program run({"--disc", BRISVANE_SAMPLE_DISC, "--headless", "--frames", "600", "--fixed-dt", "0.0166667"});
  EXPECT_EQ(run.Wait(), 0) << run.Err();
  EXPECT_EQ(run.Out(), "brisvane: 600 frames\n");
  EXPECT_EQ(TroubleIn(run.Err()), "") << run.Err();
  // The sample city streams in behind the title.
  EXPECT_NE(run.Err().find("UTGame: the title world cities/sample/sample runs"), std::string::npos) << run.Err();
  // Nothing is said over and over, nor of files nothing reads.
  EXPECT_LE(Count(run.Err(), "reading into cache"), 1) << run.Err();
  EXPECT_EQ(run.Err().find("Home Button Menu"), std::string::npos) << run.Err();
}

// The running game moves its world every frame: when the world goes at the
// end of the run it reports as many physics steps and person manager passes
// as the frames it ran.
TEST(SampleDisc, TheWorldStepsItsPhysicsAndPersonsEveryFrame) {
  const NoExitLeakScan noExitLeakScan;
  Program run({"--disc", BRISVANE_SAMPLE_DISC, "--headless", "--frames", "300", "--fixed-dt", "0.0166667"});
  ASSERT_EQ(run.Wait(), 0) << run.Err();
  const std::string log = run.Err();
  const std::size_t at = log.find("UTGame: the world ran ");
  ASSERT_NE(at, std::string::npos) << log;
  unsigned frames = 0, steps = 0, passes = 0, persons = 0;
  ASSERT_EQ(std::sscanf(log.c_str() + at,
                        "UTGame: the world ran %u frames: %u physics steps, %u person manager passes, %u person updates",
                        &frames, &steps, &passes, &persons),
            4)
      << log.substr(at);
  EXPECT_GT(frames, 100u) << "the title world runs from early on";
  EXPECT_EQ(steps, frames);
  // And the persons once more while the title world loads.
  EXPECT_EQ(passes, frames + 1);
}

// What a 16-bit PCM wave file holds: its channels and its samples, from the
// start of the "data" chunk to the end of the file (the chunk's size is only
// right once the writer has closed it cleanly).
struct Wave {
  int channels = 0;
  int bits = 0;
  std::vector<int16_t> samples;
};

uint32_t Le32(const std::string& bytes, std::size_t at) {
  return static_cast<uint32_t>(static_cast<uint8_t>(bytes[at])) |
         static_cast<uint32_t>(static_cast<uint8_t>(bytes[at + 1])) << 8 |
         static_cast<uint32_t>(static_cast<uint8_t>(bytes[at + 2])) << 16 |
         static_cast<uint32_t>(static_cast<uint8_t>(bytes[at + 3])) << 24;
}

bool ReadWave(const std::string& bytes, Wave* wave) {
  if (bytes.size() < 12 || bytes.compare(0, 4, "RIFF") != 0 || bytes.compare(8, 4, "WAVE") != 0) return false;
  for (std::size_t at = 12; at + 8 <= bytes.size();) {
    const std::string id = bytes.substr(at, 4);
    const uint32_t size = Le32(bytes, at + 4);
    const std::size_t body = at + 8;
    if (id == "fmt " && body + 16 <= bytes.size()) {
      wave->channels = static_cast<uint8_t>(bytes[body + 2]) | static_cast<uint8_t>(bytes[body + 3]) << 8;
      wave->bits = static_cast<uint8_t>(bytes[body + 14]) | static_cast<uint8_t>(bytes[body + 15]) << 8;
    } else if (id == "data") {
      if (wave->bits != 16) return false;
      wave->samples.resize((bytes.size() - body) / 2);
      std::memcpy(wave->samples.data(), bytes.data() + body, wave->samples.size() * 2);  // little-endian host
      return true;
    }
    at = body + size + (size & 1);
  }
  return false;
}

// The title world's music heard: the program, not headless, opens OpenAL
// Soft's wave file writer as its sound device (with no display the picture is
// drawn off screen) and the file it writes holds sound, not silence.
TEST(SampleDisc, TheTitleMusicIsHeardOnASoundDevice) {
  const NoExitLeakScan noExitLeakScan;
  const std::string stem = testing::TempDir() + "sampledisc_sound_" + std::to_string(getpid());
  const std::string conf = stem + ".conf";
  const std::string wav = stem + ".wav";
  std::remove(wav.c_str());
  {
    std::ofstream out(conf);
    out << "[general]\nchannels = stereo\nsample-type = int16\n[wave]\nfile = " << wav << "\n";
  }
  // The test's own choice of driver (the null one, under ctest) is back once
  // the program has started.
  Program run = [&conf] {
    const ScopedEnv drivers("ALSOFT_DRIVERS", "wave");
    const ScopedEnv driverConf("ALSOFT_CONF", conf);
    return Program({"--disc", BRISVANE_SAMPLE_DISC, "--frames", "400", "--fixed-dt", "0.0166667"});
  }();
  const int status = run.Wait();
  const std::string log = run.Err();
  std::remove(conf.c_str());
  ASSERT_EQ(status, 0) << log;
  if (log.find("Audio: playing through") == std::string::npos) {
    std::remove(wav.c_str());
    GTEST_SKIP() << "OpenAL Soft's wave file writer did not open as a sound device here:\n" << log;
  }
  EXPECT_NE(log.find("UTGame: the title world cities/sample/sample runs"), std::string::npos) << log;

  Wave wave;
  const bool read = ReadWave(ReadFile(wav), &wave);
  std::remove(wav.c_str());
  ASSERT_TRUE(read) << "no 16-bit wave file at " << wav;
  EXPECT_EQ(wave.channels, 2);
  // Well above dither or rounding noise: the music plays at full volume once
  // it has faded in.
  int peak = 0;
  double energy = 0;
  for (int16_t sample : wave.samples) {
    peak = std::max(peak, std::abs(static_cast<int>(sample)));
    energy += static_cast<double>(sample) * sample;
  }
  ASSERT_FALSE(wave.samples.empty());
  const double rms = std::sqrt(energy / static_cast<double>(wave.samples.size()));
  EXPECT_GT(peak, 1000) << "rms " << rms << " over " << wave.samples.size() << " samples";
  EXPECT_GT(rms, 50.0) << "peak " << peak;
}

// A headless run of the sample disc for a number of frames, with a recorded
// input of the test data when asked, its last picture in a file.
class SampleDiscRun {
 public:
  SampleDiscRun(int frames, const char* input, const std::string& tag, const std::vector<std::string>& more = {})
      : mShot(testing::TempDir() + "sampledisc_" + std::to_string(getpid()) + "_" + tag + ".png") {
    // The software rasteriser gives the same pixels everywhere at this width.
    setenv("LP_NATIVE_VECTOR_WIDTH", "128", 0);
    std::vector<std::string> args = {"--disc",       BRISVANE_SAMPLE_DISC, "--headless", "--frames",
                                     std::to_string(frames), "--fixed-dt", "0.0166667", "--screenshot", mShot};
    if (input != nullptr) {
      args.push_back("--input");
      args.push_back(std::string(BRISVANE_TEST_DATA) + "/input/" + input);
    }
    args.insert(args.end(), more.begin(), more.end());
    Program run(args);
    mStatus = run.Wait();
    mOut = run.Out();
    mLog = run.Err();
    gx::ReadPng(mShot.c_str(), &mRgba, &mWidth, &mHeight);
  }
  ~SampleDiscRun() { std::remove(mShot.c_str()); }

  int mStatus = -1;
  std::string mOut;
  std::string mLog;
  std::vector<u8> mRgba;
  u32 mWidth = 0;
  u32 mHeight = 0;

 private:
  std::string mShot;
};

constexpr const char* kFlight = "city_flight.txt";

// The city from the game's camera over the start, and at the end of the
// flight of the debug camera across it: no trouble, and the goldens.
TEST(SampleDisc, TheCityIsShownFromTheGameCameraAndAtTheEndOfTheFlight) {
  const NoExitLeakScan noExitLeakScan;
  const struct {
    int frames;
    const char* input;
    const char* golden;
  } runs[] = {{300, nullptr, "sample_city"}, {600, kFlight, "sample_city_flight"}};
  for (const auto& r : runs) {
    SCOPED_TRACE(r.golden);
    const SampleDiscRun run(r.frames, r.input, r.golden);
    ASSERT_EQ(run.mStatus, 0) << run.mLog;
    EXPECT_EQ(TroubleIn(run.mLog), "") << run.mLog;
    ASSERT_FALSE(run.mRgba.empty());
    EXPECT_TRUE(NearGolden(r.golden, run.mRgba, run.mWidth, run.mHeight));
  }
}

// With a fixed frame time and the same input, two plays of the flight go the
// same way: the same containers in the same places and the same picture every
// second, and the same last picture to the byte. Only the frames whose
// pictures are read are drawn.
TEST(SampleDisc, TheFlightPlaysTheSameTwice) {
  const NoExitLeakScan noExitLeakScan;
  const std::vector<std::string> hashes = {"--state-hash", "60", "--draw-read-frames"};
  const SampleDiscRun first(300, kFlight, "first", hashes);
  const SampleDiscRun second(300, kFlight, "second", hashes);
  ASSERT_EQ(first.mStatus, 0) << first.mLog;
  ASSERT_EQ(second.mStatus, 0) << second.mLog;
  EXPECT_EQ(std::count(first.mOut.begin(), first.mOut.end(), '\n'), 6) << first.mOut;
  EXPECT_NE(first.mOut.find("brisvane: frame 300 player "), std::string::npos) << first.mOut;
  EXPECT_EQ(first.mOut, second.mOut);
  ASSERT_FALSE(first.mRgba.empty());
  EXPECT_TRUE(first.mRgba == second.mRgba) << "the last pictures differ";
}

// The debug camera flown by its keys, as a recording gives them, moves the
// game's camera: the city is seen from elsewhere than without them.
TEST(SampleDisc, TheDebugCameraFliesOnTheKeys) {
  const NoExitLeakScan noExitLeakScan;
  const SampleDiscRun still(150, nullptr, "still");
  const SampleDiscRun flown(150, "city_keys_flight.txt", "keys");
  ASSERT_EQ(still.mStatus, 0) << still.mLog;
  ASSERT_EQ(flown.mStatus, 0) << flown.mLog;
  EXPECT_EQ(TroubleIn(flown.mLog), "") << flown.mLog;
  ASSERT_FALSE(still.mRgba.empty());
  ASSERT_EQ(flown.mRgba.size(), still.mRgba.size());
  size_t changed = 0;
  for (size_t i = 0; i < still.mRgba.size(); i += 4) {
    if (std::memcmp(&still.mRgba[i], &flown.mRgba[i], 3) != 0) ++changed;
  }
  EXPECT_GT(changed, still.mRgba.size() / 4 / 4) << "a quarter of the picture or more changes";
}

// The player's trace (--player-trace): a line a frame.
using brisvane_test::ReadTrace;
using brisvane_test::TraceLine;

constexpr const char* kPlayerWalk = "player_walk.txt";
constexpr unsigned kPressedButtonA = 0x00080000;
constexpr int kIdle = 0, kMoving = 2, kJump = 4, kLand = 5;

// The recorded play of the README: the player stands at the start (190, 150),
// walks east across the line x = 200 into the next block, turns north and
// runs, walks again, jumps and lands on the kerb (x 191 to 201, z 168 to 174,
// its top at 0.25). The path and the states follow the expected trace, counted
// from the first frame the player moves: the run has a fixed frame time, so
// only rounding can move it; 0.1 across the ground and 0.05 in height allow
// for the optimiser's.
TEST(SampleDisc, ThePlayerWalksRunsAndJumpsOntoTheKerb) {
  const NoExitLeakScan noExitLeakScan;
  const std::string trace = testing::TempDir() + "sampledisc_trace_" + std::to_string(getpid()) + ".txt";
  const std::string messages = testing::TempDir() + "sampledisc_walkmsg_" + std::to_string(getpid()) + ".txt";
  Program run({"--disc", BRISVANE_SAMPLE_DISC, "--headless", "--frames", "745", "--fixed-dt", "0.0166667",
               "--input", std::string(BRISVANE_TEST_DATA) + "/input/" + kPlayerWalk, "--player-trace", trace,
               "--message-trace", messages});
  ASSERT_EQ(run.Wait(), 0) << run.Err();
  EXPECT_EQ(TroubleIn(run.Err()), "") << run.Err();
  const std::vector<TraceLine> lines = ReadTrace(ReadFile(trace));
  const std::string sent = ReadFile(messages);
  std::remove(trace.c_str());
  std::remove(messages.c_str());
  ASSERT_FALSE(lines.empty()) << "no player";

  // Standing at the start until the stick moves it.
  EXPECT_EQ(lines.front().state, kIdle);
  EXPECT_NEAR(lines.front().x, 190.0f, 0.05f);
  EXPECT_NEAR(lines.front().z, 150.0f, 0.05f);
  size_t first = 0;
  while (first < lines.size() && lines[first].state == kIdle) ++first;
  ASSERT_LT(first, lines.size()) << "the player never moved";

  const struct {
    unsigned after;  // frames after the first that moves
    int state;
    float x, y, z;
  } expected[] = {
      {0, kMoving, 190.000f, 0.030f, 150.000f},    {84, kMoving, 193.606f, 0.030f, 150.000f},
      {250, kMoving, 200.817f, 0.032f, 150.000f},  {330, kMoving, 204.249f, 0.031f, 150.089f},
      {380, kMoving, 202.461f, 0.031f, 154.283f},  {430, kMoving, 201.068f, 0.031f, 159.085f},
      {480, kMoving, 199.674f, 0.031f, 163.887f},  {524, kJump, 198.905f, 0.031f, 166.537f},
      {560, kJump, 198.469f, 1.408f, 168.039f},    {588, kLand, 198.158f, 0.353f, 169.111f},
      {620, kIdle, 198.150f, 0.342f, 169.139f},
  };
  for (const auto& e : expected) {
    SCOPED_TRACE(e.after);
    ASSERT_LT(first + e.after, lines.size());
    const TraceLine& t = lines[first + e.after];
    EXPECT_EQ(t.frame, lines[first].frame + e.after);
    EXPECT_EQ(t.state, e.state);
    EXPECT_EQ(t.mode, 0);
    EXPECT_NEAR(t.x, e.x, 0.1f);
    EXPECT_NEAR(t.z, e.z, 0.1f);
    EXPECT_NEAR(t.y, e.y, 0.05f);
  }

  // The states in the order they came: moving, one jump, one landing, standing.
  std::vector<int> states;
  for (const TraceLine& t : lines) {
    if (states.empty() || states.back() != t.state) states.push_back(t.state);
  }
  EXPECT_EQ(states, (std::vector<int>{kIdle, kMoving, kJump, kLand, kIdle}));
  // Two blocks: it started west of x = 200 and went east of it.
  EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const TraceLine& t) { return t.x > 200.5f; }));
  // On the kerb at the end.
  const TraceLine& last = lines.back();
  EXPECT_GT(last.x, 191.0f);
  EXPECT_LT(last.x, 201.0f);
  EXPECT_GT(last.z, 168.0f);
  EXPECT_LT(last.z, 174.0f);
  EXPECT_GT(last.y, 0.25f);
  EXPECT_LT(last.y, 0.45f);

  // The watch post north of the kerb (at 199, 1.5, 185, looking south, 20
  // metres far) sees the player once, when it has come within its range,
  // and never loses it: the player stays on the kerb.
  std::istringstream in(sent);
  std::vector<unsigned> seenAt;
  int lost = 0;
  for (std::string line; std::getline(in, line);) {
    unsigned frame = 0, container = 0, message = 0;
    if (std::sscanf(line.c_str(), "%u %x %x", &frame, &container, &message) != 3) continue;
    if (message == Halvoran::Crc32("watchpost_sees").Value()) seenAt.push_back(frame);
    if (message == Halvoran::Crc32("watchpost_lost").Value()) ++lost;
  }
  ASSERT_EQ(seenAt.size(), 1u) << sent;
  EXPECT_EQ(lost, 0);
  const auto seen = std::find_if(lines.begin(), lines.end(), [&](const TraceLine& t) { return t.frame == seenAt[0]; });
  ASSERT_NE(seen, lines.end());
  EXPECT_LT(std::hypot(seen->x - 199.0f, seen->z - 185.0f), 20.5f);
  EXPECT_GT(seen->z, 160.0f) << "on the way north, not at the start";
}

// The hero's combo (combat_combo.txt): Z at the start punches, Z twice more
// while each attack lands chains the hook and the kick, so the body stays
// in its attack state through all three; a single Z later punches once and
// the hero stands again sooner.
TEST(SampleDisc, ZChainsTheHerosThreeAttacks) {
  const NoExitLeakScan noExitLeakScan;
  const std::string trace = testing::TempDir() + "sampledisc_combo_" + std::to_string(getpid()) + ".txt";
  Program run({"--disc", BRISVANE_SAMPLE_DISC, "--headless", "--frames", "470", "--fixed-dt", "0.0166667",
               "--no-sound", "--input", std::string(BRISVANE_TEST_DATA) + "/input/combat_combo.txt",
               "--player-trace", trace});
  ASSERT_EQ(run.Wait(), 0) << run.Err();
  EXPECT_EQ(TroubleIn(run.Err()), "") << run.Err();
  const std::vector<TraceLine> lines = ReadTrace(ReadFile(trace));
  std::remove(trace.c_str());
  ASSERT_FALSE(lines.empty()) << "no player";
  constexpr int kAttack = 19;
  // The runs of the attack state, in frames.
  std::vector<int> runs;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (lines[i].state != kAttack) continue;
    if (i == 0 || lines[i - 1].state != kAttack) runs.push_back(0);
    ++runs.back();
  }
  ASSERT_EQ(runs.size(), 2u) << "the combo, then the single punch";
  // The punch and the hook take 0.8 s each, the kick 1 s; the single punch 0.8 s.
  EXPECT_GT(runs[0], 140) << "three attacks in a row";
  EXPECT_LT(runs[1], 60) << "one attack";
  EXPECT_GT(runs[1], 40);
}

// The training figure (combat_figure.txt): the hero runs up to the figure
// and chains its combo on it. The blows land through the hit volumes the
// hero's hands and foot hold: each blow once, the figure's health falling by
// the blow's 0.1 times the attack's multiplier (punch 1, hook 1.5, kick 2),
// and the figure's attack listener telling of each blow. Each blow that
// hurts is heard: the blows' material table gives the sound "blow" on the
// figure's straw, started as the health falls.
TEST(SampleDisc, TheHerosComboHurtsTheTrainingFigureBlowByBlow) {
  const NoExitLeakScan noExitLeakScan;
  const std::string stem = testing::TempDir() + "sampledisc_figure_" + std::to_string(getpid());
  Program run({"--disc", BRISVANE_SAMPLE_DISC, "--headless", "--frames", "660", "--fixed-dt", "0.0166667",
               "--no-sound", "--input", std::string(BRISVANE_TEST_DATA) + "/input/combat_figure.txt",
               "--player-trace", stem + "_player.txt", "--npc-trace", stem + "_npc.txt", "--message-trace",
               stem + "_messages.txt", "--sound-trace", stem + "_sounds.txt"});
  ASSERT_EQ(run.Wait(), 0) << run.Err();
  EXPECT_EQ(TroubleIn(run.Err()), "") << run.Err();
  const std::vector<TraceLine> player = ReadTrace(ReadFile(stem + "_player.txt"));
  const auto npcs = brisvane_test::ReadNpcTrace(ReadFile(stem + "_npc.txt"));
  const std::vector<brisvane_test::SentMessage> sent =
      brisvane_test::ReadMessageTrace(ReadFile(stem + "_messages.txt"));
  // The frames in which the sound "blow" started (the ids after a sound
  // trace line's five volumes), and every other sound's starts.
  std::vector<unsigned> thuds;
  {
    std::istringstream in(ReadFile(stem + "_sounds.txt"));
    for (std::string line; std::getline(in, line);) {
      std::istringstream fields(line);
      unsigned frame = 0;
      float volumes[4];
      fields >> frame >> volumes[0] >> volumes[1] >> volumes[2] >> volumes[3];
      ASSERT_TRUE(fields) << line;
      for (std::string id; fields >> id;) {
        if (std::stoul(id, nullptr, 16) == Halvoran::Crc32("blow").Value()) thuds.push_back(frame);
      }
    }
  }
  for (const char* suffix : {"_player.txt", "_npc.txt", "_messages.txt", "_sounds.txt"}) {
    std::remove((stem + suffix).c_str());
  }
  const auto figure = npcs.find(Halvoran::Crc32("sample_figure").Value());
  ASSERT_NE(figure, npcs.end()) << "no training figure";

  // The three attacks in a row, and where the hero struck from.
  std::vector<unsigned> attackStarts;
  for (size_t i = 0; i < player.size(); ++i) {
    if (player[i].state == 19 && (i == 0 || player[i - 1].state != 19)) attackStarts.push_back(player[i].frame);
  }
  ASSERT_EQ(attackStarts.size(), 1u) << "one chain of attacks";

  // The health the figure had at each change, in order.
  std::vector<float> healths{figure->second.front().health};
  std::vector<unsigned> changed;
  for (const brisvane_test::NpcLine& t : figure->second) {
    if (std::fabs(t.health - healths.back()) > 1e-4f) {
      healths.push_back(t.health);
      changed.push_back(t.frame);
    }
  }
  ASSERT_EQ(healths.size(), 4u) << "three blows land, each once";
  EXPECT_NEAR(healths[0], 1.0f, 1e-3f);
  EXPECT_NEAR(healths[0] - healths[1], 0.1f, 1e-3f) << "the punch";
  EXPECT_NEAR(healths[1] - healths[2], 0.15f, 1e-3f) << "the hook";
  EXPECT_NEAR(healths[2] - healths[3], 0.2f, 1e-3f) << "the kick";
  EXPECT_GT(changed[0], attackStarts[0]);

  // The listener says figure_struck once for each blow, as it lands.
  const std::vector<unsigned> struck =
      brisvane_test::FramesSent(sent, 0, Halvoran::Crc32("figure_struck").Value());
  ASSERT_EQ(struck.size(), 3u);
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_LE(struck[i] > changed[i] ? struck[i] - changed[i] : changed[i] - struck[i], 10u) << "blow " << i;
  }

  // The thud of each blow that hurts, in the frame the health falls; a blow
  // meets both of the figure's bodies (its own and its listener's box, both
  // of straw), so each blow sounds once or twice, and nothing else sounds so.
  std::string heard;
  for (unsigned f : thuds) heard += " " + std::to_string(f);
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_NE(std::find(thuds.begin(), thuds.end(), changed[i]), thuds.end()) << "blow " << i << "; heard at" << heard;
  }
  for (unsigned f : thuds) {
    const bool nearABlow =
        std::any_of(changed.begin(), changed.end(), [&](unsigned c) { return f + 2 >= c && f <= c + 2; });
    EXPECT_TRUE(nearABlow) << "a thud at " << f << " with no blow; heard at" << heard;
  }
  EXPECT_LE(thuds.size(), 6u) << heard;
}

// Three combos in a row on the training figure (combat_figure.txt, then the
// combo twice more): each blow hurts once, however long the figure stays in
// the fist or foot that strikes it, and the lunges stop at the figure rather
// than carry the hero past it, so every blow lands until the figure's health
// is gone: punch, hook, kick, punch, hook, kick, punch.
TEST(SampleDisc, EveryBlowOfThreeCombosHurtsTheTrainingFigureOnce) {
  const NoExitLeakScan noExitLeakScan;
  const std::string stem = testing::TempDir() + "sampledisc_combos_" + std::to_string(getpid());
  {
    std::ofstream input(stem + "_input.txt");
    input << ReadFile(std::string(BRISVANE_TEST_DATA) + "/input/combat_figure.txt") << "\n";
    for (int i = 0; i < 2; ++i) input << "z\n- *20\nz\n- *50\nz\n- *160\n";
  }
  Program run({"--disc", BRISVANE_SAMPLE_DISC, "--headless", "--frames", "1150", "--fixed-dt", "0.0166667",
               "--no-sound", "--input", stem + "_input.txt", "--npc-trace", stem + "_npc.txt"});
  ASSERT_EQ(run.Wait(), 0) << run.Err();
  const auto npcs = brisvane_test::ReadNpcTrace(ReadFile(stem + "_npc.txt"));
  for (const char* suffix : {"_input.txt", "_npc.txt"}) std::remove((stem + suffix).c_str());
  const auto figure = npcs.find(Halvoran::Crc32("sample_figure").Value());
  ASSERT_NE(figure, npcs.end()) << "no training figure";
  std::vector<float> falls;
  float health = figure->second.front().health;
  for (const brisvane_test::NpcLine& t : figure->second) {
    if (std::fabs(t.health - health) > 1e-4f) falls.push_back(health - t.health);
    health = t.health;
  }
  // Two whole combos, then the third lands until no health is left.
  const std::vector<float> blows{0.1f, 0.15f, 0.2f, 0.1f, 0.15f, 0.2f};
  std::string fell;
  for (float f : falls) fell += " " + std::to_string(f);
  ASSERT_GT(falls.size(), blows.size()) << "the health fell by" << fell;
  for (size_t i = 0; i < blows.size(); ++i) EXPECT_NEAR(falls[i], blows[i], 1e-3f) << "blow " << i << ";" << fell;
  EXPECT_GT(falls[blows.size()], 0.09f) << "the third combo hit nothing;" << fell;
  EXPECT_LE(health, 1e-3f) << "the third combo left health;" << fell;
  // Dead, it falls limp where it stood, inside its own box that blows meet:
  // the box neither throws the limp body up nor takes its limbs off.
  EXPECT_EQ(run.Err().find("comes off"), std::string::npos) << run.Err();
  const auto limp = std::find_if(figure->second.begin(), figure->second.end(),
                                 [](const brisvane_test::NpcLine& t) { return t.list == 'd'; });
  ASSERT_NE(limp, figure->second.end()) << "the figure never died";
  for (auto t = limp; t != figure->second.end(); ++t) {
    EXPECT_LE(t->y, limp->y + 0.05f) << "frame " << t->frame << ": thrown up";
    EXPECT_LT(std::hypot(t->x - limp->x, t->z - limp->z), 1.5f) << "frame " << t->frame << ": thrown away";
  }
  EXPECT_LT(figure->second.back().y, 0.5f) << "it lies on the ground";
}

// The training figure shot from the shooting stand (slingshot_figure.txt):
// the shot strikes the figure, and its health falls by the hero's melee
// damage, once.
TEST(SampleDisc, ASlingshotShotFromTheStandHurtsTheTrainingFigure) {
  const NoExitLeakScan noExitLeakScan;
  const std::string stem = testing::TempDir() + "sampledisc_figureshot_" + std::to_string(getpid());
  Program run({"--disc", BRISVANE_SAMPLE_DISC, "--headless", "--frames", "570", "--fixed-dt", "0.0166667",
               "--no-sound", "--input", std::string(BRISVANE_TEST_DATA) + "/input/slingshot_figure.txt",
               "--player-trace", stem + "_player.txt", "--npc-trace", stem + "_npc.txt"});
  ASSERT_EQ(run.Wait(), 0) << run.Err();
  EXPECT_EQ(TroubleIn(run.Err()), "") << run.Err();
  const std::vector<TraceLine> player = ReadTrace(ReadFile(stem + "_player.txt"));
  const auto npcs = brisvane_test::ReadNpcTrace(ReadFile(stem + "_npc.txt"));
  for (const char* suffix : {"_player.txt", "_npc.txt"}) std::remove((stem + suffix).c_str());
  const auto figure = npcs.find(Halvoran::Crc32("sample_figure").Value());
  ASSERT_NE(figure, npcs.end()) << "no training figure";
  // The shot: B pressed in the slingshot's mode (7).
  constexpr unsigned kB = 0x00200000;
  const auto shot = std::find_if(player.begin(), player.end(),
                                 [&](const TraceLine& t) { return t.mode == 7 && (t.pressed & kB) != 0; });
  ASSERT_NE(shot, player.end()) << "no shot from the stand";
  std::vector<float> healths{figure->second.front().health};
  unsigned hurtAt = 0;
  for (const brisvane_test::NpcLine& t : figure->second) {
    if (std::fabs(t.health - healths.back()) > 1e-4f) {
      healths.push_back(t.health);
      hurtAt = t.frame;
    }
  }
  ASSERT_EQ(healths.size(), 2u) << "one shot, one hurt";
  EXPECT_NEAR(healths[0] - healths[1], 0.1f, 1e-3f);
  EXPECT_GT(hurtAt, shot->frame) << "the tracer flies before it strikes";
}

// The effects walk (effects_walk.txt): the hero's combo throws sparks from its
// fist (the picture as the hook lands, the sun's lens flare in view), then the
// player walks into the park, whose script starts the rain and the lightning
// storm over the fire's smoke. Sparks, smoke, bolts and drops follow from the
// fixed frame time and the input alone: two plays give the same state every
// second and the same pictures to the byte, and they match their goldens,
// which were made drawing every frame (these plays draw only the frames
// whose pictures are read).
TEST(SampleDisc, TheEffectsDrawTheSameFramesTwice) {
  const NoExitLeakScan noExitLeakScan;
  setenv("LP_NATIVE_VECTOR_WIDTH", "128", 0);
  const char* const kShots[] = {"effects_sparks", "effects_storm"};
  const char* const kFrames[] = {"130", "500"};
  std::vector<u8> pictures[2][2];
  std::string hashes[2];
  for (int play = 0; play < 2; ++play) {
    SCOPED_TRACE(play);
    const std::string tag = testing::TempDir() + "effects_" + std::to_string(getpid()) + "_" + std::to_string(play);
    std::vector<std::string> args = {"--disc",     BRISVANE_SAMPLE_DISC, "--headless", "--frames", "501",
                                     "--fixed-dt", "0.0166667",          "--no-sound", "--input",
                                     std::string(BRISVANE_TEST_DATA) + "/input/effects_walk.txt",
                                     "--state-hash", "60", "--draw-read-frames"};
    for (int shot = 0; shot < 2; ++shot) {
      args.push_back("--screenshot-at");
      args.push_back(std::string(kFrames[shot]) + ":" + tag + "_" + kShots[shot] + ".png");
    }
    Program run(args);
    ASSERT_EQ(run.Wait(), 0) << run.Err();
    EXPECT_EQ(TroubleIn(run.Err()), "") << run.Err();
    hashes[play] = run.Out();
    for (int shot = 0; shot < 2; ++shot) {
      const std::string file = tag + "_" + kShots[shot] + ".png";
      u32 width = 0, height = 0;
      ASSERT_TRUE(gx::ReadPng(file.c_str(), &pictures[play][shot], &width, &height)) << file;
      std::remove(file.c_str());
      if (play == 0) {
        EXPECT_TRUE(NearGolden(kShots[shot], pictures[play][shot], width, height));
      }
    }
  }
  EXPECT_EQ(std::count(hashes[0].begin(), hashes[0].end(), '\n'), 9) << hashes[0];
  EXPECT_EQ(hashes[0], hashes[1]);
  for (int shot = 0; shot < 2; ++shot) EXPECT_TRUE(pictures[0][shot] == pictures[1][shot]) << kShots[shot];
}

// The plaza's street lamps at dusk (lamps_dusk.txt): the player stands with
// a house beyond the plaza in view while the lamps come on, eight seconds
// after the city began. Their external lights move the house to its lamplit
// colour set: the house grows brighter and warmer (red rises more than blue),
// the sky stays as it was. The lit city matches its golden.
TEST(SampleDisc, TheStreetLampsLightTheHousesAtDusk) {
  const NoExitLeakScan noExitLeakScan;
  setenv("LP_NATIVE_VECTOR_WIDTH", "128", 0);
  const std::string tag = testing::TempDir() + "dusk_" + std::to_string(getpid());
  const std::string before = tag + "_before.png", after = tag + "_after.png";
  Program run({"--disc", BRISVANE_SAMPLE_DISC, "--headless", "--frames", "621", "--fixed-dt", "0.0166667",
               "--no-sound", "--input", std::string(BRISVANE_TEST_DATA) + "/input/lamps_dusk.txt", "--screenshot-at",
               "520:" + before, "--screenshot-at", "620:" + after});
  ASSERT_EQ(run.Wait(), 0) << run.Err();
  EXPECT_EQ(TroubleIn(run.Err()), "") << run.Err();
  std::vector<u8> pictures[2];
  u32 width = 0, height = 0;
  for (int i = 0; i < 2; ++i) {
    const std::string& file = i == 0 ? before : after;
    ASSERT_TRUE(gx::ReadPng(file.c_str(), &pictures[i], &width, &height)) << file;
    std::remove(file.c_str());
  }
  ASSERT_EQ(width, 640u);
  // The mean colour of a rectangle of the picture.
  auto mean = [&](const std::vector<u8>& rgba, u32 x0, u32 y0, u32 x1, u32 y1) {
    double sum[3] = {};
    for (u32 y = y0; y < y1; ++y) {
      for (u32 x = x0; x < x1; ++x) {
        for (int c = 0; c < 3; ++c) sum[c] += rgba[(y * width + x) * 4 + c];
      }
    }
    const double n = static_cast<double>((x1 - x0) * (y1 - y0));
    return std::array<double, 3>{sum[0] / n, sum[1] / n, sum[2] / n};
  };
  const auto houseBefore = mean(pictures[0], 115, 100, 185, 130), houseAfter = mean(pictures[1], 115, 100, 185, 130);
  EXPECT_GT(houseAfter[0] - houseBefore[0], 8.0) << "the house's wall grows brighter";
  EXPECT_GT(houseAfter[0] - houseBefore[0], houseAfter[2] - houseBefore[2] + 5.0) << "and warmer";
  const auto skyBefore = mean(pictures[0], 250, 20, 350, 60), skyAfter = mean(pictures[1], 250, 20, 350, 60);
  for (int c = 0; c < 3; ++c) EXPECT_NEAR(skyAfter[c], skyBefore[c], 0.5) << c;
  EXPECT_TRUE(NearGolden("lamps_on", pictures[1], width, height));
}

// The pool round the fountain (fountain_pool.txt): the player stands still
// with the pool in view on both sides of it. The sky the pool reflects is an
// animated texture, its rings of light a frame further out every fifth of a
// second: over 40 frames of the game in a row the pool's water jumps at the
// animation's frames, at least twice, and between them changes only a
// little as its ripples move. Without the animation every frame of the pool
// would be like the one before it.
TEST(SampleDisc, ThePoolsReflectedSkyRunsThroughItsFrames) {
  const NoExitLeakScan noExitLeakScan;
  setenv("LP_NATIVE_VECTOR_WIDTH", "128", 0);
  constexpr int kFirst = 420, kShots = 40;
  const std::string tag = testing::TempDir() + "pool_" + std::to_string(getpid()) + "_";
  std::vector<std::string> args = {"--disc",     BRISVANE_SAMPLE_DISC, "--headless", "--frames", std::to_string(kFirst + kShots),
                                   "--fixed-dt", "0.0166667",          "--no-sound", "--input",
                                   std::string(BRISVANE_TEST_DATA) + "/input/fountain_pool.txt", "--draw-read-frames"};
  for (int i = 0; i < kShots; ++i) {
    args.push_back("--screenshot-at");
    args.push_back(std::to_string(kFirst + i) + ":" + tag + std::to_string(i) + ".png");
  }
  Program run(args);
  ASSERT_EQ(run.Wait(), 0) << run.Err();
  EXPECT_EQ(TroubleIn(run.Err()), "") << run.Err();
  std::vector<std::vector<u8>> pictures;
  for (int i = 0; i < kShots; ++i) pictures.push_back(TakePlayPicture(tag + std::to_string(i) + ".png"));
  ASSERT_EQ(pictures.back().size(), 640u * 480u * 4u);
  // The water left and right of the player, and the paving in front of it.
  struct Rect {
    u32 x0, y0, x1, y1;
  };
  const Rect pool[] = {{200, 208, 285, 232}, {360, 208, 470, 225}};
  const Rect paving = {40, 250, 180, 290};
  auto change = [&](const std::vector<u8>& a, const std::vector<u8>& b, const Rect& r) {
    double sum = 0;
    for (u32 y = r.y0; y < r.y1; ++y) {
      for (u32 x = r.x0; x < r.x1; ++x) {
        for (int c = 0; c < 3; ++c) sum += std::abs(a[(y * 640 + x) * 4 + c] - b[(y * 640 + x) * 4 + c]);
      }
    }
    return sum / ((r.x1 - r.x0) * (r.y1 - r.y0) * 3);
  };
  std::vector<double> steps;
  for (int i = 1; i < kShots; ++i) {
    steps.push_back(change(pictures[i - 1], pictures[i], pool[0]) + change(pictures[i - 1], pictures[i], pool[1]));
    EXPECT_LT(change(pictures[i - 1], pictures[i], paving), 0.5) << kFirst + i << ": the view stands still";
  }
  std::vector<double> sorted = steps;
  std::sort(sorted.begin(), sorted.end());
  const double usual = sorted[sorted.size() / 2];
  const auto jumps = std::count_if(steps.begin(), steps.end(), [&](double s) { return s > 4 * usual + 1.0; });
  std::ostringstream seen;
  for (double s : steps) seen << s << ' ';
  EXPECT_GE(jumps, 2) << "the water's change from frame to frame: " << seen.str();
  EXPECT_LE(jumps, 5) << seen.str();
}

// The sight on the kerb (196, 0.3, 171) draws the player's eyes on the
// recorded walk: column 27 of the trace is 1 while the head turns
// toward a point of interest. Far from it at the start the head looks
// ahead; within its seven metres it looks, for at most its three seconds.
TEST(SampleDisc, ThePlayerLooksAtTheSightOnTheKerbAsItComesNear) {
  const NoExitLeakScan noExitLeakScan;
  const std::string trace = testing::TempDir() + "sampledisc_sight_" + std::to_string(getpid()) + ".txt";
  Program run({"--disc", BRISVANE_SAMPLE_DISC, "--headless", "--frames", "745", "--fixed-dt", "0.0166667",
               "--input", std::string(BRISVANE_TEST_DATA) + "/input/" + kPlayerWalk, "--player-trace", trace});
  ASSERT_EQ(run.Wait(), 0) << run.Err();
  EXPECT_EQ(TroubleIn(run.Err()), "") << run.Err();
  const std::string text = ReadFile(trace);
  std::remove(trace.c_str());
  struct Sample {
    float x, z;
    int looking;
  };
  std::vector<Sample> samples;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    std::istringstream fields(line);
    std::vector<std::string> words;
    for (std::string w; fields >> w;) words.push_back(w);
    ASSERT_GE(words.size(), 27u) << line;
    samples.push_back({std::stof(words[3]), std::stof(words[5]), std::stoi(words[26])});
  }
  ASSERT_GT(samples.size(), 600u);
  int looking = 0, longest = 0, stretch = 0;
  for (const Sample& s : samples) {
    const float dx = s.x - 196.0f, dz = s.z - 171.0f;
    if (s.looking != 0) {
      ++looking;
      EXPECT_LT(std::sqrt(dx * dx + dz * dz), 7.5f) << "looking only within the sight's reach";
    }
    stretch = s.looking != 0 ? stretch + 1 : 0;
    longest = std::max(longest, stretch);
  }
  EXPECT_EQ(samples.front().looking, 0);
  EXPECT_GT(looking, 20) << "the head turned toward the sight";
  EXPECT_LE(longest, 181) << "for its look time at the most";
}

// Input is read and acted on in the same frame: the frame whose buttons
// show the press of A is the player's first frame in the jump state.
TEST(SampleDisc, APressActsInTheFrameItIsRead) {
  const NoExitLeakScan noExitLeakScan;
  const std::string trace = testing::TempDir() + "sampledisc_press_" + std::to_string(getpid()) + ".txt";
  Program run({"--disc", BRISVANE_SAMPLE_DISC, "--headless", "--frames", "130", "--fixed-dt", "0.0166667",
               "--input", std::string(BRISVANE_TEST_DATA) + "/input/player_jump.txt", "--player-trace", trace});
  ASSERT_EQ(run.Wait(), 0) << run.Err();
  const std::vector<TraceLine> lines = ReadTrace(ReadFile(trace));
  std::remove(trace.c_str());
  const auto press = std::find_if(lines.begin(), lines.end(), [](const TraceLine& t) { return t.pressed & kPressedButtonA; });
  const auto jump = std::find_if(lines.begin(), lines.end(), [](const TraceLine& t) { return t.state == kJump; });
  ASSERT_NE(press, lines.end()) << "the press was not read while the player lived";
  ASSERT_NE(jump, lines.end()) << "no jump";
  EXPECT_EQ(jump->frame, press->frame);
  ASSERT_NE(press, lines.begin());
  EXPECT_EQ(std::prev(press)->state, kIdle);
}

// Mid-stride on the way east, as the game's camera follows the player.
TEST(SampleDisc, ThePlayerMidStride) {
  const NoExitLeakScan noExitLeakScan;
  const SampleDiscRun run(250, kPlayerWalk, "player_mid_stride");
  ASSERT_EQ(run.mStatus, 0) << run.mLog;
  ASSERT_FALSE(run.mRgba.empty());
  EXPECT_TRUE(NearGolden("player_mid_stride", run.mRgba, run.mWidth, run.mHeight));
}

using brisvane_test::NpcLine;
using brisvane_test::ReadNpcTrace;

// The NPCs of seventeen and a half seconds from the start, the player
// standing still (one run for the tests that read it).
// The log of the run NpcsOfTheFirstSeconds made.
std::string& NpcRunLog() {
  static std::string log;
  return log;
}

const std::map<unsigned, std::vector<NpcLine>>& NpcsOfTheFirstSeconds() {
  static const std::map<unsigned, std::vector<NpcLine>> npcs = [] {
    const std::string trace = testing::TempDir() + "sampledisc_npcs_" + std::to_string(getpid()) + ".txt";
    Program run({"--disc", BRISVANE_SAMPLE_DISC, "--headless", "--frames", "1050", "--fixed-dt", "0.0166667",
                 "--npc-trace", trace});
    EXPECT_EQ(run.Wait(), 0) << run.Err();
    EXPECT_EQ(TroubleIn(run.Err()), "") << run.Err();
    NpcRunLog() = run.Err();
    std::map<unsigned, std::vector<NpcLine>> read = ReadNpcTrace(ReadFile(trace));
    std::remove(trace.c_str());
    return read;
  }();
  return npcs;
}

// The lines of the NPC that came to life at (x, z), or null.
const std::vector<NpcLine>* NpcBornAt(const std::map<unsigned, std::vector<NpcLine>>& npcs, float x, float z) {
  for (const auto& [name, lines] : npcs) {
    if (std::fabs(lines.front().x - x) < 0.1f && std::fabs(lines.front().z - z) < 0.1f) return &lines;
  }
  return nullptr;
}

// Villagers come to life at their spawners round the player's start, at most
// one every second frame; the one at the far west of the city, beyond its
// range, does not. Each follows the plan its class's script builds for its
// round: a pause, a face east, a look about, an animation, a swing, a stroll
// six metres north, back home, and again from the start.
TEST(SampleDisc, VillagersComeToLifeRoundThePlayerAndFollowTheirPlans) {
  const NoExitLeakScan noExitLeakScan;
  const std::map<unsigned, std::vector<NpcLine>>& npcs = NpcsOfTheFirstSeconds();

  // The plaza's three villagers, the villager north of it and the porter east
  // of it; none from the west block (the courier, the guards, the passers,
  // and the plank walker and the fainter by the bridge come too).
  std::vector<unsigned> born;
  int villagers = 0;
  for (const auto& [name, lines] : npcs) {
    born.push_back(lines.front().frame);
    EXPECT_GT(lines.front().x, 100.0f) << std::hex << name;
    for (const char* v : {"sample_villager_1", "sample_villager_2", "sample_villager_3", "sample_villager_n",
                          "sample_villager_w", "sample_porter_1"}) {
      if (name == Halvoran::Crc32(v).Value()) ++villagers;
    }
  }
  EXPECT_EQ(villagers, 5);
  std::sort(born.begin(), born.end());
  for (size_t i = 1; i < born.size(); ++i) EXPECT_GE(born[i] - born[i - 1], 2u) << "one creation every second frame";

  // The villager of the spawner at (176, 138) walks 6 north of it and turns
  // back, staying on the ground.
  const std::vector<NpcLine>* walker = NpcBornAt(npcs, 176.0f, 138.0f);
  ASSERT_NE(walker, nullptr) << "no villager at the spawner at (176, 138)";

  // The plan's steps in order, every one of them, then the restart (no
  // action current for a frame) and the first step again.
  enum Step { kWait = 1, kFace, kLookAround, kAnimation, kSwing, kSetNorth, kWalkNorth, kSetHome, kWalkHome, kRestart };
  const unsigned round = 0x26293F01u;  // "villager_round"
  std::vector<int> steps;
  float farthest = walker->front().z;
  float homeAgain = 1e9f;
  bool animated = false, swung = false;
  for (const NpcLine& t : *walker) {
    EXPECT_EQ(t.list, 'a') << "frame " << t.frame;
    EXPECT_NEAR(t.x, 176.0f, 0.25f) << "frame " << t.frame;
    EXPECT_NEAR(t.y, 0.05f, 0.1f) << "frame " << t.frame;
    if (t.step == 0) continue;
    EXPECT_EQ(t.goal, round) << "frame " << t.frame;
    if (steps.empty() || steps.back() != t.step) steps.push_back(t.step);
    if (t.step < kWalkNorth) {
      EXPECT_NEAR(t.z, 138.0f, 0.35f) << "it stays home (within its arrival radius) until its stroll; frame " << t.frame;
    }
    if (t.step == kWalkNorth) farthest = std::max(farthest, t.z);
    if (t.step == kWalkHome) homeAgain = std::min(homeAgain, t.z);
    animated = animated || (t.step == kAnimation && t.state == 9);
    swung = swung || (t.step == kSwing && t.state == 19);  // attacking by its "attackdefinition" record
  }
  std::vector<int> want;
  for (int s = kWait; s <= kRestart; ++s) want.push_back(s);
  want.push_back(kWait);
  ASSERT_GE(steps.size(), want.size());
  steps.resize(want.size());
  EXPECT_EQ(steps, want);
  EXPECT_TRUE(animated) << "the body played the animation";
  EXPECT_TRUE(swung) << "the body attacked";
  EXPECT_GT(farthest, 143.5f) << "it strolls six metres north";
  EXPECT_LT(homeAgain, 138.5f) << "and back home";
}

// The guards north of the start and the passers of the north street, with
// the player standing at the start. The nearer guard sees the player, calls
// out once (a line with its subtitle) and tells the other guard, who goes to
// their post (a hotspot) and stays there. The passers walk toward each
// other's spawner and step round each other on the way, never nearer than
// their radii and a margin; there they leave, and their spawners bring them
// back home.
TEST(SampleDisc, GuardsSeeTheCallOutAndTellAndPassersStepAsideAndComeBack) {
  const NoExitLeakScan noExitLeakScan;
  std::map<unsigned, std::vector<NpcLine>> npcs = NpcsOfTheFirstSeconds();
  const auto id = [](const char* text) { return Halvoran::Crc32(text).Value(); };

  const std::vector<NpcLine>& watcher = npcs[id("sample_guard_1")];
  const std::vector<NpcLine>& told = npcs[id("sample_guard_2")];
  ASSERT_FALSE(watcher.empty());
  ASSERT_FALSE(told.empty());
  unsigned alertAt = 0, postAt = 0;
  for (const NpcLine& t : watcher) {
    EXPECT_NE(t.goal, id("guard_topost")) << "the watcher sees the player: frame " << t.frame;
    if (alertAt == 0 && t.goal == id("guard_alert")) alertAt = t.frame;
    EXPECT_LE(t.lines, 1u) << "one queued call, said once";
  }
  ASSERT_NE(alertAt, 0u) << "the watcher never saw the player";
  EXPECT_LT(alertAt - watcher.front().frame, 60u) << "within a second of coming to life";
  EXPECT_EQ(watcher.back().lines, 1u);
  EXPECT_EQ(watcher.back().subtitles, 1u) << "the call shows its subtitle";
  for (const NpcLine& t : told) {
    EXPECT_NE(t.goal, id("guard_alert")) << "the player is beyond its sight: frame " << t.frame;
    if (postAt == 0 && t.goal == id("guard_topost")) postAt = t.frame;
    EXPECT_EQ(t.lines, 0u);
  }
  ASSERT_NE(postAt, 0u) << "the other guard was never told";
  EXPECT_GE(postAt, alertAt) << "told by the watcher, after it saw the player";
  // The post's spot for a person: 1.5 m in front of it, (198, 166.5).
  EXPECT_NEAR(told.back().x, 198.0f, 0.4f);
  EXPECT_NEAR(told.back().z, 166.5f, 0.4f);

  struct Passer {
    const char* name;
    float homeX, homeZ, goalX;
  };
  std::map<unsigned, std::map<unsigned, const NpcLine*>> walks;
  for (const Passer& p : {Passer{"sample_passer_w", 164.0f, 196.0f, 172.0f},
                          Passer{"sample_passer_e", 172.0f, 196.2f, 164.0f}}) {
    const std::vector<NpcLine>& lines = npcs[id(p.name)];
    ASSERT_FALSE(lines.empty()) << p.name;
    size_t gone = 1;
    while (gone < lines.size() && lines[gone].frame == lines[gone - 1].frame + 1) ++gone;
    ASSERT_LT(gone, lines.size()) << p.name << " never left";
    float aside = 0.0f;
    for (size_t i = 0; i < gone; ++i) {
      aside = std::max(aside, std::fabs(lines[i].z - p.homeZ));
      walks[id(p.name)][lines[i].frame] = &lines[i];
    }
    EXPECT_GT(aside, 0.25f) << p.name << " stepped aside";
    EXPECT_NEAR(lines[gone - 1].x, p.goalX, 0.6f) << p.name << " reached the other spawner";
    EXPECT_NEAR(lines[gone].x, p.homeX, 0.1f) << p.name << " came back at its own";
    EXPECT_NEAR(lines[gone].z, p.homeZ, 0.1f) << p.name;
  }
  float closest = 1e9f;
  for (const auto& [frame, w] : walks[id("sample_passer_w")]) {
    const auto e = walks[id("sample_passer_e")].find(frame);
    if (e == walks[id("sample_passer_e")].end()) continue;
    closest = std::min(closest, std::hypot(w->x - e->second->x, w->z - e->second->z));
  }
  EXPECT_GT(closest, 0.7f) << "they pass each other by more than their bodies' width";
}

// The pause menu's panel played with a recorded pointer, as the title
// menu's Options: the pointer hovers Back (lit), drags the music volume's knob from
// the ninth step to the second with A held, and clicks the check box, which
// hides the HUD. The sound trace shows the music group's volume follow the
// knob down, step by step, to 0.2, and the music play at it. The last
// picture shows the panel as it was left, under its own heading "Options"
// with its three rows (the title menu loads games itself); its opaque panel
// is compared (the city's pictures have tests of their own), and the city on
// either side of it, where nothing of the menu stands (no hero plays on the
// title, so no hero's frame).
TEST(SampleDisc, ThePointerPlaysThePauseMenu) {
  const NoExitLeakScan noExitLeakScan;
  const std::string sounds = testing::TempDir() + "sampledisc_pausesound_" + std::to_string(getpid()) + ".txt";
  const SampleDiscRun run(435, "pause_menu.txt", "pause_menu", {"--sound-trace", sounds});
  ASSERT_EQ(run.mStatus, 0) << run.mLog;
  EXPECT_EQ(TroubleIn(run.mLog), "") << run.mLog;
  std::vector<float> musicVolumes;  // each new volume the music group gets, in order
  float lastPlayed = -1.0f;
  {
    std::istringstream in(ReadFile(sounds));
    std::remove(sounds.c_str());
    for (std::string line; std::getline(in, line);) {
      unsigned frame = 0;
      float music = 0, played = 0, sfx = 0, sfxPlayed = 0;
      ASSERT_EQ(std::sscanf(line.c_str(), "%u %f %f %f %f", &frame, &music, &played, &sfx, &sfxPlayed), 5) << line;
      if (musicVolumes.empty() || musicVolumes.back() != music) musicVolumes.push_back(music);
      lastPlayed = played;
    }
  }
  ASSERT_FALSE(musicVolumes.empty()) << "no sound trace";
  EXPECT_NEAR(musicVolumes.front(), 0.6f, 1e-3f) << "the options' music volume before the menu";
  EXPECT_NEAR(musicVolumes.back(), 0.2f, 1e-3f) << "where the knob was left";
  EXPECT_NEAR(lastPlayed, 0.2f, 1e-3f) << "the music plays at it";
  EXPECT_GE(musicVolumes.size(), 7u) << "the drag passes the steps between";
  for (size_t i = 2; i < musicVolumes.size(); ++i) EXPECT_LT(musicVolumes[i], musicVolumes[i - 1]) << i;
  ASSERT_EQ(run.mWidth, 640u);
  // The panel: x 160 to 480, y 96 to 384 from the top of the picture.
  constexpr u32 kX = 160, kY = 96, kW = 320, kH = 288;
  EXPECT_TRUE(MatchesGolden("options_menu", Crop(run.mRgba, run.mWidth, kX, kY, kW, kH), kW, kH));
  // Beside it, the city: x 0 to 160 and 480 to 640, the panel's height.
  constexpr u32 kSideW = 160;
  EXPECT_TRUE(MatchesGolden("options_menu_left", Crop(run.mRgba, run.mWidth, 0, kY, kSideW, kH), kSideW, kH));
  EXPECT_TRUE(MatchesGolden("options_menu_right", Crop(run.mRgba, run.mWidth, kX + kW, kY, kSideW, kH), kSideW, kH));
}

// The park's music game played by a recorded pad: the walk onto the note
// opens the music bar; A pressed far too early is judged a miss, and pressed
// as each of the six prompts meets the marker a hit (good or perfect), the
// fourth one held along its tail and judged as its end passes, three
// quarters of a second later. The music trace holds every judgement.
TEST(SampleDisc, TheMusicGamesPressesInTimeAreJudgedHits) {
  const NoExitLeakScan noExitLeakScan;
  const std::string trace = testing::TempDir() + "sampledisc_music_" + std::to_string(getpid()) + ".txt";
  const SampleDiscRun run(520, "music_play.txt", "music_play", {"--music-trace", trace});
  ASSERT_EQ(run.mStatus, 0) << run.mLog;
  EXPECT_EQ(TroubleIn(run.mLog), "") << run.mLog;
  const std::string lines = ReadFile(trace);
  std::remove(trace.c_str());
  constexpr int kMiss = 0, kHoldStarted = 5;
  std::vector<std::pair<unsigned, int>> judged;  // frame, result
  std::istringstream in(lines);
  for (std::string line; std::getline(in, line);) {
    unsigned frame = 0;
    int result = -1;
    ASSERT_EQ(std::sscanf(line.c_str(), "%u %d", &frame, &result), 2) << line;
    judged.emplace_back(frame, result);
  }
  ASSERT_EQ(judged.size(), 8u) << lines;
  EXPECT_EQ(judged[0].second, kMiss) << "the early press";
  EXPECT_EQ(judged[4].second, kHoldStarted) << lines;
  EXPECT_EQ(judged[5].first - judged[4].first, 45u) << "the tail's end passes three quarters of a second later";
  for (size_t i : {1, 2, 3, 5, 6, 7}) {
    EXPECT_TRUE(judged[i].second == 1 || judged[i].second == 2) << "judgement " << i << ":\n" << lines;
  }
}

// The porter's script (porter_init of the disc's globals.ds) drives its body
// through the person class: the crate it makes in the right hand stays at the
// hand's marker, the wave plays its two seconds standing, and then the porter
// walks to the point six metres north and turns back, the crate swinging
// with the walking arm.
TEST(SampleDisc, ThePortersScriptHandsItACrateWavesAndWalksToAPoint) {
  const NoExitLeakScan noExitLeakScan;
  const std::vector<NpcLine>* porter = NpcBornAt(NpcsOfTheFirstSeconds(), 214.0f, 142.0f);
  ASSERT_NE(porter, nullptr) << "no porter at its spawner at (214, 142)";
  constexpr int kUserAnim = 9;
  auto waving = std::find_if(porter->begin(), porter->end(), [](const NpcLine& t) { return t.state == kUserAnim; });
  ASSERT_NE(waving, porter->end()) << "the wave never played";
  auto walking = std::find_if(waving, porter->end(), [](const NpcLine& t) { return t.state != kUserAnim; });
  ASSERT_NE(walking, porter->end()) << "the wave never ended";
  EXPECT_NEAR(static_cast<float>(walking->frame - waving->frame), 120.0f, 3.0f) << "the wave's two seconds";
  for (auto t = waving; t != walking; ++t) EXPECT_EQ(t->z, waving->z) << "it stands while it waves";

  float farthest = 0.0f, minSwing = 1.0f, maxSwing = -1.0f;
  for (auto t = waving; t != porter->end(); ++t) {
    ASSERT_TRUE(t->holds) << "frame " << t->frame;
    // At the right hand, about a metre up and a forearm's width aside.
    const float aside = std::hypot(t->hx - t->x, t->hz - t->z);
    EXPECT_GT(t->hy - t->y, 0.8f) << "frame " << t->frame;
    EXPECT_LT(t->hy - t->y, 1.2f) << "frame " << t->frame;
    EXPECT_GT(aside, 0.15f) << "frame " << t->frame;
    EXPECT_LT(aside, 0.6f) << "frame " << t->frame;
    if (std::distance(walking, t) >= 0) {
      farthest = std::max(farthest, t->z);
      minSwing = std::min(minSwing, t->hz - t->z);
      maxSwing = std::max(maxSwing, t->hz - t->z);
    }
  }
  EXPECT_GT(farthest, 147.5f) << "it walks to the point six metres north";
  // The run may end after it set out north again.
  float backAfterFarthest = farthest;
  for (auto t = std::find_if(walking, porter->end(), [&](const NpcLine& l) { return l.z == farthest; });
       t != porter->end(); ++t) {
    backAfterFarthest = std::min(backAfterFarthest, t->z);
  }
  EXPECT_LT(backAfterFarthest, farthest - 0.5f) << "and turns back";
  EXPECT_GT(maxSwing - minSwing, 0.2f) << "the crate swings with the walking arm";
}

// The courier runs from its post south of the fountain to the street north
// of the plaza, in the next block of the city: its path leads through the
// portals of the AI map's sectors, over the fountain's stone by the jump
// link, and across into the next cell's sectors, straight north all the way.
TEST(SampleDisc, TheCourierRunsItsPortalPathOverTheFountainIntoTheNextBlock) {
  const NoExitLeakScan noExitLeakScan;
  const std::vector<NpcLine>* courier = NpcBornAt(NpcsOfTheFirstSeconds(), 165.0f, 150.0f);
  ASSERT_NE(courier, nullptr) << "no courier at its post (165, 150)";
  enum Step { kWait = 1, kSetGoal, kRun, kWaitThere };
  const unsigned errand = Halvoran::Crc32("courier_errand").Value();
  std::vector<unsigned> sectors;  // in the order it passed them
  bool jumpedTheStone = false;
  float reached = 0;
  int lastStep = 0;
  for (const NpcLine& t : *courier) {
    if (t.step == 0) continue;
    EXPECT_EQ(t.goal, errand) << "frame " << t.frame;
    EXPECT_NEAR(t.x, 165.0f, 0.3f) << "straight north; frame " << t.frame;
    lastStep = std::max(lastStep, t.step);
    if (lastStep > kRun) continue;
    ASSERT_NE(t.sector, 0xFFFFFFFFu) << "always on the map; frame " << t.frame;
    if (sectors.empty() || sectors.back() != t.sector) sectors.push_back(t.sector);
    jumpedTheStone = jumpedTheStone || (t.state == 4 && t.z > 157.0f && t.z < 163.0f && t.y > 1.0f);
    reached = std::max(reached, t.z);
  }
  EXPECT_GE(lastStep, kWaitThere) << "it arrived";
  EXPECT_GT(reached, 205.4f);
  EXPECT_TRUE(jumpedTheStone);
  // Its own sector, the jump link, the plaza north of the stone, then the
  // street's sector in the next cell.
  ASSERT_EQ(sectors.size(), 4u);
  const unsigned startCell = sectors[0] & 0x7FFF0000u;
  EXPECT_EQ(sectors[1] & 0x7FFF0000u, startCell);
  EXPECT_EQ(sectors[2] & 0x7FFF0000u, startCell);
  EXPECT_NE(sectors[3] & 0x7FFF0000u, startCell) << "the next cell";
}

// The plank walker is held on the bridge's spline path west of the plaza: its
// body stays on the bridge's line and at the planks' height, 0.4 m over the
// ground (the spline lifts it whenever it sinks 0.15 below), is handed from
// the west plank onto the east one, which rises to 0.8 m at its end, walks on
// past that end and comes back over the bridge.
TEST(SampleDisc, ThePlankWalkerIsHeldOnTheBridgesSplinesFromOnePlankToTheNext) {
  const NoExitLeakScan noExitLeakScan;
  const std::vector<NpcLine>* walker = NpcBornAt(NpcsOfTheFirstSeconds(), 106.0f, 120.0f);
  ASSERT_NE(walker, nullptr) << "no plank walker at its spawner at (106, 120)";
  float farthest = 0.0f, highestNearTheEastEnd = 0.0f, backWest = 1e9f;
  bool onTheWestPlank = false;
  for (const NpcLine& t : *walker) {
    EXPECT_NEAR(t.z, 120.0f, 0.01f) << "on the bridge's line; frame " << t.frame;
    if (t.step == 0) continue;
    if (t.x > 108.5f && t.x < 113.5f) {
      onTheWestPlank = true;
      EXPECT_GT(t.y, 0.2f) << "held up at the west plank's height; frame " << t.frame;
      EXPECT_LT(t.y, 0.45f) << "frame " << t.frame;
    }
    if (farthest < 120.5f && t.x > 119.5f && t.x < 120.5f) highestNearTheEastEnd = std::max(highestNearTheEastEnd, t.y);
    farthest = std::max(farthest, t.x);
    if (farthest > 120.5f) backWest = std::min(backWest, t.x);
  }
  EXPECT_TRUE(onTheWestPlank);
  EXPECT_GT(highestNearTheEastEnd, 0.6f) << "handed on to the rising east plank";
  EXPECT_GT(farthest, 120.8f) << "it walks on past the east end";
  EXPECT_LT(backWest, 108.0f) << "and back over the bridge";
}

// The fainter by the bridge dies four seconds after it came to life and
// falls limp: its body becomes the disc's "hero_ragdoll", which stands where
// the body stood (the person is at its pelvis, a metre up), folds to the
// ground there and comes to rest, until its body has faded (eight seconds).
TEST(SampleDisc, TheFainterFallsLimpAsARagdollAndComesToRest) {
  const NoExitLeakScan noExitLeakScan;
  const std::vector<NpcLine>* fainter = NpcBornAt(NpcsOfTheFirstSeconds(), 111.0f, 116.0f);
  ASSERT_NE(fainter, nullptr) << "no fainter at its spawner at (111, 116)";
  EXPECT_EQ(NpcRunLog().find("the built-in ragdoll falls"), std::string::npos)
      << "the hero's ragdoll descriptor is on the disc:\n" << NpcRunLog();
  EXPECT_EQ(NpcRunLog().find("which comes off"), std::string::npos) << "the ground takes no piece off";
  constexpr int kDead = 10;
  auto died = std::find_if(fainter->begin(), fainter->end(), [](const NpcLine& t) { return t.state == kDead; });
  ASSERT_NE(died, fainter->end()) << "it never died";
  EXPECT_NEAR(static_cast<float>(died->frame - fainter->front().frame), 240.0f, 30.0f) << "four seconds on";
  ASSERT_GT(std::distance(died, fainter->end()), 180) << "the run goes on three seconds after";
  float highest = 0.0f;
  for (auto t = died; t != fainter->end(); ++t) {
    EXPECT_EQ(t->state, kDead) << "frame " << t->frame;
    EXPECT_LT(std::hypot(t->x - 111.0f, t->z - 116.0f), 1.5f) << "it falls where it stood; frame " << t->frame;
    if (t - died < 10) highest = std::max(highest, t->y);
  }
  EXPECT_GT(highest, 0.7f) << "the person is at the ragdoll's pelvis";
  const NpcLine& last = fainter->back();
  const NpcLine& before = *(fainter->end() - 30);
  EXPECT_LT(last.y, 0.4f) << "it lies on the ground";
  EXPECT_LT(std::hypot(last.x - before.x, last.y - before.y, last.z - before.z), 0.1f)
      << "and barely moves (under 10 cm in its last half second)";
}

}  // namespace

// The disc taken out during the flight, while the city streams: the game
// shows its disc error and waits, and once the disc is back it returns to
// the city. The flight's input that came while the game waited is lost, so
// the camera ends elsewhere than in the plain flight, but at the same place
// in every run: in a run of fixed frame times the music plays by the frame,
// so its stream runs dry and raises the error at the same frame however busy
// the machine is.
TEST(SampleDisc, TheGameReturnsToTheCityWhenTheDiscIsBack) {
  const NoExitLeakScan noExitLeakScan;
  const SampleDiscRun run(600, "city_flight_disc_error.txt", "disc_error");
  ASSERT_EQ(run.mStatus, 0) << run.mLog;
  const std::size_t error = run.mLog.find("UTGame: the disc cannot be read (drive status 4)");
  ASSERT_NE(error, std::string::npos) << run.mLog;
  EXPECT_NE(run.mLog.find("UTGame: the disc reads again", error), std::string::npos) << run.mLog;
  EXPECT_TRUE(NearGolden("disc_error_back", run.mRgba, run.mWidth, run.mHeight));
}

// Ending the program while the disc error is shown (the city cannot finish
// its reads then) ends it cleanly. The disc stays out to the end, so the run
// ends in the error however late the city's next read finds the drive empty.
TEST(SampleDisc, EndsCleanlyDuringADiscError) {
  const NoExitLeakScan noExitLeakScan;
  const SampleDiscRun run(400, "city_flight_disc_out.txt", "disc_error_end");
  EXPECT_EQ(run.mStatus, 0) << run.mLog;
  EXPECT_NE(run.mLog.find("UTGame: the disc cannot be read (drive status 4)"), std::string::npos) << run.mLog;
  EXPECT_EQ(run.mLog.find("the disc reads again"), std::string::npos) << run.mLog;
}

// What the zones set, as the player's trace gives it after the body's health.
struct ZoneLine {
  unsigned frame = 0;
  float x = 0, z = 0;
  float fogStart = 0, fogEnd = 0;
  unsigned fogColour = 0, reverb = 0, music = 0;
  float health = 0;
  float rumble = 0;
  float shake = 0, shakeTime = 0;  // the active camera's, at the line's end
  // What the zones' other properties set (columns 32 on): the body's ambient
  // sound, the containers of its mirror, wind and sound-bank zones, the
  // minimap's range, the mission's rail camera and the ambient colour.
  unsigned ambientSound = 0, mirror = 0, wind = 0, soundBank = 0;
  float mapRange = 0;
  unsigned railCamera = 0, ambientColour = 0;
};

std::vector<ZoneLine> ReadZoneTrace(const std::string& text) {
  std::vector<ZoneLine> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    ZoneLine t;
    int mode = 0, state = 0;
    float y = 0;
    unsigned pressed = 0;
    if (std::sscanf(line.c_str(),
                    "%u %d %d %f %f %f %x %f %f %x %x %x %f %f %*d %*f %*f %*f %*f %*f %*f %*f %*f %*f %f %f",
                    &t.frame, &mode, &state, &t.x, &y, &t.z, &pressed, &t.fogStart, &t.fogEnd, &t.fogColour, &t.reverb,
                    &t.music, &t.health, &t.rumble, &t.shake, &t.shakeTime) == 16) {
      std::string skip;
      for (int i = 0; i < 31; ++i) skip += "%*s ";
      std::sscanf(line.c_str(), (skip + "%x %x %x %x %f %x %x").c_str(), &t.ambientSound, &t.mirror, &t.wind,
                  &t.soundBank, &t.mapRange, &t.railCamera, &t.ambientColour);
      lines.push_back(t);
    }
  }
  return lines;
}

unsigned NameId(const char* name) {
  // The standard CRC-32, as the game's name ids (lower-case names).
  unsigned crc = 0xFFFFFFFFu;
  for (const char* p = name; *p != '\0'; ++p) {
    crc ^= static_cast<unsigned char>(*p);
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

// The recorded walk through the sample city's nested zones: south from the
// start into the park (priority 5: its fog, reverb "park" and music "park"),
// on into the fire inside it (priority 1: its smoke wins over the park's fog
// and it burns the player), out of the fire (the park's fog again, the burns
// stop), out of the park (the city's own fog, no reverb, no playlist), through
// the gate south of it and back. Where the player stands decides what each
// line shows, away from the boxes' edges (the body is a sphere of 0.4). The
// gate sends its enter and leave messages once although it is passed twice,
// and the lantern it woke drains and dies once, two seconds later. Standing
// by the bell (2.2 from it: inner radius 2, outer 6, strength 0.5) rumbles
// the remote; south of the park and far from it nothing does. Near the bell
// the player hands its camera shake (strength 0.3 for 0.5 s) to the active
// camera every frame; before it came near, the camera had no shake. It rains
// in the park: its script turned the rain on as the player came in, and its
// zone lets it fall (the picture by the fire, in the smoke). The bell's yard,
// where the player stands, carries the other zone properties: while the
// player is in it the body's ambient sound is the wind's, its mirror, wind
// and sound-bank zones are the yard's and it is lit warm; outside none of
// them; the yard's minimap range has no minimap to act on (the title has no
// HUD).
// There is no mission in the title's world, so the rail camera stays unset,
// and the bell is told once that the hunt is not running.
TEST(SampleDisc, ThePlayerWalksThroughNestedZones) {
  const NoExitLeakScan noExitLeakScan;
  setenv("LP_NATIVE_VECTOR_WIDTH", "128", 0);
  const std::string tag = testing::TempDir() + "zones_" + std::to_string(getpid());
  const std::string trace = tag + "_trace.txt", messages = tag + "_messages.txt", rain = tag + "_rain.png";
  Program run({"--disc", BRISVANE_SAMPLE_DISC, "--headless", "--frames", "910", "--fixed-dt", "0.0166667",
               "--no-sound", "--input", std::string(BRISVANE_TEST_DATA) + "/input/zones_walk.txt",
               "--player-trace", trace, "--message-trace", messages, "--screenshot-at", "350:" + rain});
  ASSERT_EQ(run.Wait(), 0) << run.Err();
  EXPECT_EQ(TroubleIn(run.Err()), "") << run.Err();
  const std::vector<ZoneLine> lines = ReadZoneTrace(ReadFile(trace));
  const std::string sent = ReadFile(messages);
  std::remove(trace.c_str());
  std::remove(messages.c_str());
  ASSERT_FALSE(lines.empty()) << "no player";
  {
    std::vector<u8> rgba;
    u32 width = 0, height = 0;
    ASSERT_TRUE(gx::ReadPng(rain.c_str(), &rgba, &width, &height)) << rain;
    std::remove(rain.c_str());
    EXPECT_TRUE(NearGolden("park_rain", rgba, width, height));
  }

  struct Box {
    float x0, x1, z0, z1;
    bool Inside(const ZoneLine& t, float margin) const {
      return t.x > x0 + margin && t.x < x1 - margin && t.z > z0 + margin && t.z < z1 - margin;
    }
    bool Outside(const ZoneLine& t, float margin) const {
      return t.x < x0 - margin || t.x > x1 + margin || t.z < z0 - margin || t.z > z1 + margin;
    }
  };
  const Box park{188, 204, 125, 141};
  const Box fire{193, 203, 130, 136};
  const unsigned parkId = NameId("park");
  int inFire = 0, inPark = 0, outside = 0, burnsOutsideFire = 0;
  float lastHealth = 1.0f;
  for (const ZoneLine& t : lines) {
    SCOPED_TRACE(t.frame);
    if (fire.Inside(t, 0.6f)) {
      ++inFire;
      EXPECT_EQ(t.fogStart, 1.0f);
      EXPECT_EQ(t.fogEnd, 20.0f);
      EXPECT_EQ(t.fogColour, 0x302020u);
      EXPECT_EQ(t.reverb, parkId) << "the park's reverb stands: the fire has none";
      EXPECT_EQ(t.music, parkId);
    } else if (park.Inside(t, 0.6f) && fire.Outside(t, 0.6f)) {
      ++inPark;
      EXPECT_EQ(t.fogStart, 4.0f);
      EXPECT_EQ(t.fogEnd, 70.0f);
      EXPECT_EQ(t.fogColour, 0x78C0A0u);
      EXPECT_EQ(t.reverb, parkId);
      EXPECT_EQ(t.music, parkId);
    } else if (park.Outside(t, 0.6f)) {
      ++outside;
      // The city's air, the zone over the whole city.
      EXPECT_EQ(t.fogStart, 20.0f);
      EXPECT_EQ(t.fogEnd, 280.0f);
      EXPECT_EQ(t.fogColour, 0x96B2D4u);
      EXPECT_EQ(t.reverb, NameId("none"));
      EXPECT_EQ(t.music, 0u);
    }
    if (t.health < lastHealth && fire.Outside(t, 1.0f)) ++burnsOutsideFire;
    lastHealth = t.health;
  }
  EXPECT_GT(inFire, 60);
  EXPECT_GT(inPark, 100);
  EXPECT_GT(outside, 200);
  EXPECT_EQ(burnsOutsideFire, 0);
  EXPECT_LT(lines.back().health, 0.95f) << "the fire burnt the player";
  EXPECT_GT(lines.back().health, 0.5f);
  int rumbling = 0;
  for (const ZoneLine& t : lines) {
    if (t.z > 124.0f) continue;  // the fire's burns rumble too
    const float dx = t.x - 206.0f, dz = t.z - 113.0f;
    const float d = std::sqrt(dx * dx + dz * dz);
    SCOPED_TRACE(t.frame);
    if (d > 7.5f) {
      EXPECT_EQ(t.rumble, 0.0f);  // a rumble lasts 0.2 s
    } else if (d < 2.0f) {
      EXPECT_NEAR(t.rumble, 0.5f, 1e-3f);
    } else if (d < 6.0f) {
      EXPECT_NEAR(t.rumble, 0.5f * (1.0f - (d - 2.0f) / 4.0f), 0.02f);
    }
    if (t.rumble > 0.0f) ++rumbling;
  }
  EXPECT_GT(rumbling, 100) << "the player stood by the bell for two seconds";
  int shaken = 0;
  bool cameNear = false;
  for (const ZoneLine& t : lines) {
    const float dx = t.x - 206.0f, dz = t.z - 113.0f;
    const float d = std::sqrt(dx * dx + dz * dz);
    SCOPED_TRACE(t.frame);
    if (d < 5.0f) {
      cameNear = true;
      ++shaken;
      EXPECT_FLOAT_EQ(t.shake, 0.3f);
      EXPECT_GT(t.shakeTime, 0.45f);
    } else if (!cameNear && d > 10.0f) {  // the listener's box reaches a few metres past the range
      EXPECT_EQ(t.shake, 0.0f);
    }
  }
  EXPECT_GT(shaken, 100);

  // Each of the gate's messages once, in order, the lantern's death two
  // seconds after the gate woke it.
  char entered[16], left[16], died[16];
  std::snprintf(entered, sizeof entered, " %08X\n", NameId("gateentered"));
  std::snprintf(left, sizeof left, " %08X\n", NameId("gateleft"));
  std::snprintf(died, sizeof died, " %08X\n", NameId("lanterndied"));
  EXPECT_EQ(Count(sent, entered), 1) << sent;
  EXPECT_EQ(Count(sent, left), 1) << sent;
  EXPECT_EQ(Count(sent, died), 1) << sent;
  unsigned enteredAt = 0, diedAt = 0;
  std::istringstream in(sent);
  for (std::string line; std::getline(in, line);) {
    unsigned frame = 0, container = 0, message = 0;
    if (std::sscanf(line.c_str(), "%u %x %x", &frame, &container, &message) != 3) continue;
    if (message == NameId("gateentered")) enteredAt = frame;
    if (message == NameId("lanterndied")) diedAt = frame;
  }
  EXPECT_GE(diedAt, enteredAt + 119);
  EXPECT_LE(diedAt, enteredAt + 121);

  const Box yard{206.5f, 210.3f, 113.9f, 117.8f};
  const unsigned yardId = NameId("sample_bellyard");
  int inYard = 0, litWarm = 0;
  for (const ZoneLine& t : lines) {
    SCOPED_TRACE(t.frame);
    EXPECT_EQ(t.railCamera, 0u);
    if (yard.Inside(t, 0.6f)) {
      ++inYard;
      EXPECT_EQ(t.ambientSound, NameId("wind"));
      EXPECT_EQ(t.mirror, yardId);
      EXPECT_EQ(t.wind, yardId);
      EXPECT_EQ(t.soundBank, yardId);
      if (t.ambientColour == 0xFFC88Cu) ++litWarm;
    } else if (yard.Outside(t, 0.6f)) {
      EXPECT_EQ(t.ambientSound, 0u);
      EXPECT_EQ(t.mirror, 0u);
      EXPECT_EQ(t.wind, 0u);
      EXPECT_EQ(t.soundBank, 0u);
    }
    // The title builds no HUD, so there is no minimap for the yard's range
    // to set: the trace's range stays 0.
    EXPECT_EQ(t.mapRange, 0.0f);
  }
  EXPECT_GT(inYard, 100);
  EXPECT_GT(litWarm, 60) << "the warm colour, once the half-second fade is over";
  char idle[16], hunt[16];
  std::snprintf(idle, sizeof idle, " %08X\n", NameId("bell_idle"));
  std::snprintf(hunt, sizeof hunt, " %08X\n", NameId("bell_hunt"));
  EXPECT_EQ(Count(sent, idle), 1) << sent;
  EXPECT_EQ(Count(sent, hunt), 0) << sent;
}

// The bell's yard inside the errand (begun from the title menu's New game),
// where the HUD has a minimap and a mission runs: as the player enters the
// yard the minimap widens from the HUD's own range to the yard's 120 metres
// and stays so after, and the yard's rail camera becomes the mission's.
TEST(SampleDisc, InTheErrandTheBellsYardWidensTheMinimapAndGivesTheMissionItsRailCamera) {
  const NoExitLeakScan noExitLeakScan;
  const std::string trace = testing::TempDir() + "yard_errand_" + std::to_string(getpid()) + "_trace.txt";
  Program run({"--disc", BRISVANE_SAMPLE_DISC, "--headless", "--frames", "1100", "--fixed-dt", "0.0166667",
               "--no-sound", "--input", std::string(BRISVANE_TEST_DATA) + "/input/yard_errand.txt",
               "--player-trace", trace});
  ASSERT_EQ(run.Wait(), 0) << run.Err();
  EXPECT_EQ(TroubleIn(run.Err()), "") << run.Err();
  const std::vector<ZoneLine> lines = ReadZoneTrace(ReadFile(trace));
  std::remove(trace.c_str());
  ASSERT_FALSE(lines.empty()) << "no player";

  // The yard's zone, and how far outside it the player's body (its radius)
  // already reaches into it.
  const float x0 = 206.5f, x1 = 210.3f, z0 = 113.9f, z1 = 117.8f, reach = 0.6f;
  const unsigned bellrail = NameId("bellrail");
  bool entered = false;
  int inYard = 0, hud = 0;
  for (const ZoneLine& t : lines) {
    SCOPED_TRACE(t.frame);
    const bool inside = t.x > x0 + reach && t.x < x1 - reach && t.z > z0 + reach && t.z < z1 - reach;
    const bool away = t.x < x0 - reach || t.x > x1 + reach || t.z < z0 - reach || t.z > z1 + reach;
    entered = entered || inside;
    if (!entered && away) {
      // The errand's HUD keeps its own range; the mission has no rail camera.
      EXPECT_NE(t.mapRange, 120.0f);
      EXPECT_NE(t.railCamera, bellrail);
      hud += t.mapRange > 120.0f ? 1 : 0;
    }
    if (inside) {
      ++inYard;
      EXPECT_EQ(t.mapRange, 120.0f);
      EXPECT_EQ(t.railCamera, bellrail);
    }
    if (entered) {
      EXPECT_EQ(t.mapRange, 120.0f) << "the widened minimap stays so after the yard";
    }
  }
  EXPECT_GT(inYard, 60) << "the player stood in the yard";
  EXPECT_GT(hud, 100) << "the errand's HUD showed its minimap before the yard";
}

// The sample disc's save dialogs: the first run finds no save data in its
// folder and makes it, the banner last; the next run finds it.
TEST(SampleDisc, TheFirstRunMakesTheSaveDataAndTheNextFindsIt) {
  const NoExitLeakScan noExitLeakScan;
  const std::string saves = testing::TempDir() + "sampledisc_saves_" + std::to_string(getpid());
  std::filesystem::remove_all(saves);
  const std::vector<std::string> args = {"--disc",       BRISVANE_SAMPLE_DISC, "--headless", "--frames", "200",
                                         "--fixed-dt",   "0.0166667",          "--no-sound", "--save-dir", saves};
  {
    Program first(args);
    ASSERT_EQ(first.Wait(), 0) << first.Err();
    const std::string log = first.Err();
    const size_t missing = log.find("SaveGame: a save file is not there");
    ASSERT_NE(missing, std::string::npos) << log;
    EXPECT_NE(log.find("SaveGame: done", missing), std::string::npos) << log;
    for (const char* file : {"globals.dat", "game1.dat", "game4.dat", "banner.bin"})
      EXPECT_TRUE(std::filesystem::exists(saves + "/save/" + file)) << file;
    EXPECT_EQ(std::filesystem::file_size(saves + "/save/banner.bin"), 61600u);
  }
  Program second(args);
  ASSERT_EQ(second.Wait(), 0) << second.Err();
  EXPECT_EQ(second.Err().find("SaveGame: a save file is not there"), std::string::npos) << second.Err();
  EXPECT_NE(second.Err().find("SaveGame: done"), std::string::npos) << second.Err();
  std::filesystem::remove_all(saves);
}

namespace {

// The camera's part of the player's trace: the active camera (1 rail, 2
// fixed), its eye and the sound listener's position, after the rumble.
struct CameraLine {
  unsigned frame = 0;
  float x = 0, y = 0, z = 0;
  int camera = 0;
  V_t eye{0, 0, 0}, look{0, 0, 0}, ear{0, 0, 0};
  float shake = 0;  // the shake the active camera was last given
};

std::vector<CameraLine> ReadCameraTrace(const std::string& text) {
  std::vector<CameraLine> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    CameraLine t;
    int mode = 0, state = 0;
    unsigned pressed = 0, colour = 0, reverb = 0, music = 0;
    float fogStart = 0, fogEnd = 0, health = 0, rumble = 0;
    if (std::sscanf(line.c_str(), "%u %d %d %f %f %f %x %f %f %x %x %x %f %f %d %f %f %f %f %f %f %f %f %f %f",
                    &t.frame, &mode, &state, &t.x, &t.y, &t.z, &pressed, &fogStart, &fogEnd, &colour, &reverb, &music,
                    &health, &rumble, &t.camera, &t.eye.x, &t.eye.y, &t.eye.z, &t.look.x, &t.look.y, &t.look.z,
                    &t.ear.x, &t.ear.y, &t.ear.z, &t.shake) == 25) {
      lines.push_back(t);
    }
  }
  return lines;
}

// The recorded walk of the sample city's cameras (camera_walk.txt): the fixed
// camera follows the player from behind with its lag; the fountain's trigger
// cuts to a high view and back; on the street north of the plaza the rail
// camera's eye rides the rail beside the player and glides after it; out of
// the street the fixed camera takes the view back. The sound listener is at
// the camera's eye in every frame. Positions follow the recorded trace (the
// run has a fixed frame time); pictures at the fountain, on the rail and at
// the end match their goldens.
TEST(SampleDisc, TheCameraFollowsRidesTheRailAndCutsAtTheFountain) {
  const NoExitLeakScan noExitLeakScan;
  setenv("LP_NATIVE_VECTOR_WIDTH", "128", 0);
  const std::string tag = testing::TempDir() + "camera_walk_" + std::to_string(getpid());
  const std::string trace = tag + ".txt", fountain = tag + "_fountain.png", rail = tag + "_rail.png",
                    follow = tag + "_follow.png";
  Program run({"--disc", BRISVANE_SAMPLE_DISC, "--headless", "--frames", "1063", "--fixed-dt", "0.0166667",
               "--no-sound", "--input", std::string(BRISVANE_TEST_DATA) + "/input/camera_walk.txt", "--player-trace",
               trace, "--screenshot-at", "400:" + fountain, "--screenshot-at", "960:" + rail, "--screenshot", follow});
  ASSERT_EQ(run.Wait(), 0) << run.Err();
  EXPECT_EQ(TroubleIn(run.Err()), "") << run.Err();
  const std::vector<CameraLine> lines = ReadCameraTrace(ReadFile(trace));
  std::remove(trace.c_str());
  ASSERT_FALSE(lines.empty()) << "no player";

  const struct {
    unsigned frame;
    int camera;
    float x, y, z;
    V_t eye;
  } expected[] = {
      {300, 2, 179.159f, 0.031f, 155.958f, {183.085f, 3.031f, 149.914f}},   // following, trailing the player
      {400, 2, 176.630f, 0.031f, 156.904f, {189.747f, 10.031f, 151.998f}},  // the fountain's view
      {700, 1, 172.489f, 0.032f, 181.447f, {172.550f, 3.500f, 194.000f}},   // on the rail
      {850, 1, 161.680f, 0.032f, 182.614f, {163.746f, 3.500f, 194.000f}},   // gliding after the player
      {960, 1, 158.407f, 0.031f, 182.494f, {158.468f, 3.500f, 194.000f}},
      {1050, 2, 158.349f, 0.032f, 176.195f, {158.369f, 3.067f, 183.206f}},  // behind it again
  };
  for (const auto& e : expected) {
    SCOPED_TRACE(e.frame);
    const auto at = std::find_if(lines.begin(), lines.end(), [&](const CameraLine& t) { return t.frame == e.frame; });
    ASSERT_NE(at, lines.end());
    EXPECT_EQ(at->camera, e.camera);
    EXPECT_NEAR(at->x, e.x, 0.1f);
    EXPECT_NEAR(at->y, e.y, 0.05f);
    EXPECT_NEAR(at->z, e.z, 0.1f);
    EXPECT_NEAR(at->eye.x, e.eye.x, 0.1f);
    EXPECT_NEAR(at->eye.y, e.eye.y, 0.05f);
    EXPECT_NEAR(at->eye.z, e.eye.z, 0.1f);
  }

  // The cameras in the order they came, and the cuts: the fountain's view
  // comes and goes from one frame to the next (its eye 10 above the player
  // against 3), the rail's from the rail's nearest point.
  std::vector<int> cameras;
  int cuts = 0, railFrames = 0, gliding = 0, listenerAway = 0;
  for (size_t i = 0; i < lines.size(); ++i) {
    const CameraLine& t = lines[i];
    if (cameras.empty() || cameras.back() != t.camera) cameras.push_back(t.camera);
    const float dx = t.ear.x - t.eye.x, dy = t.ear.y - t.eye.y, dz = t.ear.z - t.eye.z;
    if (dx * dx + dy * dy + dz * dz > 1e-6f) ++listenerAway;
    if (i > 0 && std::fabs((t.eye.y - t.y) - (lines[i - 1].eye.y - lines[i - 1].y)) > 4.0f) ++cuts;
    if (t.camera == 1) {
      ++railFrames;
      EXPECT_EQ(t.eye.z, 194.0f) << t.frame << ": the eye is on the rail";
      EXPECT_EQ(t.eye.y, 3.5f) << t.frame;
      if (i > 0 && t.eye.x != lines[i - 1].eye.x) ++gliding;
    }
  }
  EXPECT_EQ(cameras, (std::vector<int>{2, 1, 2}));
  EXPECT_EQ(cuts, 2) << "into the fountain's view and out of it";
  EXPECT_GT(railFrames, 300);
  EXPECT_GT(gliding, 100) << "the eye glides along the rail after the player";
  EXPECT_EQ(listenerAway, 0) << "the listener stays at the camera";

  for (const auto& [name, file] : {std::pair<const char*, std::string>{"camera_fountain", fountain},
                                   {"camera_rail", rail}, {"camera_follow", follow}}) {
    std::vector<u8> rgba;
    u32 width = 0, height = 0;
    ASSERT_TRUE(gx::ReadPng(file.c_str(), &rgba, &width, &height)) << file;
    std::remove(file.c_str());
    EXPECT_TRUE(NearGolden(name, rgba, width, height));
  }
}

// The old tram rails at the west end of the rail street (tramrails_walk.txt):
// the player runs along the street as in the camera walk and on over them.
// Until their tag reaches the player the rail camera's eye stays on the rail;
// from then on the rail camera has the rails' shake (strength 0.3) and its
// eye leaves the rail's line, moved by up to the strength on each axis.
TEST(SampleDisc, TheRailCameraShakesOverTheTramRails) {
  const NoExitLeakScan noExitLeakScan;
  const std::string trace = testing::TempDir() + "tramrails_" + std::to_string(getpid()) + ".txt";
  Program run({"--disc", BRISVANE_SAMPLE_DISC, "--headless", "--frames", "1200", "--fixed-dt", "0.0166667",
               "--no-sound", "--input", std::string(BRISVANE_TEST_DATA) + "/input/tramrails_walk.txt", "--player-trace",
               trace});
  ASSERT_EQ(run.Wait(), 0) << run.Err();
  EXPECT_EQ(TroubleIn(run.Err()), "") << run.Err();
  const std::vector<CameraLine> lines = ReadCameraTrace(ReadFile(trace));
  std::remove(trace.c_str());
  ASSERT_FALSE(lines.empty()) << "no player";
  int steady = 0, shaking = 0, offTheRail = 0;
  for (const CameraLine& t : lines) {
    if (t.camera != 1) continue;
    SCOPED_TRACE(t.frame);
    const float dx = t.x - 135.0f, dz = t.z - 184.0f;
    if (t.shake == 0.0f) {
      ++steady;
      EXPECT_GT(dx * dx + dz * dz, 6.0f * 6.0f) << "no shake this near the rails";
      EXPECT_EQ(t.eye.y, 3.5f);
      EXPECT_EQ(t.eye.z, 194.0f);
    } else {
      ++shaking;
      EXPECT_FLOAT_EQ(t.shake, 0.3f);
      EXPECT_LT(dx * dx + dz * dz, 10.0f * 10.0f);
      EXPECT_LE(std::fabs(t.eye.y - 3.5f), 0.3f + 1e-3f);
      EXPECT_LE(std::fabs(t.eye.z - 194.0f), 0.3f + 1e-3f);
      if (std::fabs(t.eye.y - 3.5f) > 0.01f || std::fabs(t.eye.z - 194.0f) > 0.01f) ++offTheRail;
    }
  }
  EXPECT_GT(steady, 300);
  EXPECT_GT(shaking, 100);
  EXPECT_GT(offTheRail, shaking * 3 / 4) << "the view shakes";
}

// West of the plaza the shutter's animator lifts it when the city starts: its
// done message comes once, no sooner than the three seconds of its track, and the ledge, bridge, lever, box and crank beside
// it are made without complaint.
TEST(SampleDisc, TheShutterWestOfThePlazaRisesOnceByItsAnimator) {
  const std::string messages = testing::TempDir() + "shutter_messages_" + std::to_string(getpid()) + ".txt";
  Program run({"--disc", BRISVANE_SAMPLE_DISC, "--headless", "--frames", "480", "--fixed-dt", "0.0166667",
               "--no-sound", "--message-trace", messages});
  ASSERT_EQ(run.Wait(), 0) << run.Err();
  EXPECT_EQ(TroubleIn(run.Err()), "") << run.Err();
  const std::string sent = ReadFile(messages);
  std::remove(messages.c_str());
  unsigned upAt = 0, ups = 0;
  std::istringstream in(sent);
  for (std::string line; std::getline(in, line);) {
    unsigned frame = 0, container = 0, message = 0;
    if (std::sscanf(line.c_str(), "%u %x %x", &frame, &container, &message) != 3) continue;
    if (message == NameId("sample_shutter_up") && container == NameId("sample_shutter")) {
      upAt = frame;
      ++ups;
    }
  }
  EXPECT_EQ(ups, 1u) << sent;
  EXPECT_GE(upAt, 180u) << "not before its three seconds";
}

// The shooting stand east of the start (slingshot_stand.txt): walking onto it
// takes up the slingshot; the player aims over its shoulder through the aim
// camera, turns the view until the lock-on takes the target, shoots twice
// and turns the view off it again (the lock-on lets go). The target tells
// of the first hit only, one tracer's flight after the first shot; a second
// and a half later the stand puts the slingshot away, the city's camera
// follows behind the player again and the player walks off the stand. The
// aim camera's picture, the target under the aim with the stand's line
// saying how to leave it (on the title too), and the first shot's streak in
// flight match their goldens; between the two the swinging sign
// beside the stand (a skinned mesh) has moved.
TEST(SampleDisc, TheShootingStandsTargetTakesTheSlingshotsFirstHit) {
  const NoExitLeakScan noExitLeakScan;
  setenv("LP_NATIVE_VECTOR_WIDTH", "128", 0);
  const std::string tag = testing::TempDir() + "slingshot_" + std::to_string(getpid());
  const std::string trace = tag + ".txt", messages = tag + "_sent.txt", aim = tag + "_aim.png",
                    streak = tag + "_streak.png";
  Program run({"--disc", BRISVANE_SAMPLE_DISC, "--headless", "--frames", "800", "--fixed-dt", "0.0166667",
               "--no-sound", "--input", std::string(BRISVANE_TEST_DATA) + "/input/slingshot_stand.txt",
               "--player-trace", trace, "--message-trace", messages, "--screenshot-at", "440:" + aim,
               "--screenshot-at", "472:" + streak});
  ASSERT_EQ(run.Wait(), 0) << run.Err();
  EXPECT_EQ(TroubleIn(run.Err()), "") << run.Err();
  const std::string text = ReadFile(trace);
  const std::vector<TraceLine> lines = ReadTrace(text);
  const std::vector<CameraLine> cameras = ReadCameraTrace(text);
  std::istringstream sent(ReadFile(messages));
  std::remove(trace.c_str());
  std::remove(messages.c_str());
  ASSERT_FALSE(lines.empty()) << "no player";
  ASSERT_EQ(lines.size(), cameras.size());

  constexpr int kSlingshot = 7, kAimCamera = 3, kFixedCamera = 2;
  constexpr unsigned kB = 0x00200000;
  std::vector<int> modes;
  std::vector<unsigned> shots;
  for (size_t i = 0; i < lines.size(); ++i) {
    const TraceLine& t = lines[i];
    if (modes.empty() || modes.back() != t.mode) modes.push_back(t.mode);
    if (t.mode != kSlingshot) continue;
    if ((t.pressed & kB) != 0u) shots.push_back(t.frame);
    // Still at the stand's middle, facing the target.
    EXPECT_NEAR(t.x, 212.0f, 0.2f) << t.frame;
    EXPECT_NEAR(t.z, 160.0f, 0.2f) << t.frame;
    if (i > 0 && lines[i - 1].mode == kSlingshot && cameras[i].camera == kAimCamera) {
      EXPECT_LT(cameras[i].eye.x, t.x) << t.frame << ": the aim camera looks over the shoulder from behind";
    }
  }
  EXPECT_EQ(modes, (std::vector<int>{0, kSlingshot, 0}));
  ASSERT_EQ(shots.size(), 2u) << "both shots in the slingshot's mode";

  unsigned hits = 0, hitAt = 0, off = 0;
  std::vector<unsigned> locks, unlocks;
  std::string line;
  while (std::getline(sent, line)) {
    unsigned frame = 0, container = 0, message = 0;
    if (std::sscanf(line.c_str(), "%u %x %x", &frame, &container, &message) != 3) continue;
    if (container == NameId("sample_target") && message == NameId("target_hit")) {
      ++hits;
      hitAt = frame;
    }
    if (container == NameId("sample_target") && message == NameId("target_locked")) locks.push_back(frame);
    if (container == NameId("sample_target") && message == NameId("target_unlocked")) unlocks.push_back(frame);
    if (container == NameId("sample_shootingstand") && message == NameId("stand_out")) off = frame;
  }
  EXPECT_EQ(hits, 1u) << "the first hit only";
  EXPECT_GT(hitAt, shots[0]);
  EXPECT_LT(hitAt, shots[1]) << "the first shot hit";
  // The lock-on takes the target under the aim (its own box does not hide
  // it), holds it through both shots and lets go when the stick turns the
  // view off it.
  ASSERT_EQ(locks.size(), 1u) << "one lock";
  ASSERT_EQ(unlocks.size(), 1u) << "one lock-off";
  EXPECT_LT(locks[0], shots[0]);
  EXPECT_GT(unlocks[0], shots[1]);
  EXPECT_LT(unlocks[0], off);
  ASSERT_GT(off, 0u) << "the player walked off the stand";
  for (size_t i = 0; i < lines.size(); ++i) {
    if (lines[i].frame == off) {
      EXPECT_EQ(lines[i].mode, 0);
      EXPECT_EQ(cameras[i].camera, kFixedCamera) << "the city's camera follows again";
    }
  }

  std::vector<u8> rgba;
  u32 width = 0, height = 0;
  ASSERT_TRUE(gx::ReadPng(aim.c_str(), &rgba, &width, &height)) << aim;
  std::remove(aim.c_str());
  EXPECT_TRUE(NearGolden("slingshot_aim", rgba, width, height));
  // The first shot a frame before it lands: its streak narrows back toward
  // the sling. A streak is a few hundred pixels, under what the golden's
  // tolerance lets through, so its warm pixels are also counted over the
  // grass below the crate.
  auto warm = [&](const std::vector<u8>& picture) {
    int n = 0;
    for (u32 y = 270; y < 320; ++y) {
      for (u32 x = 240; x < 310; ++x) {
        const u8* p = &picture[(y * width + x) * 4];
        n += p[0] > 150 && p[0] + 20 > p[1] ? 1 : 0;
      }
    }
    return n;
  };
  EXPECT_EQ(warm(rgba), 0) << "grass only before the shot";
  const std::vector<u8> atAim = rgba;
  ASSERT_TRUE(gx::ReadPng(streak.c_str(), &rgba, &width, &height)) << streak;
  std::remove(streak.c_str());
  EXPECT_TRUE(NearGolden("slingshot_streak", rgba, width, height));
  EXPECT_GT(warm(rgba), 100) << "the streak behind the shot";
  // Half a second on, the view held still by the lock: the crate is where it
  // was, and the sign left of the stand has swung (its board turned to the
  // light otherwise).
  auto differing = [&](u32 x0, u32 y0, u32 x1, u32 y1) {
    int n = 0;
    for (u32 y = y0; y < y1; ++y) {
      for (u32 x = x0; x < x1; ++x) {
        const size_t i = (y * width + x) * 4;
        for (int c = 0; c < 3; ++c) {
          if (std::abs(atAim[i + c] - rgba[i + c]) > 3) {
            ++n;
            break;
          }
        }
      }
    }
    return n;
  };
  // (The crate's columns only: the river behind it ripples on either side.)
  EXPECT_EQ(differing(306, 215, 333, 265), 0) << "the crate under the aim";
  EXPECT_GT(differing(30, 180, 160, 300), 1000) << "the sign's board swinging";
}

// The shooting stand with the stick held (slingshot_aim_limits.txt): the
// player walks onto it with the stick pushed forward and keeps it there as
// the slingshot is taken up, aims fully up, then fully down, then turns the
// view about two radians. Throughout, once the aim camera's five placements
// are its own, the camera stays behind the hero (the hero ahead of it along
// the view) and above the ground, and the view's tilt stays between 30
// degrees up and 40 degrees down, reaching both. At the end, looking down
// after the turn, the lower part of the picture beside the hero is grass,
// not sky.
TEST(SampleDisc, TheAimCameraStaysBehindTheHeroWhateverTheStickHolds) {
  const NoExitLeakScan noExitLeakScan;
  const std::string tag = testing::TempDir() + "slingshot_limits_" + std::to_string(getpid());
  const std::string trace = tag + ".txt", end = tag + "_end.png";
  Program run({"--disc", BRISVANE_SAMPLE_DISC, "--headless", "--frames", "860", "--fixed-dt", "0.0166667",
               "--no-sound", "--draw-read-frames", "--input",
               std::string(BRISVANE_TEST_DATA) + "/input/slingshot_aim_limits.txt", "--player-trace", trace,
               "--screenshot-at", "860:" + end});
  ASSERT_EQ(run.Wait(), 0) << run.Err();
  EXPECT_EQ(TroubleIn(run.Err()), "") << run.Err();
  const std::string text = ReadFile(trace);
  std::remove(trace.c_str());
  const std::vector<TraceLine> lines = ReadTrace(text);
  const std::vector<CameraLine> cameras = ReadCameraTrace(text);
  ASSERT_EQ(lines.size(), cameras.size());

  constexpr int kSlingshot = 7, kAimCamera = 3;
  constexpr float kDegree = 3.14159265f / 180.0f;
  int aimFrames = 0, settled = 0;
  std::vector<unsigned> ahead, low, tilted;  // the frames where the view was wrong
  float highest = -1, lowest = 1;
  float firstBearing = 0, lastBearing = 0;
  for (size_t i = 0; i < lines.size(); ++i) {
    const TraceLine& t = lines[i];
    const CameraLine& c = cameras[i];
    if (t.mode != kSlingshot || c.camera != kAimCamera) {
      aimFrames = 0;
      continue;
    }
    if (++aimFrames <= 5) continue;
    const V_t toHero{t.x - c.eye.x, 0, t.z - c.eye.z}, view{c.look.x - c.eye.x, c.look.y - c.eye.y,
                                                            c.look.z - c.eye.z};
    if (toHero.x * view.x + toHero.z * view.z <= 0.0f) ahead.push_back(t.frame);
    if (c.eye.y - t.y <= 0.5f) low.push_back(t.frame);
    const float tilt = std::atan2(view.y, std::sqrt(view.x * view.x + view.z * view.z));
    if (tilt > 30 * kDegree + 0.01f || tilt < -40 * kDegree - 0.01f) tilted.push_back(t.frame);
    highest = std::max(highest, tilt);
    lowest = std::min(lowest, tilt);
    const float bearing = std::atan2(-toHero.z, -toHero.x);
    if (settled++ == 0) firstBearing = bearing;
    lastBearing = bearing;
  }
  ASSERT_GT(settled, 300) << "the aim camera had the view";
  auto from = [](const std::vector<unsigned>& frames) { return frames.empty() ? 0u : frames.front(); };
  EXPECT_TRUE(ahead.empty()) << ahead.size() << " frames from " << from(ahead)
                             << ": the camera in front of the hero, not behind it";
  EXPECT_TRUE(low.empty()) << low.size() << " frames from " << from(low) << ": the eye at the ground";
  EXPECT_TRUE(tilted.empty()) << tilted.size() << " frames from " << from(tilted) << ": tilted past the limits";
  EXPECT_NEAR(highest, 30 * kDegree, 0.01f) << "aimed fully up";
  EXPECT_NEAR(lowest, -40 * kDegree, 0.01f) << "aimed fully down";
  float turned = std::fabs(lastBearing - firstBearing);
  if (turned > 3.14159265f) turned = 2 * 3.14159265f - turned;
  EXPECT_GT(turned, 1.5f) << "the camera went round with the hero";

  const std::vector<u8> rgba = TakePlayPicture(end);
  ASSERT_EQ(rgba.size(), 640u * 480u * 4u);
  int grass = 0, all = 0;
  for (u32 y = 400; y < 480; ++y) {
    for (u32 x = 160; x < 640; ++x, ++all) {
      const u8* p = &rgba[(y * 640 + x) * 4];
      grass += p[1] > p[0] && p[1] > p[2] ? 1 : 0;
    }
  }
  EXPECT_GT(grass, all * 95 / 100) << "grass below the view, not sky";
}

}  // namespace
