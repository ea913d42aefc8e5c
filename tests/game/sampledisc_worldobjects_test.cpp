// The sample disc's objects of the side street west of the plaza, seen
// through the program's traces. The seeker fumes: the emitter launches a fume
// every two seconds; each flies straight until its heat search starts, then
// locks onto the brazier up the street, homes in, shuts down in its heat, dies
// once its trail has faded and is deleted; while the hunt's opening cutscene
// plays (weapons disabled) fumes die at once. The crate: the player runs into it,
// it shatters and its planks fly up and away from where it stood, a shockwave
// running out over the ground, and come down on the street; the stale fumes it
// held drift out and fade at their limit.
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "core/crc32.h"
#include "host/gx/pngfile.h"
#include "tests/game/citygolden.h"
#include "tests/game/messagetrace.h"
#include "tests/game/playertracelines.h"
#include "tests/game/program.h"

namespace {

using brisvane_test::NoExitLeakScan;
using brisvane_test::Program;
using brisvane_test::ReadFile;
using brisvane_test::ReadTrace;
using brisvane_test::TraceLine;

struct FumeLine {
  unsigned frame;
  int index;
  unsigned flags;
  int holders;
  float age, x, y, z;
  unsigned target;
};

std::vector<FumeLine> ReadFumeTrace(const std::string& text) {
  std::vector<FumeLine> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    std::istringstream words(line);
    FumeLine f{};
    words >> f.frame >> f.index >> std::hex >> f.flags >> std::dec >> f.holders >> f.age >> f.x >> f.y >> f.z >>
        std::hex >> f.target;
    if (words) lines.push_back(f);
  }
  return lines;
}

// Each fume's life: a line goes on the life whose last line was a frame
// earlier, a frame's age younger and near it (a fume's index in the list
// moves down as those before it are deleted); any other starts a life.
std::vector<std::vector<FumeLine>> FumeLives(const std::vector<FumeLine>& lines) {
  constexpr float kFrameAge = 1.0f / 60.0f;
  std::vector<std::vector<FumeLine>> fumes;
  for (const FumeLine& f : lines) {
    std::vector<FumeLine>* life = nullptr;
    for (std::vector<FumeLine>& fume : fumes) {
      const FumeLine& last = fume.back();
      if (last.frame + 1 == f.frame && std::fabs(f.age - last.age - kFrameAge) < 0.005f &&
          std::hypot(f.x - last.x, f.y - last.y, f.z - last.z) < 0.5f) {
        life = &fume;
        break;
      }
    }
    if (life == nullptr) {
      fumes.push_back({});
      life = &fumes.back();
    }
    life->push_back(f);
  }
  return fumes;
}

TEST(SampleDisc, FumesFromTheSideStreetLockOntoTheBrazierAndDieInItsHeat) {
  const NoExitLeakScan noExitLeakScan;
  const std::string trace = testing::TempDir() + "fumes_" + std::to_string(getpid()) + ".txt";
  Program run({"--disc", BRISVANE_SAMPLE_DISC, "--headless", "--frames", "400", "--fixed-dt", "0.0166667",
               "--no-sound", "--fume-trace", trace});
  ASSERT_EQ(run.Wait(), 0) << run.Err();
  const std::vector<FumeLine> lines = ReadFumeTrace(ReadFile(trace));
  std::remove(trace.c_str());
  ASSERT_FALSE(lines.empty()) << "no fume flew";

  const unsigned brazier = Halvoran::Crc32("sample_brazier").Value();
  const std::vector<std::vector<FumeLine>> fumes = FumeLives(lines);
  ASSERT_GE(fumes.size(), 2u);
  // Two seconds between launches.
  EXPECT_NEAR(static_cast<float>(fumes[1].front().frame - fumes[0].front().frame), 120.0f, 2.0f);

  const std::vector<FumeLine>& first = fumes[0];
  EXPECT_NEAR(first.front().x, 108.0f, 0.5f) << "launched from the emitter";
  EXPECT_NEAR(first.front().z, 142.0f, 0.5f);
  bool locked = false, shutDown = false, dead = false;
  for (const FumeLine& f : first) {
    EXPECT_EQ(f.holders, 1) << "held by its emitter; frame " << f.frame;
    if (f.age < 0.3f - 1e-3f) {
      EXPECT_EQ(f.target, 0u) << "no heat search before its lock wait; frame " << f.frame;
    }
    if (f.target == brazier) locked = true;
    if ((f.flags & 2u) != 0 && !shutDown) {
      shutDown = true;
      EXPECT_TRUE(locked);
      EXPECT_EQ(f.flags & 0x14u, 0u) << "neither exploded nor faded: it died in the heat";
      const float dx = f.x - 110.0f, dy = f.y - 1.0f, dz = f.z - 154.0f;
      EXPECT_LT(std::sqrt(dx * dx + dy * dy + dz * dz), 0.45f) << "at the brazier's heat";
    }
    dead = dead || (f.flags & 1u) != 0;
  }
  EXPECT_TRUE(locked);
  EXPECT_TRUE(shutDown);
  EXPECT_TRUE(dead) << "dead once its trail faded";
  EXPECT_LT(first.back().frame, 400u) << "and deleted";
}

// The hunt's opening cutscene disables weapons: a fume in flight as it
// starts dies at once, without shutting down, and so does each one the
// side street's emitter launches while it plays; once it is over the fumes
// fly and lock onto the brazier again.
TEST(SampleDisc, FumesDieAtOnceWhileTheHuntsOpeningCutscenePlays) {
  const NoExitLeakScan noExitLeakScan;
  const std::string tag = testing::TempDir() + "fumes_cutscene_" + std::to_string(getpid());
  const std::string fumeTrace = tag + "_fumes.txt", messageTrace = tag + "_messages.txt";
  Program run({"--disc", BRISVANE_SAMPLE_DISC, "--headless", "--frames", "1900", "--fixed-dt", "0.0166667",
               "--no-sound", "--input", std::string(BRISVANE_TEST_DATA) + "/input/hunt_reach.txt", "--fume-trace",
               fumeTrace, "--message-trace", messageTrace});
  ASSERT_EQ(run.Wait(), 0) << run.Err();
  const std::vector<std::vector<FumeLine>> fumes = FumeLives(ReadFumeTrace(ReadFile(fumeTrace)));
  const std::vector<brisvane_test::SentMessage> sent = brisvane_test::ReadMessageTrace(ReadFile(messageTrace));
  std::remove(fumeTrace.c_str());
  std::remove(messageTrace.c_str());
  const unsigned scene = Halvoran::Crc32("sample_fountain_scene").Value();
  const std::vector<unsigned> start =
      brisvane_test::FramesSent(sent, scene, Halvoran::Crc32("fountain_scene_start").Value());
  const std::vector<unsigned> done =
      brisvane_test::FramesSent(sent, scene, Halvoran::Crc32("fountain_scene_done").Value());
  ASSERT_EQ(start.size(), 1u) << "the cutscene never started";
  ASSERT_EQ(done.size(), 1u) << "the cutscene never ended";

  const unsigned brazier = Halvoran::Crc32("sample_brazier").Value();
  constexpr unsigned kDead = 0x1, kShutDown = 0x2;
  int inFlight = 0, launchedInIt = 0, after = 0;
  for (const std::vector<FumeLine>& fume : fumes) {
    const unsigned born = fume.front().frame;
    SCOPED_TRACE(born);
    unsigned diedAt = 0;
    for (const FumeLine& f : fume) {
      if ((f.flags & kDead) != 0 && (f.flags & kShutDown) == 0) {
        diedAt = f.frame;
        break;
      }
    }
    if (diedAt != 0) {
      EXPECT_GE(diedAt, start[0]) << "died without shutting down before the cutscene";
      EXPECT_LE(diedAt, done[0]) << "died without shutting down after the cutscene";
    }
    if (born < start[0] && fume.back().frame >= start[0]) {
      const bool flying = std::any_of(fume.begin(), fume.end(),
                                      [&](const FumeLine& f) { return f.frame + 1 == start[0] && f.flags == 0; });
      if (!flying) continue;
      ++inFlight;
      EXPECT_NE(diedAt, 0u) << "flying as the cutscene started, it did not die";
      EXPECT_LE(diedAt, start[0] + 2) << "at once";
    } else if (born > start[0] && born < done[0]) {
      ++launchedInIt;
      EXPECT_EQ(diedAt, born) << "launched in the cutscene, it dies in its first frame";
    } else if (born > done[0] + 1) {
      ++after;
      EXPECT_EQ(diedAt, 0u);
      EXPECT_TRUE(std::any_of(fume.begin(), fume.end(), [&](const FumeLine& f) { return f.target == brazier; }))
          << "locks onto the brazier again";
    }
  }
  EXPECT_GE(inFlight, 1) << "no fume was flying as the cutscene started";
  EXPECT_GE(launchedInIt, 2);
  EXPECT_GE(after, 1);
}

struct Piece {
  unsigned id;
  float x, y, z;
};

struct BreakableLine {
  unsigned frame;
  unsigned id;
  unsigned flags;
  std::vector<Piece> pieces;
};

std::vector<BreakableLine> ReadBreakableTrace(const std::string& text) {
  std::vector<BreakableLine> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    std::istringstream words(line);
    BreakableLine b{};
    words >> b.frame >> std::hex >> b.id >> b.flags;
    if (!words) continue;
    for (Piece p{}; words >> p.id >> std::dec >> p.x >> p.y >> p.z >> std::hex;) b.pieces.push_back(p);
    lines.push_back(b);
  }
  return lines;
}

float FromCrate(const Piece& p) { return std::hypot(p.x - 104.0f, p.z - 150.0f); }

// The stale fumes the crate held leak out as it shatters: three, half a
// second apart, that seek no heat and fade at their limit, four metres from
// where they left or four seconds old, then die once their trails are gone.
void ExpectTheStaleFumesFadeAtTheirLimit(const std::vector<FumeLine>& lines, unsigned breakFrame, unsigned frames) {
  constexpr float kRange = 4.0f, kLifetime = 4.0f;
  constexpr unsigned kFlying = 0, kFaded = 0x12, kDead = 0x13;
  std::vector<std::vector<FumeLine>> stale;
  for (std::vector<FumeLine>& fume : FumeLives(lines)) {
    if (std::hypot(fume.front().x - 104.0f, fume.front().z - 150.0f) < 0.5f) stale.push_back(std::move(fume));
  }
  ASSERT_EQ(stale.size(), 3u);
  for (size_t i = 0; i < stale.size(); ++i) {
    SCOPED_TRACE(i);
    const std::vector<FumeLine>& fume = stale[i];
    EXPECT_NEAR(static_cast<float>(fume.front().frame), static_cast<float>(breakFrame + 30 * i), 2.0f)
        << "launched as the crate broke, half a second apart";
    const FumeLine& from = fume.front();
    auto flown = [&](const FumeLine& f) { return std::hypot(f.x - from.x, f.y - from.y, f.z - from.z); };
    unsigned state = kFlying;
    bool faded = false;
    for (const FumeLine& f : fume) {
      EXPECT_EQ(f.target, 0u) << "seeks no heat; frame " << f.frame;
      if (f.flags != state) {
        // Flying, then faded (shut down with it), then dead: never exploded.
        ASSERT_TRUE((state == kFlying && f.flags == kFaded) || (state == kFaded && f.flags == kDead))
            << std::hex << state << " -> " << f.flags << std::dec << " at frame " << f.frame;
        if (f.flags == kFaded) {
          faded = true;
          EXPECT_TRUE(flown(f) > kRange - 0.1f || f.age > kLifetime - 0.02f)
              << "at its limit: " << flown(f) << " m, " << f.age << " s";
        }
        state = f.flags;
      }
      if (state == kFlying) {
        EXPECT_LT(flown(f), kRange + 0.05f) << "frame " << f.frame;
        EXPECT_LT(f.age, kLifetime + 0.02f) << "frame " << f.frame;
      }
    }
    EXPECT_TRUE(faded);
    EXPECT_EQ(state, kDead) << "dead once its trail faded";
    EXPECT_LT(fume.back().frame, frames) << "and deleted";
  }
}

// The bench on the plaza's west edge (131, 0, 150, its two metres along z)
// stands in the player's way: running west at it, the player stops at its
// east face, a capsule's radius from it, and stays there while the stick is
// held west; it never passes into the bench.
TEST(SampleDisc, TheBenchStopsThePlayerRunningIntoIt) {
  const NoExitLeakScan noExitLeakScan;
  const std::string players = testing::TempDir() + "bench_" + std::to_string(getpid()) + "_player.txt";
  Program run({"--disc", BRISVANE_SAMPLE_DISC, "--headless", "--frames", "900", "--fixed-dt", "0.0166667",
               "--no-sound", "--input", std::string(BRISVANE_TEST_DATA) + "/input/bench_walk.txt", "--player-trace",
               players});
  ASSERT_EQ(run.Wait(), 0) << run.Err();
  const std::vector<TraceLine> player = ReadTrace(ReadFile(players));
  std::remove(players.c_str());
  ASSERT_FALSE(player.empty());
  constexpr float kBenchEastFace = 131.28f, kBenchZ0 = 149.0f, kBenchZ1 = 151.0f;
  for (const TraceLine& t : player) {
    if (t.z > kBenchZ0 - 0.3f && t.z < kBenchZ1 + 0.3f) {
      EXPECT_GT(t.x, kBenchEastFace + 0.25f) << "frame " << t.frame << ": inside the bench";
    }
  }
  // Stopped against it for the last two seconds, the stick still held (a
  // little north of west: it slides along the face, a few centimetres a second,
  // where it would have run twelve metres).
  const auto stopped = std::find_if(player.begin(), player.end(), [](const TraceLine& t) { return t.frame >= 780; });
  ASSERT_NE(stopped, player.end());
  EXPECT_LT(stopped->x, kBenchEastFace + 0.6f) << "came up to the bench";
  EXPECT_NEAR(stopped->z, 150.0f, 0.5f) << "in front of its middle";
  for (auto t = stopped; t != player.end(); ++t) {
    EXPECT_NEAR(t->x, stopped->x, 0.02f) << "frame " << t->frame;
    EXPECT_NEAR(t->z, stopped->z, 0.3f) << "frame " << t->frame;
  }
}

TEST(SampleDisc, TheCrateShattersIntoPlanksWhenThePlayerRunsIntoIt) {
  const NoExitLeakScan noExitLeakScan;
  const std::string tag = testing::TempDir() + "crate_" + std::to_string(getpid());
  const std::string trace = tag + "_breakables.txt", players = tag + "_player.txt", shot = tag + "_shatter.png",
                    fumeTrace = tag + "_fumes.txt";
  constexpr unsigned kFrames = 1400;
  Program run({"--disc", BRISVANE_SAMPLE_DISC, "--headless", "--frames", std::to_string(kFrames), "--fixed-dt",
               "0.0166667", "--no-sound", "--input", std::string(BRISVANE_TEST_DATA) + "/input/crate_walk.txt",
               "--breakable-trace", trace, "--player-trace", players, "--fume-trace", fumeTrace, "--screenshot-at",
               "1046:" + shot});
  ASSERT_EQ(run.Wait(), 0) << run.Err();
  std::vector<BreakableLine> lines = ReadBreakableTrace(ReadFile(trace));
  const std::vector<TraceLine> player = ReadTrace(ReadFile(players));
  const std::vector<FumeLine> fumes = ReadFumeTrace(ReadFile(fumeTrace));
  std::remove(trace.c_str());
  std::remove(players.c_str());
  std::remove(fumeTrace.c_str());
  {
    std::vector<u8> rgba;
    u32 width = 0, height = 0;
    ASSERT_TRUE(gx::ReadPng(shot.c_str(), &rgba, &width, &height)) << shot;
    std::remove(shot.c_str());
    EXPECT_TRUE(NearGolden("crate_shatters", rgba, width, height)) << "planks in the air, the shockwave's rings";
  }

  const unsigned crate = Halvoran::Crc32("sample_bigcrate").Value();
  std::vector<BreakableLine> crateLines;
  for (BreakableLine& b : lines)
    if (b.id == crate) crateLines.push_back(std::move(b));
  ASSERT_FALSE(crateLines.empty()) << "the crate is not in the world";
  size_t broke = 0;
  while (broke < crateLines.size() && (crateLines[broke].flags & 4u) == 0) {
    EXPECT_TRUE(crateLines[broke].pieces.empty()) << "whole, without pieces; frame " << crateLines[broke].frame;
    ++broke;
  }
  ASSERT_LT(broke, crateLines.size()) << "the crate never broke";
  ASSERT_GT(broke, 0u) << "broken from the start";
  const BreakableLine& atBreak = crateLines[broke];
  for (const TraceLine& t : player) {
    if (t.frame != atBreak.frame) continue;
    EXPECT_LT(std::hypot(t.x - 104.0f, t.z - 150.0f), 1.5f) << "broken as the player reached it";
  }

  // The six planks start where they stood in the crate, then fly up and away.
  ASSERT_EQ(atBreak.pieces.size(), 6u);
  std::map<unsigned, Piece> start;
  for (const Piece& p : atBreak.pieces) {
    EXPECT_LT(FromCrate(p), 0.5f);
    start[p.id] = p;
  }
  const size_t later = broke + 15;  // a quarter of a second on
  ASSERT_LT(later, crateLines.size());
  EXPECT_NE(crateLines[later].flags & 0x10u, 0u) << "every plank thrown";
  ASSERT_EQ(crateLines[later].pieces.size(), 6u);
  for (const Piece& p : crateLines[later].pieces) {
    SCOPED_TRACE(p.id);
    ASSERT_EQ(start.count(p.id), 1u);
    EXPECT_GT(p.y, start[p.id].y + 0.1f) << "thrown up";
    EXPECT_GT(FromCrate(p), FromCrate(start[p.id]) + 0.3f) << "thrown outward";
  }
  // They come down on the street and stay on it.
  ASSERT_EQ(crateLines.back().pieces.size(), 6u);
  for (const Piece& p : crateLines.back().pieces) {
    SCOPED_TRACE(p.id);
    EXPECT_GT(p.y, 0.0f) << "not through the ground";
    EXPECT_LT(p.y, 0.5f) << "down";
    EXPECT_LT(FromCrate(p), 6.0f);
  }
  ExpectTheStaleFumesFadeAtTheirLimit(fumes, atBreak.frame, kFrames);
}

}  // namespace
