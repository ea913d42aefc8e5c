#include "player/camerafixed.h"

#include <cmath>

#include "core/vecops.h"
#include "host/physics/rigidbody.h"
#include "physics/havokphysics.h"
#include "player/cameradescs.h"
#include "player/playerinput.h"
#include "player/viewpicture.h"

namespace {

using vecops::Add;
using vecops::Cross;
using vecops::Dot;
using vecops::LenSq;
using vecops::MtxRow;
using vecops::Scale;
using vecops::SetMtxRow;
using vecops::Sub;

constexpr f32 kNoBearing = 1e-4f;   // squared horizontal length below which a direction has no bearing
constexpr f32 kAtRestSpeed = 0.1f;  // metres a second below which the player stands still
// The fastest the view swings round a player at rest, in radians a second:
// half round him in about a second and a half, slow enough to follow.
constexpr f32 kSettleTurnRate = 2.0f;
// The slowest it swings while it has any way left to go: the last degrees
// take a fraction of a second and the swing ends exactly where it settles,
// instead of creeping toward it ever more slowly.
constexpr f32 kSettleFinishRate = 0.35f;
// The bearings tried on the way round from where the view is toward behind
// him, for a view that settles beside a player whose back is to something
// solid: a step apart, as many as half round him takes.
constexpr f32 kSettleProbeStep = 0.35f;  // about 20 degrees
constexpr int kSettleProbes = 9;
constexpr f32 kSettleWidth = 0.4f;       // metres either side of his chest the lines start
// The line of sight is cast from the player's chest to the viewpoint,
// against the world's fixed bodies, on the camera's collision layer; the
// viewpoint keeps this far short of what it meets, so that the near plane
// stays on the player's side of it.
constexpr f32 kSightHeight = BaseCamera::kChestHeight;
constexpr unsigned kSightFilter = BaseCamera::kSightFilter;
constexpr f32 kSightClearance = 0.6f;
// The eye never comes nearer his chest or his head than this: where the line
// of sight leaves less than kRiseRoom, the line turns up over him (to levels
// kRiseStep apart, at kRiseRate radians a second) until it has that much; it
// comes down a level once the level two below has kLowerRoom. The highest
// line stays kTopMargin short of straight above him. A line with too little
// room for the eye at any height has the view cut round him, past the
// nearest bearing whose line has room (kSettleProbeStep apart, half round
// him either way), at the lowest of kRoomLevels heights that does.
constexpr f32 kNearest = 1.0f;
constexpr int kRoomLevels[] = {0, 2, 4};
// A line that would jump at once to steeper than this over the level (60
// degrees) would show the ground round him with him small in the middle: a
// lagging view cuts round him instead, to a line no steeper, where one has
// room.
constexpr f32 kSteepestJump = 1.0471976f;
// An eye drawn in or risen further than this in one update has cut there
// (a solid came across the line of sight): its easing is slower.
constexpr f32 kCutStep = 0.25f;
// Updates a standing player's chest is taken to stay as it was in or out of
// the world's bodies before it is asked again.
constexpr int kInsideRecheck = 30;
// How far a cut's eye comes in at a time until it sees his head.
constexpr f32 kHeadStep = 0.5f;
constexpr f32 kRiseRoom = 3.5f;
constexpr f32 kLowerRoom = 4.0f;
constexpr f32 kRiseStep = 0.2f;
constexpr f32 kRiseRate = 2.0f;
constexpr f32 kTopMargin = 0.15f;
constexpr f32 kRoomTie = 0.05f;  // metres of room within which two levels count as the same
// The eye comes in ahead of a solid beyond it: within this many metres of
// the line's free length it already eases in (never past what it meets).
constexpr f32 kSoftKnee = 1.0f;
// Below this many metres a pull-in that has eased off is over.
constexpr f32 kPullInOver = 1e-3f;
// The most a pull-in eases back out in an update, at the follow view's
// distance from him (in proportion farther out), under the step the view's
// rules let an eased eye take.
constexpr f32 kPullOutStep = 0.25f;
constexpr f32 kFollowDistance = 6.7f;
// A solid coming across the line of sight often brings another a few steps
// on (a crown's edge, then its trunk): a cut that draws the eye in goes at
// once as far in as the line from where he will be these many seconds on
// needs, where that is a cut further in.
constexpr f32 kCutLeads[] = {0.0625f, 0.125f, 0.25f};
// A second cut within this many seconds of a cut is a flicker: the view
// eases on instead (SpaceCuts), at most kSpacedStep metres an update beyond
// his own step (under the most the view's rules let an eased eye go).
constexpr f32 kCutSpacing = 1.0f;
constexpr f32 kSpacedStep = 0.3f;
// A player who moved further than this in one update was put somewhere else
// (a transition, a beam): the view cuts behind him instead of flying there.
constexpr f32 kTeleport = 4.0f;
// A rigid view's eye going further than this beyond his step was put
// somewhere new.
constexpr f32 kPutStep = 0.35f;
// Rising faster than this (metres a second) he left the ground: a jump, not
// a slope or a step. Moving up or down slower than kStillSpeed for
// kStillFrames frames while in the air, he stands on what he landed on.
constexpr f32 kLeapSpeed = 2.4f;
constexpr f32 kStillSpeed = 0.25f;
constexpr int kStillFrames = 6;
constexpr f32 kGroundSlack = 0.02f;
// The most the height the view is placed from rises in an update.
constexpr f32 kHeightStep = 0.2f;
// Two players held in one picture: the point between their chests is
// brought this near the picture's middle (the share of its half width and
// half height kept clear round it), so that each has room either side.
constexpr f32 kBothMiddleMargin = 0.8f;

// v with its part along the unit axis taken away.
V_t Across(const V_t& v, const V_t& axis) { return Add(v, Scale(axis, -Dot(v, axis))); }

// v turned about the unit axis by the angle whose cosine and sine are given.
V_t Turned(const V_t& v, const V_t& axis, f32 c, f32 s) {
  return Add(Add(Scale(v, c), Scale(Cross(axis, v), s)), Scale(axis, Dot(axis, v) * (1.0f - c)));
}

// v turned about the unit axis by the angle a.
V_t TurnedBy(const V_t& v, const V_t& axis, f32 a) { return Turned(v, axis, std::cos(a), std::sin(a)); }

V_t Offset(const Mtx_t& m, f32 left, f32 up, f32 forward) {
  V_t p{m.m[3][0], m.m[3][1], m.m[3][2]};
  p.x += m.m[2][0] * forward + m.m[1][0] * up + m.m[0][0] * left;
  p.y += m.m[2][1] * forward + m.m[1][1] * up + m.m[0][1] * left;
  p.z += m.m[2][2] * forward + m.m[1][2] * up + m.m[0][2] * left;
  return p;
}

// How far along the unit direction from `from` the eye may go, looked for
// up to length and the knee beyond: to the nearest fixed body (the world's
// solid parts; moving bodies and people hide nothing) less the clearance.
f32 Room(const V_t& from, const V_t& dir, f32 length) {
  const f32 reach = length + kSoftKnee + kSightClearance;
  const V_t to = Add(from, Scale(dir, reach));
  f32 fraction = 1.0f;
  if (HavokPhysics::DoRayCastFixed(&from, &to, kSightFilter, &fraction, nullptr) == 0) return length + kSoftKnee;
  return fraction * reach - kSightClearance;
}

// How near his chest the eye may come along the unit direction dir from
// it: no nearer than kNearest to his chest or his head, or anywhere on his
// upright line between them (his head lift higher while a jump holds the
// view at the height he took off from).
f32 NearestAlong(const V_t& dir, const V_t& up, f32 lift) {
  // In the air his head is lift higher than the chest the line starts from.
  const f32 head = BaseCamera::kHeadHeight - BaseCamera::kChestHeight + lift;
  const f32 c = Dot(dir, up);
  if (c <= 0.0f) return kNearest;
  // Level with a point of the line between chest and head, the distance is
  // the line's across that line; past the head, the distance to the head.
  const f32 across = 1.0f - c * c;
  if (across > 0.0f) {
    const f32 s = kNearest / std::sqrt(across);
    if (s * c <= head) return s;
  }
  return head * c + std::sqrt(kNearest * kNearest - head * head * across);
}

// The eye's distance from the upright line between the chest and the head
// of a player standing at feet.
f32 FromChestToHead(const V_t& eye, const V_t& feet, const V_t& up) {
  f32 along = Dot(Sub(eye, feet), up);
  const f32 lo = BaseCamera::kChestHeight, hi = BaseCamera::kHeadHeight;
  along = along < lo ? lo : (along > hi ? hi : along);
  return std::sqrt(LenSq(Sub(eye, Add(feet, Scale(up, along)))));
}

// How far along the unit direction dir from `from` the eye must be to keep
// kNearest from the chest-to-head line of a player standing at feet, past
// where the line of sight goes by him (0 where it keeps that far all along).
// The distance along a line from a segment falls, then rises: the least of
// it is found by thirds, then where it rises through kNearest by halves.
f32 PastHimAlong(const V_t& from, const V_t& dir, const V_t& feet, const V_t& up) {
  auto distance = [&](f32 s) { return FromChestToHead(Add(from, Scale(dir, s)), feet, up); };
  f32 lo = 0.0f, hi = 20.0f;
  for (int i = 0; i < 24; ++i) {
    const f32 a = lo + (hi - lo) / 3.0f, b = hi - (hi - lo) / 3.0f;
    if (distance(a) < distance(b)) {
      hi = b;
    } else {
      lo = a;
    }
  }
  const f32 least = 0.5f * (lo + hi);
  if (distance(least) >= kNearest) return 0.0f;
  lo = least;
  hi = least + 2.0f * kNearest + BaseCamera::kHeadHeight;
  for (int i = 0; i < 16; ++i) {
    const f32 mid = 0.5f * (lo + hi);
    if (distance(mid) < kNearest) {
      lo = mid;
    } else {
      hi = mid;
    }
  }
  return hi;
}

// Where along the line from `from` (unit direction dir) PastHimAlong for a
// player standing at feet ends at the furthest. Beyond this point the line
// keeps more than kNearest (and a slack) from the point midway between his
// chest and his head, so more than kNearest from every point between them,
// and the search, which ends within a hair of where the distance rises
// through kNearest, ends before it. A root of a quadratic, for a fraction of
// the search's price.
f32 PastHimAtMost(const V_t& from, const V_t& dir, const V_t& feet) {
  constexpr f32 kSlack = 0.01f;
  const f32 half = 0.5f * (BaseCamera::kHeadHeight - BaseCamera::kChestHeight);
  const V_t middle{feet.x, feet.y + BaseCamera::kChestHeight + half, feet.z};
  const f32 reach = kNearest + half + kSlack;
  // |off + s dir| rises through reach at the larger root of
  // s^2 + 2 b s + |off|^2 - reach^2; a line that never comes within reach
  // keeps away all along.
  const V_t off = Sub(from, middle);
  const f32 b = Dot(dir, off);
  const f32 roots = b * b - (LenSq(off) - reach * reach);
  const f32 beyond = roots > 0.0f ? std::sqrt(roots) - b : 0.0f;
  return (beyond > 0.0f ? beyond : 0.0f) + kSlack;
}

// The smaller of a and b, rounded over a knee of width w where they come
// near each other; never above either.
f32 SoftMin(f32 a, f32 b, f32 w) {
  const f32 least = a < b ? a : b;
  const f32 h = w - std::fabs(a - b);
  return h > 0.0f ? least - h * h / (4.0f * w) : least;
}

f32 Wrapped(f32 a) { return std::remainder(a, 2.0f * 3.14159265f); }

// How near his chest the eye may come on a line (CameraFixed::NearestFor),
// known at once to lie between the metre kept from him and where the line
// has gone past the player who must be shown (PastHimAtMost). The search
// that tells it exactly (some sixty distances worked out) is made only for
// a comparison that falls between the two, which few do: the line's room
// is mostly far beyond both.
class NearestOnLine {
 public:
  NearestOnLine(const CameraFixed& camera, const V_t& from, const V_t& dir, const V_t& up)
      : mCamera(camera), mFrom(from), mDir(dir), mUp(up), mfLeast(NearestAlong(dir, up, camera.mfLift)) {
    mfMost = mfLeast;
    if (camera.mbHasMustShow) {
      const f32 past = PastHimAtMost(from, dir, camera.mvMustShow);
      if (past > mfMost) mfMost = past;
    }
  }
  // x < the nearest, x > the nearest.
  bool Below(f32 x) {
    if (x < mfLeast) return true;
    if (x >= mfMost) return false;
    return x < Exact();
  }
  bool Above(f32 x) {
    if (x > mfMost) return true;
    if (x <= mfLeast) return false;
    return x > Exact();
  }
  f32 Exact() {
    if (!mbExact) {
      mfExact = mCamera.NearestFor(mFrom, mDir, mUp);
      mbExact = true;
    }
    return mfExact;
  }

 private:
  const CameraFixed& mCamera;
  const V_t mFrom, mDir, mUp;
  const f32 mfLeast;
  f32 mfMost = 0.0f;
  f32 mfExact = 0.0f;
  bool mbExact = false;
};

}  // namespace

CameraFixed::CameraFixed(const Mtx_t& start) : BaseCamera(start) {
  mnTypeId = kTypeId;
  const FixedCameraDesc* desc = FixedCamDesc_Find();
  mfEyeLeft = desc->camleftoffset;
  mfEyeUp = desc->camupoffset;
  mfEyeForward = desc->camfwdoffset;
  mfLookAtLeft = desc->lookatleftoffset;
  mfLookAtUp = desc->lookatupoffset;
  mfLookAtForward = desc->lookatfwdoffset;
  mfLagTime = desc->LagTime;
  if (mpCamera != nullptr) mpCamera->cam.type = CAM_EYE_TARGET;
  SetCameraPosAndEye(nullptr);
}

bool CameraFixed::IsTalmyrType(int id) {
  return static_cast<u32>(id) == kTypeId || BaseCamera::IsTalmyrType(id);
}

V_t CameraFixed::EyeGoal() const { return Offset(mPlayerMtx, mfEyeLeft, mfEyeUp, mfEyeForward); }
V_t CameraFixed::LookAtGoal() const { return Offset(mPlayerMtx, mfLookAtLeft, mfLookAtUp, mfLookAtForward); }

// The player's frame turned about its up axis until the viewpoint's offset
// points from the player toward where the viewpoint is now. Without a
// bearing (the viewpoint's offset or the view straight above the player)
// the player's own frame.
Mtx_t CameraFixed::TrailingFrame(const V_t& eye) const {
  f32 c = 1.0f, s = 0.0f;
  if (!BearingOf(eye, &c, &s)) return mPlayerMtx;
  return TurnedFrame(c, s);
}

// The cosine and sine of the angle about the player's up axis from the
// viewpoint's offset to the direction of eye; false without a bearing.
bool CameraFixed::BearingOf(const V_t& eye, f32* c, f32* s) const {
  const V_t up = MtxRow(mPlayerMtx, 1);
  const V_t at = MtxRow(mPlayerMtx, 3);
  const V_t offset = Across(Add(Scale(MtxRow(mPlayerMtx, 2), mfEyeForward), Scale(MtxRow(mPlayerMtx, 0), mfEyeLeft)), up);
  const V_t toEye = Across(Sub(eye, at), up);
  const f32 offsetLength = LenSq(offset);
  const f32 toEyeLength = LenSq(toEye);
  if (offsetLength < kNoBearing || toEyeLength < kNoBearing) return false;
  const f32 norm = 1.0f / std::sqrt(offsetLength * toEyeLength);
  *c = Dot(offset, toEye) * norm;
  *s = Dot(Cross(offset, toEye), up) * norm;
  return true;
}

Mtx_t CameraFixed::TurnedFrame(f32 c, f32 s) const {
  Mtx_t frame = mPlayerMtx;
  const V_t up = MtxRow(mPlayerMtx, 1);
  for (int r = 0; r < 3; ++r) SetMtxRow(&frame, r, Turned(MtxRow(mPlayerMtx, r), up, c, s), frame.m[r][3]);
  return frame;
}

// The frame for a player at rest: the trailing frame turned toward the
// bearing where the view settles by a step of at most kSettleTurnRate x dt
// (a lagging share of what is left below that, but never less than
// kSettleFinishRate x dt, so it ends there), and the viewpoint and the point
// looked at are carried round the player's upright line by the same step.
// The view swings round him at its distance and height instead of cutting
// across (over his head, when he faces it).
Mtx_t CameraFixed::SettleFrame(f32 k, f32 dt) {
  f32 c = 1.0f, s = 0.0f;
  if (!BearingOf(mvEye, &c, &s)) return mPlayerMtx;
  const f32 left = std::atan2(s, c);
  if (!mbSettling) {
    mbSettling = true;
    mfSettleBearing = SettleBearing(left);
  }
  const f32 remaining = Wrapped(left - mfSettleBearing);
  f32 step = remaining * (k < 1.0f ? k : 1.0f);
  const f32 most = kSettleTurnRate * dt;
  const f32 least = kSettleFinishRate * dt;
  if (std::fabs(remaining) <= least) {
    step = remaining;
  } else if (std::fabs(step) < least) {
    step = remaining > 0.0f ? least : -least;
  }
  if (step > most) step = most;
  if (step < -most) step = -most;
  const V_t up = MtxRow(mPlayerMtx, 1);
  const V_t at = MtxRow(mPlayerMtx, 3);
  // The bearings the settle chose between lie a step apart, and a thin pole
  // can stand between two of them: the swing stops short of any solid that
  // would come across the line of sight it has.
  if (step != 0.0f && !SwingKeepsSight(step)) {
    mfSettleBearing = left;
    step = 0.0f;
  }
  mvEye = Add(at, TurnedBy(Sub(mvEye, at), up, -step));
  mvLook = Add(at, TurnedBy(Sub(mvLook, at), up, -step));
  const f32 angle = left - step;
  return TurnedFrame(std::cos(angle), std::sin(angle));
}

// Whether the line of sight from his chest to the viewpoint swung round him
// by step still meets no solid; a line that meets one already (the swing
// going round to a view that sees him) may go on.
bool CameraFixed::SwingKeepsSight(f32 step) const {
  const V_t up = MtxRow(mPlayerMtx, 1);
  const V_t at = MtxRow(mPlayerMtx, 3);
  const V_t from = Add(at, Scale(up, kSightHeight));
  auto clear = [&](const V_t& eye) {
    const V_t sight = Sub(eye, from);
    const f32 length = std::sqrt(LenSq(sight));
    if (!(length > 0.0f)) return true;
    // As far as the eye keeps short of what it meets: a solid within that
    // of the viewpoint draws it in as surely as one on the line.
    const V_t beyond = Add(from, Scale(sight, (length + kSightClearance) / length));
    f32 fraction = 1.0f;
    return HavokPhysics::DoRayCastFixed(&from, &beyond, kSightFilter, &fraction, nullptr) == 0;
  };
  if (clear(Add(at, TurnedBy(Sub(mvEye, at), up, -step)))) return true;
  return !clear(mvEye);
}

f32 CameraFixed::SettleBearing(f32 left) const {
  const V_t up = MtxRow(mPlayerMtx, 1);
  const V_t from = Add(MtxRow(mPlayerMtx, 3), Scale(up, kSightHeight));
  // Whether the view at this bearing sees him: lines to its eye from his
  // chest and from a shoulder's width either side of it meet no solid (one
  // beside the line hides as much of him as one on it).
  auto sees = [&](f32 bearing) {
    const Mtx_t frame = TurnedFrame(std::cos(bearing), std::sin(bearing));
    const V_t eye = Offset(frame, mfEyeLeft, mfEyeUp, mfEyeForward);
    const V_t across = Cross(up, Sub(eye, from));
    const f32 acrossLength = std::sqrt(LenSq(across));
    for (int k = -1; k <= 1; ++k) {
      const V_t start =
          acrossLength > 0.0f ? Add(from, Scale(across, static_cast<f32>(k) * kSettleWidth / acrossLength)) : from;
      const V_t sight = Sub(eye, start);
      const f32 length = std::sqrt(LenSq(sight));
      if (length > 0.0f && Room(start, Scale(sight, 1.0f / length), length) < length) return false;
    }
    return true;
  };
  // From where the view is, round toward behind him a step at a time: the
  // swing goes as far as the views it passes see him. A view that does not
  // see him where it is (risen over a solid in front of him, or drawn in)
  // goes on past the views that do not, to the first that does.
  const f32 step = left < 0.0f ? -kSettleProbeStep : kSettleProbeStep;
  f32 reached = left;
  bool seen = sees(left);
  for (int i = 1; i <= kSettleProbes; ++i) {
    f32 bearing = left - static_cast<f32>(i) * step;
    if (bearing * left <= 0.0f) bearing = 0.0f;
    if (sees(bearing)) {
      seen = true;
      reached = bearing;
    } else if (seen) {
      break;
    }
    if (bearing == 0.0f) break;
  }
  if (seen) return reached;
  // No view from here round to behind him sees him (he walked away from the
  // view through a tree, whose trunk and crown now stand behind him): the
  // nearest bearing either way round that does.
  for (int i = 1; i <= kSettleProbes; ++i) {
    for (const f32 side : {1.0f, -1.0f}) {
      const f32 bearing = Wrapped(left + side * static_cast<f32>(i) * kSettleProbeStep);
      if (sees(bearing)) return bearing;
    }
  }
  return left;
}

// The record's eye: the viewpoint, or, where the line of sight from the
// player's chest to it (and a clearance beyond) meets a fixed body, that far
// short of the body (eased in over a knee, so that a solid coming nearer
// draws the eye in gradually). Where that leaves less than kRiseRoom the
// line turns up over the player, a step at a time, until it has room; the
// point looked at comes toward his chest as it does, so that he stays in
// the picture seen from above. A line with less than kNearest of room is
// not eased through: the rise goes where it has room at once. A view pulled
// in cuts in at once and eases back out with the lag k (at once when rigid).
// A line with no room for the eye a metre from him, or a lagging view's line
// that would jump at once to look down on him from above kSteepestJump, has
// the view cut round him to a line that has room (once: turned says it
// was). True when the view cut.
bool CameraFixed::PlaceEye(f32 k, f32 dt, bool turned) {
  Cam& cam = mpCamera->cam;
  const V_t up = MtxRow(mPlayerMtx, 1);
  const V_t from = Add(MtxRow(mPlayerMtx, 3), Scale(up, kSightHeight));
  const V_t sight = Sub(mvEye, from);
  const f32 length = std::sqrt(LenSq(sight));
  if (!(length > 0.0f)) {
    mfPulledIn = 0.0f;
    mfRise = 0.0f;
    mnRiseLevel = 0;
    cam.eye = mvEye;
    cam.look = mvLook;
    return false;
  }
  const V_t dir = Scale(sight, 1.0f / length);
  // A chest or head inside a body the camera keeps out of has no room on
  // any line: a line cast from inside a solid meets nothing of it.
  const V_t head = Add(MtxRow(mPlayerMtx, 3), Scale(up, kHeadHeight));
  // The world's fixed bodies stand still: whether they hold his chest and
  // head changes only as those move, and is asked again then (and every
  // kInsideRecheck updates, for a cell streamed in round him standing).
  if (!mbInsideKnown || from.x != mvInsideFrom.x || from.y != mvInsideFrom.y || from.z != mvInsideFrom.z ||
      head.x != mvInsideHead.x || head.y != mvInsideHead.y || head.z != mvInsideHead.z ||
      ++mnInsideAge >= kInsideRecheck) {
    mbChestInside = HavokPhysics::FixedBodyOnSegment(&from, &head, kSightFilter);
    mbInsideKnown = true;
    mvInsideFrom = from;
    mvInsideHead = head;
    mnInsideAge = 0;
  }
  // The line turned up by r: toward `above`, the up axis across the line.
  const V_t across = Across(up, dir);
  const f32 acrossLength = std::sqrt(LenSq(across));
  const f32 toTop = std::atan2(acrossLength, Dot(up, dir));
  f32 top = toTop - kTopMargin;
  if (!(top > 0.0f) || acrossLength < 1e-3f) top = 0.0f;
  const V_t above = acrossLength > 0.0f ? Scale(across, 1.0f / acrossLength) : up;
  auto line = [&](f32 r) { return Add(Scale(dir, std::cos(r)), Scale(above, std::sin(r))); };

  // The line's height is chosen among levels a step apart (the last one
  // the highest): the lowest level whose line has room, and a level more,
  // so that a solid's edge coming toward the line meets the level below
  // first and the view goes on rising before its own line is cut. It comes
  // down a level once the level two below has room to spare.
  const int topLevel = top > 0.0f ? static_cast<int>(std::ceil(top / kRiseStep)) : 0;
  auto levelAngle = [&](int n) {
    const f32 a = static_cast<f32>(n) * kRiseStep;
    return a < top ? a : top;
  };
  const f32 riseRoom = kRiseRoom < length ? kRiseRoom : length;
  const f32 lowerRoom = kLowerRoom < length ? kLowerRoom : length;
  // The lines cast this frame, so that no line is cast twice.
  f32 castAngle[4] = {0, 0, 0, 0}, castRoom[4] = {0, 0, 0, 0};
  int casts = 0;
  auto roomAt = [&](f32 angle) {
    for (int i = 0; i < casts; ++i) {
      if (castAngle[i] == angle) return castRoom[i];
    }
    const f32 room = mbChestInside ? 0.0f : Room(from, line(angle), length);
    castAngle[casts % 4] = angle;
    castRoom[casts % 4] = room;
    if (casts < 4) ++casts;
    return room;
  };
  auto clear = [&](int n, f32 need) { return roomAt(levelAngle(n)) >= need; };
  // Where no level has the room (he stands under a tree's crown, its trunk
  // behind him), rising gains nothing: the line keeps to the level with the
  // most room, the lowest of those, instead of going up into the solid.
  auto aboveLowestClear = [&](int n) {
    for (; n < topLevel; ++n) {
      if (clear(n, riseRoom)) return n + 1 < topLevel ? n + 1 : topLevel;
    }
    if (clear(topLevel, riseRoom)) return topLevel;
    int most = 0;
    f32 mostRoom = roomAt(levelAngle(0));
    for (int m = 1; m <= topLevel; ++m) {
      const f32 room = roomAt(levelAngle(m));
      if (room > mostRoom + kRoomTie) {
        most = m;
        mostRoom = room;
      }
    }
    return most;
  };
  int level = mnRiseLevel < topLevel ? mnRiseLevel : topLevel;
  if (level == 0) {
    if (!clear(0, riseRoom)) level = aboveLowestClear(1);
  } else if (!clear(level - 1, riseRoom)) {
    level = aboveLowestClear(level);
  } else if (clear(level >= 2 ? level - 2 : 0, lowerRoom)) {
    --level;
  }
  mnRiseLevel = level;
  // The line eases toward its level; one that would leave less than
  // kNearest goes there at once.
  const f32 want = levelAngle(level);
  f32 rise = mfRise < top ? mfRise : top;
  const f32 most = k >= 1.0f ? top : kRiseRate * dt;
  if (want > rise + most) {
    rise += most;
  } else if (want < rise - most) {
    rise -= most;
  } else {
    rise = want;
  }
  f32 room = roomAt(rise);
  bool cut = false;
  const bool jumps = rise != want && (room < kNearest || k >= 1.0f);
  if (jumps && !turned && mfLagTime > 0.0f && Dot(line(want), up) > std::sin(kSteepestJump) &&
      TurnToRoom(length)) {
    PlaceEye(1.0f, dt, true);
    return true;
  }
  if (room < kNearest && rise != want) {
    cut = std::fabs(want - rise) * length > kCutStep;
    rise = want;
    room = roomAt(rise);
  }
  mfRise = rise;
  NearestOnLine nearest(*this, from, line(rise), up);
  if (nearest.Below(room) && nearest.Above(length) && !turned && TurnToRoom(length)) {
    PlaceEye(1.0f, dt, true);
    return true;
  }
  // No line round him has a metre of room (he jumped up under a tree's
  // crown, against its trunk, or into the crown): the view keeps the last
  // eye that had, rather than come in to his chest or go into the solid.
  const f32 toChest = toTop > 0.0f ? rise / toTop : 0.0f;
  if (nearest.Below(room) && room < length && mbHasRoomyEye && ClearOfHim(mvRoomyEye)) {
    cam.eye = mvRoomyEye;
    cam.look = Add(mvLook, Scale(Sub(from, mvLook), toChest));
    KeepHimInPicture();
    mbKeptEye = true;
    return false;
  }

  f32 needed = length - SoftMin(length, room, kSoftKnee);
  if (needed >= mfPulledIn || k >= 1.0f) {
    const bool cuts = needed - mfPulledIn > kCutStep;
    // Not while he backs toward a level view: it rises over him as he comes
    // (a view backed into a rock would lurch round him).
    const bool backingIn = Dot(mvPlayerVelocity, dir) > 0.0f && level == 0;
    if (cuts && k < 1.0f && !mbChestInside && !backingIn) {
      for (const f32 lead : kCutLeads) {
        const f32 aheadRoom = Room(Add(from, Scale(mvPlayerVelocity, lead)), line(rise), length);
        // No room a metre from where he will be: the view turns round him
        // now rather than come in to him first.
        if (nearest.Below(aheadRoom) && nearest.Above(length) && !turned && TurnToRoom(length)) {
          PlaceEye(1.0f, dt, true);
          return true;
        }
        const f32 aheadNeeded = length - SoftMin(length, aheadRoom, kSoftKnee);
        if (aheadNeeded > needed + kCutStep) needed = aheadNeeded;
      }
    }
    cut = cut || cuts;
    mfPulledIn = needed;
  } else {
    // Eased back out, no faster than the view's easing goes at the eye's
    // distance (a high view drawn in far to see him past a crown would
    // otherwise step out most of a metre a frame).
    const f32 reach = (length - mfPulledIn) / kFollowDistance;
    const f32 most = kPullOutStep * (reach > 1.0f ? reach : 1.0f);
    const f32 step = k * (mfPulledIn - needed);
    mfPulledIn -= step < most ? step : most;
    if (mfPulledIn < kPullInOver) mfPulledIn = 0.0f;
  }
  if (mfPulledIn > length) mfPulledIn = length;
  // The eye keeps a metre from his chest and his head where the line has
  // room for it there; where no line round him had, it stays in front of
  // the solid the line meets, nearer him, rather than go into it.
  if (nearest.Above(length) && nearest.Below(length - mfPulledIn)) {
    const f32 along = !nearest.Below(room) ? nearest.Exact() : (room > 0.0f ? room : 0.0f);
    mfPulledIn = length - along;
  }
  // A view that cuts sees his head as well as his chest: where a solid
  // grazes the line to his head the eye comes in along its line (no nearer
  // than a metre) until it does.
  if (cut || turned || k >= 1.0f) {
    while (nearest.Above(length - mfPulledIn) && !SeesHim(Add(from, Scale(line(rise), length - mfPulledIn)))) {
      mfPulledIn = nearest.Above(length - mfPulledIn - kHeadStep) ? mfPulledIn + kHeadStep : length - nearest.Exact();
    }
  }
  const V_t eye = Add(from, Scale(line(rise), length - mfPulledIn));
  // Back from an eye kept where no line had room: a step further than the
  // easing goes is a cut, and it sees him as every cut does.
  if (mbKeptEye && LenSq(Sub(eye, cam.eye)) > kCutStep * kCutStep) cut = true;
  mbKeptEye = false;
  cam.eye = eye;
  // The point looked at comes toward his chest as the line turns up.
  cam.look = Add(mvLook, Scale(Sub(from, mvLook), toChest));
  KeepHimInPicture();
  if (!nearest.Below(room) && !mbChestInside) {
    mvRoomyEye = cam.eye;
    mbHasRoomyEye = true;
  }
  return cut;
}

// Whether the view from eye sees him: lines to the chest and the head the
// view is placed from meet nothing, and, while a jump holds the view at the
// height he took off from, a line to his own chest or head either (one out
// of a tree's crown he is up in counts: the leaves round him are all there
// is between).
bool CameraFixed::SeesHim(const V_t& eye) const {
  if (!SeesPlayer(eye)) return false;
  if (mvRealFeet.y == mPlayerMtx.m[3][1]) return true;
  for (const f32 h : {kChestHeight, kHeadHeight}) {
    const V_t p{mvRealFeet.x, mvRealFeet.y + h, mvRealFeet.z};
    f32 fraction = 1.0f;
    if (HavokPhysics::DoRayCastFixed(&p, &eye, kSightFilter, &fraction, nullptr) == 0 ||
        HavokPhysics::DoRayCastFixed(&eye, &p, kSightFilter, &fraction, nullptr) == 0) {
      return true;
    }
  }
  return false;
}

// Whether eye keeps a metre from his chest, his head and the line between.
bool CameraFixed::ClearOfHim(const V_t& eye) const {
  if (FromChestToHead(eye, mvRealFeet, MtxRow(mPlayerMtx, 1)) < kNearest) return false;
  return !mbHasMustShow || FromChestToHead(eye, mvMustShow, V_t{0, 1, 0}) >= kNearest;
}

// How near the chest the line starts from the eye may come along dir: a
// metre from his chest and head, and, following the point between two
// players, past player 1 where the line goes by him.
f32 CameraFixed::NearestFor(const V_t& from, const V_t& dir, const V_t& up) const {
  const f32 nearest = NearestAlong(dir, up, mfLift);
  if (!mbHasMustShow) return nearest;
  const f32 past = PastHimAlong(from, dir, mvMustShow, V_t{0, 1, 0});
  return past > nearest ? past : nearest;
}

// The picture holds his chest or his head: where the point looked at (ahead
// of him, or the view's own) leaves both out, as from an eye drawn in close
// to him, the aim turns the least way that takes his chest in.
void CameraFixed::KeepHimInPicture() {
  Cam& cam = mpCamera->cam;
  ShowChestOrHead(&cam, mvRealFeet, MtxRow(mPlayerMtx, 1));
  // Following the point between two players, the view may leave both out
  // as they walk apart: player 1 is the one it keeps, turned to last.
  if (mbHasMustShowToo) {
    // Two players held in one picture: the aim turns toward the point
    // between their chests where either has left it (turned to one alone,
    // the other would leave by the far edge), player 1 still the one kept.
    const V_t& first = mbHasMustShow ? mvMustShow : mvRealFeet;
    const V_t chest1 = Add(first, V_t{0, kChestHeight, 0});
    const V_t chest2 = Add(mvMustShowToo, V_t{0, kChestHeight, 0});
    if (!viewpicture::InPicture(cam, chest1) || !viewpicture::InPicture(cam, chest2)) {
      viewpicture::TurnToShow(&cam, Scale(Add(chest1, chest2), 0.5f), kBothMiddleMargin);
    }
    if (!mbHasMustShow) ShowChestOrHead(&cam, mvRealFeet, V_t{0, 1, 0});
  }
  if (mbHasMustShow) ShowChestOrHead(&cam, mvMustShow, V_t{0, 1, 0});
}

void CameraFixed::ShowChestOrHead(Cam* cam, const V_t& feet, const V_t& up) {
  const V_t chest = Add(feet, Scale(up, kChestHeight));
  if (viewpicture::InPicture(*cam, chest) || viewpicture::InPicture(*cam, Add(feet, Scale(up, kHeadHeight)))) return;
  viewpicture::TurnToShow(cam, chest);
}

void CameraFixed::SetMustShow(const V_t* feet) {
  mbHasMustShow = feet != nullptr;
  if (feet != nullptr) mvMustShow = *feet;
}

void CameraFixed::SetMustShowToo(const V_t* feet) {
  mbHasMustShowToo = feet != nullptr;
  if (feet != nullptr) mvMustShowToo = *feet;
}

// The nearest bearings round his upright line, either way, whose line from
// his chest, at the lowest of a few heights (none steeper than
// kSteepestJump), has room for the eye: room to spare (kRiseRoom) where one
// has, else a metre from him. Where lines have room to spare the view goes
// to the middle of the run of them beyond the nearest, on that side, so that
// he can walk on beside what was in the way without its edge crossing the
// line again at once. The viewpoint and the point looked at are turned
// there, the line's height taken at once.
bool CameraFixed::TurnToRoom(f32 length) {
  if (mbChestInside) return false;
  const V_t up = MtxRow(mPlayerMtx, 1);
  const V_t at = MtxRow(mPlayerMtx, 3);
  const V_t from = Add(at, Scale(up, kSightHeight));
  const f32 spare = kRiseRoom < length ? kRiseRoom : length;
  f32 bestTurn = 0.0f;
  int bestLevel = -1;
  auto turnTo = [&](f32 turn, int level) {
    mvEye = Add(at, TurnedBy(Sub(mvEye, at), up, turn));
    mvLook = Add(at, TurnedBy(Sub(mvLook, at), up, turn));
    mnRiseLevel = level;
    mfRise = static_cast<f32>(level) * kRiseStep;
    mfPulledIn = 0.0f;
    mbSettling = false;
    return true;
  };
  // The room along the line turned by turn at a level, and how near him
  // the eye may come on it; false where the level is past the top or too
  // steep.
  auto roomAt = [&](f32 turn, int level, f32* room, f32* nearest) {
    const V_t sight = Sub(Add(at, TurnedBy(Sub(mvEye, at), up, turn)), from);
    const f32 sightLength = std::sqrt(LenSq(sight));
    if (!(sightLength > 0.0f)) return false;
    const V_t dir = Scale(sight, 1.0f / sightLength);
    const V_t across = Across(up, dir);
    const f32 acrossLength = std::sqrt(LenSq(across));
    const f32 top = std::atan2(acrossLength, Dot(up, dir)) - kTopMargin;
    const V_t above = acrossLength > 1e-3f ? Scale(across, 1.0f / acrossLength) : up;
    const f32 angle = static_cast<f32>(level) * kRiseStep;
    if (level > 0 && !(angle < top)) return false;
    const V_t line = Add(Scale(dir, std::cos(angle)), Scale(above, std::sin(angle)));
    if (level > 0 && Dot(line, up) > std::sin(kSteepestJump)) return false;
    *room = Room(from, line, length);
    *nearest = NearestFor(from, line, up);
    return true;
  };
  for (int i = 1; i <= kSettleProbes; ++i) {
    for (const f32 side : {1.0f, -1.0f}) {
      // The turn to the probe p bearings round on this side.
      const auto probe = [side](int p) { return side * static_cast<f32>(p) * kSettleProbeStep; };
      for (const int level : kRoomLevels) {
        f32 room = 0.0f, nearest = 0.0f;
        if (!roomAt(probe(i), level, &room, &nearest)) break;
        if (room >= spare) {
          int last = i;
          while (last < kSettleProbes && roomAt(probe(last + 1), level, &room, &nearest) && room >= spare) ++last;
          return turnTo(probe((i + last) / 2), level);
        }
        if (bestLevel < 0 && room >= nearest + kRoomTie) {
          bestTurn = probe(i);
          bestLevel = level;
        }
      }
    }
  }
  return bestLevel >= 0 && turnTo(bestTurn, bestLevel);
}

void CameraFixed::SetCameraPosAndEye(const CamGame* view) {
  if (mpCamera == nullptr) return;
  if (view != nullptr) {
    mpCamera->cam.look = view->cam.look;
    mpCamera->cam.eye = view->cam.eye;
  } else {
    mpCamera->cam.look = LookAtGoal();
    mpCamera->cam.eye = EyeGoal();
  }
  mvEye = mpCamera->cam.eye;
  mvLook = mpCamera->cam.look;
  mfPulledIn = 0.0f;
  mfRise = 0.0f;
  mnRiseLevel = 0;
  mbSettling = false;
  mbHasRoomyEye = false;
  mbKeptEye = false;
  mbInsideKnown = false;
  mbHasHeight = false;
  mfLift = 0.0f;
  mvRealFeet = MtxRow(mPlayerMtx, 3);
  mbPlaced = true;
  mfSincePlaced = 0.0f;
  mfSinceCut = 1e9f;
  mbCatchingUp = false;
  // Placed at the offsets the view cuts there, and keeps out of the world
  // and the player as it does at every update; taken over from a view it
  // goes on from that view.
  mbPlacedCut = view == nullptr;
  if (mbPlacedCut) PlaceEye(1.0f, 0.0f);
  UpdateMtx();
}

f32 CameraFixed::HeldHeight(f32 y, f32 dt, bool afresh) {
  f32 held = HeightHeldAt(y, dt, afresh);
  // Let go on something higher than where he took off (a lamp's top, a
  // rock's), the view rises to his height no faster than its easing, not
  // all at once.
  if (!afresh && held > mfLastHeld + kHeightStep) held = mfLastHeld + kHeightStep;
  mfLastHeld = held;
  return held;
}

f32 CameraFixed::HeightHeldAt(f32 y, f32 dt, bool afresh) {
  const f32 speed = dt > 0.0f ? (y - mfLastY) / dt : 0.0f;
  mfLastY = y;
  if (afresh || !mbHasHeight) {
    mbHasHeight = true;
    mbAirborne = false;
    mfTakeOffY = y;
    return y;
  }
  if (!mbAirborne) {
    if (speed > kLeapSpeed) {
      mbAirborne = true;
      mnStillFrames = 0;
      return mfTakeOffY;
    }
    mfTakeOffY = y;
    return y;
  }
  mnStillFrames = std::fabs(speed) < kStillSpeed ? mnStillFrames + 1 : 0;
  if (y <= mfTakeOffY + kGroundSlack || mnStillFrames >= kStillFrames) {
    mbAirborne = false;
    mfTakeOffY = y;
    return y;
  }
  return mfTakeOffY;
}

void CameraFixed::Update(PlayerInput* input, float dt) {
  if (mbLocked != 0 || mpCamera == nullptr) return;
  const V_t wasEye = mpCamera->cam.eye;
  // A player put somewhere else has the view cut behind him.
  const V_t at = MtxRow(mPlayerMtx, 3);
  const bool moved = !mbPlaced && LenSq(Sub(at, mvPlayerAt)) > kTeleport * kTeleport;
  const bool afresh = mbPlaced || moved;
  const V_t wasAt = mvPlayerAt;
  mvPlayerAt = at;
  mvPlayerVelocity = afresh || !(dt > 0.0f) ? V_t{0, 0, 0} : Scale(Sub(at, wasAt), 1.0f / dt);
  mbPlaced = false;
  // In the air the view is placed from the height he took off from; the
  // player matrix is his own again once the view is placed.
  const Mtx_t own = mPlayerMtx;
  mvRealFeet = at;
  mPlayerMtx.m[3][1] = HeldHeight(at.y, dt, afresh);
  mfLift = at.y - mPlayerMtx.m[3][1];
  mbCut = mbPlacedCut || moved;
  mbPlacedAtLastUpdate = mbCut;
  mbPlacedCut = false;
  if (mfLagTime > 0.0f && !moved) {
    // A lagging view follows where the player goes, not where the player
    // faces: its goals are taken in the frame that keeps the viewpoint's
    // bearing, so it comes round behind the player only as the player walks
    // away from it. Held in the player's own frame it would swing round
    // behind a player who turns, and the stick, read relative to the view,
    // would turn with it: a player steering sideways would spin on the spot
    // and one steering back would turn to face the camera and never walk.
    // A player at rest, the stick let go, has the view swing round behind
    // it (or beside it, where a solid stands behind it).
    const f32 k = dt / mfLagTime;
    const bool atRest = input != nullptr && input->mfStickMagnitude == 0.0f && mfPlayerSpeed < kAtRestSpeed;
    if (!atRest) mbSettling = false;
    const Mtx_t frame = atRest ? SettleFrame(k, dt) : TrailingFrame(mvEye);
    const V_t look = Offset(frame, mfLookAtLeft, mfLookAtUp, mfLookAtForward);
    const V_t eye = Offset(frame, mfEyeLeft, mfEyeUp, mfEyeForward);
    mvLook = {mvLook.x + k * (look.x - mvLook.x), mvLook.y + k * (look.y - mvLook.y),
              mvLook.z + k * (look.z - mvLook.z)};
    mvEye = {mvEye.x + k * (eye.x - mvEye.x), mvEye.y + k * (eye.y - mvEye.y), mvEye.z + k * (eye.z - mvEye.z)};
    if (PlaceEye(k, dt)) mbCut = true;
  } else {
    // A rigid view whose eye goes further than he went and the easing's
    // step (its offsets changed by a script: the fountain's view) was put
    // somewhere new: it tells of a cut, as a placement does.
    const V_t before = mpCamera->cam.eye;
    mvLook = LookAtGoal();
    mvEye = EyeGoal();
    mbSettling = false;
    const V_t goal = mvEye;
    const f32 went = std::sqrt(LenSq(Sub(goal, before)));
    if (!mbCut && went > std::sqrt(LenSq(Sub(at, wasAt))) + kPutStep) {
      mbCut = true;
      mbPlacedAtLastUpdate = true;
    }
    if (moved) {
      mfPulledIn = 0.0f;
      mfRise = 0.0f;
      mnRiseLevel = 0;
      mbHasRoomyEye = false;
      mbKeptEye = false;
    }
    if (PlaceEye(1.0f, dt)) mbCut = true;
  }
  SpaceCuts(wasEye, moved ? V_t{0, 0, 0} : Sub(at, wasAt), dt);
  UpdateMtx();
  mPlayerMtx = own;
}

// Two cuts within a second read as one picture flickering (a tree's crown
// grazing the line of sight, then its trunk a step on; a house's corner the
// steep line slides down frame by frame). The second is not made: the eye
// goes on toward where it would have cut to at the easing's pace, or keeps
// pace with him, or else stands, where that would take it into a solid
// (behind a trunk, which then hides him for a moment) or within a metre of
// him; once a second has passed since the cut it cuts the rest of the way,
// if any is left. Only where none of those keeps out of the solids and a
// metre from him does it cut again at once.
void CameraFixed::SpaceCuts(const V_t& wasEye, const V_t& step, f32 dt) {
  mfSinceCut += dt;
  mfSincePlaced += dt;
  if (mbPlacedAtLastUpdate) {
    mfSincePlaced = 0.0f;
    mfSinceCut = 1e9f;
    mbCatchingUp = false;
    return;
  }
  // Cuts while the view finds its place after being put somewhere new are
  // part of that placement.
  if (mfSincePlaced < kCutSpacing) {
    mbCatchingUp = false;
    return;
  }
  const bool soon = mfSinceCut < kCutSpacing;
  if (!mbCut && !mbCatchingUp) return;
  const V_t goal = mpCamera->cam.eye;
  const f32 stepLength = std::sqrt(LenSq(step));
  if (!soon) {
    // A second on: the rest of the way is one cut, where any is left.
    if (mbCatchingUp && std::sqrt(LenSq(Sub(goal, wasEye))) > stepLength + kSpacedStep) mbCut = true;
    mbCatchingUp = false;
    if (mbCut) mfSinceCut = 0.0f;
    return;
  }
  if (EaseEyeToward(wasEye, goal, step, kSpacedStep)) {
    mbCut = false;
    mbCatchingUp = LenSq(Sub(mpCamera->cam.eye, goal)) > 1e-6f;
    return;
  }
  // Nowhere to wait: the cut is made after all.
  mpCamera->cam.eye = goal;
  mbCut = true;
  mbCatchingUp = false;
  mfSinceCut = 0.0f;
}

bool CameraFixed::EaseEyeToward(const V_t& wasEye, const V_t& goal, const V_t& step, f32 most) {
  Cam& cam = mpCamera->cam;
  const V_t look = cam.look;
  auto fits = [&](const V_t& eye) {
    return !HavokPhysics::FixedBodyOnSegment(&eye, &eye, kSightFilter) && ClearOfHim(eye);
  };
  const V_t way = Sub(goal, wasEye);
  const f32 wayLength = std::sqrt(LenSq(way));
  const f32 reach = std::sqrt(LenSq(step)) + most;
  const V_t eased = wayLength <= reach ? goal : Add(wasEye, Scale(way, reach / wayLength));
  const V_t kept = Add(wasEye, step);
  for (const V_t& eye : {eased, kept, wasEye}) {
    if (!fits(eye)) continue;
    cam.eye = eye;
    cam.look = look;
    KeepHimInPicture();
    return true;
  }
  return false;
}
