// STANDIN for the title world's own start-up: see interface_standin.h.
#include "game/interface_standin.h"

#include "core/crc32.h"
#include "script/dscriptmgr.h"
#include "script/vm.h"
#include "ui/overlay.h"

namespace {

constexpr u32 kHudStart = Halvoran::Crc32("hud_start").Value();
bool sHudStarted = false;

}  // namespace

void InterfaceStandin_Frame() {
  // Tries again each frame until the script manager and the overlay both exist.
  if (sHudStarted || !DScriptMgr::IsCreated() || Overlay::mpOverlay == nullptr) return;
  const VM::VarType* v = VM::GetVar(kHudStart);
  if (v == nullptr || v->type != VM::TYPE_FUNCTION) return;
  // Set only once the function is found, so a script that loads late is still caught, and before
  // the call, so it runs once until a reset.
  sHudStarted = true;
  DScriptMgr::Call(kHudStart, 0, -1);
}

void InterfaceStandin_Reset() { sHudStarted = false; }
