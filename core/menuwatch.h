// The menus' one rule (core/menurule.h) checked as the game runs, on every
// frame a menu judges presses. The menu tells the watch, in its frame, the
// row lit as the frame began and the pads it heard (with the row under each
// pad's pointer); then the rows it lights and the row it takes, as they
// happen; the frame's end closes the check. A breach is one log line
// holding "menu rule broken: ...", which every program-level test and
// random play takes for a failure:
//
// - the row taken is the row lit as the frame began, or the row under a
//   live pointer whose A clicked (B taken over A: B pressed takes nothing
//   but the way back);
// - a pointer that moved in the frame over one of the menu's rows leaves
//   that row lit at the frame's end (a moving pointer lights the row under
//   it, after the d-pad), unless the menu took a row or went back;
// - a menu opens with a row lit (its first).
#pragma once

#include "host/types.h"

// One pad the menu heard, as the frame began.
struct MenuWatchPad {
  u32 pressed = 0;           // newly pressed buttons (INPUT_BUTTON_* bits)
  bool pointerLive = false;  // its pointer moved since the light was last set otherwise
  bool pointerMoved = false; // its pointer moved in this frame's reading
  s32 rowUnder = 0;          // the menu's row under its pointer; 0 none
};

class MenuWatch {
 public:
  static constexpr int kMaxPads = 4;
  static constexpr s32 kBack = 0;  // the row "taken" by going back (B, close, no)

  // A menu judges this frame's presses: its name id, the row lit as the
  // frame began and the pads it heard. A second call in the same frame (for
  // any menu) keeps the first: the frame's first judge is the menu played.
  void Judge(u32 menu, s32 litAtStart, const MenuWatchPad* pads, int count, u32 a, u32 b);
  // The menu lit a row (the light shown at the frame's end is the last).
  void Lit(u32 menu, s32 row);
  // The menu took a row (kBack: went back). Checked at once.
  void Took(u32 menu, s32 row);
  // The frame's end: the light check, then the frame is forgotten.
  void EndFrame();
  // A menu opened with no row lit: a breach at once.
  void OpenedUnlit(u32 menu);

  // Breaches reported so far.
  u32 Breaches() const { return mnBreaches; }
  u32 Frame() const { return mnFrame; }

 private:
  // what: a format of two %d, the rows concerned.
  void Breach(u32 menu, const char* what, s32 first, s32 second);

  u32 mnFrame = 0;
  u32 mnBreaches = 0;
  bool mbJudging = false;
  bool mbTook = false;
  u32 mnMenu = 0;
  s32 mnLitAtStart = 0;
  s32 mnLitNow = 0;
  int mnPads = 0;
  MenuWatchPad maPads[kMaxPads];
  u32 mnA = 0, mnB = 0;
};

// The game's one watch (the overlay's script menus and the name keyboard
// report to it).
MenuWatch& MenuWatch_Get();
