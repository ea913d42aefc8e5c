// The traversal objects west of the sample city's plaza, played by the real
// program with a recorded remote: the player grabs the rock's ledge, pulls
// the lever, turns the crank that drives the shutter, carries, lifts, stacks
// and drops boxes and pushes one to the wall.
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cctype>
#include <cstddef>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "tests/game/failurelines.h"
#include "tests/game/heldmodetable.h"
#include "tests/game/playertracelines.h"
#include "tests/game/program.h"

namespace {

using brisvane_test::NoExitLeakScan;
using brisvane_test::Program;
using brisvane_test::ReadFile;

using brisvane_test::ReadTrace;
using brisvane_test::TraceLine;

using brisvane_test::FrameLines;
using brisvane_test::InTheErrand;
using brisvane_test::NameId;
using brisvane_test::RecordingFrames;
using brisvane_test::TheLedgeInTheHunt;
using brisvane_test::TheStandInTheHunt;
using brisvane_test::TraversalTroubleIn;

// Each value once per stay, in the order they came.
template <typename F>
std::vector<int> Runs(const std::vector<TraceLine>& lines, F field) {
  std::vector<int> runs;
  for (const TraceLine& t : lines) {
    if (runs.empty() || runs.back() != field(t)) runs.push_back(field(t));
  }
  return runs;
}

// A message of --message-trace: the frame, the container told, the message.
struct Message {
  unsigned frame = 0, container = 0, message = 0;
};

struct TracedRun {
  std::vector<TraceLine> lines;
  std::string trace;  // the player trace as written
  std::vector<Message> messages;
  std::string log;
  int status = -1;

  // The messages of the containers named, in the order they were sent.
  std::vector<Message> To(const char* container) const {
    std::vector<Message> out;
    for (const Message& m : messages) {
      if (m.container == NameId(container)) out.push_back(m);
    }
    return out;
  }
};

TracedRun PlayInput(const std::string& inputPath, int frames) {
  const std::string tag = std::to_string(getpid());
  const std::string trace = testing::TempDir() + "traversal_trace_" + tag + ".txt";
  const std::string sent = testing::TempDir() + "traversal_messages_" + tag + ".txt";
  Program run({"--disc", BRISVANE_SAMPLE_DISC, "--headless", "--frames", std::to_string(frames), "--fixed-dt",
               "0.0166667", "--no-sound", "--input", inputPath,
               "--player-trace", trace, "--message-trace", sent});
  TracedRun out;
  out.status = run.Wait();
  out.log = run.Err();
  out.trace = ReadFile(trace);
  out.lines = ReadTrace(out.trace);
  std::istringstream in(ReadFile(sent));
  for (std::string line; std::getline(in, line);) {
    Message m;
    if (std::sscanf(line.c_str(), "%u %x %x", &m.frame, &m.container, &m.message) == 3) out.messages.push_back(m);
  }
  std::remove(trace.c_str());
  std::remove(sent.c_str());
  return out;
}

TracedRun PlayRecording(const char* input, int frames) {
  return PlayInput(std::string(BRISVANE_TEST_DATA) + "/input/" + input, frames);
}

// A recorded play with lines played after its own.
TracedRun PlayRecordingThen(const char* input, const std::string& then, int frames) {
  const std::string path = testing::TempDir() + "traversal_input_" + std::to_string(getpid()) + ".txt";
  {
    std::ofstream out(path);
    out << ReadFile(std::string(BRISVANE_TEST_DATA) + "/input/" + input) << "\n" << then;
  }
  TracedRun run = PlayInput(path, frames);
  std::remove(path.c_str());
  return run;
}

// The frame of the first line whose buttons pressed include the button.
unsigned FirstPress(const std::vector<TraceLine>& lines, unsigned button, unsigned after = 0) {
  for (const TraceLine& t : lines) {
    if (t.frame > after && (t.pressed & button) != 0u) return t.frame;
  }
  return 0;
}

constexpr int kModeNormal = 0, kModePushBox = 4, kModeLedge = 5, kModeAnimControl = 6;
constexpr int kStateIdle = 0, kStateJump = 4, kStateInteract = 6, kStatePushBox = 13, kStateLedge = 14;
constexpr unsigned kButtonA = 0x00080000, kButtonB = 0x00200000, kButtonZ = 0x00100000;

// The rock west of the plaza (120, 0, 112) has a ledge along the top of its
// north face, 2 m up at z = 114, from x = 117.5 to 122.5. The player runs
// at the face and jumps: the hands find the ledge, the feet hang
// (animupoffset 1.7 below it, animinfwdoffset 0.4 out from it) for the
// hero's hang time of a second, then the pull-up sets the player on the rock
// (animoutfwdoffset 0.8 in from the hang), where it stands in the normal mode.
TEST(SampleDiscTraversal, ThePlayerJumpsAtTheRockGrabsItsLedgeHangsAndPullsItselfUp) {
  const NoExitLeakScan noExitLeakScan;
  const TracedRun run = PlayRecording("ledge_grab.txt", 1250);
  ASSERT_EQ(run.status, 0) << run.log;
  EXPECT_EQ(TraversalTroubleIn(run.log), "") << run.log;
  const std::vector<TraceLine>& lines = run.lines;
  ASSERT_FALSE(lines.empty()) << "no player";

  EXPECT_EQ(Runs(lines, [](const TraceLine& t) { return t.mode; }),
            (std::vector<int>{kModeNormal, kModeLedge, kModeNormal}));
  size_t press = 0;
  while (press < lines.size() && (lines[press].pressed & kButtonA) == 0) ++press;
  ASSERT_LT(press, lines.size()) << "no jump pressed";
  // The press jumps: the frame's line shows the jump, or, where the hands
  // reach the ledge in the jump's first step, the ledge already caught.
  EXPECT_TRUE(lines[press].state == kStateJump || lines[press].mode == kModeLedge)
      << "state " << lines[press].state << ", mode " << lines[press].mode;
  EXPECT_LT(lines[press].z, 115.0f) << "at the north face";
  size_t grab = press;
  while (grab < lines.size() && lines[grab].mode != kModeLedge) ++grab;
  ASSERT_LT(grab, lines.size()) << "no ledge grabbed";
  EXPECT_LE(grab - press, 30u) << "grabbed during the jump";

  // Hanging: every frame of the ledge mode in the ledge state, the feet
  // settled under the ledge for about the hang time.
  int hanging = 0;
  for (size_t i = grab; i < lines.size() && lines[i].mode == kModeLedge; ++i) {
    const TraceLine& t = lines[i];
    EXPECT_EQ(t.state, kStateLedge) << t.frame;
    EXPECT_GT(t.x, 117.5f) << t.frame;
    EXPECT_LT(t.x, 122.5f) << t.frame;
    if (std::abs(t.y - 0.3f) < 0.01f && std::abs(t.z - 114.4f) < 0.01f) ++hanging;
  }
  // The hang time of a second, and the end of the grab's move.
  EXPECT_GT(hanging, 55);
  EXPECT_LT(hanging, 90);

  // On top of the rock at the end, standing.
  const TraceLine& last = lines.back();
  EXPECT_EQ(last.state, kStateIdle);
  EXPECT_NEAR(last.y, 2.03f, 0.05f);
  EXPECT_NEAR(last.z, 113.6f, 0.05f);
  EXPECT_NEAR(last.x, lines[grab].x, 0.05f) << "straight up from where it hung";
}

// The lever west of the plaza (126, 0, 124) is used with B ("use"); the
// player stops north of it, presses B, walks to the lever's place (a metre
// south of it) and plays the pull: its in, one loop and its out. The lever
// hears, in this order, the use begin and end (the use is renewed by no
// further press), then each animation done.
TEST(SampleDiscTraversal, ThePlayerPullsTheLeverAndItHearsEachStepInOrder) {
  const NoExitLeakScan noExitLeakScan;
  const TracedRun run = PlayRecording("lever_pull.txt", 1200);
  ASSERT_EQ(run.status, 0) << run.log;
  EXPECT_EQ(TraversalTroubleIn(run.log), "") << run.log;
  const unsigned press = FirstPress(run.lines, kButtonB);
  ASSERT_NE(press, 0u) << "no B pressed while the player lived";

  std::vector<unsigned> heard;
  std::vector<unsigned> at;
  for (const Message& m : run.To("sample_lever")) {
    heard.push_back(m.message);
    at.push_back(m.frame);
  }
  EXPECT_EQ(heard, (std::vector<unsigned>{NameId("sample_lever_pulled"), NameId("sample_lever_released"),
                                          NameId("sample_lever_down"), NameId("sample_lever_held"),
                                          NameId("sample_lever_up")}));
  ASSERT_EQ(at.size(), 5u);
  EXPECT_EQ(at[0], press) << "the press uses it at once";
  EXPECT_EQ(at[1], press + 1) << "no press renews the use";
  for (size_t i = 1; i < at.size(); ++i) EXPECT_LT(at[i - 1], at[i]);

  // Interacting from the press until the out is done, at the lever's place.
  int interacting = 0;
  for (const TraceLine& t : run.lines) {
    if (t.state != kStateInteract) continue;
    ++interacting;
    EXPECT_GE(t.frame, press);
    EXPECT_LE(t.frame, at[4]);
  }
  EXPECT_GT(interacting, 60);
  const TraceLine& last = run.lines.back();
  EXPECT_EQ(last.state, kStateIdle);
  EXPECT_EQ(last.mode, kModeNormal);
  EXPECT_NEAR(last.x, 126.0f, 0.05f);
  EXPECT_NEAR(last.z, 123.0f, 0.05f);
}

// The crank west of the plaza (114, 0, 128) drives the shutter's animator a
// quarter of its track a step, wrapping at the ends. The shutter rose to the
// top of its track when the city started; Z at the crank takes it (the
// player's animation-control mode, the crank told), each push of the stick
// to the right turns it a step: the first wraps the shutter round to the
// bottom and lifts it a quarter, and only the fourth brings it to the top
// again, which its animator says. Z again lets go of the crank.
TEST(SampleDiscTraversal, FourStepsOfTheCrankBringTheShutterRoundToTheTop) {
  const NoExitLeakScan noExitLeakScan;
  const TracedRun run = PlayRecording("crank_turn.txt", 1400);
  ASSERT_EQ(run.status, 0) << run.log;
  EXPECT_EQ(TraversalTroubleIn(run.log), "") << run.log;
  const unsigned take = FirstPress(run.lines, kButtonZ);
  ASSERT_NE(take, 0u);
  const unsigned letGo = FirstPress(run.lines, kButtonZ, take);
  ASSERT_NE(letGo, 0u);

  const std::vector<Message> crank = run.To("sample_crank");
  ASSERT_EQ(crank.size(), 2u);
  EXPECT_EQ(crank[0].message, NameId("sample_crank_taken"));
  EXPECT_EQ(crank[0].frame, take);
  EXPECT_EQ(crank[1].message, NameId("sample_crank_released"));
  EXPECT_EQ(crank[1].frame, letGo + 1) << "the mode lets go in the frame after the press";

  const std::vector<Message> shutter = run.To("sample_shutter");
  std::vector<unsigned> ups;
  for (const Message& m : shutter) {
    if (m.message == NameId("sample_shutter_up")) ups.push_back(m.frame);
  }
  ASSERT_EQ(ups.size(), 2u) << "once as the city starts, once after the fourth step";
  EXPECT_LT(ups[0], take);
  // The pushes come 70 frames apart, 30 after the take: the top comes back
  // in the fourth step.
  EXPECT_GT(ups[1], take + 30 + 3 * 70);
  EXPECT_LT(ups[1], letGo);

  for (const TraceLine& t : run.lines) {
    if (t.frame >= take && t.frame <= letGo) {
      EXPECT_EQ(t.mode, kModeAnimControl) << t.frame;
    }
  }
  EXPECT_EQ(run.lines.back().mode, kModeNormal);
}

// The box west of the plaza (129, 0, 118). B beside it: the box is used,
// and its script hands it to the player, whose lift shows it; from then on
// the body carries it in its right hand, about a metre up, and it goes where
// the player walks. B again: the box would be used again, but the player's
// hands must be empty first: the put-away mode waits while the putting down
// hides the box and lets go of it, then the use comes.
TEST(SampleDiscTraversal, ThePlayerLiftsTheBoxCarriesItAndPutsItAwayBeforeUsingItAgain) {
  const NoExitLeakScan noExitLeakScan;
  const TracedRun run = PlayRecording("box_carry.txt", 1320);
  ASSERT_EQ(run.status, 0) << run.log;
  EXPECT_EQ(TraversalTroubleIn(run.log), "") << run.log;
  const unsigned lift = FirstPress(run.lines, kButtonB);
  ASSERT_NE(lift, 0u) << "no B pressed while the player lived";
  const unsigned putDown = FirstPress(run.lines, kButtonB, lift);
  ASSERT_NE(putDown, 0u);

  std::vector<unsigned> heard;
  std::vector<unsigned> at;
  for (const Message& m : run.To("sample_carry_box")) {
    if (m.message == NameId("sample_box_used") || m.message == NameId("show") || m.message == NameId("hide") ||
        m.message == NameId("unequip")) {
      heard.push_back(m.message);
      at.push_back(m.frame);
    }
  }
  EXPECT_EQ(heard, (std::vector<unsigned>{NameId("sample_box_used"), NameId("show"), NameId("hide"),
                                          NameId("unequip"), NameId("sample_box_used")}));
  ASSERT_EQ(at.size(), 5u);
  EXPECT_EQ(at[0], lift);
  EXPECT_GT(at[2], putDown) << "hidden by the putting down";

  constexpr int kModePutAway = 8;
  const unsigned box = NameId("sample_carry_box");
  unsigned carriedFrom = 0, carriedTo = 0;
  float walkedZ = 0, boxWalkedZ = 0;
  const TraceLine* first = nullptr;
  for (const TraceLine& t : run.lines) {
    if (t.carried == box) {
      if (carriedFrom == 0) carriedFrom = t.frame;
      carriedTo = t.frame;
      if (first == nullptr) first = &t;
      // In the right hand, about a metre up, beside the body.
      EXPECT_LT(std::hypot(t.carriedX - t.x, t.carriedZ - t.z), 0.6f) << t.frame;
      EXPECT_NEAR(t.carriedY - t.y, 1.0f, 0.3f) << t.frame;
      walkedZ = t.z - first->z;
      boxWalkedZ = t.carriedZ - first->carriedZ;
    } else {
      EXPECT_EQ(t.carried, 0u) << t.frame;
    }
    if (t.frame > putDown && t.frame < at[4]) {
      EXPECT_EQ(t.mode, kModePutAway) << t.frame;
    }
  }
  EXPECT_EQ(carriedFrom, lift + 1) << "carried from the frame after the use";
  EXPECT_GE(carriedTo, at[3]) << "until the hands let go";
  EXPECT_LT(carriedTo, at[4]);
  EXPECT_LT(walkedZ, -3.0f) << "the player walked south carrying it";
  EXPECT_NEAR(boxWalkedZ, walkedZ, 0.3f);
  EXPECT_EQ(run.lines.back().mode, kModeNormal);
}

// The box south of the plaza's south-west lamp (133.5, 0.5, 124.5) is a
// metre a side; a low wall stands a metre beyond its south face. The player
// runs south into it and presses Z: it steps to the box's stand point (a
// metre north of its middle), takes hold (the box told), and the stick
// pushes it a metre south, the player going along, until it leans against
// the wall, which it tells. The stick held on pushes no further. Z lets go
// of it (the box told) and the player is back in the normal mode.
TEST(SampleDiscTraversal, ThePlayerPushesTheBoxAMetreToTheWallWhereItStops) {
  const NoExitLeakScan noExitLeakScan;
  const TracedRun run = PlayRecording("box_push.txt", 1250);
  ASSERT_EQ(run.status, 0) << run.log;
  EXPECT_EQ(TraversalTroubleIn(run.log), "") << run.log;
  const unsigned take = FirstPress(run.lines, kButtonZ);
  ASSERT_NE(take, 0u);
  const unsigned letGo = FirstPress(run.lines, kButtonZ, take);
  ASSERT_NE(letGo, 0u);

  const std::vector<Message> box = run.To("sample_push_box");
  ASSERT_EQ(box.size(), 2u);
  EXPECT_EQ(box[0].message, NameId("sample_box_taken"));
  EXPECT_GE(box[0].frame, take);
  EXPECT_LT(box[0].frame, take + 60) << "taken once the player stands at it";
  EXPECT_EQ(box[1].message, NameId("sample_box_let_go"));
  EXPECT_GT(box[1].frame, letGo);

  // Pushing from the press until the box is let go of; the player goes a
  // metre south with the box, from its stand point to the wall's.
  const TraceLine* arrived = nullptr;
  float northmost = 0.0f;
  for (const TraceLine& t : run.lines) {
    if (t.frame < take || t.frame >= box[1].frame) continue;
    EXPECT_EQ(t.mode, kModePushBox) << t.frame;
    EXPECT_EQ(t.state, kStatePushBox) << t.frame;
    northmost = std::max(northmost, t.z);
    if (arrived == nullptr && std::abs(t.z - 124.5f) < 0.01f) arrived = &t;
    if (arrived != nullptr) {
      EXPECT_NEAR(t.z, 124.5f, 0.01f) << t.frame << ": pushed on past the wall";
    }
  }
  EXPECT_NEAR(northmost, 125.5f, 0.01f) << "the stand point";
  ASSERT_NE(arrived, nullptr) << "the box was not pushed a metre";
  EXPECT_LT(arrived->frame + 100, letGo) << "the stick was held on against the wall";

  // The wall hears the box lean on it once, as the push ends: the box finds
  // it only from the cell beside it.
  const std::vector<Message> wall = run.To("sample_push_wall");
  ASSERT_EQ(wall.size(), 1u);
  EXPECT_EQ(wall[0].message, NameId("sample_box_leans"));
  EXPECT_LE(wall[0].frame, arrived->frame);
  EXPECT_GE(wall[0].frame + 2, arrived->frame);

  const TraceLine& last = run.lines.back();
  EXPECT_EQ(last.mode, kModeNormal);
  EXPECT_EQ(last.state, kStateIdle);
}

// Pushed to the wall and let go of, the box is taken again and the stick
// pulled back draws it away from the wall: the player steps back north a
// metre at a time, holding it.
TEST(SampleDiscTraversal, ThePlayerPullsTheBoxBackFromTheWall) {
  const NoExitLeakScan noExitLeakScan;
  const TracedRun run = PlayRecordingThen("box_push.txt", "z\n- *60\n- stick=0,-1 *150\n- *30\n", 1500);
  ASSERT_EQ(run.status, 0) << run.log;
  const unsigned letGo = FirstPress(run.lines, kButtonZ, FirstPress(run.lines, kButtonZ));
  const unsigned again = FirstPress(run.lines, kButtonZ, letGo);
  ASSERT_NE(again, 0u);
  const std::vector<Message> box = run.To("sample_push_box");
  ASSERT_EQ(box.size(), 3u);
  EXPECT_EQ(box[2].message, NameId("sample_box_taken"));
  float standZ = 0.0f;
  for (const TraceLine& t : run.lines) {
    if (t.frame == box[2].frame) standZ = t.z;
    if (t.frame >= box[2].frame) {
      EXPECT_EQ(t.mode, kModePushBox) << t.frame;
    }
  }
  EXPECT_NEAR(standZ, 124.5f, 0.01f) << "taken at the wall";
  EXPECT_GE(run.lines.back().z, standZ + 0.99f) << "not pulled back";
}

// East of the low wall (137.5, 0.5, 124.5) a box of the same size is lifted
// rather than pushed. The player runs south into it and presses Z: it steps
// to the box's stand point, lifts it in both hands (the box told), and the
// stick carries it a metre south, the player stepping along with it in the
// carry mode. Z puts it down ahead (the box told once the hands let go) and
// the player is back in the normal mode.
TEST(SampleDiscTraversal, ThePlayerLiftsTheBoxInBothHandsCarriesItAMetreAndPutsItDown) {
  const NoExitLeakScan noExitLeakScan;
  const TracedRun run = PlayRecording("box_lift.txt", 1150);
  ASSERT_EQ(run.status, 0) << run.log;
  EXPECT_EQ(TraversalTroubleIn(run.log), "") << run.log;
  const unsigned lift = FirstPress(run.lines, kButtonZ);
  ASSERT_NE(lift, 0u);
  const unsigned putDown = FirstPress(run.lines, kButtonZ, lift);
  ASSERT_NE(putDown, 0u);

  const std::vector<Message> box = run.To("sample_carry_pushbox");
  ASSERT_EQ(box.size(), 2u);
  EXPECT_EQ(box[0].message, NameId("sample_box_lifted"));
  EXPECT_GE(box[0].frame, lift);
  EXPECT_LT(box[0].frame, lift + 60) << "lifted once the player stands at it";
  EXPECT_EQ(box[1].message, NameId("sample_box_set_down"));
  EXPECT_GT(box[1].frame, putDown) << "set down when the putting down lets go of it";

  // Held from the lift until it is set down; the player carries it from the
  // stand point, a metre north of its middle, a metre south.
  float northmost = 0.0f, southmost = 1000.0f;
  for (const TraceLine& t : run.lines) {
    if (t.frame < box[0].frame || t.frame >= box[1].frame) continue;
    EXPECT_EQ(t.mode, kModePushBox) << t.frame;
    EXPECT_EQ(t.state, kStatePushBox) << t.frame;
    EXPECT_NEAR(t.x, 137.5f, 0.01f) << t.frame;
    northmost = std::max(northmost, t.z);
    southmost = std::min(southmost, t.z);
  }
  EXPECT_NEAR(northmost, 125.5f, 0.01f) << "the stand point";
  EXPECT_NEAR(southmost, 124.5f, 0.01f) << "a metre carried";
  EXPECT_EQ(run.lines.back().mode, kModeNormal);
}

// Set down, the box is a box to lift again: the player, standing where it
// put the box down, is offered it, and Z lifts it once more.
TEST(SampleDiscTraversal, TheLiftedBoxSetDownIsLiftedAgain) {
  const NoExitLeakScan noExitLeakScan;
  const TracedRun run = PlayRecordingThen("box_lift.txt", "- *30\nz\n- *120\n", 1350);
  ASSERT_EQ(run.status, 0) << run.log;
  const std::vector<Message> box = run.To("sample_carry_pushbox");
  ASSERT_GE(box.size(), 2u);
  EXPECT_EQ(box[1].message, NameId("sample_box_set_down"));
  const unsigned again = FirstPress(run.lines, kButtonZ, box[1].frame);
  ASSERT_NE(again, 0u) << "no Z pressed after the box was set down";
  unsigned notOffered = 0;
  for (const TraceLine& t : run.lines) {
    if (notOffered == 0 && t.frame > box[1].frame + 10 && t.frame < again && t.pushBox == -1) notOffered = t.frame;
  }
  EXPECT_EQ(notOffered, 0u) << "the box not offered once set down";
  ASSERT_EQ(box.size(), 3u) << "not lifted again";
  EXPECT_EQ(box[2].message, NameId("sample_box_lifted"));
  EXPECT_GE(box[2].frame, again);
  EXPECT_LT(box[2].frame, again + 60);
  EXPECT_EQ(run.lines.back().mode, kModePushBox) << "holding it";
}

// Where the active camera looks in a frame of the player trace (x and z of
// the point it looks at), next to the player's feet; false when the frame is
// not in the trace.
struct CameraAim {
  float feetX = 0, feetZ = 0, lookX = 0, lookZ = 0;
};
bool CameraAimAt(const std::string& trace, unsigned frame, CameraAim* out) {
  std::istringstream in(trace);
  for (std::string line; std::getline(in, line);) {
    unsigned f = 0;
    CameraAim a;
    // Columns 16 to 18 are the camera's eye, 19 to 21 the point it looks at.
    if (std::sscanf(line.c_str(), "%u %*d %*d %f %*f %f %*x %*f %*f %*x %*x %*x %*f %*f %*d %*f %*f %*f %f %*f %f", &f,
                    &a.feetX, &a.feetZ, &a.lookX, &a.lookZ) == 5 &&
        f == frame) {
      *out = a;
      return true;
    }
  }
  return false;
}

// The same box lifted and stepped a metre south with, then turned with: the
// stick to the left turns the player and the box a quarter about the stand
// point, to face west, and Z puts the box down ahead of it there. The player
// stands on the one spot all through the turn; the camera, which follows
// behind the player's facing, comes round from looking south to looking west.
TEST(SampleDiscTraversal, ThePlayerTurnsAQuarterWithTheLiftedBoxAndPutsItDownWest) {
  const NoExitLeakScan noExitLeakScan;
  const TracedRun run = PlayRecording("box_turn.txt", 1300);
  ASSERT_EQ(run.status, 0) << run.log;
  EXPECT_EQ(TraversalTroubleIn(run.log), "") << run.log;
  const std::vector<Message> box = run.To("sample_carry_pushbox");
  ASSERT_EQ(box.size(), 2u);
  EXPECT_EQ(box[0].message, NameId("sample_box_lifted"));
  EXPECT_EQ(box[1].message, NameId("sample_box_set_down"));

  const unsigned putDown = FirstPress(run.lines, kButtonZ, FirstPress(run.lines, kButtonZ));
  ASSERT_GT(putDown, box[0].frame);
  ASSERT_LT(putDown, box[1].frame);

  // Carried from the lift to the setting down, in the carry mode; after the
  // metre's step the player stays at (137.5, 124.5) while it turns, until Z
  // starts the putting down.
  unsigned stepped = 0;
  for (const TraceLine& t : run.lines) {
    if (t.frame < box[0].frame || t.frame >= box[1].frame) continue;
    EXPECT_EQ(t.mode, kModePushBox) << t.frame;
    if (t.frame >= putDown) continue;
    EXPECT_NEAR(t.x, 137.5f, 0.01f) << t.frame;
    if (stepped == 0 && std::fabs(t.z - 124.5f) < 0.01f) stepped = t.frame;
    if (stepped != 0) {
      EXPECT_NEAR(t.z, 124.5f, 0.01f) << t.frame << ": moved while turning";
    }
  }
  ASSERT_NE(stepped, 0u) << "never carried the box a metre south";

  CameraAim before, after;
  ASSERT_TRUE(CameraAimAt(run.trace, stepped, &before));
  ASSERT_TRUE(CameraAimAt(run.trace, putDown, &after));
  EXPECT_LT(before.lookZ, before.feetZ - 2.0f) << "facing south with the box";
  EXPECT_NEAR(before.lookX, before.feetX, 0.5f);
  EXPECT_LT(after.lookX, after.feetX - 2.0f) << "facing west once turned";
  EXPECT_NEAR(after.lookZ, after.feetZ, 0.5f);
  EXPECT_EQ(run.lines.back().mode, kModeNormal);
}

// West of the thrower a box to lift (166, 0.5, 114.5) and, a metre beyond
// its south side, another fixed where it stands. The player runs south into
// the first, lifts it, and carries it a metre south, over the fixed box; Z
// then sets it on top of that box (not on the ground), and the box tells
// the one it comes to rest on.
TEST(SampleDiscTraversal, ThePlayerSetsTheLiftedBoxOnTopOfAnother) {
  const NoExitLeakScan noExitLeakScan;
  const TracedRun run = PlayRecording("box_stack.txt", 1100);
  ASSERT_EQ(run.status, 0) << run.log;
  EXPECT_EQ(TraversalTroubleIn(run.log), "") << run.log;
  const std::vector<Message> box = run.To("sample_stack_box");
  ASSERT_EQ(box.size(), 2u);
  EXPECT_EQ(box[0].message, NameId("sample_box_lifted"));
  EXPECT_EQ(box[1].message, NameId("sample_box_set_down"));
  const std::vector<Message> base = run.To("sample_stack_base");
  ASSERT_EQ(base.size(), 1u) << "the fixed box never had the lifted one on it";
  EXPECT_EQ(base[0].message, NameId("sample_box_stacked"));
  EXPECT_GT(base[0].frame, box[0].frame);
  EXPECT_LE(base[0].frame, box[1].frame) << "resting on it as the hands let go";

  // Carried a metre south from the stand point north of it, to the base's
  // north side; the player ends in the normal mode where it stood.
  float southmost = 1000.0f;
  for (const TraceLine& t : run.lines) {
    if (t.frame < box[0].frame || t.frame >= box[1].frame) continue;
    EXPECT_EQ(t.mode, kModePushBox) << t.frame;
    southmost = std::min(southmost, t.z);
  }
  EXPECT_NEAR(southmost, 114.5f, 0.01f) << "a metre carried";
  EXPECT_EQ(run.lines.back().mode, kModeNormal);
}

// On the rock west of the plaza (its top 2 m up, its south edge at z = 110)
// a box to lift stands a metre in from that edge (120.5, 2.5, 110.5). The
// player climbs the rock by its ledge, walks south to the box and lifts it,
// carries it a metre south, so that it is held out over the edge, and lets
// it go: the box is dropped from the hands (its state falling while the
// player still holds it, not set down) and tells the ground below, three
// metres under the hands, when it lands there; the player stays on the rock.
TEST(SampleDiscTraversal, ThePlayerDropsTheLiftedBoxOverTheRocksEdge) {
  const NoExitLeakScan noExitLeakScan;
  const TracedRun run = PlayRecording("box_drop.txt", 1600);
  ASSERT_EQ(run.status, 0) << run.log;
  EXPECT_EQ(TraversalTroubleIn(run.log), "") << run.log;
  const std::vector<Message> box = run.To("sample_drop_box");
  ASSERT_EQ(box.size(), 2u);
  EXPECT_EQ(box[0].message, NameId("sample_box_lifted"));
  EXPECT_EQ(box[1].message, NameId("sample_box_set_down"));
  std::vector<Message> lands;
  for (const Message& m : run.messages)
    if (m.message == NameId("sample_box_lands")) lands.push_back(m);
  ASSERT_EQ(lands.size(), 2u) << "the rock it stood on, then the ground it fell to";
  EXPECT_EQ(lands[0].container, NameId("sample_ledge_rock"));
  EXPECT_LT(lands[0].frame, box[0].frame);
  EXPECT_EQ(lands[1].container, NameId("sample_floor_1_1"));

  // Held in the push-box mode; let go where it stood at the edge, a metre
  // south of where it lifted the box, and the box falls from the hands.
  unsigned dropped = 0;
  for (const TraceLine& t : run.lines) {
    EXPECT_NE(t.pushBox, 3) << t.frame << ": a carried box does not tip";
    if (dropped == 0 && t.pushBox == 4) {
      dropped = t.frame;
      EXPECT_EQ(t.mode, kModePushBox) << t.frame;
      EXPECT_NEAR(t.z, 110.5f, 0.01f) << "at the edge";
      EXPECT_NEAR(t.y, 2.03f, 0.05f) << "on the rock";
    }
  }
  ASSERT_GT(dropped, box[0].frame) << "the box never fell from the hands";
  // Three metres from rest take a little over half a second; a box set down
  // tells what it rests on as the hands let it go.
  EXPECT_GT(lands[1].frame, dropped + 25) << "landed after a fall";
  EXPECT_EQ(run.lines.back().mode, kModeNormal);
  EXPECT_NEAR(run.lines.back().y, 2.03f, 0.05f) << "the player stays on the rock";
}

// The beam south of the lifted box runs six metres south from (136.5, 0, 120.5).
// Running onto its north end, the player is taken into the balance mode
// (the beam's script, told that the player came near, watches for the step
// onto an end and turns the mode on, held on the beam's spline path) and the
// stick walks it south along the beam at the script's speed of a metre a
// second, never leaving the beam's line. Past its south end the balance lets
// the player go, and it walks on south in the normal mode, on the ground.
TEST(SampleDiscTraversal, ThePlayerWalksTheBeamInTheBalanceModeAndStepsOffAtItsEnd) {
  const NoExitLeakScan noExitLeakScan;
  const TracedRun run = PlayRecording("beam_walk.txt", 1350);
  ASSERT_EQ(run.status, 0) << run.log;
  EXPECT_EQ(TraversalTroubleIn(run.log), "") << run.log;
  constexpr int kModeBalance = 10;
  constexpr float kBeamX = 136.5f, kBeamNorth = 120.5f, kBeamSouth = 114.5f;

  const std::vector<Message> near = run.To("sample_beam");
  ASSERT_FALSE(near.empty());
  EXPECT_EQ(near[0].message, NameId("sample_beam_near"));

  const TraceLine* first = nullptr;
  const TraceLine* last = nullptr;
  for (const TraceLine& t : run.lines) {
    if (t.mode != kModeBalance) {
      if (first != nullptr && last == nullptr) last = &t - 1;
      continue;
    }
    ASSERT_EQ(last, nullptr) << t.frame << ": balancing again after stepping off";
    EXPECT_NEAR(t.x, kBeamX, 0.01f) << t.frame << ": off the beam's line";
    EXPECT_GE(t.z, kBeamSouth - 0.06f) << t.frame << ": balancing past the south end";
    if (first != nullptr) {
      const float step = (&t - 1)->z - t.z;
      EXPECT_GE(step, -0.001f) << t.frame << ": walked back";
      EXPECT_LE(step, 1.0f / 60.0f + 0.002f) << t.frame << ": faster than the beam's walk";
    }
    if (first == nullptr) first = &t;
  }
  ASSERT_NE(first, nullptr) << "never in the balance mode";
  ASSERT_NE(last, nullptr) << "never let off the beam";
  EXPECT_GT(first->frame, near[0].frame);
  EXPECT_LE(first->z, kBeamNorth) << "taken on the beam";
  EXPECT_GT(first->z, kBeamNorth - 0.5f) << "taken at the beam's north end";
  const TraceLine& before = *(first - 1);
  EXPECT_LT(std::hypot(before.x - first->x, before.z - first->z), 0.2f) << "taken where it stepped";
  EXPECT_NEAR(last->z, kBeamSouth, 0.1f) << "let off at the south end";
  EXPECT_EQ(run.lines.back().mode, kModeNormal);
  EXPECT_LT(run.lines.back().z, kBeamSouth - 1.0f) << "walked on south";
  // The beam lies in the grass: off its end the player steps onto the
  // ground, neither thrown up nor sunk into it.
  for (const TraceLine* t = last; t != &run.lines.back() + 1; ++t) {
    EXPECT_LT(t->y, 0.1f) << t->frame << ": thrown up stepping off";
    EXPECT_GT(t->y, -0.05f) << t->frame << ": sunk stepping off";
  }
}

// The ways on and off the beam (beam_ways.txt): onto the north end, back off
// it, onto it again, off its side with the stick across it, then across its
// middle from the side. The beam takes the player only at its end, where it
// steps (no jump onto the line), lets it go at the end it walks off and at
// the side it steps to, and never holds it in the balance mode off the beam.
TEST(SampleDiscTraversal, TheBeamTakesThePlayerAtItsEndsOnlyAndLetsItGoAtItsEndsAndSides) {
  const NoExitLeakScan noExitLeakScan;
  const TracedRun run = PlayRecording("beam_ways.txt", 1275);
  ASSERT_EQ(run.status, 0) << run.log;
  EXPECT_EQ(TraversalTroubleIn(run.log), "") << run.log;
  constexpr int kModeBalance = 10;
  constexpr float kBeamX = 136.5f, kBeamNorth = 120.5f, kBeamSouth = 114.5f;
  ASSERT_GT(run.lines.size(), 1100u);

  // The spans in the balance mode, as [first, last] line indices.
  std::vector<std::pair<size_t, size_t>> spans;
  for (size_t i = 0; i < run.lines.size(); ++i) {
    const TraceLine& t = run.lines[i];
    if (i > 0) {
      const TraceLine& b = run.lines[i - 1];
      EXPECT_LT(std::hypot(t.x - b.x, t.z - b.z), 1.0f) << t.frame << ": moved a metre in a frame";
    }
    if (t.mode != kModeBalance) continue;
    EXPECT_NEAR(t.x, kBeamX, 0.01f) << t.frame << ": balancing off the beam's line";
    EXPECT_LE(t.z, kBeamNorth + 0.06f) << t.frame << ": balancing past the north end";
    EXPECT_GE(t.z, kBeamSouth - 0.06f) << t.frame << ": balancing past the south end";
    if (spans.empty() || spans.back().second + 1 != i) spans.emplace_back(i, i);
    spans.back().second = i;
  }
  ASSERT_EQ(spans.size(), 2u) << "taken twice at the north end, never from the side";
  for (const auto& [first, last] : spans) {
    SCOPED_TRACE(testing::Message() << "balance from frame " << run.lines[first].frame);
    EXPECT_GT(run.lines[first].z, kBeamNorth - 0.5f) << "taken at the north end";
    EXPECT_GT(run.lines[first - 1].z, run.lines[first].z) << "walking south onto it";
    ASSERT_LT(last + 30, run.lines.size());
    EXPECT_EQ(run.lines[last + 1].mode, kModeNormal);
  }
  // Back off the north end onto the ground; then off the east side.
  EXPECT_GT(run.lines[spans[0].second + 30].z, kBeamNorth + 0.3f) << "walked off the north end";
  EXPECT_LT(run.lines[spans[1].second].z, kBeamNorth - 0.3f) << "left along the beam, not at its end";
  EXPECT_GT(run.lines[spans[1].second + 30].x, kBeamX + 0.5f) << "stepped off the east side";
  // The last walk crosses the beam's line between its ends, from the east.
  const TraceLine& end = run.lines.back();
  EXPECT_LT(end.x, kBeamX - 1.0f);
  const auto crossing = std::find_if(run.lines.begin() + spans[1].second + 30, run.lines.end(),
                                     [&](const TraceLine& t) { return t.x < kBeamX; });
  ASSERT_NE(crossing, run.lines.end());
  EXPECT_GT(crossing->z, kBeamSouth + 0.5f);
  EXPECT_LT(crossing->z, kBeamNorth - 0.5f);
}

using brisvane_test::ReadSecondPlayerTrace;
using brisvane_test::SecondPlayerLine;

// The view at each frame of [from, to] of a play at the shooting stand: never
// the player manager's own rail camera (the city's camera there is the
// fixed one); the aim camera over the aiming player's shoulder, at least a
// metre over the ground; the city's camera looking at the players it
// follows (between them, with two), from behind them; and no jump of the
// eye back and forth (a cut, within a camera or to another, is one jump,
// and its first frame must already show its player). The first trouble, or
// "".
std::string StandViewTrouble(const std::vector<TraceLine>& p1, const std::vector<SecondPlayerLine>& p2, unsigned from,
                             unsigned to) {
  constexpr int kRail = 1, kFixed = 2, kAim = 3, kModeSlingshot = 7;
  const TraceLine* before = nullptr;
  unsigned lastJump = 0;
  for (const TraceLine& t : p1) {
    if (t.frame < from || t.frame > to) continue;
    const auto second = std::find_if(p2.begin(), p2.end(), [&](const SecondPlayerLine& l) { return l.frame == t.frame; });
    const bool two = second != p2.end() && second->mode >= 0;
    std::ostringstream trouble;
    trouble << "frame " << t.frame << ": ";
    if (t.camera == kRail) return trouble.str() + "the player manager's own camera";
    if (t.camera == kAim) {
      const bool firstAims = t.mode == kModeSlingshot;
      if (!firstAims && !(two && second->mode == kModeSlingshot)) return trouble.str() + "the aim camera, nobody aims";
      const float x = firstAims ? t.x : second->x, z = firstAims ? t.z : second->z;
      const float off = std::hypot(t.eyeX - x, t.eyeZ - z);
      if (off > 3.5f) {
        trouble << "the aim camera " << off << " m off its player";
        return trouble.str();
      }
      if (t.eyeY < 1.0f) {
        trouble << "the aim camera " << t.eyeY << " m over the ground";
        return trouble.str();
      }
    } else if (t.camera == kFixed) {
      // The point looked at lies 3 m ahead of the point followed, on the
      // line between the two players (or at the one).
      const float ax = t.x, az = t.z, bx = two ? second->x : t.x, bz = two ? second->z : t.z;
      const float dx = bx - ax, dz = bz - az, length = dx * dx + dz * dz;
      float k = length > 0.0f ? ((t.lookX - ax) * dx + (t.lookZ - az) * dz) / length : 0.0f;
      k = std::clamp(k, 0.0f, 1.0f);
      const float aside = std::hypot(t.lookX - (ax + k * dx), t.lookZ - (az + k * dz));
      if (aside > 5.0f) {
        trouble << "the city's camera looks " << aside << " m from its players";
        return trouble.str();
      }
      const float back = std::hypot(t.eyeX - t.lookX, t.eyeZ - t.lookZ);
      if (back > 11.0f) {
        trouble << "the city's camera " << back << " m from what it looks at";
        return trouble.str();
      }
    }
    if (before != nullptr && before->frame + 1 == t.frame) {
      const float jump = std::hypot(std::hypot(t.eyeX - before->eyeX, t.eyeZ - before->eyeZ), t.eyeY - before->eyeY);
      if (jump > 1.5f) {
        if (lastJump != 0 && t.frame < lastJump + 10) {
          trouble << "the eye jumped " << jump << " m, " << t.frame - lastJump << " frames after a jump";
          return trouble.str();
        }
        lastJump = t.frame;
      }
    }
    before = &t;
  }
  return "";
}

// The stand's line ("Press A to step off the stand.") in a mission trace:
// whether a subtitle line shows at the end of the frame.
bool LineShowsAt(const std::string& missionTrace, unsigned frame) {
  std::istringstream in(missionTrace);
  bool shows = false;
  for (std::string line; std::getline(in, line);) {
    std::istringstream fields(line);
    std::vector<std::string> f;
    for (std::string w; fields >> w;) f.push_back(w);
    if (f.size() < 13 || static_cast<unsigned>(std::stoul(f[0])) > frame) break;
    shows = f[11] != "-1";
  }
  return shows;
}

// The shooting stand east of the start (stand_leave.txt): taken up on the
// stand, the slingshot is put away by A before any shot, and the player walks
// off the stand; the view shows him at every frame of it (on the title).
TEST(SampleDiscTraversal, APutsTheStandsSlingshotAwayAndThePlayerWalksOff) {
  const NoExitLeakScan noExitLeakScan;
  const TracedRun run = PlayRecording("stand_leave.txt", 515);
  ASSERT_EQ(run.status, 0) << run.log;
  EXPECT_EQ(TraversalTroubleIn(run.log), "") << run.log;
  constexpr int kModeSlingshot = 7;
  const auto aiming = std::find_if(run.lines.begin(), run.lines.end(),
                                   [](const TraceLine& t) { return t.mode == kModeSlingshot; });
  ASSERT_NE(aiming, run.lines.end()) << "the stand never took up the slingshot";
  const unsigned press = FirstPress(run.lines, kButtonA, aiming->frame);
  ASSERT_NE(press, 0u);
  EXPECT_EQ(FirstPress(run.lines, kButtonB, aiming->frame), 0u) << "no shot";
  const auto back = std::find_if(aiming, run.lines.end(), [](const TraceLine& t) { return t.mode == kModeNormal; });
  ASSERT_NE(back, run.lines.end()) << "A did not leave the stand";
  EXPECT_GT(back->frame, press);
  EXPECT_LT(back->frame, press + 40) << "the slingshot is put away at once";
  EXPECT_GT(std::hypot(run.lines.back().x - aiming->x, run.lines.back().z - aiming->z), 2.0f) << "walked off";
  // From the step onto the stand (half a second before the slingshot) to
  // the walk off, each frame's view shows the player.
  EXPECT_EQ(StandViewTrouble(run.lines, {}, aiming->frame - 60, run.lines.back().frame), "");
}

}  // namespace

namespace {
// Every held mode outlasts whatever stops the game while the player holds
// it: the pause menu (whose panel shows a hero of its own turning), a save
// from it, the Home Button Menu, a pulled remote and the title's menu. After it the mode goes on where it stood and answers the
// stick and the buttons: on the beam the balance holds and the stick walks
// the player on along it and off its south end; with the box in the hands
// the stick walks the player on carrying it and B puts it away; on the
// shooting stand (in the hunt) the body stays in its aim, the stick turns the
// view and A puts the slingshot away (B's shot shows in no trace); hanging
// from the ledge (in the hunt) he hangs on, and the stick pulls him up onto
// the rock. On the title (the push box is the city's alone: no mission lets
// the player push) the title's menu opened while he hangs from the ledge or
// holds the push box, the stick leaning in it, leaves him as he was; after
// it the stick pulls him up onto the rock, or pushes the box on to the wall
// and Z lets go.
TEST(SampleDiscTraversal, EveryHeldModeOutlastsAPauseAndAnswersAfterIt) {
  const NoExitLeakScan noExitLeakScan;
  enum class Held { kBalance, kCarry, kStand, kLedge, kPush };
  enum class Where { kTitle, kErrand, kHunt };
  struct Case {
    const char* name;
    Held held;
    Where where;
    int at;  // the frame of the recording the lines come in before
    std::vector<std::string> lines;
    int frames;
    const char* language;
  };
  const std::vector<std::string> pause = {"1", "- *40", "1", "- *20"};
  // The title's menu with the stick leaning in it.
  const std::vector<std::string> leaning = {"1", "- stick=0,1 *40", "1", "- *20"};
  const std::vector<Case> cases = {
      {"the pause menu", Held::kBalance, Where::kErrand, 1600, pause, 2000, "en"},
      {"a save from the pause menu", Held::kBalance, Where::kErrand, 1600,
       {"1", "- *20", "down", "- *5", "down", "- *5", "down", "- *5", "a", "- *60", "a", "- *60", "a", "- *60", "1",
        "- *20"},
       2200, "de"},
      {"the Home Button Menu", Held::kBalance, Where::kErrand, 1600, {"home", "- *30", "b", "- *20"}, 2000, "en"},
      {"a pulled remote", Held::kBalance, Where::kErrand, 1600,
       {"disconnect=0 *60", "connect=0", "- *10", "a", "- *60"}, 2100, "de"},
      {"the title's menu", Held::kBalance, Where::kTitle, 950, pause, 1450, "en"},
      {"the pause menu, carrying", Held::kCarry, Where::kErrand, 1642, pause, 1900, "de"},
      {"the pause menu, on the stand", Held::kStand, Where::kHunt, 2536, pause, 2850, "de"},
      {"the pause menu, on the ledge", Held::kLedge, Where::kHunt, 2760, pause, 3000, "en"},
      {"the title's menu, on the ledge", Held::kLedge, Where::kTitle, 1070, leaning, 1300, "en"},
      {"the title's menu, pushing the box", Held::kPush, Where::kTitle, 905, leaning, 1300, "de"},
  };
  struct Play {
    std::unique_ptr<Program> program;
    std::string input, trace;
  };
  std::vector<Play> plays;
  for (const Case& c : cases) {
    std::vector<std::string> frames;
    switch (c.held) {
      case Held::kBalance: frames = RecordingFrames("beam_walk.txt"); break;
      case Held::kCarry: frames = RecordingFrames("box_carry.txt"); break;
      case Held::kStand: frames = TheStandInTheHunt(); break;
      case Held::kLedge:
        frames = c.where == Where::kHunt ? TheLedgeInTheHunt() : RecordingFrames("ledge_grab.txt");
        break;
      case Held::kPush: frames = RecordingFrames("box_push.txt"); break;
    }
    if (c.where == Where::kErrand) frames = InTheErrand(frames);
    std::vector<std::string> lines;
    for (const std::string& line : c.lines) {
      const std::vector<std::string> expanded = FrameLines(line);
      lines.insert(lines.end(), expanded.begin(), expanded.end());
    }
    frames.insert(frames.begin() + (c.at - 1), lines.begin(), lines.end());
    const std::string stem =
        testing::TempDir() + "held_" + std::to_string(getpid()) + "_" + std::to_string(plays.size());
    Play play{nullptr, stem + "_input.txt", stem + "_trace.txt"};
    {
      std::ofstream out(play.input);
      for (const std::string& f : frames) out << f << "\n";
    }
    play.program = std::make_unique<Program>(std::vector<std::string>{
        "--disc", BRISVANE_SAMPLE_DISC, "--headless", "--frames", std::to_string(c.frames), "--fixed-dt",
        "0.0166667", "--no-sound", "--language", c.language, "--input", play.input, "--player-trace", play.trace});
    plays.push_back(std::move(play));
  }
  constexpr int kModePutAway = 8, kModeSlingshot = 7, kModeBalance = 10;
  constexpr int kStateBalance = 18, kStateAiming = 16;
  constexpr unsigned kButton1 = 0x08000000;
  constexpr float kBeamX = 136.5f, kBeamSouth = 114.5f;
  const auto check = [&](const Case& c, Play& play) {
    ASSERT_EQ(play.program->Wait(), 0) << play.program->Err();
    EXPECT_EQ(TraversalTroubleIn(play.program->Err()), "");
    const std::vector<TraceLine> lines = ReadTrace(ReadFile(play.trace));
    std::remove(play.input.c_str());
    std::remove(play.trace.c_str());
    // The span the mode is held in, as [first, last] line indices.
    const auto holds = [&](const TraceLine& t) {
      switch (c.held) {
        case Held::kBalance: return t.mode == kModeBalance;
        case Held::kCarry: return t.carried != 0u && t.mode == kModeNormal;
        case Held::kStand: return t.mode == kModeSlingshot;
        case Held::kLedge: return t.mode == kModeLedge;
        case Held::kPush: return t.mode == kModePushBox;
      }
      return false;
    };
    const auto first = std::find_if(lines.begin(), lines.end(), holds);
    ASSERT_NE(first, lines.end()) << "never held the mode";
    const auto end = std::find_if_not(first, lines.end(), holds);
    ASSERT_NE(end, lines.end()) << "held the mode to the end of the play";
    // The break: on the title (whose world plays on behind its menu) the
    // menu's closing 1; elsewhere a stretch of more than 25 frames in which
    // the player stands where it stood, untraced while the game is paused
    // (the beam's walk never stands so long by itself).
    auto still = first;
    if (c.where == Where::kTitle && c.held != Held::kBalance) {
      // The menu opens at the first 1 (the trace shows no press while it is
      // open) and closes at the case's last.
      const auto opened = std::find_if(first, end, [&](const TraceLine& t) { return (t.pressed & kButton1) != 0u; });
      ASSERT_NE(opened, end) << "the menu did not come while the mode was held";
      std::vector<std::string> menu;
      for (const std::string& line : c.lines) {
        const std::vector<std::string> expanded = FrameLines(line);
        menu.insert(menu.end(), expanded.begin(), expanded.end());
      }
      const unsigned closed = opened->frame + static_cast<unsigned>(std::find(menu.rbegin(), menu.rend(), "1").base() -
                                                                    menu.begin() - 1);
      still = std::find_if(opened, end, [&](const TraceLine& t) { return t.frame >= closed; });
      ASSERT_NE(still, end) << "the mode let go behind the menu";
      // Nothing moved him behind the menu.
      const auto moved = std::find_if(opened, still + 1, [&](const TraceLine& t) {
        return std::hypot(t.x - opened->x, t.z - opened->z) > 0.02f || std::fabs(t.y - opened->y) > 0.02f;
      });
      EXPECT_EQ(moved, still + 1) << moved->frame << ": moved behind the menu";
    } else {
      for (auto t = first + 1; t != end && still == first; ++t) {
        const auto near = [&](const TraceLine& a) { return std::hypot(a.x - t->x, a.z - t->z) < 0.05f; };
        auto from = t - 1;
        while (from != first && near(*(from - 1))) --from;
        if (near(*from) && t->frame > from->frame + 25 &&
            (c.held == Held::kBalance || t->frame > (t - 1)->frame + 1)) {
          still = t;
        }
      }
      ASSERT_NE(still, first) << "the break did not come while the mode was held";
    }
    switch (c.held) {
      case Held::kBalance: {
        for (auto t = first; t != end; ++t) {
          EXPECT_EQ(t->state, kStateBalance) << t->frame << ": the body left its balance";
          EXPECT_NEAR(t->x, kBeamX, 0.01f) << t->frame;
        }
        EXPECT_LT((end - 1)->z, still->z - 1.0f) << "did not walk on along the beam after the break";
        EXPECT_NEAR((end - 1)->z, kBeamSouth, 0.1f) << "let go of before the south end";
        EXPECT_EQ(end->mode, kModeNormal);
        EXPECT_LT(lines.back().z, kBeamSouth - 1.0f) << "did not walk on south off the beam";
        break;
      }
      case Held::kCarry: {
        float walked = 0.0f;
        for (auto t = still + 1; t != end; ++t) walked += std::hypot(t->x - (t - 1)->x, t->z - (t - 1)->z);
        EXPECT_GT(walked, 1.0f) << "did not walk on carrying the box after the break";
        EXPECT_EQ(end->mode, kModePutAway) << end->frame << ": B did not put the box away";
        break;
      }
      case Held::kStand: {
        // The body aims from the hand-over (some frames after the mode) to
        // the A that puts the slingshot away.
        const unsigned a = FirstPress(lines, kButtonA, still->frame);
        const unsigned b = FirstPress(lines, kButtonB, still->frame);
        ASSERT_NE(a, 0u);
        ASSERT_NE(b, 0u);
        const auto left = std::find_if(first + 30, end, [&](const TraceLine& t) {
          return t.frame < a && t.state != kStateAiming;
        });
        EXPECT_EQ(left, end) << left->frame << ": the body left its aim";
        const auto at = [&](unsigned frame) {
          return *std::find_if(lines.begin(), lines.end(), [&](const TraceLine& t) { return t.frame >= frame; });
        };
        const TraceLine before = at(still->frame), turned = at(b);
        EXPECT_GT(std::hypot(turned.lookX - before.lookX, turned.lookZ - before.lookZ), 0.05f)
            << "the stick did not turn the view after the break";
        EXPECT_EQ(end->mode, kModeNormal);
        EXPECT_GE(end->frame, a);
        EXPECT_LT(end->frame, a + 60) << "A did not put the slingshot away";
        EXPECT_GT(std::hypot(lines.back().x - 212.0f, lines.back().z - 160.0f), 2.0f) << "did not walk off";
        break;
      }
      case Held::kLedge: {
        // He hangs till the stick after the break pulls him up onto the
        // rock's top (2 m).
        const auto fell = std::find_if(first, end, [](const TraceLine& t) { return t.state != kStateLedge; });
        EXPECT_EQ(fell, end) << fell->frame << ": the body let go of the ledge";
        EXPECT_GT(end->frame, still->frame + 10) << "pulled up behind the break";
        EXPECT_EQ(end->mode, kModeNormal);
        EXPECT_GT(lines.back().y, 1.5f) << "did not pull himself up after the menu";
        break;
      }
      case Held::kPush: {
        // The stick after the menu pushes the box on south to the wall; Z
        // lets go.
        EXPECT_LT((end - 1)->z, still->z - 0.5f) << "did not push the box on after the menu";
        EXPECT_EQ(end->mode, kModeNormal);
        break;
      }
    }
  };
  for (size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].name);
    check(cases[i], plays[i]);
  }
}

}  // namespace

namespace {

// The title's menu over the hero balancing on the beam (the title's world
// plays on behind it): its A chooses New game and nothing else; the hero
// stays on the beam, balancing, until the title's world goes.
TEST(SampleDiscTraversal, TheTitleMenusAChoosesNewGameAndLeavesTheBalanceAlone) {
  const NoExitLeakScan noExitLeakScan;
  std::vector<std::string> frames = RecordingFrames("beam_walk.txt");
  const std::vector<std::string> menu = {"1", "-", "a type=Hero\\n"};
  frames.insert(frames.begin() + 949, menu.begin(), menu.end());
  frames.resize(1100, "-");
  std::string input;
  for (const std::string& f : frames) input += f + "\n";
  const std::string path = testing::TempDir() + "title_menu_beam_" + std::to_string(getpid()) + ".txt";
  {
    std::ofstream out(path);
    out << input;
  }
  const TracedRun run = PlayInput(path, 1100);
  std::remove(path.c_str());
  ASSERT_EQ(run.status, 0) << run.log;
  constexpr int kModeBalance = 10, kStateBalance = 18;
  const unsigned press = FirstPress(run.lines, kButtonA);
  ASSERT_NE(press, 0u) << "no A";
  const auto at = std::find_if(run.lines.begin(), run.lines.end(), [&](const TraceLine& t) { return t.frame == press; });
  ASSERT_NE(at, run.lines.end());
  EXPECT_EQ((at - 1)->mode, kModeBalance) << "the menu opened over the balance";
  // The title's world ends a frame or so after the A; the new game's player
  // starts elsewhere.
  for (auto t = at; t != run.lines.end() && t->frame < press + 3 && std::fabs(t->x - at->x) < 1.0f; ++t) {
    EXPECT_EQ(t->mode, kModeBalance) << t->frame << ": the menu's A reached the hero";
    EXPECT_EQ(t->state, kStateBalance) << t->frame;
    EXPECT_NEAR(t->y, at->y, 0.01f) << t->frame << ": jumped";
  }
}

}  // namespace

namespace {

// The beam takes the player only when it steps onto an end on its feet:
// running south at the north end with A pressed (beam_walk.txt's frames),
// the player jumps and is never taken out of the air; wherever it comes down
// it is not balancing before its feet are back on the ground. Pressed 1.8 m
// short of the end (once, and again in the air for the double jump) it flies
// on over the end; pressed in the last 0.2 m before the end, while the
// jump's first frames are still low over the timber, the jump goes on too;
// and pressed in the very frame the feet step onto the end, it jumps off the
// beam at once.
TEST(SampleDiscTraversal, TheBeamTakesThePlayerOnItsFeetNotOutOfTheAir) {
  const NoExitLeakScan noExitLeakScan;
  constexpr int kModeBalance = 10;
  constexpr int kStateJump = 4, kStateAir = 3;
  constexpr float kBeamNorth = 120.5f;
  struct Case {
    const char* what;
    std::vector<int> presses;  // the recording's lines
    float shortOfEnd;          // how far short of the end the feet are in the first press's frame
  };
  // (The recording's run south reaches 1.8 m short of the north end at line
  // 839, and steps onto the end at 857, a tenth of a metre a frame.)
  const std::vector<Case> cases = {
      {"a jump 1.8 m short", {839}, 1.8f},
      {"a double jump 1.8 m short", {839, 851}, 1.8f},
      {"a jump in the last 0.2 m", {855}, 0.18f},
      {"a jump as the feet step onto the end", {857}, -0.02f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::string> frames = RecordingFrames("beam_walk.txt");
    for (const int frame : c.presses) frames[frame - 1] = "a" + frames[frame - 1].substr(1);
    frames.resize(1000, "-");
    const std::string path = testing::TempDir() + "beam_jump_" + std::to_string(getpid()) + ".txt";
    {
      std::ofstream out(path);
      for (const std::string& f : frames) out << f << "\n";
    }
    const TracedRun run = PlayInput(path, 1000);
    std::remove(path.c_str());
    ASSERT_EQ(run.status, 0) << run.log;
    EXPECT_EQ(TraversalTroubleIn(run.log), "") << run.log;
    const unsigned press = FirstPress(run.lines, kButtonA);
    ASSERT_NE(press, 0u);
    const auto jump = std::find_if(run.lines.begin(), run.lines.end(), [&](const TraceLine& t) { return t.frame == press; });
    ASSERT_NE(jump, run.lines.end());
    // Where the press came.
    EXPECT_NEAR(jump->z - kBeamNorth, c.shortOfEnd, 0.1f) << "pressed at z " << jump->z;
    // The jump goes on: high in the air within half a second.
    float highest = 0.0f;
    for (auto t = jump; t != run.lines.end() && t->frame < press + 30; ++t) highest = std::max(highest, t->y);
    EXPECT_GT(highest, 0.8f) << "the jump was eaten";
    if (c.shortOfEnd > 1.0f) {
      // Over the end, high in the air, the jump goes on.
      const auto over = std::find_if(jump, run.lines.end(), [&](const TraceLine& t) { return t.z < kBeamNorth; });
      ASSERT_NE(over, run.lines.end());
      EXPECT_GT(over->y, 0.8f) << "not over the end in the air";
    }
    for (auto t = jump; t != run.lines.end() && t->frame < press + 40; ++t) {
      EXPECT_NE(t->mode, kModeBalance) << t->frame << ": taken out of the air at y " << t->y;
    }
    for (auto t = jump + 1; t != run.lines.end(); ++t) {
      if (t->mode != kModeBalance || (t - 1)->mode == kModeBalance) continue;
      EXPECT_NE((t - 1)->state, kStateJump) << t->frame << ": taken out of a jump";
      EXPECT_NE((t - 1)->state, kStateAir) << t->frame << ": taken out of a fall";
      EXPECT_LT((t - 1)->y, 0.2f) << t->frame << ": taken out of the air";
    }
  }
}

}  // namespace

namespace {

// The lifted box carried in both hands (push box_lift.txt's box a metre west,
// then south) onto the beam's north end: the beam's script asks, the player
// who cannot balance refuses, and the box stays in the hands; a refusal the
// script expects is no script error on the terminal of a plain run, and its
// developer's line in the log reads as no failure (the random play flags
// every failure line of the log).
TEST(SampleDiscTraversal, TheBoxCarriedOntoTheBeamIsRefusedQuietly) {
  const NoExitLeakScan noExitLeakScan;
  std::vector<std::string> frames = RecordingFrames("box_lift.txt");
  frames.resize(900);  // the box lifted, before Z sets it down
  for (const char* line : {"- stick=-1,0 *100", "- *60", "- stick=1,0 *500"}) {
    const std::vector<std::string> expanded = FrameLines(line);
    frames.insert(frames.end(), expanded.begin(), expanded.end());
  }
  const std::string stem = testing::TempDir() + "beam_box_" + std::to_string(getpid());
  {
    std::ofstream out(stem + ".txt");
    for (const std::string& f : frames) out << f << "\n";
  }
  Program run({"--disc", BRISVANE_SAMPLE_DISC, "--headless", "--frames", "1700", "--fixed-dt", "0.0166667",
               "--no-sound", "--input", stem + ".txt", "--player-trace", stem + "_trace.txt", "--log", stem + ".log"},
              true, brisvane_test::Drawing::kReadFrames, brisvane_test::Saves::kOwnFolder,
              brisvane_test::Terminal::kAsThePlayerSeesIt);
  ASSERT_EQ(run.Wait(), 0) << run.Err();
  const std::vector<TraceLine> lines = ReadTrace(ReadFile(stem + "_trace.txt"));
  const std::string log = ReadFile(stem + ".log");
  for (const char* suffix : {".txt", "_trace.txt", ".log"}) std::remove((stem + suffix).c_str());
  EXPECT_EQ(run.Err().find("script error"), std::string::npos) << run.Err();
  EXPECT_EQ(TraversalTroubleIn(run.Err()), "");
  EXPECT_NE(log.find("player:balancemode()"), std::string::npos) << "the refusal's developer line is gone\n" << log;
  EXPECT_EQ(brisvane_test::FailureLinesIn(log), "");
  constexpr int kModePushBox = 4;
  const auto lifted = std::find_if(lines.begin(), lines.end(), [](const TraceLine& t) { return t.mode == kModePushBox; });
  ASSERT_NE(lifted, lines.end()) << "the box never lifted";
  const auto onEnd = std::find_if(lifted, lines.end(), [](const TraceLine& t) {
    return std::fabs(t.x - 136.5f) < 0.05f && t.z < 120.4f;
  });
  ASSERT_NE(onEnd, lines.end()) << "never carried onto the beam's north end";
  for (auto t = lifted; t != lines.end(); ++t) EXPECT_EQ(t->mode, kModePushBox) << t->frame << ": the box left the hands";
}

}  // namespace

namespace {

// The shooting stand (stand_leave.txt) with its A moved: at the frame the
// stand hands over the slingshot and at frames after it (while the slingshot
// is still being taken up too) A puts the slingshot away and gives the
// player back; an A while the stand holds the player still, before the hand
// over, lets him go without it. A first play finds the hand-over's frame.
// stand_leave.txt played as recorded: its lines, the index of its own A
// (which steps off), the frame in which the stand hands the slingshot over,
// and where the trace's frames lie against the recording's lines (line n,
// from 1, is frame n + shift).
struct StandHandOver {
  std::vector<std::string> frames;
  std::ptrdiff_t ownA = 0;
  unsigned handed = 0;
  int shift = 0;
};

void FindStandHandOver(StandHandOver* out) {
  constexpr int kModeSlingshot = 7;
  out->frames = RecordingFrames("stand_leave.txt");
  const auto own = std::find(out->frames.begin(), out->frames.end(), "a");
  ASSERT_NE(own, out->frames.end());
  out->ownA = own - out->frames.begin();
  const TracedRun first = PlayRecording("stand_leave.txt", 520);
  ASSERT_EQ(first.status, 0) << first.log;
  const auto handed = std::find_if(first.lines.begin(), first.lines.end(),
                                   [](const TraceLine& t) { return t.mode == kModeSlingshot; });
  ASSERT_NE(handed, first.lines.end());
  out->handed = handed->frame;
  out->shift = static_cast<int>(FirstPress(first.lines, kButtonA)) - static_cast<int>(out->ownA + 1);
}

TEST(SampleDiscTraversal, AnAAtAnyFrameOnTheStandLetsThePlayerGo) {
  const NoExitLeakScan noExitLeakScan;
  constexpr int kModeNormal = 0, kModeSlingshot = 7;
  StandHandOver stand;
  ASSERT_NO_FATAL_FAILURE(FindStandHandOver(&stand));
  const std::vector<std::string>& frames = stand.frames;
  const int shift = stand.shift;
  const std::vector<int> after = {-10, 0, 1, 3, 6, 10, 20};
  struct Play {
    std::unique_ptr<Program> program;
    std::string input, trace;
  };
  std::vector<Play> plays;
  for (const int k : after) {
    std::vector<std::string> moved = frames;
    moved[stand.ownA] = "-";
    const int line = static_cast<int>(stand.handed) + k - shift;  // from 1
    ASSERT_GT(line, 0);
    moved[line - 1] = "a" + moved[line - 1].substr(1);
    const std::string stem = testing::TempDir() + "stand_a_" + std::to_string(getpid()) + "_" + std::to_string(plays.size());
    Play play{nullptr, stem + ".txt", stem + "_trace.txt"};
    {
      std::ofstream out(play.input);
      for (const std::string& f : moved) out << f << "\n";
    }
    play.program = std::make_unique<Program>(std::vector<std::string>{
        "--disc", BRISVANE_SAMPLE_DISC, "--headless", "--frames", "520", "--fixed-dt", "0.0166667", "--no-sound",
        "--input", play.input, "--player-trace", play.trace});
    plays.push_back(std::move(play));
  }
  for (size_t i = 0; i < after.size(); ++i) {
    SCOPED_TRACE(testing::Message() << "A " << after[i] << " frames after the hand-over");
    ASSERT_EQ(plays[i].program->Wait(), 0) << plays[i].program->Err();
    EXPECT_EQ(TraversalTroubleIn(plays[i].program->Err()), "");
    const std::vector<TraceLine> lines = ReadTrace(ReadFile(plays[i].trace));
    std::remove(plays[i].input.c_str());
    std::remove(plays[i].trace.c_str());
    const unsigned press = FirstPress(lines, kButtonA);
    ASSERT_EQ(static_cast<int>(press), static_cast<int>(stand.handed) + after[i]);
    const auto aiming = std::find_if(lines.begin(), lines.end(), [](const TraceLine& t) { return t.mode == kModeSlingshot; });
    if (after[i] < 0) {
      EXPECT_EQ(aiming, lines.end()) << "the slingshot taken up after an A that let the player go";
    } else {
      ASSERT_NE(aiming, lines.end());
      const auto back = std::find_if(aiming, lines.end(), [](const TraceLine& t) { return t.mode == kModeNormal; });
      ASSERT_NE(back, lines.end()) << "held in the slingshot's aim for good";
      EXPECT_LT(back->frame, press + 60) << "the slingshot is put away at once";
    }
    EXPECT_GT(std::hypot(lines.back().x - 212.0f, lines.back().z - 160.0f), 2.0f) << "did not walk off the stand";
  }
}

}  // namespace

namespace {

// The title's menu opened over the stand's aim (stand_leave.txt, 1 a little
// after the hand-over): its presses are the menu's (down to Options, A, B
// back, B closing it); neither the stand's watch for A nor the slingshot
// hears them. The player aims on until the recording's own A puts the
// slingshot away.
TEST(SampleDiscTraversal, TheTitleMenusPressesDoNotReachTheStand) {
  const NoExitLeakScan noExitLeakScan;
  constexpr int kModeSlingshot = 7;
  std::vector<std::string> frames = RecordingFrames("stand_leave.txt");
  std::vector<std::string> menu = {"1"};
  for (const char* line : {"- *10", "down", "- *5", "down", "- *5", "a", "- *20", "b", "- *10", "b", "- *20"}) {
    const std::vector<std::string> expanded = FrameLines(line);
    menu.insert(menu.end(), expanded.begin(), expanded.end());
  }
  frames.insert(frames.begin() + 345, menu.begin(), menu.end());
  const std::string path = testing::TempDir() + "stand_menu_" + std::to_string(getpid()) + ".txt";
  {
    std::ofstream out(path);
    for (const std::string& f : frames) out << f << "\n";
  }
  const TracedRun run = PlayInput(path, 600);
  std::remove(path.c_str());
  ASSERT_EQ(run.status, 0) << run.log;
  // Under the menu the stand's watch for A is called without the
  // controller's table, and reads none.
  EXPECT_EQ(run.log.find("script error"), std::string::npos) << run.log;
  const auto aiming = std::find_if(run.lines.begin(), run.lines.end(),
                                   [](const TraceLine& t) { return t.mode == kModeSlingshot; });
  ASSERT_NE(aiming, run.lines.end());
  const unsigned opened = FirstPress(run.lines, 0x08000000);  // 1
  ASSERT_GT(opened, aiming->frame) << "the menu opened before the stand handed over the slingshot";
  unsigned lastA = 0;
  for (const TraceLine& t : run.lines) {
    if ((t.pressed & kButtonA) != 0u) lastA = t.frame;
  }
  ASSERT_GT(lastA, FirstPress(run.lines, kButtonA)) << "the menu's A and the recording's own";
  for (auto t = aiming; t != run.lines.end() && t->frame <= lastA; ++t) {
    EXPECT_EQ(t->mode, kModeSlingshot) << t->frame << ": a press of the menu reached the stand";
  }
  const auto back = std::find_if(aiming, run.lines.end(), [](const TraceLine& t) { return t.mode != kModeSlingshot; });
  ASSERT_NE(back, run.lines.end()) << "the recording's own A did not put the slingshot away";
  EXPECT_LT(back->frame, lastA + 40);
}

}  // namespace

namespace {

// The pause menu opened while the stand holds the player still, half-way
// through its wait before the slingshot (stand_leave.txt): the mission's
// camera update runs in every paused frame, and the stand's wait does not
// run on in them. The slingshot comes up the rest of the wait after the
// menu's B closes it, not in the frame it closes. A first play finds the
// hand-over's frame.
TEST(SampleDiscTraversal, TheStandsWaitStandsStillUnderAPause) {
  const NoExitLeakScan noExitLeakScan;
  constexpr int kModeSlingshot = 7;
  constexpr unsigned kButton1 = 0x08000000;
  constexpr int kPausedFrames = 120;
  constexpr int kWaitLeft = 15;  // of the stand's 30 frames
  StandHandOver stand;
  ASSERT_NO_FATAL_FAILURE(FindStandHandOver(&stand));
  std::vector<std::string>& frames = stand.frames;
  const int line = static_cast<int>(stand.handed) - kWaitLeft - stand.shift;  // from 1
  ASSERT_GT(line, 0);
  ASSERT_EQ(frames[line - 1].substr(0, 1), "-");
  frames[line - 1] = "1" + frames[line - 1].substr(1);
  std::vector<std::string> pause(kPausedFrames, "-");
  pause.push_back("b");
  frames.insert(frames.begin() + line, pause.begin(), pause.end());
  const std::string path = testing::TempDir() + "stand_pause_" + std::to_string(getpid()) + ".txt";
  {
    std::ofstream out(path);
    for (const std::string& f : frames) out << f << "\n";
  }
  const TracedRun run = PlayInput(path, 520 + kPausedFrames + 1);
  std::remove(path.c_str());
  ASSERT_EQ(run.status, 0) << run.log;
  EXPECT_EQ(run.log.find("script error"), std::string::npos) << run.log;
  const unsigned opened = FirstPress(run.lines, kButton1);
  ASSERT_EQ(static_cast<int>(opened), static_cast<int>(stand.handed) - kWaitLeft);
  // (The trace shows no press the menu takes.)
  const unsigned closed = opened + kPausedFrames + 1;
  const auto aiming = std::find_if(run.lines.begin(), run.lines.end(),
                                   [](const TraceLine& t) { return t.mode == kModeSlingshot; });
  ASSERT_NE(aiming, run.lines.end()) << "the slingshot never came up";
  EXPECT_GT(aiming->frame, closed + kWaitLeft / 2) << "the stand's wait ran on under the pause";
  EXPECT_LE(aiming->frame, closed + kWaitLeft + 5) << "the stand's wait did not go on after the pause";
}

}  // namespace

namespace {


// The shooting stand with two players in the hunt (stand_player2.txt and
// plays made from it): the stand takes the player who steps onto it, alone.
// Player 2 stepping on gets it (moved to its middle, held, then the
// slingshot) while player 1 stands and walks as he likes, and player 2's A
// puts the slingshot away, at the hand-over and in the frames after it too;
// player 1 on it is neither moved nor let go by player 2 walking onto it or
// joining beside it; neither player is moved by the other's step onto it;
// player 2 standing beside it is not taken when player 1 walks back onto it.
// At every frame from a step onto the stand to a while after the step off
// the view shows its players (StandViewTrouble: no frame of the player
// manager's own camera, the aim camera's first frame over the shoulder, no
// jump back and forth as a player is moved onto the stand 16 m from the
// other), and the line saying how to leave goes as its player leaves. A
// first play finds the frame of player 2's hand-over.
TEST(SampleDiscTraversal, TheStandTakesOnlyThePlayerWhoStepsOn) {
  const NoExitLeakScan noExitLeakScan;
  constexpr int kModeSlingshot = 7;
  constexpr float kStandX = 212.0f, kStandZ = 160.0f;
  // The recording's frames before player 2 walks on alone, and the line of
  // player 2's A.
  constexpr size_t kTogether = 2295;
  const std::vector<std::string> recording = RecordingFrames("stand_player2.txt");
  // (The last of player 2's A's: the first ones bring him in.)
  const auto ownA = std::find(recording.rbegin(), recording.rend(), "- p2=a");
  ASSERT_NE(ownA, recording.rend());
  const int ownALine = static_cast<int>(recording.rend() - ownA);
  const auto lines = [](std::initializer_list<const char*> text) {
    std::vector<std::string> out;
    for (const char* t : text) {
      const std::vector<std::string> f = FrameLines(t);
      out.insert(out.end(), f.begin(), f.end());
    }
    return out;
  };
  const auto then = [&](std::vector<std::string> head, const std::vector<std::string>& tail) {
    head.insert(head.end(), tail.begin(), tail.end());
    return head;
  };
  const std::vector<std::string> together(recording.begin(), recording.begin() + kTogether);
  // The same walk east with no second remote: player 1 alone.
  std::vector<std::string> alone = together;
  for (std::string& f : alone) {
    if (f.find("connect=1") != std::string::npos || f.find("p2=") != std::string::npos) f = "-";
    if (const size_t at = f.find(" p2stick="); at != std::string::npos) f.erase(at, f.find(' ', at + 1) - at);
  }
  enum class Kind { kPlayer2On, kPlayer1OnPlayer2Walks, kPlayer2JoinsBeside, kPlayer2AAfterHandOver, kPlayer1Back };
  struct Case {
    const char* name;
    Kind kind;
    std::vector<std::string> frames;
    int frames_to_play;
    const char* language;
    int after = 0;  // the frames after the hand-over player 2's A comes in
  };
  std::vector<Case> cases = {
      {"player 2 steps on and off with A", Kind::kPlayer2On, recording, 2850, "en"},
      {"player 1 on the stand, player 2 walks onto it", Kind::kPlayer1OnPlayer2Walks,
       then(together, lines({"- stick=0.3,0.95 *140", "- *100", "- p2stick=0.3,0.95 *140", "- *100"})), 2800, "de"},
      {"player 2 joins beside player 1 on the stand", Kind::kPlayer2JoinsBeside,
       then(alone, lines({"- stick=0.3,0.95 *160", "- *60", "- connect=1 *30", "- p2=a *2", "- *300", "a",
                          "- stick=0,-1 *90", "- *30", "- p2stick=1,0 *70", "- *30", "- p2stick=-1,0 *70", "- *100"})),
       3370, "en"},
      // (He turns back at once: standing still, the view the two share
      // would swing round him, and the stick's forward with it.)
      {"player 2 stands beside the stand, player 1 walks back onto it", Kind::kPlayer1Back,
       then(alone, lines({"- stick=0.3,0.95 *160", "- *60", "- connect=1 *30", "- p2=a *2", "- *300", "a",
                          "- stick=0,-1 *90", "- *2", "- stick=0,1 *110", "- *60"})),
       3140, "de"},
  };
  struct Play {
    std::unique_ptr<Program> program;
    std::string input, trace, missions;
  };
  const auto start = [&](const Case& c, size_t i) {
    const std::string stem = testing::TempDir() + "stand2_" + std::to_string(getpid()) + "_" + std::to_string(i);
    Play play{nullptr, stem + ".txt", stem + "_trace.txt", stem + "_missions.txt"};
    {
      std::ofstream out(play.input);
      for (const std::string& f : c.frames) out << f << "\n";
    }
    play.program = std::make_unique<Program>(std::vector<std::string>{
        "--disc", BRISVANE_SAMPLE_DISC, "--headless", "--frames", std::to_string(c.frames_to_play), "--fixed-dt",
        "0.0166667", "--no-sound", "--language", c.language, "--input", play.input, "--player-trace", play.trace,
        "--mission-trace", play.missions});
    return play;
  };
  struct Run {
    std::vector<TraceLine> p1;
    std::vector<SecondPlayerLine> p2;
    std::string missions;
  };
  const auto finish = [](Play& play) {
    EXPECT_EQ(play.program->Wait(), 0) << play.program->Err();
    EXPECT_EQ(TraversalTroubleIn(play.program->Err()), "");
    const std::string text = ReadFile(play.trace);
    Run run{ReadTrace(text), ReadSecondPlayerTrace(text), ReadFile(play.missions)};
    for (const std::string* file : {&play.input, &play.trace, &play.missions}) std::remove(file->c_str());
    return run;
  };
  std::vector<Play> plays;
  for (size_t i = 0; i < cases.size(); ++i) plays.push_back(start(cases[i], i));
  // Player 2's hand-over in the first play, and the A's place after it.
  const Run first = finish(plays[0]);
  const auto handed = std::find_if(first.p2.begin(), first.p2.end(),
                                   [](const SecondPlayerLine& t) { return t.mode == kModeSlingshot; });
  EXPECT_NE(handed, first.p2.end()) << "the stand never handed player 2 the slingshot";
  const auto firstA = std::find_if(handed, first.p2.end(), [](const SecondPlayerLine& t) { return (t.pressed & kButtonA) != 0u; });
  const int shift = firstA != first.p2.end() ? static_cast<int>(firstA->frame) - ownALine : 0;
  for (const int k : {0, 2}) {
    if (firstA == first.p2.end()) break;
    std::vector<std::string> moved = recording;
    moved[ownALine - 1] = "-";
    moved[static_cast<int>(handed->frame) + k - shift - 1] = "- p2=a";
    cases.push_back({"player 2's A just after the hand-over", Kind::kPlayer2AAfterHandOver, moved, 2850, "en", k});
    plays.push_back(start(cases.back(), cases.size() - 1));
  }
  // Each case's checks (an assertion ends that case alone).
  const auto check = [&](const Case& c, const Run& run) {
    ASSERT_FALSE(run.p1.empty());
    // Player 1's line of a frame (the last before it when untraced).
    const auto p1At = [&](unsigned frame) {
      auto t = std::upper_bound(run.p1.begin(), run.p1.end(), frame,
                                [](unsigned f, const TraceLine& l) { return f < l.frame; });
      return t == run.p1.begin() ? *t : *(t - 1);
    };
    const auto p1Held = std::find_if(run.p1.begin(), run.p1.end(), [](const TraceLine& t) { return t.mode == kModeSlingshot; });
    const auto p2Held = std::find_if(run.p2.begin(), run.p2.end(), [](const SecondPlayerLine& t) { return t.mode == kModeSlingshot; });
    // A player moved more than half a metre in a frame was moved by the stand.
    const auto p2Jumps = [&](unsigned from, unsigned to) {
      for (size_t j = 1; j < run.p2.size(); ++j) {
        const SecondPlayerLine &a = run.p2[j - 1], &b = run.p2[j];
        if (b.frame < from || b.frame > to || a.mode < 0 || b.frame != a.frame + 1) continue;
        if (std::hypot(b.x - a.x, b.z - a.z) > 0.5f) return b.frame;
      }
      return 0u;
    };
    if (c.kind == Kind::kPlayer2On || c.kind == Kind::kPlayer2AAfterHandOver) {
      ASSERT_NE(p2Held, run.p2.end()) << "the stand never took player 2";
      EXPECT_NEAR(p2Held->x, kStandX, 0.3f);
      EXPECT_NEAR(p2Held->z, kStandZ, 0.3f);
      EXPECT_EQ(p1Held, run.p1.end()) << "player 1 was given the stand";
      // Player 1 stood where he stopped as player 2 stepped on, not moved.
      const TraceLine before = p1At(p2Held->frame - 40), after = p1At(p2Held->frame);
      EXPECT_LT(std::hypot(after.x - before.x, after.z - before.z), 0.05f) << "player 1 moved by player 2's step on";
      for (const TraceLine& t : run.p1) EXPECT_EQ(t.mode, kModeNormal) << t.frame;
      const auto a = std::find_if(p2Held, run.p2.end(), [](const SecondPlayerLine& t) { return (t.pressed & kButtonA) != 0u; });
      ASSERT_NE(a, run.p2.end());
      if (c.kind == Kind::kPlayer2AAfterHandOver) {
        EXPECT_EQ(a->frame, p2Held->frame + c.after);
      }
      const auto back = std::find_if(a, run.p2.end(), [](const SecondPlayerLine& t) { return t.mode == kModeNormal; });
      ASSERT_NE(back, run.p2.end()) << "player 2 held in the slingshot's aim for good";
      EXPECT_LT(back->frame, a->frame + 60) << "player 2's A did not put the slingshot away";
      // (An A at the hand-over puts the slingshot away as the aim camera
      // takes the view, under the fade's black: those plays are looked at
      // from the step off.)
      const unsigned viewFrom = c.kind == Kind::kPlayer2On ? p2Held->frame - 40 : back->frame - 1;
      EXPECT_EQ(StandViewTrouble(run.p1, run.p2, viewFrom, back->frame + 60), "");
      if (c.kind == Kind::kPlayer2On) {
        EXPECT_TRUE(LineShowsAt(run.missions, p2Held->frame + 10)) << "no line saying how to leave";
      }
      EXPECT_FALSE(LineShowsAt(run.missions, back->frame + 2)) << "the line stays after its player left";
      if (c.kind == Kind::kPlayer2On) {
        // The aim camera looks over player 2's shoulder once the view has
        // come to it.
        const TraceLine aimed = p1At(p2Held->frame + 40);
        EXPECT_LT(std::hypot(aimed.eyeX - p2Held->x, aimed.eyeZ - p2Held->z), 3.0f) << "the view is not player 2's aim";
        // While player 2 aimed, player 1 walked as he liked.
        const TraceLine from = p1At(p2Held->frame), to = p1At(a->frame);
        EXPECT_GT(std::hypot(to.x - from.x, to.z - from.z), 2.0f) << "player 1 did not walk while player 2 aimed";
      }
      EXPECT_GT(std::hypot(run.p2.back().x - kStandX, run.p2.back().z - kStandZ), 2.0f)
          << "player 2 did not walk off the stand";
    } else {
      ASSERT_NE(p1Held, run.p1.end()) << "the stand never took player 1";
      // Player 1's own A (in the join's plays) lets him go; till then he aims.
      const unsigned p1A = FirstPress(run.p1, kButtonA, p1Held->frame);
      const unsigned p1Left = p1A != 0u ? p1A : run.p1.back().frame + 1;
      EXPECT_EQ(StandViewTrouble(run.p1, run.p2, p1Held->frame - 40, std::min(p1Left + 60, run.p1.back().frame)), "");
      EXPECT_TRUE(LineShowsAt(run.missions, p1Held->frame + 10)) << "no line saying how to leave";
      if (p1A != 0u) {
        const auto back = std::find_if(p1Held, run.p1.end(), [&](const TraceLine& t) {
          return t.frame > p1A && t.mode == kModeNormal;
        });
        ASSERT_NE(back, run.p1.end()) << "player 1's A did not let him go";
        EXPECT_FALSE(LineShowsAt(run.missions, back->frame + 2)) << "the line stays after its player left";
      }
      for (auto t = p1Held; t != run.p1.end() && t->frame < p1Left; ++t) {
        EXPECT_EQ(t->mode, kModeSlingshot) << t->frame << ": player 1 let go of by player 2";
        EXPECT_LT(std::hypot(t->x - p1Held->x, t->z - p1Held->z), 0.05f) << t->frame << ": player 1 moved";
      }
      ASSERT_FALSE(run.p2.empty());
      EXPECT_TRUE(p2Held == run.p2.end() || p2Held->frame > p1Left)
          << "player 2 was given the stand while player 1 had it";
      // The stand took player 1 some 30 frames before the slingshot; player 2
      // was not moved by it, nor by his own walk onto the taken stand.
      EXPECT_EQ(p2Jumps(p1Held->frame - 40, p1Left), 0u) << "player 2 moved by the stand";
      if (c.kind == Kind::kPlayer1OnPlayer2Walks) {
        const SecondPlayerLine& last = run.p2.back();
        EXPECT_LT(std::hypot(last.x - kStandX, last.z - kStandZ), 6.0f) << "player 2 did not walk up to the stand";
      } else if (c.kind == Kind::kPlayer1Back) {
        // Player 1 stepped off, walked away and back onto it: the stand
        // takes him again, not player 2, who stands beside it all along.
        EXPECT_EQ(p2Held, run.p2.end()) << "player 2 standing beside the stand was given it";
        const auto again = std::find_if(run.p1.begin(), run.p1.end(), [&](const TraceLine& t) {
          return t.frame > p1Left + 60 && t.mode == kModeSlingshot;
        });
        ASSERT_NE(again, run.p1.end()) << "player 1 walking back onto the stand was not taken";
        const auto stood = std::find_if(run.p2.begin(), run.p2.end(), [&](const SecondPlayerLine& t) { return t.frame == p1Left; });
        ASSERT_NE(stood, run.p2.end());
        EXPECT_LT(std::hypot(stood->x - kStandX, stood->z - kStandZ), 3.0f) << "player 2 not beside the stand";
        EXPECT_EQ(p2Jumps(p1Left, run.p2.back().frame), 0u) << "player 2 moved by the stand";
        EXPECT_EQ(StandViewTrouble(run.p1, run.p2, again->frame - 70, run.p1.back().frame), "");
      } else {
        const auto joined = std::find_if(run.p2.begin(), run.p2.end(), [](const SecondPlayerLine& t) { return t.mode >= 0; });
        ASSERT_NE(joined, run.p2.end()) << "player 2 never joined";
        EXPECT_GT(joined->frame, p1Held->frame) << "player 2 joined before the stand took player 1";
        EXPECT_LT(std::hypot(joined->x - kStandX, joined->z - kStandZ), 3.0f) << "player 2 joined away from the stand";
        // Player 1 gone, player 2 steps off the stand and onto it again: now
        // it takes him.
        ASSERT_NE(p1A, 0u);
        ASSERT_NE(p2Held, run.p2.end()) << "player 2 stepping onto the stand player 1 left was not taken";
        EXPECT_NEAR(p2Held->x, kStandX, 0.3f);
        EXPECT_NEAR(p2Held->z, kStandZ, 0.3f);
        EXPECT_GT(std::hypot(p1At(p2Held->frame).x - kStandX, p1At(p2Held->frame).z - kStandZ), 6.0f);
      }
    }
  };
  for (size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(testing::Message() << cases[i].name << " " << cases[i].after);
    check(cases[i], i == 0 ? first : finish(plays[i]));
  }
}

}  // namespace
