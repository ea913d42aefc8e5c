// The one rule by which every menu of the game lights its rows and takes
// A and B: the script menus and questions (through the script input table,
// player/inputmgr), the pointer buttons (ui/buttonelement), the on-screen
// keyboard and the Home Button Menu all ask it.
//
// - A row is lit by the d-pad, or by a pointer that moves over it: onto it,
//   or along it after the light went elsewhere (whatever lit the light
//   since, a moving pointer lights the row under it); a pointer resting
//   where a row comes (a menu opening under it, its sensor just switched
//   on, its remote back after a pull) lights nothing. A menu opens with its
//   first row lit.
// - A takes the row lit as the frame began, whatever the pointer rests on.
//   Only a pointer that moved since the light was last set otherwise (by a
//   direction, or by the menu's rows coming) makes its pad's A a click: a
//   click takes the lit row when that pad's pointer lies on one of the
//   menu's rows, nothing when it lies beside them. Each pad's A is judged by
//   its own pointer.
// - B and A in one frame: B, the answer that changes nothing.
#pragma once

#include <type_traits>

#include "host/types.h"

// Whether a pointer moved, kept for each pad from reading to reading
// (screen units: the overlay's 640 by 480 screen, or the Home Button Menu's
// own).
struct PointerMove {
  // Moves shorter than this from where the pointer last moved are the
  // shake of a hand holding it still.
  static constexpr f32 kMoveUnits = 3.0f;

  // One reading: seen, the pointer is on the screen at (x, y); sensorOn, the
  // reading was taken with the pointer's sensor on and its pad connected.
  // A pointer seen after a reading that could not have seen it (sensor off,
  // pad gone) has come without moving: it is where it rested.
  void Read(bool seen, f32 x, f32 y, bool sensorOn);
  // The light was set otherwise (the menu's rows came): the pointer rests
  // until it moves again.
  void Rest() { live = 0; }
  // A direction in this reading sets the light after this frame's A: the
  // pointer rests from the next reading on, unless it moves in this one
  // (a pointer lights after the d-pad).
  void RestAfterThisFrame() { restPending = 1; }

  // (Plain fields, all zero at rest: the pad record holding one is cleared
  // with memset.)
  u8 anchored;     // on the screen, where it last moved in (anchorX, anchorY)
  u8 moved;        // moved in the last reading
  u8 live;         // moved since the light was last set otherwise, and on the screen
  u8 watched;      // the last reading was taken with the sensor on
  u8 restPending;  // a direction of the last reading rests the pointer
  f32 anchorX, anchorY;
};

static_assert(std::is_trivial_v<PointerMove>);

// One pad's part in a menu's frame.
struct MenuPad {
  u32 pressed = 0;       // newly pressed buttons (INPUT_BUTTON_* bits)
  bool pointerLive = false;  // its pointer moved since the light was last set otherwise
  bool overRow = false;      // its pointer lies on one of the menu's rows
};

enum class MenuTake : u8 {
  kNothing,  // no A or B (or a click beside the rows)
  kLit,      // A takes the row lit as the frame began
  kClick,    // A is a click of a live pointer: the lit row, when the clicking pointer is on a row
  kBack,     // B: close, cancel, no
};

// What A and B take in a frame. The button bits are the caller's: a and b
// as its pads report them.
MenuTake MenuRule_Take(const MenuPad* pads, int count, u32 a, u32 b);
// As MenuRule_Take, with a click's row known: kClick becomes kLit when a
// clicking pad's pointer is on a row, kNothing when none is.
MenuTake MenuRule_TakeResolved(const MenuPad* pads, int count, u32 a, u32 b);
