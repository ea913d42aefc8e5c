// The Home Button Menu wrapper: the console's system menu over the running
// game. HBMmgr loads the menu's files in the console's language, opens the
// menu when home is pressed (pausing the game's sound and keeping the last
// game picture behind it), runs it each frame and reports the player's choice
// to the run loop: back to the game, reset, or the console's menu. Where the
// game flow does not allow the menu, a press of home shows the not-available
// icon for a moment instead.
//
// The menu library and the services of higher layers come through the tables
// of core/hbmlib.h.
//
// Menu states: closed -> (home, enabled, library created) open -> (the
// library finishes) closed with a choice. Icon steps, while banActive:
//   0 wait until the overlay has the icon -> 1
//   1 alpha rises over 250 ms             -> 2
//   2 alpha 1 for 1000 ms                 -> 3
//   3 alpha falls over 250 ms             -> done, icon freed
// Home presses are ignored while the icon sequence runs. An icon that cannot
// load (no file of the disc holds it), or is not in by the time the whole
// sequence would have shown it, ends the sequence at step 0, without a
// picture: a home press never leaves the menu shut for good (a read that
// never comes, the disc taken out during a loading screen, would).
#pragma once

#include "core/hbmlib.h"
#include "core/snipheap.h"
#include "host/types.h"

struct Database;

// Contexts of the menu's files, and how many there are.
enum : int {
  HBM_FILE_LAYOUT = 1,
  HBM_FILE_SOUND = 2,
  HBM_FILE_SPEAKER = 3,
  HBM_FILE_CONFIG = 4,
  HBM_FILE_ICON = 5,
  HBM_FILE_MESSAGES = 6,
  HBM_FILES = 6,
};

constexpr u32 HBM_WORK_MEMORY = 0x80000;
constexpr u32 HBM_SOUND_MEMORY = 0x18700;
constexpr int HBM_BAN_FADE_MS = 250;
constexpr int HBM_BAN_HOLD_MS = 1000;
// The longest step 0 waits for the icon: the length of the whole sequence.
constexpr int HBM_BAN_LOAD_MS = 2 * HBM_BAN_FADE_MS + HBM_BAN_HOLD_MS;

class HBMmgr : public HeapAllocated {
 public:
  static HBMmgr* mpMgr;

  u8 open = 0;          // the menu is on screen
  u8 disabled = 1;      // the menu may not open now
  u8 startUpReady = 0;  // the run loop may call the update
  u8 created = 0;       // the menu's files are in and the library is created
  int iconArg = 0;      // texture name id of the not-available icon
  int loadedCount = 0;  // files delivered so far
  int expectedCount = 0;  // files queued (those on the disc)
  int banActive = 0;
  u8 banStep = 0;
  u32 banStartTick = 0;
  // For the traces: how often the menu opened, and home was refused.
  int openCount = 0;
  int refusedCount = 0;
  HBMDataInfo dataInfo{};
  HBMControllerData controllers[HBM_CONTROLLERS]{};
  void* iconTexture = nullptr;
  void* soundBuffer = nullptr;
  void* soundArchive = nullptr;

  // Creates the one instance (once): closed, disabled, not ready.
  static void Create();
  // Frees the instance and what it holds (the files stay with the database).
  static void Destroy();
  // Clears the controller entries, takes the console language and queues the
  // menu's files that the disc holds; messageFlag not 0 asks the library for
  // its messages (3).
  static void WiiHomeMenuInit(int messageFlag);
  // Stores a delivered file by its context; the last one creates the library.
  static void HBMLoadFileCB(Database* database, void* data, unsigned int size, void* context);
  // Once per pass while start-up is ready. 0, or 1 when the player chose
  // reset, 2 when they chose the console's menu.
  static int WiiHomeMenuUpdate();
  static int IsHomeMenuStart();
  static int IsStartUpReady();
  // Whether the menu may open at this pass's update: it is closed, shows no
  // icon, and a pad pressed home in the input read this pass. The menu keeps
  // the picture the pass draws before the update (whether it opens depends
  // also on what the pass does to the menu's state).
  static int MayOpenThisPass();
  static void SetHomeMenuEnable(int enable);
  static void SetHomeMenuReady(int ready, int iconArg);

 private:
  void Open();
  void RunOpenMenu(int* result);
  void UpdateBanIcon();
  void EndBanIcon();
  void SetPointers(bool on);
  void CreateLibrary();
};

// The layout archive of a console language (SCGetLanguage); languages past
// Dutch take the English one and make the region 1.
const char* HBM_LayoutFile(int* region);
