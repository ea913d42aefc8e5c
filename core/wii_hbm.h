// The Home Button Menu wrapper: the console's system menu over the running
// game, reporting the player's choice to the run loop.
//
// The menu library, its files and its drawing come with the wrapper proper.
// Until then the menu never opens by itself; the wrapper keeps the state the
// run loop and the game flow read and set, and `calcResult`/`selectBtn` stand
// for the menu library's answers, so that tests can play the menu's part.
//
// STANDIN for the menu library and its drawing (the menu never opens by itself).
#pragma once

#include "core/snipheap.h"
#include "host/types.h"

class HBMmgr : public HeapAllocated {
 public:
  static HBMmgr* mpMgr;

  u8 open = 0;          // the menu is on screen
  u8 disabled = 1;      // the menu may not open now
  u8 startUpReady = 0;  // the run loop may call the update
  u8 created = 0;       // the menu's files are loaded and the library created
  int iconArg = 0;      // texture name id of the not-available icon
  int calcResult = -1;  // the library's frame result: negative while the menu runs
  int selectBtn = 0;    // the library's chosen button: 1 system menu, 2 reset, else back

  // Creates the one instance (once).
  static void Create();
  // Once per pass while start-up is ready: runs the open menu. Returns 0, or
  // 1 when the player chose reset, 2 when they chose the system menu.
  static int WiiHomeMenuUpdate();
  static int IsHomeMenuStart();
  static int IsStartUpReady();
  static void SetHomeMenuEnable(int enable);
  static void SetHomeMenuReady(int ready, int iconArg);
};
