// The developer's list of worlds (state 3, entered from the title through
// state 27) and the controller map (state 21): two screens the shipped flow
// does not enter, kept working for developer discs.
#include "core/input.h"
#include "game/utgame.h"
#include "stream/streammgr.h"

namespace {

constexpr u32 kWorldPick = INPUT_BUTTON_A;  // "btn_1"
// "btn_2", "btn_1" or "btn_7" leaves the controller map.
constexpr u32 kMapLeave = INPUT_BUTTON_B | INPUT_BUTTON_A | INPUT_BUTTON_1;

}  // namespace

void UTGame::UpdateStateWorldSelect(float) {
  AllowHomeMenu(1);
  SetGameControllerChecks();
  switch (mnStateStep) {
    case 0:
      if (StreamMgr::isReady() == 0) return;
      mnStateStep = 1;
      return;
    default: {
      Input* pad = mpActiveController;
      if (pad == nullptr || mnWorldCount <= 0) return;
      // The stick moves through the list as the pad's up and down.
      pad->flags |= INPUT_FLAG_STICK_X_DIR | INPUT_FLAG_STICK_Y_DIR;
      // A list entered with no world picked starts at the first.
      if (mnSelectedWorld < 0 || mnSelectedWorld >= mnWorldCount) mnSelectedWorld = 0;
      if ((pad->repeat & INPUT_BUTTON_UP) != 0 && mnSelectedWorld > 0) --mnSelectedWorld;
      if ((pad->repeat & INPUT_BUTTON_DOWN) != 0 && mnSelectedWorld < mnWorldCount - 1) ++mnSelectedWorld;
      if ((pad->pressed & kWorldPick) != 0) StartNewGame();
      return;
    }
  }
}

void UTGame::UpdateStateShowControllerMap(float) {
  AllowHomeMenu(0);
  if (mnStateStep != 0) return;
  const Input* pad = mpActiveController;
  if (pad != nullptr && (pad->pressed & kMapLeave) != 0) SwitchState(mnPreviousState, 0);
}
