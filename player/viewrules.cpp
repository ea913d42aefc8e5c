#include "player/viewrules.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "core/vecops.h"
#include "host/os.h"
#include "physics/havokphysics.h"
#include "player/basecamera.h"
#include "player/viewpicture.h"

namespace viewrules {

namespace {

using vecops::Add;
using vecops::LenSq;
using vecops::Sub;

constexpr int kMostReports = 40;

V_t Raised(const V_t& feet, f32 height) { return {feet.x, feet.y + height, feet.z}; }

f32 Distance(const V_t& a, const V_t& b) { return std::sqrt(LenSq(Sub(a, b))); }

f32 AlongTheGround(const V_t& a, const V_t& b) { return std::sqrt((a.x - b.x) * (a.x - b.x) + (a.z - b.z) * (a.z - b.z)); }

// The eye's distance from a player's upright line between chest and head.
f32 FromChestToHead(const V_t& eye, const V_t& feet) {
  const f32 lo = feet.y + BaseCamera::kChestHeight, hi = feet.y + BaseCamera::kHeadHeight;
  const f32 y = eye.y < lo ? lo : (eye.y > hi ? hi : eye.y);
  return Distance(eye, V_t{feet.x, y, feet.z});
}

bool ClearLine(const V_t& from, const V_t& to) {
  f32 fraction = 1.0f;
  return HavokPhysics::DoRayCastFixed(&from, &to, BaseCamera::kSightFilter, &fraction, nullptr) == 0;
}

bool Shown(const Cam& cam, const V_t& feet) {
  return viewpicture::InPicture(cam, Raised(feet, BaseCamera::kChestHeight), 0.0f) ||
         viewpicture::InPicture(cam, Raised(feet, BaseCamera::kHeadHeight), 0.0f);
}

// Shown, and seen: a point of his shown with nothing solid before it. A
// point inside a solid (his head up in a tree's crown) is seen where the
// line out of it to the eye meets nothing: nothing stands between it and
// the eye but the leaves it is in (a line cast from inside a body does not
// meet it).
bool Seen(const Cam& cam, const V_t& feet) {
  for (const f32 h : {BaseCamera::kChestHeight, BaseCamera::kHeadHeight}) {
    const V_t p = Raised(feet, h);
    if (viewpicture::InPicture(cam, p, 0.0f) && (ClearLine(cam.eye, p) || ClearLine(p, cam.eye))) return true;
  }
  return false;
}

void ToLog(const char* line, void*) { OSReport("%s\n", line); }

}  // namespace

bool InsidePerson(const V_t& p, const PersonSolid& person) {
  if (!(person.radius > 0.0f)) return false;
  const f32 lo = person.feet.y + person.radius;
  const f32 hi = lo + (person.length > 0.0f ? person.length : 0.0f);
  const f32 y = p.y < lo ? lo : (p.y > hi ? hi : p.y);
  return LenSq(Sub(p, V_t{person.feet.x, y, person.feet.z})) < person.radius * person.radius;
}

bool SolidBetween(const V_t& feet1, const V_t& feet2) {
  return !ClearLine(Raised(feet1, BaseCamera::kChestHeight), Raised(feet2, BaseCamera::kChestHeight));
}

bool BothCanBeShown(const V_t& feet1, const V_t& feet2) {
  return Distance(feet1, feet2) <= kBothShownApart && !SolidBetween(feet1, feet2);
}

void Check::Breach(Rule rule, bool broken, const char* what, const ViewFrame& f) {
  const bool began = broken && !mabBrokenLast[rule];
  mabBrokenLast[rule] = broken;
  if (!broken) return;
  ++mnBroken;
  if (!began || mnReported >= kMostReports) return;
  ++mnReported;
  char frames[48] = "";
  if (f.gameFrame >= 0) std::snprintf(frames, sizeof frames, ", game frame %ld", f.gameFrame);
  char players[96];
  std::snprintf(players, sizeof players, "player 1 at %.2f %.2f %.2f", f.feet[0].x, f.feet[0].y, f.feet[0].z);
  if (f.players >= 2) {
    const size_t used = std::strlen(players);
    std::snprintf(players + used, sizeof players - used, ", player 2 at %.2f %.2f %.2f", f.feet[1].x, f.feet[1].y,
                  f.feet[1].z);
  }
  const V_t eye = f.cam != nullptr ? f.cam->eye : V_t{0, 0, 0};
  char line[512];
  std::snprintf(line, sizeof line, "view rule broken: %s (view frame %ld%s; %s, the eye at %.2f %.2f %.2f)", what,
                f.frame, frames, players, eye.x, eye.y, eye.z);
  (mpReport != nullptr ? mpReport : ToLog)(line, mpContext);
}

int Check::Judge(const ViewFrame& f) {
  if (f.cam == nullptr || f.players < 1) return 0;
  const Cam& cam = *f.cam;
  const V_t eye = cam.eye;
  const int players = f.players > 2 ? 2 : f.players;
  const long before = mnBroken;
  char what[200];

  // A metre from every shown player.
  bool near = false;
  for (int i = 0; i < players && !near; ++i) {
    const f32 d = FromChestToHead(eye, f.feet[i]);
    if (d < 1.0f - 1e-3f && Shown(cam, f.feet[i])) {
      std::snprintf(what, sizeof what, "eye %.2f m from player %d's chest-head line", d, i + 1);
      near = true;
    }
  }
  Breach(kNear, near, what, f);

  bool inside = HavokPhysics::FixedBodyOnSegment(&eye, &eye, BaseCamera::kSightFilter);
  std::snprintf(what, sizeof what, "eye at %.2f %.2f %.2f inside a solid", eye.x, eye.y, eye.z);
  for (int i = 0; i < f.peopleCount && f.people != nullptr && !inside; ++i) {
    if (!InsidePerson(eye, f.people[i])) continue;
    std::snprintf(what, sizeof what, "eye at %.2f %.2f %.2f inside a solid: a person's standing at %.2f %.2f %.2f", eye.x,
                  eye.y, eye.z, f.people[i].feet.x, f.people[i].feet.y, f.people[i].feet.z);
    inside = true;
  }
  Breach(kInside, inside, what, f);

  // Player 1 always; player 2 too where both can be shown.
  bool missing = !Shown(cam, f.feet[0]);
  int who = 1;
  if (!missing && players == 2 && BothCanBeShown(f.feet[0], f.feet[1]) && !Shown(cam, f.feet[1])) {
    missing = true;
    who = 2;
  }
  std::snprintf(what, sizeof what, "player %d's chest and head out of the picture", who);
  Breach(kPicture, missing, what, f);

  Breach(kCutShows, f.cut && !Seen(cam, f.feet[0]), "a cut whose first picture does not show player 1", f);

  bool fast = false, recut = false;
  if (mbHasLast && !f.cut && !f.transition) {
    // The easing's step is the follow view's at its distance: a view farther
    // from him (the plaza's high view) swings round him as fast.
    const f32 moved = Distance(eye, mvLastEye);
    const f32 followed = Distance(f.followed, mvLastFollowed);
    const f32 reach = Distance(eye, f.followed) / kFollowDistance;
    if (moved > followed + kEasedStep * (reach > 1.0f ? reach : 1.0f)) {
      std::snprintf(what, sizeof what, "eye moved %.2f m in a frame, the followed point %.2f m, without a cut", moved,
                    followed);
      fast = true;
    }
  }
  Breach(kFast, fast, what, f);
  // A transition's second is the view finding its place round him where it
  // was put: cuts in it are part of the transition.
  mfSinceCut += f.dt;
  mfSinceTransition += f.dt;
  if (f.transition) {
    mfSinceTransition = 0.0f;
    mfSinceCut = 1e9f;
  } else if (f.cut && mfSinceTransition >= kCutSpacing) {
    if (mfSinceCut < kCutSpacing) {
      std::snprintf(what, sizeof what, "a second cut %.2f s after the first", mfSinceCut);
      recut = true;
    }
    mfSinceCut = 0.0f;
  }
  Breach(kRecut, recut, what, f);

  // The gap is taken along the ground: what the leash holds is a player's
  // walk, and a jump's rise or a fall, which no hold stops, takes nobody
  // farther from the other (a jump straight up at the leash's distance
  // would seem to step beyond it).
  const f32 gap = players == 2 ? AlongTheGround(f.feet[0], f.feet[1]) : 0.0f;
  // Only the steps are judged: a player in the air, or landing from it, is
  // taken where he was, his flight carried on from a run that began within
  // the leash.
  const V_t stepped1 = f.airborne[0] || mabLastAirborne[0] ? mavLastFeet[0] : f.feet[0];
  const V_t stepped2 = f.airborne[1] || mabLastAirborne[1] ? mavLastFeet[1] : f.feet[1];
  const f32 steppedGap = players == 2 ? AlongTheGround(stepped1, stepped2) : 0.0f;
  bool widened = false;
  if (players == 2 && mbHasLast && f.leash > 0.0f && !f.beamed && mfLastGap > f.leash &&
      steppedGap > mfLastGap + 1e-3f) {
    std::snprintf(what, sizeof what, "players %.2f m apart, beyond the leash's %.2f m, stepped to %.2f m", mfLastGap,
                  f.leash, gap);
    widened = true;
  }
  Breach(kLeash, widened, what, f);

  mbHasLast = true;
  mvLastEye = eye;
  mvLastFollowed = f.followed;
  mfLastGap = gap;
  mavLastFeet[0] = f.feet[0];
  mavLastFeet[1] = f.feet[1];
  mabLastAirborne[0] = f.airborne[0];
  mabLastAirborne[1] = f.airborne[1];
  return static_cast<int>(mnBroken - before);
}

}  // namespace viewrules
