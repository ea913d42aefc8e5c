/*
 * Turns controller state into player commands once per frame and hands the first pad's results to
 * the scripts. Update has the script input manager read the pads, then refreshes the PlayerInput
 * of each connected one, and last copies the first one's fields into its script table. The state
 * is file-wide: sCreated gates Update and Destroy, and either PlayerInput pointer may be null
 * while the manager exists. Create must run before Update has any effect beyond its counters.
 */
#include "player/playerinputmgr.h"

#include <initializer_list>

#include "core/input.h"
#include "core/snipsys_wii.h"
#include "host/os.h"
#include "player/inputmgr.h"
#include "player/playerinput.h"
#include "script/vm.h"

u32 PlayerInputMgr::snUpdateCalls = 0;
float PlayerInputMgr::svLastUpdateDt = 0.0f;

namespace {

bool sCreated = false;
PlayerInput* sInput = nullptr;
PlayerInput* sSecondInput = nullptr;  // the second remote's pad's, when it has its own
// The connection of player 1's controller as last reported; -1 before the
// first read.
int sReportedConnection = -1;

// Says when player 1's controller comes or goes (and how it is at the first
// read): the log is where a player without the interface learns it.
void ReportConnection() {
  // A missing pad counts as not connected. The result is 0 or 1, so the initial -1 matches neither
  // and the first read is reported.
  const int connected = Sys_Inputs != nullptr && Sys_Inputs->connected != 0;
  if (connected == sReportedConnection) return;
  sReportedConnection = connected;
  OSReport(connected ? "PlayerInputMgr: player 1's remote is connected\n"
                     : "PlayerInputMgr: player 1's remote is not connected\n");
}

// Script input keys (name ids).
constexpr u32 kNunchukShakeStarted = 0x0D65E170u;
constexpr u32 kRemoteShakeStarted = 0x946CB0CAu;
constexpr u32 kNunchukShaking = 0xB1DCD166u;
constexpr u32 kRemoteShaking = 0xF67CABB6u;
constexpr u32 kNunchukGesture[3] = {0xAC5FCC35u, 0x7A109BCEu, 0x95D2F0F0u};
constexpr u32 kRemoteGesture[3] = {0x831E7628u, 0x555121D3u, 0xBA934AEDu};
constexpr u32 kStickRotation = 0x693AED42u;
constexpr u32 kStick2Rotation = 0xF033BCF8u;

void SetBool(VM::VMObject* table, u32 key, bool b) {
  VM::VarType v;
  VM::SetBool(&v, b ? 1 : 0);
  VM::SetTableVar(table, key, &v);
}

void SetNumber(VM::VMObject* table, u32 key, f32 f) {
  VM::VarType v;
  VM::SetNumber(&v, f);
  VM::SetTableVar(table, key, &v);
}

void SetVector(VM::VMObject* table, const u32 (&keys)[3], const V_t& v) {
  SetNumber(table, keys[0], v.x);
  SetNumber(table, keys[1], v.y);
  SetNumber(table, keys[2], v.z);
}

}  // namespace

void PlayerInputMgr::Create() {
  if (sCreated) return;
  InputMgr::Create();
  sCreated = true;
  // Back to unknown, so a Create after a Destroy reports the connection afresh.
  sReportedConnection = -1;
  if (Sys_Inputs != nullptr) {
    sInput = new PlayerInput(Sys_Inputs);
    if (sInput == nullptr) OSReport("PlayerInputMgr: no memory for the player's input\n");
  }
  // When both pointers name one pad, a second PlayerInput would process it twice a frame, so
  // sSecondInput stays null.
  if (Sys_Input2 != nullptr && Sys_Input2 != Sys_Inputs) {
    sSecondInput = new PlayerInput(Sys_Input2);
    if (sSecondInput == nullptr) OSReport("PlayerInputMgr: no memory for the second player's input\n");
  }
}

void PlayerInputMgr::Destroy() {
  if (!sCreated) return;
  delete sSecondInput;
  sSecondInput = nullptr;
  delete sInput;
  sInput = nullptr;
  sCreated = false;
  // Reverse order of Create: the script input manager goes last.
  InputMgr::Destroy();
}

bool PlayerInputMgr::Exists() { return sCreated; }

void PlayerInputMgr::Update(float dt) {
  // Counted before the sCreated test, so calls without a manager count too.
  ++snUpdateCalls;
  svLastUpdateDt = dt;
  if (!sCreated) return;
  InputMgr::Update(dt);
  ReportConnection();
  // A pad that is not connected is skipped, which leaves its PlayerInput as it was.
  if (sInput != nullptr && sInput->mpInput->connected != 0) {
    sInput->Update(dt);
    // Has to follow sInput->Update, or the scripts would get the previous frame's values.
    UpdateScriptInput(0);
  }
  if (sSecondInput != nullptr && sSecondInput->mpInput->connected != 0) sSecondInput->Update(dt);
}

PlayerInput* PlayerInputMgr::GetPlayerInput(const Input* input) {
  if (input == nullptr) return nullptr;
  for (PlayerInput* bound : {sInput, sSecondInput}) {
    if (bound != nullptr && bound->mpInput == input) return bound;
  }
  return nullptr;
}

void PlayerInputMgr::UpdateScriptInput(int index) {
  if (sInput == nullptr || index != 0 || InputMgr::mpInstance == nullptr) return;
  VM::VMObject* table = InputMgr::GetScriptInput(sInput->mpInput);
  if (table == nullptr) return;
  const PlayerInput& in = *sInput;
  // The bits are tested separately: a shake byte of 3 sets both started and shaking, while 2 sets
  // shaking alone.
  SetBool(table, kNunchukShakeStarted, (in.mnNunchukShake & PlayerInput::kShakeStarted) != 0);
  SetBool(table, kRemoteShakeStarted, (in.mnRemoteShake & PlayerInput::kShakeStarted) != 0);
  // With mbUseCurrent zero the two shaking keys are not written here, rather than set to false.
  if (InputMgr::mpInstance->mbUseCurrent != 0) {
    SetBool(table, kNunchukShaking, (in.mnNunchukShake & PlayerInput::kShaking) != 0);
    SetBool(table, kRemoteShaking, (in.mnRemoteShake & PlayerInput::kShaking) != 0);
  }
  SetVector(table, kNunchukGesture, in.mpInput->nunGesture);
  SetVector(table, kRemoteGesture, in.mpInput->gesture);
  SetNumber(table, kStickRotation, in.mafRotationRate[0]);
  SetNumber(table, kStick2Rotation, in.mafRotationRate[1]);
}
