// The fixed camera: a look-at camera held at fixed offsets from the player
// (left, up and forward, for the viewpoint and for the point looked at),
// lagging behind them by a time constant. Without a lag the offsets are taken
// in the player's own frame, which cuts the view behind the player; with one
// they are taken in that frame turned about the player's up axis to keep the
// viewpoint's bearing, so that the view follows the player like a camera
// pulled along on a rope instead of swinging round when the player turns;
// once the player stands still with the stick let go the view comes round
// behind it (or beside it, where a solid behind it would hide it). The eye
// keeps out of the solid world and out of the player: in front of what the
// line of sight from the player's chest meets, risen over the player where
// that leaves too little room (kept low where rising gains nothing), never
// within a metre of the chest; a player
// put somewhere else has the view cut behind it. Switching to
// it through the script function playermgr:setcameramode('fixedcam') first
// places it exactly at the current view, so the change is seamless and the
// view then glides to its offsets. Scripts change the offsets and the lag
// through the class "fixedcam".
#pragma once

#include "core/crc32.h"
#include "player/basecamera.h"

class CameraFixed : public BaseCamera {
 public:
  static constexpr u32 kTypeId = Halvoran::Crc32("camerafixed").Value();

  explicit CameraFixed(const Mtx_t& start);

  void Update(PlayerInput* input, float dt) override;
  void Blend(BaseCamera*) override {}
  void Reset(int) override {}
  void DoAction(int) override {}
  // The player's horizontal speed: a player standing still with the stick
  // let go has the view come round behind its facing.
  void SetSpeed(float speed) override { mfPlayerSpeed = speed; }
  bool IsTalmyrType(int id) override;
  VM::VMObject* GetTalmyrClass() override;

  // With a view: the record's eye and look-at become the view's; without,
  // the offset points at once.
  void SetCameraPosAndEye(const CamGame* view);
  // The goals from the player matrix and the offsets.
  V_t EyeGoal() const;
  V_t LookAtGoal() const;
  // The player's frame turned about its up axis so that the viewpoint's
  // offset points toward eye.
  Mtx_t TrailingFrame(const V_t& eye) const;
  bool BearingOf(const V_t& eye, f32* c, f32* s) const;
  Mtx_t TurnedFrame(f32 c, f32 s) const;
  // A player at rest: the frame a step further round toward where the view
  // settles (behind him, or the nearest bearing beside him with room); the
  // viewpoint and the point looked at are carried round by the same step.
  Mtx_t SettleFrame(f32 k, f32 dt);
  // The bearing about the player's up axis, from straight behind him, where
  // the view settles: as far round from its bearing now (left) toward
  // behind him as the views on the way see him past every solid (from the
  // first that does, for a view that does not see him where it is).
  f32 SettleBearing(f32 left) const;
  bool SwingKeepsSight(f32 step) const;
  // The record's eye from the viewpoint, in front of what the line of sight
  // from the player meets, and risen over him where that leaves too little
  // room, or turned round him where no height has room for it or where the
  // rise would jump at once to look down on him from high above; the
  // record's look-at from the point looked at. True when the view cut.
  bool PlaceEye(f32 k, f32 dt, bool turned = false);
  // Turns the view round the player, past the nearest bearing whose line
  // of sight has room for the eye, into the run of such bearings beyond it;
  // false where none has.
  bool TurnToRoom(f32 length);

  f32 mfEyeLeft = 0, mfEyeUp = 0, mfEyeForward = 0;
  f32 mfLookAtLeft = 0, mfLookAtUp = 0, mfLookAtForward = 0;
  f32 mfLagTime = 0;  // 0 or less: rigid
  f32 mfPlayerSpeed = 0;
  // Where the view would be with nothing in the way and what it would look
  // at; the record's eye is pulled in toward the player by mfPulledIn
  // metres along the line of sight, turned up over him by mfRise radians.
  V_t mvEye{0, 0, 0};
  V_t mvLook{0, 0, 0};
  f32 mfPulledIn = 0;
  f32 mfRise = 0;
  int mnRiseLevel = 0;  // the level the line eases toward (PlaceEye)
  // While the player is at rest: the bearing the view settles at, chosen as
  // the rest began.
  bool mbSettling = false;
  f32 mfSettleBearing = 0;
  // Where the player was at the last update; after a placement (the view
  // taken over, the offsets taken at once) the next update only notes it.
  V_t mvPlayerAt{0, 0, 0};
  V_t mvPlayerVelocity{0, 0, 0};  // metres a second, over the last update
  bool mbPlaced = true;
  // Placed at the offsets: the next update tells of the cut.
  bool mbPlacedCut = false;
  // The view was put somewhere new at the last update (placed at its
  // offsets, or the player put somewhere else): a transition, not a cut
  // the view made to keep out of a solid.
  bool mbPlacedAtLastUpdate = false;
  // His chest or head is inside a body the camera keeps out of (he jumped
  // up into a tree's crown): no line from there has room.
  bool mbChestInside = false;
  // Where mbChestInside was last asked for (the chest and head the view is
  // placed from), and the updates since.
  bool mbInsideKnown = false;
  V_t mvInsideFrom{0, 0, 0};
  V_t mvInsideHead{0, 0, 0};
  int mnInsideAge = 0;
  // The last eye whose line had a metre of room; where no line has, the
  // view keeps it (cleared where the view is put somewhere new).
  V_t mvRoomyEye{0, 0, 0};
  bool mbHasRoomyEye = false;

  bool mbKeptEye = false;  // the eye is the kept one
  // A jump does not lift the view: while he is in the air above where he
  // took off, the view is placed from his feet at that height, so that a
  // crown over him coming across the line of sight as he rises neither
  // draws the eye in nor takes it up into the leaves. He lands, falls
  // below that height or stands still on something higher, and the view
  // follows his height again.
  f32 mfTakeOffY = 0;
  f32 mfLastY = 0;
  bool mbAirborne = false;
  bool mbHasHeight = false;
  int mnStillFrames = 0;
  V_t mvRealFeet{0, 0, 0};  // where his feet are (the player matrix's own)
  f32 mfLift = 0;           // how far above the held height they are
  // The height the view is placed from, for feet at y.
  f32 HeldHeight(f32 y, f32 dt, bool afresh);
  f32 HeightHeldAt(f32 y, f32 dt, bool afresh);
  f32 mfLastHeld = 0;

  // A view cuts no second time within a second of a cut (unless it was put
  // somewhere new meanwhile): where it would, its eye goes on from where it
  // is toward where it would have cut to, no faster than its easing, and
  // waits where that step would take it into a solid or within a metre of
  // him; a second on from the cut it may cut there.
  void SpaceCuts(const V_t& wasEye, const V_t& step, f32 dt);
  // Where the eye goes for this update: toward goal by at most most metres
  // beyond the player's own step, else along with him, else where it is;
  // false where none of those stays out of the solids and a metre from him.
  bool EaseEyeToward(const V_t& wasEye, const V_t& goal, const V_t& step, f32 most);
  f32 mfSinceCut = 1e9f;        // seconds since the last cut the view made
  f32 mfSincePlaced = 1e9f;     // seconds since it was put somewhere new
  bool mbCatchingUp = false;    // the eye is on its way to where it would have cut to

  bool PlacedAtLastUpdate() const { return mbPlacedAtLastUpdate; }
  // Whether eye keeps a metre from his chest, his head and the line between
  // (and from player 1's, following the point between two players).
  bool ClearOfHim(const V_t& eye) const;
  f32 NearestFor(const V_t& from, const V_t& dir, const V_t& up) const;
  bool SeesHim(const V_t& eye) const;
  // Turns the aim the least way that shows his chest, where the picture
  // holds neither his chest nor his head; then the same for the player who
  // must be shown, where one is set.
  void KeepHimInPicture();
  // Turns cam's aim the least way that shows the chest of the player
  // standing at feet (up his upright axis), where it holds neither his chest
  // nor his head.
  static void ShowChestOrHead(Cam* cam, const V_t& feet, const V_t& up);
  // The feet of the player the picture must hold while the view follows a
  // point away from him (the point between two players); null when it
  // follows him. Set before each update.
  void SetMustShow(const V_t* feet);
  // The feet of a second player the picture holds with the first (two
  // players near each other, both shown): with the one SetMustShow names,
  // or with him the view follows where it names none; null for none. Set
  // before each update.
  void SetMustShowToo(const V_t* feet);
  bool mbHasMustShow = false;
  V_t mvMustShow{0, 0, 0};
  bool mbHasMustShowToo = false;
  V_t mvMustShowToo{0, 0, 0};
};

extern VM::VMObject* FixedCam_pClassTable;
void FixedCam_ReleaseClass();
