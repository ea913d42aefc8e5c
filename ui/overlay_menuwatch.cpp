#include "ui/overlay_menuwatch.h"

#include "core/input.h"
#include "core/menuwatch.h"
#include "player/inputmgr.h"
#include "script/nativeargs.h"
#include "script/vm.h"
#include "ui/buttonelement.h"
#include "ui/overlay.h"
#include "ui/scriptargs.h"

namespace OverlayMenuWatch {

namespace {

// The most rows a menu numbers: a row outside 0 to this is refused.
constexpr f32 kMaxRow = 64.0f;

// The menu's name id and row of a call (menu, row); false, reported, when
// either is not what it should be.
bool ReadMenuRow(int n, const char* name, u32* menu, s32* row) {
  if (Overlay::mpOverlay == nullptr) return false;
  if (!uiscript::Is(n, 1, VM::TYPE_USERDATA) || !uiscript::Is(n, 2, VM::TYPE_NUMBER)) {
    VM::Error("Syntax Error: overlay:%s - wants a menu's name id and a row number.\n", name);
    return false;
  }
  const f32 number = uiscript::Num(n, 2);
  if (!(number >= 0.0f && number <= kMaxRow)) {
    VM::Error("Syntax Error: overlay:%s - the row is outside 0 to 64.\n", name);
    return false;
  }
  *menu = VM::Userdata(n, 1);
  *row = static_cast<s32>(number);
  return true;
}

}  // namespace

s32 RowUnder(const Overlay& o, u32 menu, f32 x, f32 y) {
  for (int i = 0; i < o.mnButtons; ++i) {
    const ButtonElement* b = o.mapButtons[i];
    if (!b->mbEnabled || b->mnMenuRow <= 0 || b->mnMenuId != menu) continue;
    if (x >= b->mX && x <= b->mX + b->mWidth && y >= b->mY && y <= b->mY + b->mHeight) return b->mnMenuRow;
  }
  return 0;
}

void DJudge(int n, int r) {
  VM::ReturnNil(r);
  u32 menu = 0;
  s32 lit = 0;
  if (!ReadMenuRow(n, "menujudge", &menu, &lit)) return;
  const Overlay& o = *Overlay::mpOverlay;
  InputMgr::TablePad table[2];
  const int count = InputMgr::TablePads(table);
  MenuWatchPad pads[MenuWatch::kMaxPads];
  for (int i = 0; i < count; ++i) {
    pads[i] = table[i].heard;
    // The buttons see a pad's pointer only while its player's cursor is
    // on, and only as the overlay's input of that player.
    int player = -1;
    for (int p = 0; p < 2; ++p) {
      if (o.mapButtonInputs[p] == table[i].record && o.mabCursorOn[p]) player = p;
    }
    if (player < 0 || !table[i].onScreen) {
      pads[i].pointerMoved = false;
      continue;
    }
    pads[i].rowUnder = RowUnder(o, menu, table[i].x, table[i].y);
  }
  MenuWatch_Get().Judge(menu, lit, pads, count, INPUT_BUTTON_A, INPUT_BUTTON_B);
}

void DLit(int n, int r) {
  VM::ReturnNil(r);
  u32 menu = 0;
  s32 row = 0;
  if (ReadMenuRow(n, "menulit", &menu, &row)) MenuWatch_Get().Lit(menu, row);
}

void DTook(int n, int r) {
  VM::ReturnNil(r);
  u32 menu = 0;
  s32 row = 0;
  if (ReadMenuRow(n, "menutook", &menu, &row)) MenuWatch_Get().Took(menu, row);
}

}  // namespace OverlayMenuWatch
