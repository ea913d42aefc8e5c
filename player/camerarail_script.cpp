// The script class "railcam": scripts place the rail camera's goals on camera
// rails. The "lookat_" functions act on the goal look-at (and hold it), the
// others on the goal eye. Every rail query is made for the camera target
// (PlayerMgr::GetPos(-1)); without a player the functions do nothing.
#include <algorithm>
#include <cmath>

#include "player/camerarail.h"
#include "player/playermgr.h"
#include "player/railcameracomponent.h"
#include "player/scriptargs.h"
#include "script/dscriptmgr.h"
#include "script/nativeclass.h"

VM::VMObject* RailCam_pClassTable = nullptr;

namespace {

using PlayerScript::ArgIs;

// Looks up the object the script called on by the rail camera's type id, which is what makes the
// downcast valid. Each script function below leaves at once when this gives null.
CameraRail* ThisRail() { return static_cast<CameraRail*>(TalmyrObject::GetThis(static_cast<int>(CameraRail::kTypeId))); }

// The goal a function sets; the look-at goal is held once set.
template <bool kLookAt>
void SetGoal(CameraRail* c, const V_t& p) {
  // The goal is picked at compile time, so one template body serves both an eye and a look-at
  // function. Only the look-at has a flag: its goal normally follows the player, and mbLookAtHeld
  // marks that a script has taken it over until DLookAtReset.
  if constexpr (kLookAt) {
    c->mvGoalLookAt = p;
    c->mbLookAtHeld = 1;
  } else {
    c->mvGoalEye = p;
  }
}

void DSetFwdOffset(int nArgs, int retSlot) {
  CameraRail* c = ThisRail();
  if (c == nullptr) return;
  if (!ArgIs(nArgs, 1, VM::TYPE_NUMBER)) {
    VM::Error("*** DSetFwdOffset() : Bad parameter - Must be a number \n");
    return;
  }
  c->mfForwardOffset = VM::Number(nArgs, 1);
  VM::ReturnNil(retSlot);
}

template <bool kLookAt>
void DSetClosest(int nArgs, int retSlot) {
  CameraRail* c = ThisRail();
  if (c == nullptr) return;
  if (!ArgIs(nArgs, 1, VM::TYPE_USERDATA)) {
    VM::Error("*** DSetClosest - Error, syntax is railcam:setclosest('rail_name') ***\n");
    return;
  }
  const V_t* target = PlayerMgr::GetPos(-1);
  RailCameraComponent* rail = RailCameraComponent_Find(VM::Word(nArgs, 1));
  // A missing player or an unknown rail is not a script error, unlike a bad argument: the goal and
  // the hold flag stay as they were and the script gets nil.
  if (target != nullptr && rail != nullptr) {
    V_t p;
    rail->GetClosestPosition(&p, target);
    SetGoal<kLookAt>(c, p);
  }
  VM::ReturnNil(retSlot);
}

template <bool kLookAt>
void DSetClosestOffset(int nArgs, int retSlot) {
  CameraRail* c = ThisRail();
  if (c == nullptr) return;
  if (!ArgIs(nArgs, 1, VM::TYPE_USERDATA) || !ArgIs(nArgs, 2, VM::TYPE_NUMBER)) {
    VM::Error("*** DSetClosestOffset - Error, syntax is railcam:setclosestoffset('rail_name', offset) ***\n");
    return;
  }
  const V_t* target = PlayerMgr::GetPos(-1);
  RailCameraComponent* rail = RailCameraComponent_Find(VM::Word(nArgs, 1));
  if (target != nullptr && rail != nullptr) {
    const f32 scale = rail->GetParams().offsetscale;
    // The closest time is a fraction from 0 to 1, and dividing the offset by the rail's scale
    // brings it to the same unit. With a closest time of 0.5, a scale of 20 and an offset of 5, t
    // becomes 0.5 + 0.25 = 0.75.
    f32 t = rail->GetClosestTime(target);
    // An offset scale of 0 has no fraction to give: the offset is dropped.
    if (scale != 0.0f) t += VM::Number(nArgs, 2) / scale;
    // With the same numbers an offset of 15 would give 1.25, which is cut to 1 so that the rail is
    // not asked for a point beyond its end.
    t = std::clamp(t, 0.0f, 1.0f);
    V_t p;
    rail->GetPositionAtTime(&p, t);
    SetGoal<kLookAt>(c, p);
  }
  VM::ReturnNil(retSlot);
}

template <bool kLookAt>
void DSetCrossBlend(int nArgs, int retSlot) {
  CameraRail* c = ThisRail();
  if (c == nullptr) return;
  // The object itself counts, so two rail names make three arguments. The offset is optional, so
  // it is checked apart further down, and the function's rows in the table carry -1 instead of a
  // count.
  if (nArgs < 3 || !ArgIs(nArgs, 1, VM::TYPE_USERDATA) || !ArgIs(nArgs, 2, VM::TYPE_USERDATA)) {
    VM::Error(
        "*** DSetCrossBlend - Error, syntax is railcam:setcrossblend('rail_name_1', 'rail_name_2', <offset>) ***\n");
    return;
  }
  const V_t* target = PlayerMgr::GetPos(-1);
  RailCameraComponent* a = RailCameraComponent_Find(VM::Word(nArgs, 1));
  RailCameraComponent* b = RailCameraComponent_Find(VM::Word(nArgs, 2));
  if (target != nullptr && a != nullptr && b != nullptr) {
    V_t p1, p2;
    a->GetClosestPosition(&p1, target);
    b->GetClosestPosition(&p2, target);
    const V_t d{p2.x - p1.x, p2.y - p1.y, p2.z - p1.z};
    const f32 length = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
    V_t goal = p1;
    // Two rails that meet at the target's nearest points give that point.
    if (length > 0.0f) {
      const V_t u{d.x / length, d.y / length, d.z / length};
      const V_t r{target->x - p1.x, target->y - p1.y, target->z - p1.z};
      // The dot product is how far the target lies from p1 along the line to p2; dividing by the
      // length makes it a fraction. With p1 at the origin, p2 at (10, 0, 0) and the target at (4,
      // 3, 0), it is 4 / 10 = 0.4, so the goal is (4, 0, 0).
      f32 t = (u.x * r.x + u.y * r.y + u.z * r.z) / length;
      // The offset is a distance along that line, towards p2 when positive: 2 in the same example
      // adds 0.2 and moves the goal to (6, 0, 0).
      if (ArgIs(nArgs, 3, VM::TYPE_NUMBER)) t += VM::Number(nArgs, 3) / length;
      // Beyond the second rail's point the goal is p2. A t below 0 meets neither branch and keeps
      // p1, set above, so the goal does not leave the stretch between the two points.
      if (t > 1.0f) {
        goal = p2;
      } else if (t >= 0.0f) {
        goal = {p1.x + t * d.x, p1.y + t * d.y, p1.z + t * d.z};
      }
    }
    SetGoal<kLookAt>(c, goal);
  }
  VM::ReturnNil(retSlot);
}

template <bool kLookAt>
void DSetToTime(int nArgs, int retSlot) {
  CameraRail* c = ThisRail();
  if (c == nullptr) return;
  if (!ArgIs(nArgs, 1, VM::TYPE_USERDATA) || !ArgIs(nArgs, 2, VM::TYPE_NUMBER)) {
    VM::Error("*** DSetToTime - Error, syntax is railcam:settotime('rail_name', <time>) ***\n");
    return;
  }
  if (RailCameraComponent* rail = RailCameraComponent_Find(VM::Word(nArgs, 1))) {
    V_t p;
    // The time goes to the rail unclamped, and no player position is read, so this works without a
    // camera target.
    rail->GetPositionAtTime(&p, VM::Number(nArgs, 2));
    SetGoal<kLookAt>(c, p);
  }
  VM::ReturnNil(retSlot);
}

void DLookAtReset(int, int retSlot) {
  CameraRail* c = ThisRail();
  if (c == nullptr) return;
  c->mbLookAtHeld = 0;
  VM::ReturnNil(retSlot);
}

void DLookAtOffset(int nArgs, int retSlot) {
  CameraRail* c = ThisRail();
  if (c == nullptr) return;
  if (!ArgIs(nArgs, 1, VM::TYPE_NUMBER)) {
    VM::Error("*** DLookAtOffset - Error, syntax is railcam:lookatoffset(<offset>) ***\n");
    return;
  }
  c->mfLookAtHeight = VM::Number(nArgs, 1);
  VM::ReturnNil(retSlot);
}

void DSetBlend(int nArgs, int retSlot) {
  CameraRail* c = ThisRail();
  if (c == nullptr) return;
  if (!ArgIs(nArgs, 1, VM::TYPE_NUMBER)) {
    VM::Error("*** DSetBlend - Error, syntax is railcam:setblend(<time>) ***\n");
    return;
  }
  c->mfBlendTime = VM::Number(nArgs, 1);
  VM::ReturnNil(retSlot);
}

void DReset(int nArgs, int retSlot) {
  CameraRail* c = ThisRail();
  if (c == nullptr) return;
  if (!ArgIs(nArgs, 1, VM::TYPE_USERDATA)) {
    VM::Error("*** DReset - Error, syntax is railcam:reset('rail_name') ***\n");
    return;
  }
  if (RailCameraComponent* rail = RailCameraComponent_Find(VM::Word(nArgs, 1))) rail->ResetRail();
  VM::ReturnNil(retSlot);
}

void DSuppressBlending(int, int retSlot) {
  CameraRail* c = ThisRail();
  if (c == nullptr) return;
  // Overwrites the count instead of adding to it, so repeated calls in one frame still ask for a
  // single snap frame.
  c->mnSnapFrames = 1;
  VM::ReturnNil(retSlot);
}

void DGetClosestTime(int nArgs, int retSlot) {
  CameraRail* c = ThisRail();
  if (c == nullptr) return;
  if (!ArgIs(nArgs, 1, VM::TYPE_USERDATA)) {
    VM::Error("*** DGetClosestTime - Error, syntax is railcam:getclosesttime('rail_name') ***\n");
    return;
  }
  const V_t* target = PlayerMgr::GetPos(-1);
  RailCameraComponent* rail = RailCameraComponent_Find(VM::Word(nArgs, 1));
  if (target == nullptr || rail == nullptr) return;
  VM::ReturnNumber(retSlot, rail->GetClosestTime(target));
}

void AddRailCamFunctions(VM::VMObject* t) {
  // The number in each row counts the object too: 1 for no argument, 2 for one, 3 for two. Paired
  // rows share a template and differ only in its flag, so a row with the wrong flag would move the
  // other goal.
  static const NativeClass::Function kRows[] = {
      {"setfwdoffset", "railcam_setforwardoffset", 2, DSetFwdOffset},
      {"setclosest", "railcam_setclosest", 2, DSetClosest<false>},
      {"lookat_setclosest", "railcam_lookat_setclosest", 2, DSetClosest<true>},
      {"setclosestoffset", "railcam_setclosestoffset", 3, DSetClosestOffset<false>},
      {"lookat_setclosestoffset", "railcam_lookat_setclosestoffset", 3, DSetClosestOffset<true>},
      {"setcrossblend", "railcam_setcrossblend", -1, DSetCrossBlend<false>},
      {"lookat_setcrossblend", "railcam_lookat_setcrossblend", -1, DSetCrossBlend<true>},
      {"settotime", "railcam_settotime", 3, DSetToTime<false>},
      {"lookat_settotime", "railcam_lookat_settotime", 3, DSetToTime<true>},
      {"lookat_reset", "railcam_lookat_reset", 1, DLookAtReset},
      {"lookat_offset", "railcam_lookat_offset", 2, DLookAtOffset},
      {"setblend", "railcam_setblend", 2, DSetBlend},
      {"reset", "railcam_reset", 2, DReset},
      {"suppressblending", "railcam_suppressblending", 1, DSuppressBlending},
      {"getclosesttime", "railcam_getclosesttime", 2, DGetClosestTime},
  };
  NativeClass::AddFunctions(t, kRows);
}

}  // namespace

VM::VMObject* CameraRail::GetTalmyrClass() { return NativeClass::Table(&RailCam_pClassTable, AddRailCamFunctions); }

void RailCam_ReleaseClass() { NativeClass::Release(&RailCam_pClassTable); }
