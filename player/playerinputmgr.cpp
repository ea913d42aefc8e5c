#include "player/playerinputmgr.h"

#include "player/inputmgr.h"
#include "core/snipsys_wii.h"
#include "host/os.h"

u32 PlayerInputMgr::snUpdateCalls = 0;
float PlayerInputMgr::svLastUpdateDt = 0.0f;

namespace {

bool sCreated = false;
// The connection of player 1's controller as last reported; -1 before the
// first read.
int sReportedConnection = -1;

// Says when player 1's controller comes or goes (and how it is at the first
// read): the log is where a player without the interface learns it.
void ReportConnection() {
  const int connected = Sys_Inputs != nullptr && Sys_Inputs->connected != 0;
  if (connected == sReportedConnection) return;
  sReportedConnection = connected;
  OSReport(connected ? "PlayerInputMgr: player 1's remote is connected\n"
                     : "PlayerInputMgr: player 1's remote is not connected\n");
}

}  // namespace

void PlayerInputMgr::Create() {
  if (sCreated) return;
  InputMgr::Create();
  sCreated = true;
  sReportedConnection = -1;
}

void PlayerInputMgr::Destroy() {
  if (!sCreated) return;
  sCreated = false;
  InputMgr::Destroy();
}

bool PlayerInputMgr::Exists() { return sCreated; }

void PlayerInputMgr::Update(float dt) {
  ++snUpdateCalls;
  svLastUpdateDt = dt;
  if (!sCreated) return;
  InputMgr::Update(dt);
  ReportConnection();
}
