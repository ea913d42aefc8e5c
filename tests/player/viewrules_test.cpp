// The view's rules on their own: frames made by hand, each breaking one rule
// (or keeping them all), judged without a world (nothing solid stands
// anywhere); that solids hide him and hold the eye the city's camera test
// and the shared view's test show.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "player/viewrules.h"

namespace {

Cam ViewLooking(V_t eye, V_t look) {
  Cam cam{};
  cam.eye = eye;
  cam.look = look;
  cam.fovY = 34.0f;
  cam.aspect = 4.0f / 3.0f;
  return cam;
}

// The follow view's picture of a player at feet, 6 m behind (-z) and 3 m up.
Cam ViewBehind(V_t feet) { return ViewLooking({feet.x, feet.y + 3, feet.z - 6}, {feet.x, feet.y + 1.2f, feet.z + 3}); }

// The check's reports, a line each, to lines.
void ReportTo(viewrules::Check* check, std::string* lines) {
  check->SetReport([](const char* line, void* out) { *static_cast<std::string*>(out) += std::string(line) + "\n"; },
                   lines);
}

struct ViewStep {
  Cam cam;
  int players;
  V_t p1, p2;
  bool cut, transition, beamed;
  bool airborne1;  // player 1 in a jump's flight
};

TEST(ViewRules, EachRuleIsToldOnTheFrameThatBreaksIt) {
  const V_t at{0, 0, 0};
  const ViewStep good{ViewBehind(at), 1, at, at, false, false, false, false};
  struct Case {
    const char* what;
    std::vector<ViewStep> frames;
    const char* broken;  // what the last frame's line holds (null: none)
  };
  ViewStep near = good;
  near.cam = ViewLooking({0, 1.25f, -0.6f}, {0, 1.25f, 3});
  near.transition = true;  // put there: only the distance is at fault
  ViewStep away = good;
  away.cam = ViewLooking({0, 3, -6}, {0, 3, -20});  // looking back, away from him
  ViewStep cutAway = away;
  cutAway.cut = true;
  ViewStep jumped = good;
  jumped.cam = ViewBehind({0.0f, 0.0f, 0.5f});
  jumped.cam.eye.x += 1.0f;  // the eye a metre aside besides the 0.5 m he moved
  jumped.p1 = {0, 0, 0.5f};
  ViewStep jumpedCut = jumped;
  jumpedCut.cut = true;
  ViewStep cut = good;
  cut.cut = true;
  ViewStep placed = cut;
  placed.transition = true;
  // Two players: 2 m apart side by side in view, 2 m apart with player 2
  // out of the picture (beside the eye), 25 m apart beyond the leash.
  ViewStep both = good;
  both.players = 2;
  both.p2 = {1, 0, 1};
  ViewStep bothOneOut = both;
  bothOneOut.p2 = {2.2f, 0, -1.5f};
  ViewStep apart = good;
  apart.players = 2;
  apart.p2 = {25, 0, 0};
  ViewStep apartWider = apart;
  apartWider.p2 = {25.5f, 0, 0};
  ViewStep apartBeamed = apartWider;
  apartBeamed.beamed = true;
  // Just short of the leash's 20 m along the ground, player 1 jumping
  // straight up (his rise takes him beyond it counted through the air).
  ViewStep atTheLeash = good;
  atTheLeash.players = 2;
  atTheLeash.p2 = {0, 0, 19.995f};
  ViewStep risingAtTheLeash = atTheLeash;
  risingAtTheLeash.p1 = {0, 0.6f, 0};
  ViewStep jumpedAtTheLeash = atTheLeash;
  jumpedAtTheLeash.p1 = {0, 1.2f, 0};
  // Beyond it, player 1's running jump carrying him on, and player 2
  // walking away while he flies.
  ViewStep apartFlying = apartWider;
  apartFlying.p1 = {-0.5f, 0.8f, 0};
  apartFlying.p2 = apart.p2;
  apartFlying.airborne1 = true;
  ViewStep apartLanded = apartFlying;
  apartLanded.p1 = {-0.7f, 0, 0};
  apartLanded.airborne1 = false;  // on the ground again, the flight's last step made
  ViewStep apartFlyingWalkedAway = apartFlying;
  apartFlyingWalkedAway.p2 = {25.5f, 0, 0};
  ViewStep apartCloser = apart;
  apartCloser.p2 = {24.5f, 0, 0};
  const Case cases[] = {
      {"the follow view", {good, good}, nullptr},
      {"the eye at his chest", {good, near}, "m from player 1's chest-head line"},
      {"looking away from him", {good, away}, "player 1's chest and head out of the picture"},
      {"a cut looking away from him", {good, cutAway}, "a cut whose first picture"},
      {"the eye faster than its easing", {good, jumped}, "without a cut"},
      {"as fast at a cut", {good, jumpedCut}, nullptr},
      {"a second cut within a second", {good, cut, good, cut}, "a second cut"},
      {"a cut after a placement", {good, placed, cut}, nullptr},
      {"two players side by side", {both, both}, nullptr},
      {"player 2 beside him, out of the picture", {both, bothOneOut}, "player 2's chest and head out of the picture"},
      {"beyond the leash, a step farther apart", {apart, apartWider}, "beyond the leash"},
      {"beyond the leash, a beam farther apart", {apart, apartBeamed}, nullptr},
      {"beyond the leash, a step nearer", {apart, apartCloser}, nullptr},
      {"beyond the leash, a running jump's flight farther apart", {apart, apartFlying}, nullptr},
      {"beyond the leash, landing farther apart", {apart, apartFlying, apartLanded}, nullptr},
      {"beyond the leash, a step away while the other flies", {apart, apartFlyingWalkedAway}, "beyond the leash"},
      {"at the leash, a jump straight up", {atTheLeash, risingAtTheLeash, jumpedAtTheLeash}, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    viewrules::Check check;
    std::string lines;
    ReportTo(&check, &lines);
    long frame = 0;
    for (const ViewStep& s : c.frames) {
      viewrules::ViewFrame f;
      f.cam = &s.cam;
      f.players = s.players;
      f.feet[0] = s.p1;
      f.feet[1] = s.p2;
      f.followed = s.p1;
      f.cut = s.cut;
      f.transition = s.transition;
      f.beamed = s.beamed;
      f.airborne[0] = s.airborne1;
      f.leash = 20.0f;
      f.frame = frame++;
      check.Judge(f);
    }
    if (c.broken == nullptr) {
      EXPECT_EQ(lines, "");
    } else {
      EXPECT_NE(lines.find(c.broken), std::string::npos) << lines;
      EXPECT_NE(lines.find("view rule broken: "), std::string::npos) << lines;
    }
  }
}

// The eye inside a person's solid (someone walking through the view) breaks
// the rule the world's solids do; beside him, over his head or with him
// gone it does not. He stands 4 m in front of the eye, in its picture; the
// player is 6 m ahead of the eye.
TEST(ViewRules, TheEyeInsideAPersonsSolidIsTold) {
  const V_t at{0, 0, 0};
  const Cam cam = ViewBehind(at);
  struct Case {
    const char* what;
    V_t feet;  // of the person, the eye at (0, 3, -6)
    int people;
    bool broken;
  };
  // The hero's capsule: radius 0.35, its straight part a metre long (tops
  // out at 1.7 m).
  const Case cases[] = {
      {"the eye in his chest", {0, 1.8f, -6}, 1, true},
      {"the eye in his head's round top", {0, 1.35f, -6.15f}, 1, true},
      {"the eye a hand over his head", {0, 1.2f, -6}, 1, false},
      {"the eye beside his shoulder", {0.5f, 1.8f, -6}, 1, false},
      {"nobody there", {0, 1.8f, -6}, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    viewrules::Check check;
    std::string lines;
    ReportTo(&check, &lines);
    const viewrules::PersonSolid person{c.feet, 0.35f, 1.0f};
    viewrules::ViewFrame f;
    f.cam = &cam;
    f.feet[0] = at;
    f.followed = at;
    f.people = &person;
    f.peopleCount = c.people;
    check.Judge(f);
    EXPECT_EQ(lines.find("inside a solid: a person's") != std::string::npos, c.broken) << lines;
  }
}

// A rule broken frame after frame is told once as its run begins, and again
// only once it has held in between.
TEST(ViewRules, ARunOfBreachesIsOneLine) {
  viewrules::Check check;
  int lines = 0;
  check.SetReport([](const char*, void* n) { ++*static_cast<int*>(n); }, &lines);
  const Cam good = ViewBehind({0, 0, 0});
  const Cam away = ViewLooking({0, 3, -6}, {0, 3, -20});
  viewrules::ViewFrame f;
  for (const Cam* cam : {&good, &away, &away, &away, &good, &away}) {
    f.cam = cam;
    ++f.frame;
    check.Judge(f);
  }
  EXPECT_EQ(lines, 2);
  EXPECT_EQ(check.Broken(), 4);
}

// A report says where to look in a long play's traces: the view's frame and
// the game's, the players' feet and the eye.
TEST(ViewRules, AReportNamesTheFramesAndWhereThePlayersAndTheEyeWere) {
  viewrules::Check check;
  std::string lines;
  ReportTo(&check, &lines);
  const Cam away = ViewLooking({0, 3, -6}, {0, 3, -20});
  viewrules::ViewFrame f;
  f.cam = &away;
  f.players = 2;
  f.feet[0] = {1.5f, 0.25f, -2};
  f.feet[1] = {3, 0, 4.125f};
  f.frame = 17;
  f.gameFrame = 1234;
  check.Judge(f);
  EXPECT_NE(lines.find("view rule broken: player 1's chest and head out of the picture (view frame 17, game frame "
                       "1234; player 1 at 1.50 0.25 -2.00, player 2 at 3.00 0.00 4.12, the eye at 0.00 3.00 -6.00)"),
            std::string::npos)
      << lines;
  // Without the game's frame (a test's world) the line leaves it out.
  viewrules::Check alone;
  lines.clear();
  ReportTo(&alone, &lines);
  f.players = 1;
  f.gameFrame = -1;
  alone.Judge(f);
  EXPECT_NE(lines.find("(view frame 17; player 1 at 1.50 0.25 -2.00, the eye at"), std::string::npos) << lines;
}

}  // namespace
