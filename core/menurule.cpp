#include "core/menurule.h"

void PointerMove::Read(bool seen, f32 x, f32 y, bool sensorOn) {
  const bool couldSee = watched != 0;
  watched = sensorOn ? 1 : 0;
  moved = 0;
  if (restPending) live = 0;
  restPending = 0;
  if (!seen) {
    anchored = 0;
    live = 0;
    return;
  }
  const f32 dx = x - anchorX, dy = y - anchorY;
  // (A move of the threshold itself counts, whatever the float rounding of
  // its screen units.)
  if (anchored && dx * dx + dy * dy < kMoveUnits * kMoveUnits - 1e-3f) return;
  // Onto the screen: a move only when the reading before watched it away.
  moved = anchored || couldSee ? 1 : 0;
  anchored = 1;
  anchorX = x;
  anchorY = y;
  if (moved) live = 1;
}

MenuTake MenuRule_Take(const MenuPad* pads, int count, u32 a, u32 b) {
  bool back = false, pressedA = false, dpadA = false;
  for (int i = 0; i < count; ++i) {
    back = back || (pads[i].pressed & b) != 0;
    if (pads[i].pressed & a) {
      pressedA = true;
      dpadA = dpadA || !pads[i].pointerLive;
    }
  }
  if (back) return MenuTake::kBack;
  if (!pressedA) return MenuTake::kNothing;
  return dpadA ? MenuTake::kLit : MenuTake::kClick;
}

MenuTake MenuRule_TakeResolved(const MenuPad* pads, int count, u32 a, u32 b) {
  const MenuTake take = MenuRule_Take(pads, count, a, b);
  if (take != MenuTake::kClick) return take;
  for (int i = 0; i < count; ++i) {
    if ((pads[i].pressed & a) && pads[i].overRow) return MenuTake::kLit;
  }
  return MenuTake::kNothing;
}
