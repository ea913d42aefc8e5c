// The controllers of the game world root: which controller is player 1's
// and player 2's, the check each frame that they are still there (and carry
// the nunchuk the game needs), and the error states that wait for them: 9
// and 10 (a controller gone), 36 and 37 (a nunchuk gone), 38 and 39 (an
// extension the game cannot use). Each error state shows its status screen
// (SwitchState opens and closes it) and goes back to the state and step it
// interrupted once the cause is gone and "btn_1" is pressed.
//
// On this platform a controller is gone when the remote's channel reports
// it disconnected: a gamepad unplugged while it plays the remote, or a
// recording saying so. The keyboard and the mouse never go.
#include "core/input.h"
#include "core/snipsys_wii.h"
#include "core/wii_hbm.h"
#include "game/utgame.h"
#include "host/input/wpad.h"
#include "host/os.h"
#include "player/playermgr.h"
#include "script/dscriptmgr.h"

namespace {

constexpr u32 kButton1 = INPUT_BUTTON_A;  // "btn_1"

constexpr u16 kExtensionNunchuk = 1;
constexpr u16 kExtensionUnsupported = 252;
constexpr u16 kExtensionIdentifying = 253;

bool Connected(const Input* pad) { return pad != nullptr && pad->connected != 0; }

}  // namespace

bool UTGame::IsControllerErrorState(u32 state) {
  return state == kControllerLost || state == kController2Lost ||
         (state >= kNunchukLost && state <= kController2Unsupported);
}

bool UTGame::IsTwoPlayerGame() const {
  return PlayerMgr::mpPlayerMgr != nullptr && PlayerMgr::mpPlayerMgr->mbPlayer2 != 0;
}

void UTGame::PretendWeClickedStartOnFirstAvailableController() {
  if (mpPlayer1Controller == nullptr && Connected(Sys_Input1) && Sys_Input1 != mpPlayer2Controller) {
    mpPlayer1Controller = Sys_Input1;
  }
}

// The second remote has a pad of its own (Sys_Input2), connected only while
// the remote is: player 2's controller.
void UTGame::AttemptToGetSecondAvailableController() {
  if (mpPlayer2Controller == nullptr && Connected(Sys_Input2) && Sys_Input2 != mpPlayer1Controller) {
    mpPlayer2Controller = Sys_Input2;
  }
}

int UTGame::SwitchToPlayer1Controller() {
  if (!Connected(mpPlayer1Controller)) return 0;
  mpActiveController = mpPlayer1Controller;
  return 1;
}

int UTGame::SwitchToPlayer2Controller() {
  if (!Connected(mpPlayer2Controller)) return 0;
  mpActiveController = mpPlayer2Controller;
  return 1;
}

int UTGame::wasController1Lost() const { return Connected(mpPlayer1Controller) ? 0 : 1; }

int UTGame::wasController2Lost() const {
  if (mpPlayer2Controller != nullptr) return Connected(mpPlayer2Controller) ? 0 : 1;
  return IsTwoPlayerGame() ? 1 : 0;
}

int UTGame::CheckForControllerInput(Input** slot) {
  if (Connected(*slot)) return ((*slot)->pressed & kButton1) != 0 ? 1 : 0;
  *slot = nullptr;
  Input* candidate = mpLostController != nullptr ? mpLostController : Sys_Input1;
  if (candidate == nullptr || candidate == mpPlayer1Controller || candidate == mpPlayer2Controller) return 0;
  if (!Connected(candidate) || (candidate->pressed & kButton1) == 0) return 0;
  *slot = candidate;
  return 1;
}

int UTGame::SwitchStateOnControllerLost() {
  if (manControllerChecks[0] == 0 || IsControllerErrorState(mnState)) return 0;
  const bool check2 = manControllerChecks[1] != 0;
  const u16 ext1 = mpPlayer1Controller != nullptr ? mpPlayer1Controller->devType : 0;
  const u16 ext2 = mpPlayer2Controller != nullptr ? mpPlayer2Controller->devType : 0;
  u32 to = mnState;
  Input* lost = mpPlayer1Controller;
  if (wasController1Lost() != 0) {
    to = kControllerLost;
  } else if (ext1 == kExtensionUnsupported) {
    to = kControllerUnsupported;
  } else if (manControllerChecks[2] != 0 && ext1 != kExtensionNunchuk && ext1 != kExtensionIdentifying) {
    to = kNunchukLost;
  } else if (check2 && wasController2Lost() != 0) {
    to = kController2Lost;
    lost = mpPlayer2Controller;
  } else if (check2 && ext2 == kExtensionUnsupported) {
    to = kController2Unsupported;
    lost = mpPlayer2Controller;
  } else if (check2 && manControllerChecks[3] != 0 && ext2 != kExtensionNunchuk) {
    to = kNunchuk2Lost;
    lost = mpPlayer2Controller;
  } else {
    return 0;
  }
  // The screen tells the player; the state is the developer's.
  OSReportDetail("UTGame: %s; the game waits in state %u\n",
           to == kControllerLost || to == kController2Lost ? "a player's controller is gone"
           : to == kControllerUnsupported || to == kController2Unsupported
               ? "a player's controller carries an extension the game cannot use"
               : "a player's nunchuk is gone",
           to);
  mnControllerReturnState = static_cast<int>(mnState);
  mnControllerReturnStep = static_cast<int>(mnStateStep);
  mpLostController = lost;
  SwitchState(to, 0);
  return 1;
}

void UTGame::ReturnFromControllerError() {
  mpLostController = nullptr;
  OSReport("UTGame: the controller is back; the game goes on\n");
  SwitchState(static_cast<u32>(mnControllerReturnState), static_cast<u32>(mnControllerReturnStep));
}

void UTGame::UpdateStateControllerLost(float) {
  HBMmgr::SetHomeMenuEnable(1);
  if (CheckForControllerInput(&mpPlayer1Controller) == 0) return;
  SwitchToPlayer1Controller();
  if (mbSecondControllerAlsoLost != 0) {
    mbSecondControllerAlsoLost = 0;
    mpLostController = mpPlayer2Controller;
    SwitchState(kController2Lost, 0);
    return;
  }
  ReturnFromControllerError();
}

void UTGame::UpdateStateController2Lost(float) {
  HBMmgr::SetHomeMenuEnable(1);
  // Player 1's controller going as well takes the game to its screen first.
  if (wasController1Lost() != 0) {
    mpLostController = mpPlayer1Controller;
    mbSecondControllerAlsoLost = 1;
    SwitchState(kControllerLost, 0);
    return;
  }
  if (CheckForControllerInput(&mpPlayer2Controller) != 0) ReturnFromControllerError();
}

void UTGame::UpdateStateNunchukLost(float) {
  HBMmgr::SetHomeMenuEnable(1);
  if (CheckForControllerInput(&mpPlayer1Controller) != 0 && mpPlayer1Controller != nullptr &&
      mpPlayer1Controller->devType == kExtensionNunchuk) {
    ReturnFromControllerError();
  } else if (wasController1Lost() != 0) {
    DScriptMgr::Pause(0);
    SwitchState(kControllerLost, 0);
  }
}

void UTGame::UpdateStateNunchuk2Lost(float) {
  HBMmgr::SetHomeMenuEnable(1);
  if (CheckForControllerInput(&mpPlayer2Controller) != 0 && mpPlayer2Controller != nullptr &&
      mpPlayer2Controller->devType == kExtensionNunchuk) {
    ReturnFromControllerError();
  } else if (wasController2Lost() != 0) {
    DScriptMgr::Pause(0);
    SwitchState(kController2Lost, 0);
  }
}

void UTGame::UpdateStateControllerUnsupported(float) {
  HBMmgr::SetHomeMenuEnable(1);
  if (CheckForControllerInput(&mpPlayer1Controller) != 0 && mpPlayer1Controller != nullptr &&
      mpPlayer1Controller->devType != kExtensionUnsupported) {
    ReturnFromControllerError();
  }
}

void UTGame::UpdateStateController2Unsupported(float) {
  HBMmgr::SetHomeMenuEnable(1);
  if (CheckForControllerInput(&mpPlayer2Controller) != 0 && mpPlayer2Controller != nullptr &&
      mpPlayer2Controller->devType != kExtensionUnsupported) {
    ReturnFromControllerError();
  }
}
