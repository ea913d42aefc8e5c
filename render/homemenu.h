// The Home Button Menu library of this platform, drawn by the graphics layer
// over the frozen game picture: the picture darkened, a bar to go back to the
// game, two buttons (the console's menu, reset) and the remote's pointer.
//
// It takes presses by the game's one rule for menus (core/menurule.h): the
// pointer lights a button by moving onto it and A presses the lit one; the
// d-pad moves the light between them (left and right between the two, up to
// the bar, down back), and it stays while the pointer rests. B or home goes
// back to the game, also with A in the same frame. The menu's files are kept as
// the wrapper hands them over; the plain look needs none of them. Its words
// are those of the region the wrapper hands it (render/homemenuwords.h).
#pragma once

// Installs the library and the graphics calls around it in the wrapper's
// table (core/hbmlib.h). Called once at start-up.
void HomeMenu_Install();

// The menu's buttons, as HBMGetSelectBtnNum reports them.
enum HomeMenuButton : int {
  HOME_MENU_BACK = 0,
  HOME_MENU_SYSTEM_MENU = 1,
  HOME_MENU_RESET = 2,
};
