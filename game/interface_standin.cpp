// STANDIN for the mission's start-up script and the run state's pause button:
// see interface_standin.h.
#include "game/interface_standin.h"

#include "core/crc32.h"
#include "core/input.h"
#include "script/dscriptmgr.h"
#include "script/vm.h"
#include "ui/overlay.h"

namespace {

constexpr u32 kHudStart = Halvoran::Crc32("hud_start").Value();
constexpr u32 kPauseMenu = Halvoran::Crc32("pausemenu").Value();
bool sHudStarted = false;

bool IsFunction(u32 id) {
  const VM::VarType* v = VM::GetVar(id);
  return v != nullptr && v->type == VM::TYPE_FUNCTION;
}

}  // namespace

bool InterfaceStandin_Frame(Input* controller) {
  if (!DScriptMgr::IsCreated() || Overlay::mpOverlay == nullptr) return false;
  if (!sHudStarted && IsFunction(kHudStart)) {
    sHudStarted = true;
    DScriptMgr::Call(kHudStart, 0, -1);
  }
  if (controller == nullptr || !(controller->pressed & INPUT_BUTTON_1) || Overlay::IsPaused()) return false;
  if (!IsFunction(kPauseMenu)) return false;
  return Overlay::RunUser(kPauseMenu, 1, 0, 0) != 0;
}

void InterfaceStandin_Reset() { sHudStarted = false; }
