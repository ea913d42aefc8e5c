// Steering on the title, played by the real program: the stick held in each
// of its eight directions walks the hero that way as the player saw it when
// the stick went over, and the camera follows him instead of circling him.
// The city's follow camera trails the hero; held rigidly behind his facing
// it swung round as he turned and the stick, read relative to it, turned
// with it: sideways spun him on the spot and back never took a step. Let
// go, the view comes round behind him without passing through him or the
// city's wall, and a zone's view does not flicker at the zone's edge. The
// view never comes into him: against a solid it rises over him, and at rest
// it settles exactly behind him or, where a solid stands there, beside him.
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "tests/game/citygolden.h"
#include "tests/game/playertracelines.h"
#include "tests/game/program.h"

namespace {

using brisvane_test::Program;
using brisvane_test::ReadFile;
using brisvane_test::ReadTrace;
using brisvane_test::TraceLine;

// The title's world has its player from about frame 100 of the run: the
// recordings stand still for kStill frames, hold the stick for two seconds
// and let go, and the run goes on until the hero and the camera have come to
// rest. The recording's first line comes some frames into the run, so the
// moves are measured from the hero standing at kStill to him standing at the
// end.
constexpr unsigned kStill = 120;
constexpr unsigned kHeld = 120;
constexpr unsigned kRest = 60;

struct Ground {
  float x = 0, z = 0;
};

Ground Feet(const TraceLine& t) { return {t.x, t.z}; }
Ground Eye(const TraceLine& t) { return {t.eyeX, t.eyeZ}; }
float Dot(Ground a, Ground b) { return a.x * b.x + a.z * b.z; }
Ground Minus(Ground a, Ground b) { return {a.x - b.x, a.z - b.z}; }
float Length(Ground a) { return std::sqrt(Dot(a, a)); }

// Where the stick points on the ground as the player sees it in the frame of
// the line: up is where the camera looks, right is to its right.
Ground AsSeen(const TraceLine& t, float stickX, float stickY) {
  Ground forward = Minus({t.lookX, t.lookZ}, Eye(t));
  const float length = Length(forward);
  forward = {forward.x / length, forward.z / length};
  const Ground right{-forward.z, forward.x};
  const Ground d{stickX * right.x + stickY * forward.x, stickX * right.z + stickY * forward.z};
  const float dl = Length(d);
  return {d.x / dl, d.z / dl};
}

// The last frame in which the feet moved: the stick was let go then.
unsigned LastStep(const std::vector<TraceLine>& lines) {
  unsigned last = 0;
  for (size_t i = 1; i < lines.size(); ++i) {
    if (Length(Minus(Feet(lines[i]), Feet(lines[i - 1]))) > 0.001f) last = lines[i].frame;
  }
  return last;
}

// How far a point of the lines walks from the frame `from` to the frame `to`.
template <typename F>
float PathLength(const std::vector<TraceLine>& lines, unsigned from, unsigned to, F point) {
  float length = 0;
  for (size_t i = 1; i < lines.size(); ++i) {
    if (lines[i].frame > from && lines[i].frame <= to) length += Length(Minus(point(lines[i]), point(lines[i - 1])));
  }
  return length;
}

const TraceLine* At(const std::vector<TraceLine>& lines, unsigned frame) {
  for (const TraceLine& t : lines) {
    if (t.frame == frame) return &t;
  }
  return nullptr;
}

// How the follow camera showed the hero over the frames from `from` on in
// which it had the view: the nearest its eye came to his chest (1.2 m over
// his feet), the most it moved in a frame, and the widest angle between the
// way it looked and the way to his chest (he is in the picture within about
// 25 degrees).
struct Showing {
  float nearest = 1e9f, widestMove = 0, widestOff = 0;
  unsigned nearestAt = 0, moveAt = 0, offAt = 0;
};

Showing ShowingOf(const std::vector<TraceLine>& lines, unsigned from) {
  Showing s;
  const TraceLine* last = nullptr;
  for (const TraceLine& t : lines) {
    if (t.frame < from || t.camera != 2) {
      last = nullptr;
      continue;
    }
    const float cx = t.x - t.eyeX, cy = t.y + 1.2f - t.eyeY, cz = t.z - t.eyeZ;
    const float toChest = std::sqrt(cx * cx + cy * cy + cz * cz);
    if (toChest < s.nearest) {
      s.nearest = toChest;
      s.nearestAt = t.frame;
    }
    const float lx = t.lookX - t.eyeX, ly = t.lookY - t.eyeY, lz = t.lookZ - t.eyeZ;
    const float looking = std::sqrt(lx * lx + ly * ly + lz * lz);
    if (toChest > 0.0f && looking > 0.0f) {
      const float off = std::acos(std::clamp((cx * lx + cy * ly + cz * lz) / (toChest * looking), -1.0f, 1.0f));
      if (off > s.widestOff) {
        s.widestOff = off;
        s.offAt = t.frame;
      }
    }
    if (last != nullptr) {
      const float mx = t.eyeX - last->eyeX, my = t.eyeY - last->eyeY, mz = t.eyeZ - last->eyeZ;
      const float move = std::sqrt(mx * mx + my * my + mz * mz);
      if (move > s.widestMove) {
        s.widestMove = move;
        s.moveAt = t.frame;
      }
    }
    last = &t;
  }
  return s;
}

// The eye never within a metre of his chest, never a lurch of a metre in a
// frame, and he is always in the picture.
void ExpectShown(const std::vector<TraceLine>& lines, unsigned from) {
  const Showing s = ShowingOf(lines, from);
  EXPECT_GT(s.nearest, 1.0f) << "frame " << s.nearestAt << ": the eye " << s.nearest << " m from his chest";
  EXPECT_LT(s.widestMove, 1.0f) << "frame " << s.moveAt << ": the eye moved " << s.widestMove << " m in a frame";
  EXPECT_LT(s.widestOff, 0.45f) << "frame " << s.offAt << ": he is " << s.widestOff << " rad off the view's middle";
}

// One run of the title with a recording written for it.
class TitleRun {
 public:
  TitleRun(const std::string& name, const std::string& recording, unsigned frames,
           const std::vector<std::string>& more = {}) {
    const std::string stem = testing::TempDir() + "steering_" + name + "_" + std::to_string(getpid());
    mInput = stem + ".txt";
    mTrace = stem + "_trace.txt";
    std::ofstream(mInput) << recording;
    std::vector<std::string> args = {"--disc",      BRISVANE_SAMPLE_DISC, "--headless", "--frames",
                                     std::to_string(frames), "--fixed-dt", "0.0166667", "--no-sound",
                                     "--input",     mInput,               "--player-trace", mTrace};
    args.insert(args.end(), more.begin(), more.end());
    mRun = std::make_unique<Program>(args);
  }
  ~TitleRun() {
    std::remove(mInput.c_str());
    std::remove(mTrace.c_str());
  }
  std::vector<TraceLine> Lines() {
    EXPECT_EQ(mRun->Wait(), 0) << mRun->Err();
    return ReadTrace(ReadFile(mTrace));
  }

 private:
  std::string mInput, mTrace;
  std::unique_ptr<Program> mRun;
};

std::string Still(unsigned frames) { return "- *" + std::to_string(frames) + "\n"; }
std::string Stick(float x, float y, unsigned frames) {
  char line[64];
  std::snprintf(line, sizeof line, "- stick=%.3f,%.3f *%u\n", x, y, frames);
  return line;
}

struct Direction {
  const char* name;
  float x, y;
};

// The feet cover more than a metre in the direction the stick pointed as
// seen at the start, and while the stick is held the camera's eye goes less
// far than the feet: a camera circling the hero travels far while he turns
// on the spot. (Once he stands with the stick let go, the view may settle
// behind him.)
TEST(SampleDiscSteering, EachDirectionOfTheStickWalksTheHeroThatWayAsSeenAndTheCameraFollows) {
  const Direction directions[] = {
      {"forward", 0, 1},         {"back", 0, -1},          {"left", -1, 0},         {"right", 1, 0},
      {"forward_left", -0.7f, 0.7f}, {"forward_right", 0.7f, 0.7f}, {"back_left", -0.7f, -0.7f},
      {"back_right", 0.7f, -0.7f},
  };
  std::vector<std::unique_ptr<TitleRun>> runs;
  for (const Direction& d : directions) {
    runs.push_back(
        std::make_unique<TitleRun>(d.name, Still(kStill) + Stick(d.x, d.y, kHeld), kStill + kHeld + kRest));
  }
  for (size_t i = 0; i < runs.size(); ++i) {
    const Direction& d = directions[i];
    SCOPED_TRACE(d.name);
    const std::vector<TraceLine> lines = runs[i]->Lines();
    const TraceLine* start = At(lines, kStill);
    ASSERT_TRUE(start != nullptr) << "no player on the title";
    const TraceLine& end = lines.back();
    const Ground moved = Minus(Feet(end), Feet(*start));
    EXPECT_GT(Dot(moved, AsSeen(*start, d.x, d.y)), 1.0f)
        << "moved " << moved.x << ", " << moved.z << " from " << start->x << ", " << start->z;
    const unsigned walked = std::max(LastStep(lines), kStill + kHeld);
    const float feet = PathLength(lines, kStill, walked, Feet);
    const float eye = PathLength(lines, kStill, walked, Eye);
    EXPECT_LT(eye, 1.5f * feet) << "the camera went " << eye << " m, the feet " << feet << " m";
  }
}

// Walking forward, the stick pulled back: the hero turns and walks back
// toward the camera, which backs away in front of him instead of swinging
// round. Walking straight ahead the camera trails behind him, so back as
// seen at the turn is back as seen at the start. Let go, he stands facing
// the camera, and the view comes round behind him: swinging round him at
// its distance, a little each frame, never cutting over his head (a straight
// line from in front of him to behind him passes a few centimetres from his
// upright line and turns the view half round in a frame).
TEST(SampleDiscSteering, PullingTheStickBackWhileWalkingWalksTheHeroTowardTheCamera) {
  constexpr unsigned kForward = 60;
  constexpr unsigned kSettle = 150;
  TitleRun run("turn", Still(kStill) + Stick(0, 1, kForward) + Stick(0, -1, kHeld),
               kStill + kForward + kHeld + kSettle);
  const std::vector<TraceLine> lines = run.Lines();
  const TraceLine* start = At(lines, kStill);
  ASSERT_TRUE(start != nullptr) << "no player on the title";
  const Ground forward = AsSeen(*start, 0, 1);
  float farthest = 0;
  for (const TraceLine& t : lines) farthest = std::max(farthest, Dot(Minus(Feet(t), Feet(*start)), forward));
  EXPECT_GT(farthest, 2.0f) << "walked forward first";
  const float backFromThere = farthest - Dot(Minus(Feet(lines.back()), Feet(*start)), forward);
  EXPECT_GT(backFromThere, 3.0f) << "walked back toward the camera";
  const unsigned walked = LastStep(lines);
  EXPECT_LT(PathLength(lines, kStill, walked, Eye), 1.5f * PathLength(lines, kStill, walked, Feet));
  const TraceLine* stopped = At(lines, walked);
  const TraceLine* before = At(lines, walked - 10);
  ASSERT_TRUE(stopped != nullptr && before != nullptr);
  EXPECT_GT(Dot(AsSeen(*stopped, 0, 1), forward), 0.95f) << "the camera still looks the way it did";

  // From the stick let go to the end.
  float nearest = 1e9f, widest = 0;
  unsigned nearestAt = 0, widestAt = 0;
  const TraceLine* last = nullptr;
  for (const TraceLine& t : lines) {
    if (t.frame < kStill + kForward + kHeld) continue;
    const Ground fromFeet = Minus(Eye(t), Feet(t));
    if (Length(fromFeet) < nearest) {
      nearest = Length(fromFeet);
      nearestAt = t.frame;
    }
    if (last != nullptr) {
      const Ground was = Minus(Eye(*last), Feet(*last));
      const float turn = std::acos(std::clamp(Dot(was, fromFeet) / (Length(was) * Length(fromFeet)), -1.0f, 1.0f));
      if (turn > widest) {
        widest = turn;
        widestAt = t.frame;
      }
    }
    last = &t;
  }
  EXPECT_GT(nearest, 1.0f) << "frame " << nearestAt << ": the eye " << nearest << " m from his upright line";
  EXPECT_LT(widest, 0.2f) << "frame " << widestAt << ": the view turned " << widest << " rad round him";
  Ground walkedBack = Minus(Feet(*stopped), Feet(*before));
  walkedBack = {walkedBack.x / Length(walkedBack), walkedBack.z / Length(walkedBack)};
  EXPECT_LT(Dot(Minus(Eye(lines.back()), Feet(lines.back())), walkedBack), -5.0f) << "settled behind him";
}

// The hero runs east from the start to the city's wall (round the rock in
// the east block), turns round and takes a step back from it, and lets go:
// standing with his back to the wall he has the view settle behind him, and
// the line from him to where it would settle passes through the wall: the
// eye comes to a stop in front of the wall, inside the city, instead of on
// the wall's far side showing nothing but its outer face.
TEST(SampleDiscSteering, WithHisBackToTheCitysWallTheViewSettlesInsideTheCity) {
  constexpr float kWallInside = 299.0f;  // the east wall's inner face
  constexpr unsigned kSettle = 150;
  const std::string recording = Still(100) + Stick(0, 1, 600) + Stick(-0.5f, 0.866f, 60) + Stick(0, 1, 500) +
                                Stick(0, -1, 18);
  TitleRun run("wall", recording, 100 + 600 + 60 + 500 + 18 + kSettle);
  const std::vector<TraceLine> lines = run.Lines();
  ASSERT_GT(lines.size(), kSettle);
  const TraceLine& end = lines.back();
  ASSERT_GT(end.x, kWallInside - 2.5f) << "did not come to the wall";
  ASSERT_LT(end.x, kWallInside - 1.0f) << "did not step back from it";
  float farthest = 0;
  unsigned farthestAt = 0;
  for (size_t i = lines.size() - 30; i < lines.size(); ++i) {
    if (lines[i].eyeX > farthest) {
      farthest = lines[i].eyeX;
      farthestAt = lines[i].frame;
    }
  }
  EXPECT_LT(farthest, kWallInside) << "frame " << farthestAt << ": the eye beyond the wall";
  EXPECT_GT(farthest, end.x) << "the view is not behind him";
}

// The hero walks west from the start into the fountain's camera zone, a
// few steps over its east edge, and steps back and forth there. Each cut
// turns the stick's meaning round with the view, so a view that followed
// the zone's edge exactly cut high, behind and high again in a few frames;
// a view taken is held until he is well out of the zone, and no view lasts
// less than a quarter of a second.
TEST(SampleDiscSteering, SteppingInAndOutAtTheFountainZonesEdgeDoesNotFlickerTheView) {
  std::string recording = Still(100) + Stick(0, -1, 146);
  for (int i = 0; i < 6; ++i) recording += Stick(0, 1, 14) + Stick(0, -1, 14);
  TitleRun run("fountain_edge", recording, 100 + 146 + 6 * 28 + 30);
  const std::vector<TraceLine> lines = run.Lines();
  ASSERT_FALSE(lines.empty());
  // The fountain's view looks down from 10 m, the follow camera from 3 m.
  std::vector<unsigned> cuts;
  bool high = lines.front().eyeY > 6.0f;
  for (const TraceLine& t : lines) {
    if ((t.eyeY > 6.0f) != high) {
      high = !high;
      cuts.push_back(t.frame);
    }
  }
  ASSERT_FALSE(cuts.empty()) << "never in the fountain's view";
  for (size_t i = 1; i < cuts.size(); ++i) {
    EXPECT_GE(cuts[i] - cuts[i - 1], 15u)
        << "a view of " << cuts[i] - cuts[i - 1] << " frames from frame " << cuts[i - 1];
  }
}

// The hero comes to the plaza and walks round the fountain's stone in the
// fountain's high view (fountain_stone_walk.txt), north up its west face
// where the stone comes between him and the view. The view cuts round him
// once, at its own height, instead of up over him to look straight down on
// the paving with him small in the middle: it never looks down on him from
// more than 60 degrees over the level, and does not cut again as he walks on
// beside the stone.
TEST(SampleDiscSteering, BesideTheFountainsStoneTheHighViewCutsRoundHimOnceNotUpOverHim) {
  TitleRun run("fountain_stone", ReadFile(std::string(BRISVANE_TEST_DATA) + "/input/fountain_stone_walk.txt"), 700);
  const std::vector<TraceLine> lines = run.Lines();
  // The fountain's view looks down from 10 m, the follow camera from 3 m.
  std::vector<unsigned> cuts;
  float steepest = 0;
  unsigned steepestAt = 0, highFrames = 0;
  for (size_t i = 1; i < lines.size(); ++i) {
    const TraceLine& t = lines[i];
    const TraceLine& before = lines[i - 1];
    if (t.eyeY < 6.0f || before.eyeY < 6.0f) continue;
    ++highFrames;
    const float over = t.eyeY - (t.y + 1.2f), across = std::hypot(t.eyeX - t.x, t.eyeZ - t.z);
    const float steep = std::atan2(over, across) * 57.29578f;
    if (steep > steepest) {
      steepest = steep;
      steepestAt = t.frame;
    }
    if (std::hypot(t.eyeX - before.eyeX, t.eyeY - before.eyeY, t.eyeZ - before.eyeZ) > 1.0f) cuts.push_back(t.frame);
  }
  ASSERT_GT(highFrames, 300u) << "not in the fountain's view";
  EXPECT_LT(steepest, 60.0f) << "frame " << steepestAt << ": the view looks down on him from " << steepest << " degrees";
  ASSERT_FALSE(cuts.empty()) << "the stone never came between him and the view";
  EXPECT_EQ(cuts.size(), 1u) << "the view cut at frames " << cuts.front() << " and " << cuts.back();
}

// The hero walks toward the camera, lets go and has the view come round
// behind him, then walks back toward it, east along the path until the
// camera, backing away before him, meets the rock of the east block and he
// pushes against the rock's face. The view does not come into him: where the
// line from his chest to the eye has too little room it rises over him and
// looks down at him, a little at a time, and once he lets go it swings down
// and round behind him.
TEST(SampleDiscSteering, BackingIntoTheRockTheViewRisesOverTheHeroInsteadOfComingIntoHim) {
  const std::string recording = Still(100) + Stick(0, -1, 60) + Still(200) + Stick(0, -1, 1300) + Still(200);
  TitleRun run("rock", recording, 100 + 60 + 200 + 1300 + 200);
  const std::vector<TraceLine> lines = run.Lines();
  const TraceLine* pushing = At(lines, 1600);
  ASSERT_TRUE(pushing != nullptr);
  ASSERT_NEAR(pushing->x, 266.6f, 0.5f) << "not at the rock's west face";
  ExpectShown(lines, 300);
  EXPECT_GT(pushing->eyeY, 5.0f) << "the view has not risen over him";
  EXPECT_LT(std::fabs(pushing->eyeX - pushing->x), 2.0f) << "nor is it over him";
  EXPECT_LT(lines.back().eyeX, lines.back().x - 5.0f) << "let go, the view is not behind him";
}

// The hero runs west past the plaza's south-west tree and stops beside it,
// turned so that the tree stands behind him. The view swings round toward
// behind him as far as the trunk lets it see him: it stops beside the
// trunk, which hides nothing of him, instead of settling with the trunk
// filling the picture.
TEST(SampleDiscSteering, StoppedBeforeATreeTheViewSettlesWhereTheTrunkHidesNothingOfHim) {
  const std::string recording = Still(100) + Stick(-1, 0, 20) + Still(150) + Stick(0, 1, 108) + Still(20) +
                                Stick(-1, 0, 20) + Still(150) + Stick(0, 1, 555) + Still(30) + Stick(1, 0, 20) +
                                Still(300);
  TitleRun run("tree", recording, 100 + 20 + 150 + 108 + 20 + 20 + 150 + 555 + 30 + 20 + 300);
  const std::vector<TraceLine> lines = run.Lines();
  const TraceLine& end = lines.back();
  constexpr float kTreeX = 135, kTreeZ = 135;
  ASSERT_LT(std::hypot(end.x - kTreeX, end.z - kTreeZ), 3.5f) << "not by the tree: " << end.x << ", " << end.z;
  ExpectShown(lines, 1150);
  // The trunk (a metre across) and the line from the eye to his chest, seen
  // from above: the line passes it with room for his shoulders.
  const Ground eye = Eye(end), feet = Feet(end), tree{kTreeX, kTreeZ};
  const Ground along = Minus(feet, eye);
  const float t = std::clamp(Dot(Minus(tree, eye), along) / Dot(along, along), 0.0f, 1.0f);
  const Ground nearest{eye.x + t * along.x, eye.z + t * along.z};
  EXPECT_GT(Length(Minus(tree, nearest)), 0.5f + 0.3f) << "the trunk stands in the line to him";
}

// Walked straight toward the camera and let go, the hero has the view swing
// round to exactly behind him: the swing slows as it comes round but ends
// there within a second after its half turn, instead of creeping on degrees
// short of it.
TEST(SampleDiscSteering, LetGoTheViewSettlesExactlyBehindTheHero) {
  TitleRun run("settle", Still(kStill) + Stick(0, 1, 60) + Stick(0, -1, kHeld), kStill + 60 + kHeld + 200);
  const std::vector<TraceLine> lines = run.Lines();
  const unsigned stopped = LastStep(lines);
  const TraceLine* before = At(lines, stopped - 10);
  const TraceLine* settled = At(lines, stopped + 140);
  ASSERT_TRUE(before != nullptr && settled != nullptr);
  Ground walked = Minus(Feet(*settled), Feet(*before));
  walked = {walked.x / Length(walked), walked.z / Length(walked)};
  Ground fromFeet = Minus(Eye(*settled), Feet(*settled));
  fromFeet = {fromFeet.x / Length(fromFeet), fromFeet.z / Length(fromFeet)};
  const float cross = walked.x * fromFeet.z - walked.z * fromFeet.x;
  const float off = std::atan2(cross, -Dot(walked, fromFeet));
  EXPECT_LT(std::fabs(off), 0.0035f) << "140 frames after he stopped the view is " << off * 57.3f
                                     << " degrees short of straight behind him";
  ExpectShown(lines, stopped);
}

// The street's rail camera at the street's east end (x 185): a run north
// just east of the end clips the rail's zone and keeps the follow view (it
// cut to the rail and back); one a metre and a half inside it has the rail
// from its north side, ahead of him, and as he runs out of the street's
// north edge the follow view cuts behind him instead of taking over the
// rail's view and backing away before him.
TEST(SampleDiscSteering, RunningNorthAtTheStreetsEastEndTheViewStaysBehindTheHero) {
  auto recording = [](unsigned west) {
    return Still(100) + Stick(0, -1, west) + Still(200) + Stick(-1, 0, 20) + Still(200) + Stick(0, 1, 500) + Still(60);
  };
  TitleRun clip("east_clip", recording(52), 100 + 52 + 200 + 20 + 200 + 500 + 60);
  TitleRun through("east_through", recording(58), 100 + 58 + 200 + 20 + 200 + 500 + 60);
  {
    const std::vector<TraceLine> lines = clip.Lines();
    ASSERT_GT(lines.back().z, 195.0f) << "did not run north past the street";
    for (const TraceLine& t : lines) {
      if (t.z > 176 && t.z < 194) {
        ASSERT_EQ(t.camera, 2) << "frame " << t.frame << " at " << t.x << ", " << t.z;
      }
    }
  }
  const std::vector<TraceLine> lines = through.Lines();
  ASSERT_GT(lines.back().z, 195.0f) << "did not run north past the street";
  const TraceLine* left = nullptr;
  bool railed = false;
  for (const TraceLine& t : lines) {
    railed = railed || t.camera == 1;
    if (railed && t.camera == 2) {
      left = &t;
      break;
    }
  }
  ASSERT_TRUE(left != nullptr) << "the rail never had the view, or kept it";
  EXPECT_LT(left->eyeZ, left->z - 4.0f) << "frame " << left->frame << ": the view is not behind him";
  ExpectShown(lines, left->frame);
}

// The eye keeps a metre from his chest in every frame: the trace gives the
// places to the millimetre, so the metre is read to a centimetre.
void ExpectNeverNearerThanAMetre(const std::vector<TraceLine>& lines, unsigned from) {
  const Showing s = ShowingOf(lines, from);
  EXPECT_GT(s.nearest, 0.99f) << "frame " << s.nearestAt << ": the eye " << s.nearest << " m from his chest";
  EXPECT_LT(s.widestOff, 0.45f) << "frame " << s.offAt << ": he is " << s.widestOff << " rad off the view's middle";
}

// Whether a point is inside the crown of the tree standing at (x, z): the
// tree's pyramid of leaves, six-sided, 3.5 m to its corners at its foot 3 m
// up and coming to its top at 12 m.
bool InCrown(float treeX, float treeZ, float x, float y, float z) {
  if (y < 3.0f || y > 12.0f) return false;
  const float corner = 3.5f * (12.0f - y) / 9.0f;
  const float side = corner * std::cos(3.14159265f / 6.0f);
  const float dx = x - treeX, dz = z - treeZ;
  for (const float a : {3.14159265f / 2.0f, 3.14159265f / 6.0f, -3.14159265f / 6.0f}) {
    if (std::fabs(dx * std::cos(a) + dz * std::sin(a)) > side) return false;
  }
  return true;
}

// The hero runs north past the plaza's south-west tree so close that he
// brushes its trunk's west side, the view trailing behind him, and stops
// two and a half metres north of it: the trunk and the crown stand between
// him and where the view would be. The view rose over him into the leaves
// and stayed there looking down through them; it keeps out of the crown,
// a metre or more from him, and comes round beside the trunk.
TEST(SampleDiscSteering, StoppedNorthOfATreeTheViewKeepsOutOfItsCrown) {
  constexpr float kTreeX = 135, kTreeZ = 135;
  const std::string recording = Still(100) + Stick(-1, 0, 20) + Still(150) + Stick(0, 1, 140) + Still(20) +
                                Stick(-1, 0, 20) + Still(150) + Stick(0, 1, 556) + Still(30) + Stick(-1, 0, 20) +
                                Still(150) + Stick(0, 1, 60) + Still(300);
  TitleRun run("crown", recording, 100 + 20 + 150 + 140 + 20 + 20 + 150 + 556 + 30 + 20 + 150 + 60 + 300);
  const std::vector<TraceLine> lines = run.Lines();
  const TraceLine& end = lines.back();
  ASSERT_LT(std::fabs(end.x - kTreeX), 1.5f) << "not north of the tree: " << end.x << ", " << end.z;
  ASSERT_NEAR(end.z - kTreeZ, 2.5f, 0.5f) << "not north of the tree: " << end.x << ", " << end.z;
  const unsigned stopped = LastStep(lines);
  for (const TraceLine& t : lines) {
    if (t.frame >= stopped && InCrown(kTreeX, kTreeZ, t.eyeX, t.eyeY, t.eyeZ)) {
      ADD_FAILURE() << "frame " << t.frame << ": the eye inside the crown, at " << t.eyeX << " " << t.eyeY << " "
                    << t.eyeZ;
      break;
    }
  }
  ExpectNeverNearerThanAMetre(lines, stopped);
}

// The hero runs east, south to the city's wall and east along it into its
// south-east corner, and stops facing the corner; he turns round with his
// back to the corner and lets go, then turns north to face along the east
// wall, the south wall at his back, and lets go, then turns to the view. In
// every frame the eye is a metre or more from his chest and he is in the
// picture; in the last picture the view looks along the south wall into the
// corner, where he stands facing it.
TEST(SampleDiscSteering, InACornerOfTheCitysWallTheViewNeverComesIntoTheHero) {
  const std::string recording = Still(100) + Stick(0, 1, 600) + Stick(-1, 0, 20) + Still(150) + Stick(0, 1, 1500) +
                                Stick(1, 0, 20) + Still(150) + Stick(0, 1, 500) + Still(100) + Stick(0, -1, 18) +
                                Still(200) + Stick(1, 0, 20) + Still(200) + Stick(0, -1, 10) + Still(200);
  const unsigned frames = 100 + 600 + 20 + 150 + 1500 + 20 + 150 + 500 + 100 + 18 + 200 + 20 + 200 + 10 + 200;
  const std::string shot = testing::TempDir() + "steering_corner_" + std::to_string(getpid()) + ".png";
  TitleRun run("corner", recording, frames, {"--screenshot-at", std::to_string(frames) + ":" + shot});
  const std::vector<TraceLine> lines = run.Lines();
  const TraceLine& end = lines.back();
  ASSERT_GT(end.x, 297.0f) << "not in the corner: " << end.x << ", " << end.z;
  ASSERT_LT(end.z, 4.0f) << "not in the corner: " << end.x << ", " << end.z;
  ExpectNeverNearerThanAMetre(lines, 0);
  const Showing s = ShowingOf(lines, 0);
  EXPECT_LT(s.widestMove, 1.0f) << "frame " << s.moveAt << ": the eye moved " << s.widestMove << " m in a frame";
  EXPECT_TRUE(NearGolden("camera_corner", TakePlayPicture(shot), 640, 480));
}

}  // namespace
