// The menus' one rule as a pad's readings feed it: when a pointer moved
// (and so may light a row, and make its A a click), and what A and B take.
#include <gtest/gtest.h>

#include "core/input.h"
#include "core/menurule.h"

namespace {

// One reading of a remote: its pointer on the screen at (x, y) in screen
// units (or not seen), the sensor on or off, connected or pulled, and the
// buttons newly pressed.
struct Reading {
  bool seen;
  float x, y;
  bool sensor = true;
  bool connected = true;
  u32 pressed = 0;
  bool moved;  // what the reading makes of it
  bool live;
};

void Read(Input* in, const Reading& r) {
  in->connected = r.connected ? 1 : 0;
  in->pointerValid = r.seen && r.sensor && r.connected ? 1 : 0;
  in->pointerX = r.x / 320.0f - 1.0f;
  in->pointerY = 1.0f - r.y / 240.0f;
  in->pressed = r.pressed;
  Input_TrackPointer(in, r.sensor);
}

TEST(MenuRule, APointerMovesOnlyWhenItWasWatchedOrWentThreeUnits) {
  constexpr u32 kDown = INPUT_BUTTON_DOWN;
  const Reading readings[] = {
      {true, 100, 100, false, true, 0, false, false},   // the sensor off: not seen
      {true, 100, 100, true, true, 0, false, false},    // its first reading: where it rests
      {true, 101, 100, true, true, 0, false, false},    // a unit
      {true, 102, 100, true, true, 0, false, false},    // two from where it rests
      {true, 103, 100, true, true, 0, true, true},      // three: a move
      {true, 107, 100, true, true, 0, true, true},      // four more
      {true, 107, 100, true, true, kDown, false, true},  // a direction: live for this frame's A
      {true, 107, 100, true, true, 0, false, false},    // then resting
      {true, 112, 100, true, true, kDown, true, true},  // moved with a direction: it lit after the d-pad
      {true, 112, 100, true, true, 0, false, true},
      {false, 0, 0, true, true, 0, false, false},       // off the screen, watched
      {true, 200, 50, true, true, 0, true, true},       // comes onto it: a move
      {false, 0, 0, true, false, 0, false, false},      // pulled
      {true, 200, 50, true, true, 0, false, false},     // back, where it rested
      {true, 200, 50, false, true, 0, false, false},    // the sensor off
      {true, 300, 50, true, true, 0, false, false},     // on again elsewhere: not a move
  };
  Input pad{};
  Input* in = &pad;
  int i = 0;
  for (const Reading& r : readings) {
    Read(in, r);
    EXPECT_EQ(in->pointerMove.moved != 0, r.moved) << "reading " << i;
    EXPECT_EQ(in->pointerMove.live != 0, r.live) << "reading " << i;
    ++i;
  }
  // The menu's rows coming rest it.
  Read(in, {true, 310, 50, true, true, 0, true, true});
  in->pointerMove.Rest();
  EXPECT_EQ(in->pointerMove.live, 0);
}

TEST(MenuRule, BIsOverAAndEachPadsAIsJudgedByItsOwnPointer) {
  constexpr u32 kA = INPUT_BUTTON_A, kB = INPUT_BUTTON_B;
  struct Case {
    MenuPad pads[2];
    MenuTake take, resolved;
  } const cases[] = {
      {{{0, false, false}, {0, false, false}}, MenuTake::kNothing, MenuTake::kNothing},
      {{{kA, false, false}, {0, false, false}}, MenuTake::kLit, MenuTake::kLit},
      {{{kA, false, false}, {0, true, false}}, MenuTake::kLit, MenuTake::kLit},  // the other's pointer
      {{{kA, true, true}, {0, false, false}}, MenuTake::kClick, MenuTake::kLit},
      {{{kA, true, false}, {0, false, true}}, MenuTake::kClick, MenuTake::kNothing},  // beside the rows
      {{{kA, true, false}, {kA, false, false}}, MenuTake::kLit, MenuTake::kLit},  // one A from the d-pad
      {{{kA, true, false}, {kA, true, true}}, MenuTake::kClick, MenuTake::kLit},
      {{{kA | kB, false, false}, {0, false, false}}, MenuTake::kBack, MenuTake::kBack},
      {{{kA, true, true}, {kB, false, false}}, MenuTake::kBack, MenuTake::kBack},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(MenuRule_Take(c.pads, 2, kA, kB), c.take);
    EXPECT_EQ(MenuRule_TakeResolved(c.pads, 2, kA, kB), c.resolved);
  }
}

}  // namespace
