// The script menus' part in the menus' check (core/menuwatch.h): the
// overlay's script functions "menujudge", "menulit" and "menutook", by
// which a menu tells the check its frame, its light and what it took, and
// the row of the menu's pointer buttons under each pad's pointer.
#pragma once

#include "host/types.h"

class Overlay;

namespace OverlayMenuWatch {

// overlay:menujudge(menu, row): the menu (a name id) judges this frame's
// presses, the row lit as the frame began.
void DJudge(int nArgs, int retSlot);
// overlay:menulit(menu, row): the menu lit a row.
void DLit(int nArgs, int retSlot);
// overlay:menutook(menu, row): the menu took a row; 0 for going back.
void DTook(int nArgs, int retSlot);

// The menu's row (a button's, set with button:setmenurow) under a point of
// the screen; 0 for none.
s32 RowUnder(const Overlay& overlay, u32 menu, f32 x, f32 y);

}  // namespace OverlayMenuWatch
