// The follow view's rules, judged on every frame's picture:
// - the eye keeps a metre or more from the chest-to-head line of every
//   player its picture shows, and is inside no body the camera keeps out of
//   (the world's: houses, rocks, trees' trunks and crowns) nor any person's;
// - the picture holds player 1's chest or head, and player 2's too where
//   both can be shown (near each other, nothing solid between them);
// - a cut's first picture shows the player it follows: his chest or head in
//   the picture, with nothing solid between it and the eye;
// - the eye moves no faster than its easing but at a cut, and cuts no
//   second time within a second (a transition: a beam, a camera switch, the
//   view placed by a script, is neither, and the view may cut again within
//   a second of one while it finds its place);
// - two players beyond the leash's distance never step farther apart along
//   the ground (a jump's flight or a fall is no step).
// The player manager runs the check once a frame while the follow view has
// the picture; a broken rule is a log line holding "view rule broken", which
// fails every program-level test and random play. The city's camera test
// runs the same check over its walks.
#pragma once

#include "core/cam.h"
#include "core/snipmath.h"
#include "host/types.h"

namespace viewrules {

// How near each other two players must both be shown (farther apart the
// view they share follows the point between them while nothing solid stands
// between them and they are within the leash, else player 1).
inline constexpr f32 kBothShownApart = 3.0f;
// What the eye may move in a frame besides what the point it follows moved,
// without a cut (its lag's share of the way to its goal, its rise over him
// and its easing back out, at the follow view's distance).
inline constexpr f32 kEasedStep = 0.35f;
inline constexpr f32 kFollowDistance = 6.7f;  // the follow view's eye from his feet
// Seconds within which a second cut counts as a flicker.
inline constexpr f32 kCutSpacing = 1.0f;

// Whether two players standing at these feet must share the picture: near
// each other, nothing solid between them.
bool BothCanBeShown(const V_t& feet1, const V_t& feet2);
// Whether something solid stands between the two players' chests.
bool SolidBetween(const V_t& feet1, const V_t& feet2);

// A person's solid: the upright capsule his body stands in, from a sphere
// of the radius resting on his feet up the length of its straight part.
struct PersonSolid {
  V_t feet{0, 0, 0};
  f32 radius = 0.0f;
  f32 length = 0.0f;
};
// Whether p lies inside the person's solid.
bool InsidePerson(const V_t& p, const PersonSolid& person);

// One frame of the view as the check sees it.
struct ViewFrame {
  const Cam* cam = nullptr;
  int players = 1;                 // 1 or 2
  V_t feet[2] = {{0, 0, 0}, {0, 0, 0}};
  V_t followed{0, 0, 0};           // the point the view follows (its player matrix)
  bool cut = false;                // the view cut at this update
  bool transition = false;         // put somewhere new: a beam, a switch, a placement
  bool beamed = false;             // a player was beamed since the last frame
  f32 dt = 1.0f / 60.0f;
  f32 leash = 0.0f;                // the players' farthest apart (0: none)
  // A player in the air (a jump's flight, a fall) or landing: his move is
  // the jump's, carried on from the run he took off from, not a step the
  // leash holds.
  bool airborne[2] = {false, false};
  // The people standing in the world (the players among them), whose
  // solids the eye keeps out of as it keeps out of the world's.
  const PersonSolid* people = nullptr;
  int peopleCount = 0;
  long frame = 0;       // the view's own frames judged
  long gameFrame = -1;  // the game's frame, as its traces number it (-1: unknown)
};

class Check {
 public:
  // Where broken rules go (a log line each); by default OSReport.
  using Report = void (*)(const char* line, void* context);
  void SetReport(Report report, void* context) {
    mpReport = report;
    mpContext = context;
  }
  // Judges a frame; the number of rules it breaks. A rule broken on frame
  // after frame is reported as its run begins, and the reports stop after a
  // few dozen, so that a broken rule marks the log without flooding it. A
  // report names the frame (the view's and the game's) and where the
  // players' feet and the eye were, so a breach in a long play is found in
  // its traces without working it out again.
  int Judge(const ViewFrame& f);
  // Forgets the frames before (a world left, a view taken over from another
  // camera).
  void Forget() { mbHasLast = false; }
  long Broken() const { return mnBroken; }
  // Reports runs of breaches again after the few dozen (a test that judges
  // long plays hears each one).
  void ReportAgain() { mnReported = 0; }

 private:
  enum Rule { kNear, kInside, kPicture, kCutShows, kFast, kRecut, kLeash, kRules };
  void Breach(Rule rule, bool broken, const char* what, const ViewFrame& f);

  Report mpReport = nullptr;
  void* mpContext = nullptr;
  bool mbHasLast = false;
  V_t mvLastEye{0, 0, 0};
  V_t mvLastFollowed{0, 0, 0};
  V_t mavLastFeet[2] = {{0, 0, 0}, {0, 0, 0}};
  bool mabLastAirborne[2] = {false, false};
  f32 mfLastGap = 0.0f;
  f32 mfSinceCut = 1e9f;  // seconds since the last cut outside a transition
  f32 mfSinceTransition = 1e9f;
  bool mabBrokenLast[kRules] = {};
  long mnBroken = 0;
  int mnReported = 0;
};

}  // namespace viewrules
