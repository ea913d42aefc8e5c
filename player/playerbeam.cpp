// The beam: the player is teleported (by a cutscene's actor, a transition or
// a script) and whatever it was doing lets go first. An animation control or
// the slingshot is left at once; any other mode waits until the body has
// gone idle.
#include "character/personsim.h"
#include "player/cameraaim.h"
#include "player/player.h"
#include "player/playeritems.h"
#include "player/playermgr.h"
#include "player/playerobjects.h"
#include "render/rendermgr.h"

using playeritems::kHandItem;

void Player::Beam(const V_t& pos, f32 angle) {
  mvBeamPos = pos;
  mfBeamAngle = angle;
  if (mpBody == nullptr) return;
  switch (mnMode) {
    case kModeAnimControl:
      ReleaseAnimControl();
      FinishBeam();
      return;
    case kModeSlingshot:
      LeaveSlingshotForBeam();
      FinishBeam();
      return;
    case kModePushBox:
      break;
    default:
      // The slingshot asked for but not yet taken up goes back, with the
      // lock it put on the movement (its mode would have lifted it).
      if (mbItemInHand != 0 && mnSlingshotRequest != 0) {
        DropItemInHand();
        mnSlingshotRequest = 0;
        mbMovementLocked = 0;
      }
      break;
  }
  mpBody->ForceToIdle(FinishBeaming, this);
}

int Player::FinishBeaming(void* player, PersonSim*) {
  static_cast<Player*>(player)->FinishBeam();
  return 1;
}

void Player::FinishBeam() {
  mnMode = kModeNormal;
  mnState = 0;
  mpBody->Beam(&mvBeamPos, mfBeamAngle, mnBeamed);
  mvPositionAfterUpdate = mpBody->mvPos;  // a beam is no step of the body
  mnBeamed = 1;
  mfFacingAngle = mfBeamAngle;
  mnFacingHold = 1;
  const bool alone = mbBeamAlone != 0;
  mbBeamAlone = 0;
  PlayerMgr::PlayerBeamed(this, alone);
}

void Player::UseAnimControl(Component* control) {
  const PlayerObjectHooks* hooks = Player_ObjectHooks();
  if (control == nullptr || mpBody == nullptr || hooks == nullptr || hooks->animControlStart == nullptr) return;
  if (mnMode == kModeSlingshot) LeaveSlingshotForBeam();
  if (mpAnimControl != nullptr && mpAnimControl != control) ReleaseAnimControl();
  mpAnimControl = control;
  mnMode = kModeAnimControl;
  hooks->animControlStart(control, this);
  mnAnimControlStep = 100;
}

void Player::ReleaseAnimControl() {
  const PlayerObjectHooks* hooks = Player_ObjectHooks();
  if (mpAnimControl != nullptr && hooks != nullptr && hooks->animControlStop != nullptr) {
    hooks->animControlStop(mpAnimControl, this);
  }
  mpAnimControl = nullptr;
}

void Player::DropItemInHand() {
  mpBody->DoItemEquip(0u);
  NotifyEquip(kHandItem, false);
  mbItemInHand = 0;
}

// Everything the slingshot mode holds is let go of as its way out would: the
// aim camera, the locked movement, the first-person body. (A body left in
// its first-person state after the teleport would stand aiming in mode 0.)
void Player::LeaveSlingshotForBeam() {
  DropItemInHand();
  mnSlingshotRequest = 0;
  mnSlingshotFireStep = 0;
  mbQuickReturn = 0;
  RenderMgr_SetFinishMove(0);
  PlayerMgr::SetSwitchCamMode(PlayerMgr::kCameraModeRail, 0);
  if (CameraAim* aim = PlayerMgr::GetAimCamera()) {
    aim->mbLocked = 0;
    aim->mbForcedUpdate = 0;
  }
  mbMovementLocked = 0;
  mnCameraBasisHold = 0;
  if (mpBody->mnState == kPsFirstPerson) mpBody->StopFirstPersonMode();
}
