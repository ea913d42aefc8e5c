// State 18, the game-over screen: the overlay descriptor's game-over pictures
// shown as the title's top and bottom, faded in over 1.5 s and held until the
// player presses btn_7 or btn_1, then faded out over 3 s to the title. No
// state of the root leads here; it is kept for a disc whose flow wants it.
#include "core/input.h"
#include "core/snipsys_wii.h"
#include "game/utgame.h"
#include "game/worldqueries.h"
#include "host/os.h"
#include "stream/streammgr.h"
#include "stream/texromstr.h"
#include "ui/overlay.h"
#include "ui/overlaydesc.h"

using worldqueries::FadeAmount;
using worldqueries::SetFade;

namespace {

bool Ready(const TexRomStr* texture) { return texture == nullptr || texture->IsReady() != 0; }

}  // namespace

void UTGame::UpdateStateGameoverScreen(float) {
  AllowHomeMenu(1);
  SetGameControllerChecks();
  Overlay* o = Overlay::mpOverlay;
  switch (mnStateStep) {
    case 0: {
      if (StreamMgr::isReady() == 0) return;
      const OverlayDesc* d = o != nullptr ? o->mpDesc : nullptr;
      if (d != nullptr && d->gameovertop.get() != 0 && d->gameoverbottom.get() != 0) {
        if (o->mpTitleTop == nullptr) o->mpTitleTop = TexRomStr::Create(d->gameovertop.get(), 0, 0);
        if (o->mpTitleBottom == nullptr) o->mpTitleBottom = TexRomStr::Create(d->gameoverbottom.get(), 0, 0);
      } else {
        OSReport("UTGame: the overlay names no game-over pictures; the game-over screen is a fade alone\n");
      }
      mnStateStep = 1;
      return;
    }
    case 1:
      if (o != nullptr && (!Ready(o->mpTitleTop) || !Ready(o->mpTitleBottom))) return;
      SetFade(1.0f, -0.6667f);
      mnStateStep = 2;
      return;
    case 2:
      if (FadeAmount() <= 0.0f) mnStateStep = 3;
      return;
    case 3: {
      const Input* pad = mpActiveController != nullptr ? mpActiveController : Sys_Inputs;
      if (pad == nullptr || (pad->pressed & (INPUT_BUTTON_1 | INPUT_BUTTON_A)) == 0) return;
      SetFade(0.0f, 0.3333f);
      mnStateStep = 4;
      return;
    }
    default:
      if (FadeAmount() < 1.0f) return;
      // The fade stops with its amount cleared: a rate left running would
      // darken the title that follows.
      SetFade(0.0f, 0.0f);
      ReleaseTitleTextures();
      mbMissionWorld = 0;
      SwitchState(kTitleLoadTitle, 0);
      return;
  }
}
