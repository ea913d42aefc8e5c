/*
 * Keeps a count of presses per control under a mutex and pays them out one frame at a time, so
 * Press and Apply may run on different threads.
 */
#include "host/input/presslatch.h"

namespace host {

void PressLatch::Press(int control) {
  std::lock_guard<std::mutex> lock(mMutex);
  if (control < 0 || static_cast<size_t>(control) >= mControls.size()) return;
  Control& c = mControls[static_cast<size_t>(control)];
  if (c.owed < kMaxOwed) ++c.owed;
}

// Two presses owed on a key already up show as held, up, held, up over four calls.
void PressLatch::Apply(int first, bool* held, int count) {
  std::lock_guard<std::mutex> lock(mMutex);
  for (int i = 0; i < count; ++i) {
    const int control = first + i;
    if (control < 0 || static_cast<size_t>(control) >= mControls.size()) continue;
    Control& c = mControls[static_cast<size_t>(control)];
    bool show;
    if (c.shown) {
      // Held last frame: an owed press needs a frame let go before it shows.
      show = c.owed == 0 && held[i];
    } else if (c.owed > 0) {
      show = true;
      --c.owed;
    } else {
      show = held[i];
    }
    c.shown = show;
    held[i] = show;
  }
}

}  // namespace host
