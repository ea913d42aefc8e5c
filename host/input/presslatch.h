// Presses that come and go between two reads of the devices. The keyboard and
// mouse are read once a frame from their state, which misses a key pressed
// and let go before the read. The device layer tells the latch of every press
// as it happens; the latch owes the reader each one and shows it as one frame
// held (and, when the next press is already owed, one frame let go), so that
// every press counts once however quick.
#pragma once

#include <mutex>
#include <vector>

#include "host/types.h"

namespace host {

class PressLatch {
 public:
  explicit PressLatch(int controls) : mControls(static_cast<size_t>(controls)) {}

  // The control went down (a first press, not a key's repeat). From any thread.
  void Press(int control);

  // Turns held[i], what the state of control first + i shows now, into what
  // the reader sees of it this frame; once a frame, for each control.
  void Apply(int first, bool* held, int count);

  // Presses owed at most a control: a burst longer than this is cut short
  // rather than played back for seconds.
  static constexpr u8 kMaxOwed = 16;

 private:
  struct Control {
    u8 owed = 0;         // presses not yet shown
    bool shown = false;  // what the reader saw last frame
  };
  std::mutex mMutex;
  std::vector<Control> mControls;
};

}  // namespace host
