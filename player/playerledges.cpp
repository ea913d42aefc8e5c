// The player's ledges: a probe ahead of the body asks the path manager for the
// nearest ledge; a ledge found while falling (or, with the abilities for them,
// at the feet or reached up to with a jump) is grabbed, and the ledge mode
// lasts while the body hangs from it.
#include <algorithm>
#include <cmath>

#include "character/pathmgr.h"
#include "character/personsim.h"
#include "character/personsimdesc.h"
#include "entity/componentcontainer.h"
#include "player/player.h"
#include "player/playerinput.h"
#include "player/playermath.h"

namespace {

using namespace playermath;

// The least gap between the body and the ledge's face in a climb down.
constexpr f32 kClimbDownGap = 0.1f;

}  // namespace

bool Player::CheckForLedge(int mode) {
  mpLedge = nullptr;
  PersonSim& body = *mpBody;
  if (body.mpDesc == nullptr) return false;
  const f32 reach = mode == 1 ? 0.0f : 0.5f * body.mpDesc->animinfwdoffset;
  const f32 height = mode == 1 ? 0.0f : body.mpDesc->animupoffset.get();
  const V_t forward = Row(body.mMtx, 2);
  const V_t probe{body.mvPos.x + forward.x * reach, body.mvPos.y + forward.y * reach + height,
                  body.mvPos.z + forward.z * reach};
  f32 distance = 0, t = 0, start = 0, end = 0;
  PathISectInterface* ledge = PathMgr::ISect(&probe, &distance, &t, &start, &end, static_cast<int>(kLedgePathType));
  if (ledge == nullptr || ledge->GetPath() == nullptr || t < start || t > end) return false;
  const f32 r = body.GetBallRadius();
  t = std::min(std::max(t, start + r), end - r);

  u16 key = 0;
  V_t tangent{};
  PathMgr::Calc(ledge->GetPath(), &ledge->GetOwner()->mWorld, t, &key, &tangent);
  V_Norm(&tangent);
  const V_t normal{-tangent.z, 0.0f, tangent.x};  // tangent x up
  V_t point{};
  ledge->GetPosVec(t, &point, 0);

  const f32 facing = -Dot(tangent, Row(body.mMtx, 0));
  bool ok = false;
  switch (mode) {
    case 0:
      ok = body.mvVel.y < 0.0f && facing >= body.mpDesc->grabangle;
      break;
    case 2:
      ok = facing >= body.mpDesc->grabangle;
      break;
    case 1: {
      const V_t away{body.mvPos.x - point.x, body.mvPos.y - point.y, body.mvPos.z - point.z};
      const f32 speed = std::sqrt(body.mvVel.x * body.mvVel.x + body.mvVel.z * body.mvVel.z);
      ok = Dot(normal, away) > kClimbDownGap && speed < body.mpDesc->grabspeedlimit;
      break;
    }
    default:
      break;
  }
  if (!ok) return false;
  mpLedge = ledge;
  mvLedgePoint = point;
  mvLedgeNormal = normal;
  return true;
}

void Player::UpdateLedgeGrab() {
  PersonSim& body = *mpBody;
  const bool inAir = body.mnState == kPsAir || body.mnState == kPsJump;
  int mode = -1;
  if (HasAbility(kAbilityLedgeGrab) && inAir) {
    mode = PersonSim::kLedgeGrab;
  } else if (HasAbility(kAbilityLedgeGrabGround)) {
    mode = PersonSim::kLedgeClimbDown;
  } else if (HasAbility(kAbilityLedgeGrabJump) && body.mnState != kPsInteract && mpInput != nullptr &&
             mpInput->mbJumpPressed != 0) {
    mode = PersonSim::kLedgeGrabHigh;
  }
  if (mode < 0) return;
  if (!CheckForLedge(mode)) {
    if (mode == PersonSim::kLedgeGrabHigh) body.GrabLedge(nullptr, nullptr, nullptr, PersonSim::kLedgeFailPullUp);
    return;
  }
  // Hands that carry something put it away first (the put-away mode then
  // grabs the ledge).
  if (body.mpCarry != nullptr) {
    PutCarriedAway();
    mnLedgeMode = mode;
    mnMode = kModePutAway;
    return;
  }
  PersonLedge* ledge = mpLedge->GetPersonLedge();
  if (ledge != nullptr &&
      body.GrabLedge(ledge, &mvLedgePoint, &mvLedgeNormal, static_cast<PersonSim::LedgeMode>(mode)) != 0) {
    mnMode = kModeLedge;
  }
}

void Player::UpdateModeLedge() {
  PersonSim& body = *mpBody;
  if (body.IsDead() != 0) {
    mnMode = kModeHeld;
    return;
  }
  if (body.mnState != kPsLedge) {
    mbLedgeInReach = 0;
    mfFacingAngle = body.mfAngle;
    mnMode = kModeNormal;
    ReequipStored();
    return;
  }
  body.UpdateShadowMap();
}
