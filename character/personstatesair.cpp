// The airborne states and the landing. A person whose locomotion could not be
// made goes through the same states without moving.
//
//   3 "air"  (falling)  -> 5 land on ground contact, or after 1 s hovering
//                          within 0.1 of the ground; -> 0 idle after 3 s
//                          hanging with |vy| < 0.02 (the air safety).
//   4 "jump"            -> 5 land on ground contact after the apex; -> 3 air
//                          or 5 land once the expected flight time has passed
//                          after the apex. A double jump restarts the clock.
//   5 "land"            -> 2 run as soon as the stick is pushed; -> 0 idle
//                          when the lock of a very hard landing has run out.
#include <algorithm>
#include <cmath>

#include "character/locomotion.h"
#include "character/personaiservices.h"
#include "character/personmath.h"
#include "character/personsim.h"
#include "character/personsimdesc.h"
#include "entity/componentcontainer.h"
#include "entity/componentcontainermgr.h"
#include "physics/materialpropertiescomponent.h"
#include "physics/surfacepropertiescomponent.h"

using namespace personmath;

namespace {

// Moves of the animation table.
constexpr int kMoveJump = 13;
constexpr int kMoveJumpFwd = 14;
constexpr int kMoveJumpDouble = 15;
constexpr int kMoveFall = 16;
constexpr int kMoveFallFar = 17;
constexpr int kMoveFallVeryFar = 18;
constexpr int kMoveLand = 19;
constexpr int kMoveLandWalk = 20;
constexpr int kMoveLandRun = 21;
constexpr int kMoveLandHard = 22;
constexpr int kMoveLandVeryHard = 23;

constexpr f32 kJumpGravity = 9.8f;
constexpr f32 kAirMinMoveSq = 0.09f;  // below this the stick counts as released

constexpr u32 kAttrLandEffect = 0xE6E67109u;
constexpr u32 kAttrLandSound = 0xED084F6Au;
constexpr u32 kDoubleJumpSound = 0xAEEEDF43u;

// Air safety.
constexpr f32 kStillBand = 0.02f;       // |vy| below this counts as hanging
constexpr f32 kStillPushAfter = 0.03f;  // then the body is pushed down ...
constexpr V_t kStillPush{0.0f, -5.0f, 0.0f};
constexpr f32 kStillGiveUp = 3.0f;      // ... and stood up after this long
constexpr f32 kNearGround = 0.1f;
constexpr f32 kNearGroundLand = 1.0f;

constexpr f32 kVeryHardRumbleLength = 0.2f;
constexpr f32 kVeryHardRumbleForce = 0.75f;

// The ground material's attribute for a speed; 0 without ground or table.
u32 GroundAttribute(const PersonSim* p, u32 attribute, f32 speed) {
  const auto* surface = static_cast<const SurfacePropertiesComponent*>(p->mpGroundSurface);
  if (surface == nullptr || p->mpMaterial == nullptr || surface->mpRecord == nullptr) return 0u;
  return static_cast<u32>(p->mpMaterial->GetMaterialAttribute(static_cast<int>(static_cast<u32>(surface->Record().materialId)),
                                                              static_cast<int>(attribute), std::fabs(speed)));
}

// "landrun" when the stick asks for more than the run threshold of the top
// speed, else "landwalk".
int MovingLandMove(const PersonSim* p) {
  const PersonSimDesc& d = *p->mpDesc;
  const f32 max = d.speedMax;
  const f32 share = max != 0.0f ? std::sqrt(LenSq(p->mvMoveDir)) / max : 0.0f;
  return share > static_cast<f32>(d.runfwdthreshold) ? kMoveLandRun : kMoveLandWalk;
}

}  // namespace

// ---- 3 "air" ----

void PersonSim::EnterAir() {
  if (mpLocoMotion != nullptr) mpLocoMotion->SetPhysicalInternal(1);
  PlayMove(kMoveFall, 0.0f, nullptr, nullptr);
  mfAirNearGroundTime = 0.0f;
  mfAirStillTime = 0.0f;
  mbFallVOPlayed = 0;
}

void PersonSim::StateAir() {
  const PersonSimDesc& d = *mpDesc;
  const f32 vy = mvVel.y;
  if (vy < -static_cast<f32>(d.fallveryfarspeed)) {
    PlayMove(kMoveFallVeryFar, 0.0f, nullptr, nullptr);
    if (d.votagfall != 0u && mbFallVOPlayed == 0) {
      PlayVO(d.votagfall);
      mbFallVOPlayed = 1;
    }
  } else if (vy < -static_cast<f32>(d.fallfarspeed)) {
    PlayMove(kMoveFallFar, 0.0f, nullptr, nullptr);
  } else {
    PlayMove(kMoveFall, 0.0f, nullptr, nullptr);
  }
  mfMinVelY = std::min(mfMinVelY, vy);
  DoAirSafetyChecks();
  if (mpLocoMotion != nullptr) mpLocoMotion->CalcAirAcc(&mvMoveDir);
  mfLeanTarget = 0.0f;
  if (mpLocoMotion != nullptr && mpLocoMotion->IsHitGround() != 0) mnNextState = kPsLand;
}

void PersonSim::DoAirSafetyChecks() {
  const f32 vy = mvVel.y;
  // Hanging: the timer keeps what it gathered when vy leaves the band, so a
  // body that wobbles at a ledge is still stood up in the end.
  if (vy > -kStillBand && vy < kStillBand) {
    mfAirStillTime += mfLastDt;
    if (mfAirStillTime > kStillPushAfter) mvVel = Add(mvVel, kStillPush);
    if (mfAirStillTime > kStillGiveUp) {
      mnFlags |= kPsfAirSafety;
      mnNextState = kPsIdle;
      mfAirSafetyTime = 0.0f;
    }
  }
  // Hovering just above the ground.
  if (mvPos.y - mfGroundY > kNearGround) {
    mfAirNearGroundTime = 0.0f;
  } else {
    mfAirNearGroundTime += mfLastDt;
  }
  if (mfAirNearGroundTime > kNearGroundLand) mnNextState = kPsLand;
}

// ---- 4 "jump" ----

void PersonSim::EnterJump() {
  const PersonSimDesc& d = *mpDesc;
  const f32 extraGravity = d.airExtraGravity;
  if (mnJumpKind != 0) {
    // Up by mfJumpHeight, then down (or up) to the destination: the flight
    // time is the rise plus the fall from the top to the destination's height.
    if (mpLocoMotion != nullptr) mpLocoMotion->SetPhysicalInternal(0);
    const V_t delta = Sub(mvJumpDest, mvPos);
    const f32 g = kJumpToDestGravity - extraGravity;
    const f32 u = std::sqrt(2.0f * g * mfJumpHeight);
    mfJumpDuration = (u + std::sqrt(std::fabs(u * u - 2.0f * g * delta.y))) / g;
    const f32 flat = std::sqrt(delta.x * delta.x + delta.z * delta.z);
    V_t launch{0.0f, u, 0.0f};
    if (flat > 0.0f && mfJumpDuration > 0.0f) {
      const f32 k = (flat / mfJumpDuration) / flat;
      launch.x = delta.x * k;
      launch.z = delta.z * k;
    }
    if (mpLocoMotion != nullptr) mpLocoMotion->SetVelocity(&launch);
  } else {
    if (mpLocoMotion != nullptr) {
      mpLocoMotion->SetPhysicalInternal(1);
      const V_t* v = mpLocoMotion->GetVelocity();
      const V_t change{0.0f, static_cast<f32>(d.jumpspeed) - v->y + mvGroundVel.y, 0.0f};
      mpLocoMotion->IncrVelChange(&change);
    }
    mfJumpDuration = 2.0f * static_cast<f32>(d.jumpspeed) / (kJumpGravity - extraGravity);
  }

  // The animation lasts the whole flight.
  if (LenSq(mvMoveDir) < kAirMinMoveSq) {
    mnFlags |= kPsfStandingJump;
    PlayMove(kMoveJump, mfJumpDuration, nullptr, nullptr);
  } else {
    PlayMove(kMoveJumpFwd, mfJumpDuration, nullptr, nullptr);
  }
  PersonSim_PlaySound(d.jumpingsound, mvPos);
  PlayVO(d.votagjump);

  if ((mnFlags & kPsfAirSafety) != 0) {
    mnFlags &= ~kPsfAirSafety;
    mfAirSafetyTime = 0.0f;
  }
  mfMinVelY = 0.0f;
  mfJumpTime = 0.0f;
  mbDoubleJumped = 0;
  mbDoubleJumpRequest = 0;
  mfJumpPrevY = mvPos.y;
  mnJumpPhase = 0;
}

void PersonSim::StateJump() {
  const PersonSimDesc& d = *mpDesc;
  const f32 vy = mvVel.y;
  mfJumpTime += mfLastDt;
  mfMinVelY = std::min(mfMinVelY, vy);
  if (mpLocoMotion != nullptr) mpLocoMotion->CalcAirAcc(mnJumpKind != 0 ? nullptr : &mvMoveDir);
  mfLeanTarget = 0.0f;

  // A double jump asked for outside the middle of the flight waits for it.
  const f32 share = mfJumpDuration > 0.0f ? mfJumpTime / mfJumpDuration : 0.0f;
  if (mbDoubleJumpRequest != 0 && mbDoubleJumped == 0 && share > 0.3f && share < 0.7f) {
    const f32 g = kJumpGravity - static_cast<f32>(d.airExtraGravity);
    const f32 speed = d.doublejumpspeed;
    const V_t change{0.0f, speed - vy + mvGroundVel.y, 0.0f};
    if (mpLocoMotion != nullptr) mpLocoMotion->IncrVelChange(&change);
    const f32 jumpSpeed = d.jumpspeed;
    mfJumpDuration = 2.0f * speed / g + std::sqrt((jumpSpeed * jumpSpeed / (2.0f * g)) / g);
    mbDoubleJumped = 1;
    mfJumpTime = 0.0f;
    PlayMove(kMoveJumpDouble, mfJumpDuration, nullptr, nullptr);
    PersonSim_PlaySound(kDoubleJumpSound, mvPos);
    PlayVO(d.votagdoublejump);
  }

  switch (mnJumpPhase) {
    case 0:
      // The launch moves the body only from the next step on: the first update
      // of the jump, where a body that walked over settling ground can read a
      // hair lower than at the press, is not the start of the fall.
      if (mfJumpTime > mfLastDt && mvPos.y - mfJumpPrevY < 0.0f) mnJumpPhase = 1;
      mfJumpPrevY = mvPos.y;
      break;
    case 1:
      if (mpLocoMotion != nullptr && mpLocoMotion->IsHitGround() != 0) mnNextState = kPsLand;
      if (mfJumpTime >= mfJumpDuration) mnNextState = IsInAir() != 0 ? kPsAir : kPsLand;
      break;
    default:
      break;
  }
}

void PersonSim::ExitJump() {
  mnJumpKind = 0;
  if (mnPlayer <= 0 && mpConstraintArg != nullptr) {
    const PersonAiServices& ai = PersonSim_AiServices();
    unsigned* sector = nullptr;
    Plane* plane = nullptr;
    if (ai.characterMapState != nullptr) ai.characterMapState(mpConstraintArg, &sector, &plane);
    if (sector != nullptr) {
      if (ai.sectorTest != nullptr && ai.sectorTest(&mvPos, sector) == 0 && ai.getGndPlane != nullptr &&
          plane != nullptr) {
        ai.getGndPlane(plane, *sector);
      }
      if (ai.updateMapAreaEdges != nullptr) ai.updateMapAreaEdges(mpConstraintArg, static_cast<int>(*sector));
    }
  }
  if ((mnFlags & kPsfTurnToAngle) != 0 && mpLocoMotion != nullptr) mpLocoMotion->SetSplineCorrection(1);
}

// ---- 5 "land" ----

void PersonSim::LandParticles(float speed) {
  // The effect's rows are the body's forward, side and up rows.
  Mtx_t at{};
  SetRow(&at, 0, Row(mMtx, 2), 0.0f);
  SetRow(&at, 1, Row(mMtx, 0), 0.0f);
  SetRow(&at, 2, Row(mMtx, 1), 0.0f);
  SetRow(&at, 3, Row(mMtx, 3), 1.0f);
  const u32 id = GroundAttribute(this, kAttrLandEffect, speed);
  if (id == 0u || ComponentContainerMgr::mpMgr == nullptr) return;
  if (ComponentContainer* c = ComponentContainerMgr::CreateContainer(&at, id, 0, 0, 0, nullptr)) c->Release();
}

void PersonSim::LandSound(float speed) {
  if (mpDesc->footstepsounds != 0) PersonSim_PlaySound(GroundAttribute(this, kAttrLandSound, speed), mvPos);
}

void PersonSim::EnterLand() {
  const PersonSimDesc& d = *mpDesc;
  const f32 s = mfMinVelY;
  const bool standing = LenSq(mvMoveDir) < kAirMinMoveSq;
  if (mpLocoMotion != nullptr) mpLocoMotion->SetPhysicalInternal(1);

  if (s <= -static_cast<f32>(d.veryhardspeed)) {
    mfLandLockTime = d.veryhardtime;
    PlayMove(kMoveLandVeryHard, mfLandLockTime, nullptr, nullptr);
    if (mpInput != nullptr) PersonSim_Rumble(this, kVeryHardRumbleLength, kVeryHardRumbleForce);
    Damage(d.veryharddamage, 0);
    PlayVO(d.votagveryhard);
  } else if (s <= -static_cast<f32>(d.hardspeed)) {
    mfLandLockTime = 0.0f;
    PlayMove(standing ? kMoveLandHard : MovingLandMove(this), 0.0f, nullptr, nullptr);
  } else {
    mfLandLockTime = 0.0f;
    PlayMove(standing ? kMoveLand : MovingLandMove(this), 0.0f, nullptr, nullptr);
  }

  LandSound(s);
  LandParticles(s);
  mfMinVelY = 0.0f;

  // Along the ground only.
  V_t slide = Sub(mvVel, Scale(mvGroundNormal, Dot(mvVel, mvGroundNormal)));
  if (mpLocoMotion != nullptr) mpLocoMotion->SetVelocity(&slide);
}

void PersonSim::StateLand() {
  mfLandLockTime -= mfLastDt;
  if (mfLandLockTime > 0.0f) {
    const V_t still{};
    if (mpLocoMotion != nullptr) mpLocoMotion->CalcMoveAcc(&still);
  }
  mfLeanTarget = 0.0f;
  if (LenSq(mvMoveDir) >= kAirMinMoveSq) {
    mnNextState = kPsRun;
  } else if (mfLandLockTime <= 0.0f) {
    mnNextState = kPsIdle;
  }
}
