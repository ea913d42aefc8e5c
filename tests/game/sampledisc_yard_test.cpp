// The yard north-east of the start, seen through the program's pictures and
// messages: the player runs there (yard_walk.txt) and stops on the thumper,
// whose wave rings out over the grass while the yard's script raises dust
// round the slab; ahead the beacon's lamp blinks every half second under its
// weathercock, whose wings beat, with its halo and the warm spot its light
// casts on the grass; beside it the wisp glows, turned to the camera, over
// its blob shadow; the house beyond lights its porch lamp (the yard's script)
// and the thump sends a surge down the river. The thump, passed on by the
// wave's relay, throws the crate beside the slab up and back down, and its
// landing ends the hop. The player walks on and the script settles the dust
// and puts the porch lamp out, and the gem between the slab and the beacon
// flies to the player.
// Further on, a walk across the yard's mud leaves footprints on it, and the
// cracker there goes off as the player nears it, scorching the mud.
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/crc32.h"
#include "tests/game/citygolden.h"
#include "tests/game/messagetrace.h"
#include "tests/game/program.h"

namespace {

using brisvane_test::FramesSent;
using brisvane_test::NoExitLeakScan;
using brisvane_test::Program;
using brisvane_test::ReadFile;
using brisvane_test::ReadMessageTrace;

// The pictures of the walk: the wave a third of the way out as the player
// stops, then the player standing, the camera settled, while the lamp is on,
// off and on again (it toggles every 30 frames).
constexpr unsigned kWaveFrame = 800, kLampFrames[] = {980, 1010, 1040};
// The beacon's lamp in those pictures (below the weathercock, whose wings
// beat).
constexpr u32 kLampX0 = 426, kLampY0 = 111, kLampX1 = 449, kLampY1 = 127;
// Then, the player walked on and standing again, off the thumper.
constexpr unsigned kWalkedOnFrame = 1200;

struct Box {
  u32 x0, y0, x1, y1;
};
// The house's wall facing the yard, clear of the beacon and its halo: in the
// last lamp picture (the porch lamp on) and once the player walked on (off).
constexpr Box kWallPorchOn{480, 50, 580, 140};
constexpr Box kWallPorchOff{575, 30, 625, 140};

// How much redder than blue the box is, on average: the porch lamp's amber.
double Warmth(const std::vector<u8>& rgba, const Box& b) {
  double sum = 0;
  for (u32 y = b.y0; y < b.y1; ++y)
    for (u32 x = b.x0; x < b.x1; ++x) sum += rgba[(y * 640 + x) * 4] - rgba[(y * 640 + x) * 4 + 2];
  return sum / ((b.x1 - b.x0) * (b.y1 - b.y0));
}

// The pixels of the lamp's box that differ by more than 3 in a channel.
unsigned LampPixelsChanged(const std::vector<u8>& a, const std::vector<u8>& b) {
  unsigned n = 0;
  for (u32 y = kLampY0; y < kLampY1; ++y) {
    for (u32 x = kLampX0; x < kLampX1; ++x) {
      const size_t i = (y * 640 + x) * 4;
      for (int c = 0; c < 3; ++c) {
        if (std::abs(a[i + c] - b[i + c]) > 3) {
          ++n;
          break;
        }
      }
    }
  }
  return n;
}

TEST(SampleDiscYard, TheThumpersWaveRingsOutAndTheBeaconBlinks) {
  const NoExitLeakScan noExitLeakScan;
  const std::string tag = testing::TempDir() + "yard_" + std::to_string(getpid());
  const std::string messages = tag + "_messages.txt", wave = tag + "_wave.png";
  std::vector<std::string> args = {"--disc",       BRISVANE_SAMPLE_DISC, "--headless", "--frames", "1200",
                                   "--fixed-dt",   "0.0166667",          "--no-sound", "--input",
                                   std::string(BRISVANE_TEST_DATA) + "/input/yard_walk.txt",
                                   "--message-trace", messages, "--screenshot-at",
                                   std::to_string(kWaveFrame) + ":" + wave};
  std::vector<std::string> lamps;
  for (unsigned frame : kLampFrames) {
    lamps.push_back(tag + "_lamp" + std::to_string(frame) + ".png");
    args.push_back("--screenshot-at");
    args.push_back(std::to_string(frame) + ":" + lamps.back());
  }
  const std::string walkedOn = tag + "_walkedon.png";
  args.push_back("--screenshot-at");
  args.push_back(std::to_string(kWalkedOnFrame) + ":" + walkedOn);
  Program run(args);
  ASSERT_EQ(run.Wait(), 0) << run.Err();

  // The yard's script starts and stops the dust, switches the porch lamp and
  // sets the river's speed without a word in the log.
  EXPECT_EQ(run.Err().find("rror"), std::string::npos) << run.Err();
  // The thumper sends its wave once, as the player steps onto it, and
  // settles its dust once, as the player walks on.
  const std::vector<brisvane_test::SentMessage> sent = ReadMessageTrace(ReadFile(messages));
  std::remove(messages.c_str());
  const std::vector<unsigned> thumps =
      FramesSent(sent, Halvoran::Crc32("sample_thumper_wave").Value(), Halvoran::Crc32("thump").Value());
  ASSERT_EQ(thumps.size(), 1u);
  EXPECT_GT(thumps[0], 760u) << "as the player reaches it";
  EXPECT_LT(thumps[0], kWaveFrame - 10);
  const std::vector<unsigned> settles =
      FramesSent(sent, Halvoran::Crc32("sample_thumper").Value(), Halvoran::Crc32("thump_off").Value());
  ASSERT_EQ(settles.size(), 1u);
  EXPECT_GT(settles[0], kLampFrames[2]) << "as the player walks on";

  // The wave's relay passes the thump on to the crate at once; a hop of a
  // metre lasts 2 sqrt(2 g) / g, 0.9 s (54 frames), and its landing is
  // turned into the hop's end in the same frame.
  const unsigned hopper = Halvoran::Crc32("sample_yard_hopper").Value();
  const std::vector<unsigned> hops = FramesSent(sent, hopper, Halvoran::Crc32("yard_hop").Value());
  ASSERT_EQ(hops.size(), 1u);
  EXPECT_EQ(hops[0], thumps[0]);
  const std::vector<unsigned> landings = FramesSent(sent, hopper, Halvoran::Crc32("yard_landed").Value());
  ASSERT_EQ(landings.size(), 1u);
  EXPECT_NEAR(static_cast<float>(landings[0] - hops[0]), 54.0f, 2.0f);
  EXPECT_EQ(FramesSent(sent, hopper, Halvoran::Crc32("yard_hop_end").Value()), landings);
  // The gem is drawn to the player once, as it walks by, not while it
  // stands on the slab three and a half metres away.
  const std::vector<unsigned> drawn =
      FramesSent(sent, Halvoran::Crc32("sample_yard_gem").Value(), Halvoran::Crc32("yard_gem_drawn").Value());
  ASSERT_EQ(drawn.size(), 1u);
  EXPECT_GT(drawn[0], kLampFrames[2]);

  EXPECT_TRUE(NearGolden("yard_wave", TakePlayPicture(wave), 640, 480))
      << "the wave's ring and the dust round the player, the beacon with its halo, spot and weathercock, the wisp and "
         "its shadow";
  std::vector<std::vector<u8>> lampPictures;
  for (const std::string& file : lamps) lampPictures.push_back(TakePlayPicture(file));
  ASSERT_EQ(lampPictures.size(), 3u);
  // Half a second apart the lamp has toggled (most of its box changes); a
  // second apart it is as it was.
  EXPECT_GT(LampPixelsChanged(lampPictures[0], lampPictures[1]), 200u);
  EXPECT_LT(LampPixelsChanged(lampPictures[0], lampPictures[2]), 20u);
  // The porch lamp lights the house's wall amber while the player stands on
  // the thumper, and is out once the player walked on.
  const double porchOn = Warmth(lampPictures[2], kWallPorchOn);
  const double porchOff = Warmth(TakePlayPicture(walkedOn), kWallPorchOff);
  EXPECT_GT(porchOn, porchOff + 15.0) << "amber " << porchOn << " against " << porchOff;
}

// The walk across the mud (yard_mud.txt), seen at kMudFrame: the player
// stands on the far side of the mud, facing away from the camera; the
// footprints run back from the player's feet, and the scorch lies round the
// cracker to the left.
constexpr unsigned kMudFrame = 1300;
constexpr Box kTrail{290, 355, 345, 480};       // the footprints behind the player
constexpr Box kBareMud{380, 400, 480, 470};     // mud no one walked on
constexpr Box kScorchLeft{175, 312, 205, 336};  // either side of the cracker
constexpr Box kScorchRight{222, 312, 250, 336};
constexpr Box kMud{400, 340, 500, 380};

unsigned Brightness(const std::vector<u8>& rgba, u32 x, u32 y) {
  const size_t i = (y * 640 + x) * 4;
  return rgba[i] + rgba[i + 1] + rgba[i + 2];
}

// Pixels of the box darker than the mud ever is (a sum of channels below
// 110: a footprint's or the scorch's, not the mud's).
unsigned DarkPixels(const std::vector<u8>& rgba, const Box& b) {
  unsigned n = 0;
  for (u32 y = b.y0; y < b.y1; ++y)
    for (u32 x = b.x0; x < b.x1; ++x) n += Brightness(rgba, x, y) < 110 ? 1u : 0u;
  return n;
}

unsigned MedianBrightness(const std::vector<u8>& rgba, const Box& b) {
  std::vector<unsigned> v;
  for (u32 y = b.y0; y < b.y1; ++y)
    for (u32 x = b.x0; x < b.x1; ++x) v.push_back(Brightness(rgba, x, y));
  std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(v.size() / 2), v.end());
  return v[v.size() / 2];
}

TEST(SampleDiscYard, WalkersPrintTheMudAndTheCrackerScorchesIt) {
  const NoExitLeakScan noExitLeakScan;
  const std::string tag = testing::TempDir() + "yard_mud_" + std::to_string(getpid());
  const std::string messages = tag + "_messages.txt", picture = tag + "_mud.png";
  Program run({"--disc", BRISVANE_SAMPLE_DISC, "--headless", "--frames", std::to_string(kMudFrame), "--fixed-dt",
               "0.0166667", "--no-sound", "--input", std::string(BRISVANE_TEST_DATA) + "/input/yard_mud.txt",
               "--message-trace", messages, "--screenshot-at", std::to_string(kMudFrame) + ":" + picture});
  ASSERT_EQ(run.Wait(), 0) << run.Err();
  EXPECT_EQ(run.Err().find("rror"), std::string::npos) << run.Err();

  // The cracker is told to go off once, as the player nears it.
  const std::vector<brisvane_test::SentMessage> sent = ReadMessageTrace(ReadFile(messages));
  std::remove(messages.c_str());
  const std::vector<unsigned> blasts =
      FramesSent(sent, Halvoran::Crc32("sample_cracker").Value(), Halvoran::Crc32("blast").Value());
  ASSERT_EQ(blasts.size(), 1u);
  EXPECT_GT(blasts[0], 1200u) << "not before the player walks on from the beacon";

  const std::vector<u8> mud = TakePlayPicture(picture);
  EXPECT_GT(DarkPixels(mud, kTrail), 60u) << "footprints on the player's way across the mud";
  EXPECT_LT(DarkPixels(mud, kBareMud), 5u) << "none where nobody walked";
  const unsigned bare = MedianBrightness(mud, kMud);
  EXPECT_LT(MedianBrightness(mud, kScorchLeft) + 30, bare) << "the scorch round the cracker";
  EXPECT_LT(MedianBrightness(mud, kScorchRight) + 30, bare) << "the scorch round the cracker";
  EXPECT_TRUE(NearGolden("yard_mud", mud, 640, 480)) << "the mud with its footprints, the cracker and its scorch";
}

}  // namespace
