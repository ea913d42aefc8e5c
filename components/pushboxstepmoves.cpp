// The person's side of the push box: where to stand, taking hold, carrying
// the box with the hands, asking for a move, timing it, letting go; the box
// tests that decide whether a push, a pull, a carried step or a carried turn
// fits; the material sounds; and the script function movebox.
//
// Notation: h = halflength, d = 2h (one cell), step = stepsize; S, R and F
// are the interact frame's stand point, side axis (to the left of a person at
// S facing the box) and facing axis (from S towards the box); L the logical
// position, T the target.
#include <cmath>

#include "character/personmath.h"
#include "components/pushboxstepcomponent.h"
#include "entity/componentcontainer.h"
#include "host/os.h"
#include "physics/havokphysics.h"
#include "script/dscriptmgr.h"
#include "script/nativeargs.h"
#include "script/interpreter.h"
#include "script/talmyrobject.h"
#include "script/vm.h"
#include "sound/soundemitter.h"
#include "sound/soundmgr.h"

using Halvoran::Sound::SoundMgr;
using namespace personmath;

namespace {

using pushboxstep::kFilterPushBox;
using pushboxstep::kRayDrop;

constexpr f32 kStandAbove = 0.03f;      // S above the floor
constexpr f32 kNarrow = 0.35f;          // the cell test's margin inside a cell
constexpr f32 kNoFloor = 0.25f;         // a drop beyond this is an edge
constexpr f32 kShortestMove = 1e-4f;

// Every component strictly between -0.5 and 0.5 becomes 0, the others +-1.
V_t Snap(const V_t& v) {
  auto one = [](f32 x) { return x > -0.5f && x < 0.5f ? 0.0f : (x >= 0.5f ? 1.0f : -1.0f); };
  return V_t{one(v.x), one(v.y), one(v.z)};
}

}  // namespace

const Mtx_t* PushBoxStepComponent::GetInteractPos(const V_t& personPos, int upper) {
  if (mpPerson != nullptr) return &mInteractMtx;
  const V_t b = GetOwner()->GetWorldPosition();
  const f32 h = HalfLength();
  const f32 d = 2.0f * h;
  const f32 a = b.x - personPos.x;
  const f32 c = b.z - personPos.z;
  const bool alongX = std::fabs(a) > std::fabs(c);
  const V_t offset = alongX ? V_t{d, 0.0f, 0.0f} : V_t{0.0f, 0.0f, d};
  const V_t plus = Add(b, offset);
  const V_t minus = Sub(b, offset);
  const bool minusNearer = LenSq(Sub(minus, personPos)) < LenSq(Sub(plus, personPos));
  V_t r, f, s;
  if (alongX) {
    r = minusNearer ? V_t{0.0f, 0.0f, -1.0f} : V_t{0.0f, 0.0f, 1.0f};
    f = minusNearer ? V_t{1.0f, 0.0f, 0.0f} : V_t{-1.0f, 0.0f, 0.0f};
  } else {
    r = minusNearer ? V_t{1.0f, 0.0f, 0.0f} : V_t{-1.0f, 0.0f, 0.0f};
    f = minusNearer ? V_t{0.0f, 0.0f, 1.0f} : V_t{0.0f, 0.0f, -1.0f};
  }
  s = minusNearer ? minus : plus;
  s.y += upper == 0 ? kStandAbove - h : kStandAbove - 3.0f * h;
  SetRow(&mInteractMtx, 0, r, 0.0f);
  SetRow(&mInteractMtx, 1, V_t{0.0f, 1.0f, 0.0f}, 0.0f);
  SetRow(&mInteractMtx, 2, f, 0.0f);
  SetRow(&mInteractMtx, 3, s, 1.0f);
  return &mInteractMtx;
}

void PushBoxStepComponent::SendEnterMessage() {
  if (mParams.entermessage != 0u) GetOwner()->SendMsg(mParams.entermessage, 1);
}

void PushBoxStepComponent::SendExitMessage() {
  if (mParams.exitmessage != 0u) GetOwner()->SendMsg(mParams.exitmessage, 1);
}

void PushBoxStepComponent::GrabBox() {
  mnFlags |= kGrabbed;
  const V_t at = GetOwner()->GetWorldPosition();
  mvLogicalPos = mvTarget = at;
  if (CanPickUp() == 0) return;
  const Mtx_t& w = GetOwner()->mWorld;
  const V_t delta = Sub(at, Row(mInteractMtx, 3));
  const f32 a = Dot(delta, Row(w, 0));
  const f32 b = Dot(delta, Row(w, 2));
  V_t row0, row2;
  if (std::fabs(a) > std::fabs(b)) {
    row0 = a > 0.0f ? V_t{0.0f, 0.0f, 1.0f} : V_t{0.0f, 0.0f, -1.0f};
    row2 = a > 0.0f ? V_t{-1.0f, 0.0f, 0.0f} : V_t{1.0f, 0.0f, 0.0f};
  } else {
    row0 = b > 0.0f ? V_t{1.0f, 0.0f, 0.0f} : V_t{-1.0f, 0.0f, 0.0f};
    row2 = b > 0.0f ? V_t{0.0f, 0.0f, 1.0f} : V_t{0.0f, 0.0f, -1.0f};
  }
  SetRow(&mCarryMtx, 0, row0, 0.0f);
  SetRow(&mCarryMtx, 2, row2, 0.0f);
  // Lifting the box leaves all it rested on or leaned against.
  SendSupport(mPrevious, mParams.endsupportmsg, nullptr, V_t{});
  PlayMaterialSound(Halvoran::Crc32("sound_pickup").Value(), 1.0f);
}

void PushBoxStepComponent::MoveBox(const Mtx_t& hold) {
  if (mnState == kRotating || mnState == kFalling) return;
  ComponentContainer* owner = GetOwner();
  if (CanPickUp() != 0) {
    owner->mLocal = Mul(mCarryMtx, hold);
    owner->mLocal.m[3][1] -= kStandAbove;
  } else if (std::fabs(mInteractMtx.m[2][0]) > 0.1f) {
    owner->mLocal.m[3][0] = hold.m[3][0];
  } else {
    owner->mLocal.m[3][2] = hold.m[3][2];
  }
  owner->mLocal.m[3][3] = 1.0f;
  owner->mvFlags |= CONTAINER_FLAG_MOVABLE;
}

int PushBoxStepComponent::ApplyPushForce(const V_t& direction) {
  if ((mnFlags & kActive) == 0 || mnState != kIdle) return kRefused;
  if (LenSq(direction) <= 0.01f) {
    StopPushSfx();
    return kRefused;
  }
  const V_t f = Row(mInteractMtx, 2);
  const V_t r = Row(mInteractMtx, 0);
  const f32 step = Step();
  const f32 h = HalfLength();
  const V_t axis0 = std::fabs(f.x) > std::fabs(f.z) ? V_t{1.0f, 0.0f, 0.0f} : V_t{0.0f, 0.0f, 1.0f};
  V_t n = direction;
  V_Norm(&n);
  const f32 c = Dot(n, axis0);

  if (std::fabs(c) <= 0.707f) {
    if (CanPickUp() == 0) {
      StopPushSfx();
      return kRefused;
    }
    const bool towardR = Dot(n, r) > 0.0f;
    if (CanTurn(towardR ? kTurnToR : kTurnToMinusR) == 0) {
      StopPushSfx();
      return kRefused;
    }
    mnState = kTurning;
    mfAngle = 0.0f;
    mfRotationSign = towardR ? 1.0f : -1.0f;
    mvTarget = Add(Sub(mvLogicalPos, Scale(f, step)), Scale(r, towardR ? step : -step));
    return towardR ? kTurnToR : kTurnToMinusR;
  }

  const V_t a = Snap(Scale(axis0, c >= 0.0f ? 1.0f : -1.0f));
  const int sense = Dot(direction, f) > 0.0f ? 1 : -1;
  if (CanPush(a, sense) == 0) {
    StopPushSfx();
    return kRefused;
  }
  mvTarget = Add(mvLogicalPos, Scale(a, step));
  mnState = kPushing;
  mvMoveDir = a;
  if (CanPickUp() != 0) return sense > 0 ? kPushAway : kPullBack;

  if (mpSlidingEmitter == nullptr) {
    const int sound = MaterialAttribute(Halvoran::Crc32("sound_sliding").Value(), 1.0f);
    SoundMgr* mgr = SoundMgr::GetIfCreated();
    if (sound != 0 && mgr != nullptr) {
      const V_t at = GetOwner()->GetWorldPosition();
      mpSlidingEmitter = mgr->CreateEmitter(Halvoran::Crc32::FromValue(static_cast<u32>(sound)),
                                            Halvoran::Math::Vector3(at), EmitterDeleteCB, this, 0);
      if (mpSlidingEmitter != nullptr) mpSlidingEmitter->Start();
    }
  }
  V_t hit{};
  hkpRigidBody* body = nullptr;
  if (DoRayCast(&hit, &body, mvTarget, Sub(mvTarget, V_t{0.0f, kRayDrop, 0.0f}), kFilterPushBox) != 0) {
    if ((mvTarget.y - h) - hit.y > kNoFloor) {
      mfLandingHeight = hit.y + h;
      mnFlags |= kEdge;
      mvEdgePoint = Add(mvLogicalPos, Scale(a, step * 0.5f));
      mfAngle = 0.0f;
      if (a.x > 0.5f) {
        mpTipRotation = Mtx_EulerZ, mfRotationSign = -1.0f;
      } else if (a.x < -0.5f) {
        mpTipRotation = Mtx_EulerZ, mfRotationSign = 1.0f;
      } else if (a.z > 0.5f) {
        mpTipRotation = Mtx_EulerX, mfRotationSign = 1.0f;
      } else {
        mpTipRotation = Mtx_EulerX, mfRotationSign = -1.0f;
      }
    }
    mpSurface = HavokPhysics::GetObjectSurfaceComponent(body);
    mPrevious = mCurrent;
    mCurrent.count = 0;
    if ((mnFlags & kEdge) == 0) AppendStaticBelow(mvTarget);
    SendSupport(mPrevious, mParams.endsupportmsg, [](f32 dot) { return dot > 0.9f; }, a);
  }
  GetMsgObjects(mvTarget, sense > 0 ? 14 : 6, 1);
  SendSupport(mCurrent, mParams.startsupportmsg, [](f32 dot) { return dot > -0.9f; }, a);
  return sense > 0 ? kPushAway : kPullBack;
}

void PushBoxStepComponent::SetMoveTime(float seconds) {
  // A move of no length (a script's time 0) ends in the next update.
  seconds = std::fmax(seconds, kShortestMove);
  mfSpeed = Step() / seconds;
  mfAngularRate = 1.5707964f / seconds;
  mnFlags |= kMoving;
}

int PushBoxStepComponent::GetReleaseType() {
  if (CanPickUp() == 0) return 0;
  mCurrent.count = 0;
  const f32 h = HalfLength();
  const f32 d = 2.0f * h;
  const V_t p = Add(Add(Row(mInteractMtx, 3), Scale(Row(mInteractMtx, 2), d)), V_t{0.0f, d + h - kStandAbove, 0.0f});
  V_t hit{};
  hkpRigidBody* body = nullptr;
  if (DoRayCast(&hit, &body, p, Sub(p, V_t{0.0f, kRayDrop, 0.0f}), kFilterPushBox) == 0) return 0;
  mpSurface = HavokPhysics::GetObjectSurfaceComponent(body);
  const f32 drop = (p.y - h) - hit.y;
  if (drop > d + kNoFloor) {
    mfLandingHeight = hit.y + h;
    mnFlags |= kDrop;
    return 2;
  }
  AppendStaticBelow(p);
  if (drop > kNoFloor) {
    mvTarget = Sub(p, V_t{0.0f, d, 0.0f});
    return 0;
  }
  mvTarget = p;
  return 1;
}

// The hands hold the box by a marker on the arm, which tilts as the arms
// lower it: let go as it stands, the box would rest (and fall) at the tilt of
// the letting-go, its collision and its triggers with it, and no person would
// find it again. It comes to rest upright, turned only by the quarter turns of
// its carrying: the carry rotation applied to the interact frame, which turns
// with the person.
void PushBoxStepComponent::StandCarriedBoxUpright() {
  ComponentContainer* owner = GetOwner();
  Mtx_t upright = mInteractMtx;
  SetRow(&upright, 3, V_t{0.0f, 0.0f, 0.0f}, 1.0f);
  upright = Mul(mCarryMtx, upright);
  SetRow(&upright, 3, V_t{owner->mLocal.m[3][0], owner->mLocal.m[3][1], owner->mLocal.m[3][2]}, 1.0f);
  owner->mLocal = upright;
  owner->mvFlags |= CONTAINER_FLAG_MOVABLE;
}

void PushBoxStepComponent::ReleaseBox() {
  if (CanPickUp() != 0 && (mnFlags & kGrabbed) != 0) StandCarriedBoxUpright();
  if ((mnFlags & kDrop) != 0) {
    mnState = kFalling;
    mnFlags &= ~kDrop;
    // A drop starts from rest, not with the speed the last fall ended with.
    mfFallSpeed = 0.0f;
    return;
  }
  if (CanPickUp() != 0) {
    PlayMaterialSound(Halvoran::Crc32("sound_putdown").Value(), 1.0f);
    GetMsgObjects(mvTarget, 30, 1);
    SendSupport(mCurrent, mParams.startsupportmsg, nullptr, V_t{});
    mPrevious = mCurrent;
  }
  if ((mnFlags & kGrabbed) != 0) {
    mnFlags &= ~kGrabbed;
    PlaceContainer(mvTarget);
  }
  StopPushSfx();
}

void PushBoxStepComponent::StopPushSfx() {
  if (mpSlidingEmitter == nullptr) return;
  Halvoran::Sound::SoundEmitter* emitter = mpSlidingEmitter;
  mpSlidingEmitter = nullptr;
  emitter->Stop();
  emitter->Release();
}

void PushBoxStepComponent::EmitterDeleteCB(void* box) {
  static_cast<PushBoxStepComponent*>(box)->mpSlidingEmitter = nullptr;
}

// ---- the box tests ----

int PushBoxStepComponent::TestPhantomCollision(const V_t& p, const V_t& q) {
  const f32 e = HalfLength() - kNarrow;
  const V_t lo{std::fmin(p.x, q.x) - e, std::fmin(p.y, q.y) - e, std::fmin(p.z, q.z) - e};
  const V_t hi{std::fmax(p.x, q.x) + e, std::fmax(p.y, q.y) + e, std::fmax(p.z, q.z) + e};
  // The box's own body is never in its way: it follows the hands that hold
  // it, which may reach into the cell a pull steps back into (and would make
  // a floor of itself under a cell that has none).
  return HavokPhysics::DoPhantomTest(&lo, &hi, kFilterPushBox, mpBody);
}

int PushBoxStepComponent::CanPush(const V_t& axis, int sense) {
  const f32 h = HalfLength();
  const f32 d = 2.0f * h;
  const f32 step = Step();
  const V_t s = Row(mInteractMtx, 3);
  const V_t floorCell{0.0f, h - kStandAbove, 0.0f};
  const V_t p1 = Add(Add(s, Scale(axis, d)), floorCell);
  const V_t q1 = Add(p1, Scale(axis, step - d));
  const V_t below{0.0f, d, 0.0f};
  auto free = [this](const V_t& p, const V_t& q) { return TestPhantomCollision(p, q) == 0; };
  if (sense < 0) return free(p1, q1) && !free(p1, Sub(q1, below)) ? 1 : 0;
  if (CanPickUp() == 0) {
    const V_t p2 = Add(Add(s, Scale(axis, 2.0f * d)), floorCell);
    return free(p2, Add(p2, Scale(axis, step - d))) ? 1 : 0;
  }
  const V_t p3 = Add(Add(s, Scale(axis, 2.0f * d)), V_t{0.0f, d + h - kStandAbove, 0.0f});
  return free(p1, q1) && free(p3, Add(p3, Scale(axis, step - d))) && !free(p1, Sub(q1, below)) ? 1 : 0;
}

int PushBoxStepComponent::CanPushBackward(const V_t& axis) { return CanPush(axis, -1); }

int PushBoxStepComponent::CanTurn(int side) {
  const f32 h = HalfLength();
  const f32 d = 2.0f * h;
  const V_t s = Row(mInteractMtx, 3);
  const V_t r = Row(mInteractMtx, 0);
  const V_t p = Add(Add(s, Scale(r, side == kTurnToR ? d : -d)), V_t{0.0f, d + h - kStandAbove, 0.0f});
  return TestPhantomCollision(p, Add(p, Scale(Row(mInteractMtx, 2), d))) == 0 ? 1 : 0;
}

// ---- the script class ----

bool PushBoxStepComponent::IsTalmyrType(int typeId) { return typeId == kTalmyrTypeId || Component::IsTalmyrType(typeId); }

// movebox(box, direction, time, callback): direction 1 +X, 2 +Z, 3 -X, 4 -Z.
void PushBoxStepComponent::DMoveBox(int nArgs, int retSlot) {
  auto* box = static_cast<PushBoxStepComponent*>(TalmyrObject::GetThis(kTalmyrTypeId));
  if (box == nullptr) return;
  // Not a number, or beyond any integer, is an unknown direction like 0.
  const int code = VM::Int(nArgs, 1);
  const f32 time = VM::Number(nArgs, 2);
  VM::VMObject* callback = VM::Function(nArgs, 3);
  static const V_t kDirections[4] = {{1, 0, 0}, {0, 0, 1}, {-1, 0, 0}, {0, 0, -1}};
  int result = kRefused;
  if (code >= 1 && code <= 4) {
    result = box->ApplyPushForce(kDirections[code - 1]);
  } else {
    // An unknown direction is refused like a blocked one.
    OSReport("movebox: direction %d is none of 1 to 4; the box stays\n", code);
  }
  if (result != kRefused) {
    box->SetMoveTime(time);
  } else if (callback != nullptr) {
    const int slot = VM::mnSafeStackIndex;
    VM::SetBool(&VM::mpStack[slot], 0);
    VM::Call(callback, slot, 1, -1);
  }
  if (retSlot != -1) VM::ReturnNil(retSlot);
}

VM::VMObject* PushBoxStepComponent::GetTalmyrClass() {
  if (PushBoxStepComponent_pClassTable == nullptr && VM::IsCreated()) {
    VM::VMObject* table = VM::NewTable(nullptr);
    if (table == nullptr) return nullptr;
    VM::LockObject(table);
    PushBoxStepComponent_pClassTable = table;
    DScriptMgr::AddClassFunction(table, "movebox", "pushboxstep_movebox", 4, DMoveBox, nullptr);
  }
  return PushBoxStepComponent_pClassTable;
}

void PushBoxStepComponent::DestroyTalmyrClass() {
  if (PushBoxStepComponent_pClassTable != nullptr && VM::IsCreated() && VM::CheckObject(PushBoxStepComponent_pClassTable))
    VM::UnlockObject(PushBoxStepComponent_pClassTable);
  PushBoxStepComponent_pClassTable = nullptr;
}
