// State 35, the disc error: the status screen stays up while the drive
// cannot be read; each frame a probe of the disc asks the drive again, and
// once it is ready the game goes back to where the error struck.
#include "core/contentmgr.h"
#include "core/wii_hbm.h"
#include "game/utgame.h"
#include "host/dvd.h"
#include "host/os.h"

namespace {

// The probe: "system.cnf" opened and a read of no bytes queued, which makes
// the drive look at the disc again. Its own lifetime, as the drive keeps the
// record of a queued read until the read has run.
constexpr const char* kProbeFile = "system.cnf";
constexpr s32 kProbePriority = 2;
DVDFileInfo sProbe;
bool sProbeOpen = false;
alignas(32) u8 sProbeBuffer[32];

void ProbeReadDone(s32, DVDFileInfo*) {}

// The drive's status the screen shows: the drive's own while it reports
// one, else what the reader reported (a read that failed while the drive
// already reads ready again).
s32 ShownStatus(int reported) {
  const s32 drive = DVDGetDriveStatus();
  return drive != DVD_STATE_READY ? drive : reported;
}

}  // namespace

// A disc error interrupts whatever the root does, a controller error too:
// the root then comes back to the state that controller error interrupted,
// and the controller check, on again, finds the controller still missing.
// The controller checks are off while the error lasts, so that a controller
// lost meanwhile cannot replace the disc error's screen. They come back as
// the error found them: a state that checks nothing (the boot, the title)
// is not sent to a controller error by checks it never asked for.
void UTGame::OnDVDErrorCB(int code, void* user) {
  auto* game = static_cast<UTGame*>(user);
  if (game == nullptr) return;
  if (code == 0) {
    // The drive is ready again: back where the error struck.
    if (game->mnState == kDVDError) {
      OSReport("UTGame: the disc reads again; the game goes on\n");
      for (int i = 0; i < 4; ++i) game->manControllerChecks[i] = game->manChecksBeforeDiscError[i];
      game->SwitchState(game->mnDiscReturnState, game->mnDiscReturnStep);
    }
    return;
  }
  game->mnDiscErrorCode = ShownStatus(code);
  if (game->mnState == kDVDError) return;
  OSReport("UTGame: the disc cannot be read (drive status %d): the game waits for it\n", code);
  if (IsControllerErrorState(game->mnState)) {
    game->mnDiscReturnState = game->mnControllerReturnState;
    game->mnDiscReturnStep = game->mnControllerReturnStep;
  } else {
    game->mnDiscReturnState = static_cast<int>(game->mnState);
    game->mnDiscReturnStep = static_cast<int>(game->mnStateStep);
  }
  // The screen opens with this status (SwitchState): a change of it is a
  // new cause.
  game->mnLastDriveStatus = game->mnDiscErrorCode;
  for (int i = 0; i < 4; ++i) game->manChecksBeforeDiscError[i] = game->manControllerChecks[i];
  game->SetControllerChecks(0, 0, 0, 0);
  game->SwitchState(kDVDError, 0);
}

void UTGame::UpdateStateDVDError(float) {
  // The player may leave for the system menu or reset while the disc is out.
  HBMmgr::SetHomeMenuEnable(1);
  for (int& check : manControllerChecks) check = 0;
  if (!sProbeOpen && DVDOpen(kProbeFile, &sProbe) != 0) {
    sProbeOpen = true;
    DVDReadAsyncPrio(&sProbe, sProbeBuffer, 0, 0, ProbeReadDone, kProbePriority);
  }
  const s32 status = DVDGetDriveStatus();
  if (status == DVD_STATE_READY) {
    ContentMgr::mErrorCode = 0;
    CloseDiscProbe();
    OnDVDErrorCB(0, this);
    return;
  }
  // A new cause (the disc taken out, then the wrong one put in, or the
  // drive failing for good) is shown on a screen opened again with it.
  if (status != mnLastDriveStatus) {
    mnDiscErrorCode = status;
    CloseStatusScreen(kDVDError);
    OpenStatusScreen(kDVDError, status);
  }
  mnLastDriveStatus = status;
}

void UTGame::CloseDiscProbe() {
  if (!sProbeOpen) return;
  DVDClose(&sProbe);
  sProbeOpen = false;
}

// State 8: the city could not stream its data in time. The world goes on
// (and is drawn) so that the streaming catches up; the overlay shows that it
// waits.
void UTGame::UpdateStateBadStreaming(float dt) {
  SetControllerChecks(0, 0, 0, 0);
  HBMmgr::SetHomeMenuEnable(0);
  UpdateWorld(dt);
}
