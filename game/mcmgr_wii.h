// The save layer over the console's flash memory. It comes with game flow;
// what is here is the hook through which its quit state returns to the system
// menu, which the boot sets.
//
// STANDIN for the save layer over flash memory.
#pragma once

class McMgr_Wii {
 public:
  // Called (when set) by the save layer's quit to the system menu.
  static void (*mpfReturnToMenu)();
};
