// The save layer over the console's flash memory. It comes with game flow;
// what is here is the hook through which its quit state returns to the system
// menu, which the boot sets, and its per-frame update.
//
// STANDIN for the save layer over flash memory.
#pragma once

class McMgr_Wii {
 public:
  // Called (when set) by the save layer's quit to the system menu.
  static void (*mpfReturnToMenu)();

  // Advances the flash-memory operations, once per frame from the game
  // state. STANDIN: the flash-memory save manager is not built; the save-game
  // stand-in completes its requests itself, so this does nothing.
  static void Update();
};
