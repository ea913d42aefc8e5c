// A pointer button of the overlay: updated by the overlay with player 1's
// input while player 1's cursor is on.
//
// STANDIN for the button element: only what the overlay's button list uses
// (the update flag and the update). The kinds come with the buttons.
#pragma once

#include "core/snipheap.h"
#include "host/types.h"

struct Input;

class ButtonElement : public HeapAllocated {
 public:
  virtual ~ButtonElement() = default;
  virtual void Update(Input* in1, Input* in2, float dt) = 0;
  u8 mbUpdate = 0;  // set by the overlay each frame player 1's cursor is on
};
