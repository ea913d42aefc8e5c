#include "game/drawnframes.h"

#include <vector>

#include "game/boot_all.h"
#include "host/gx/backend.h"

namespace {

// Frames drawn before each frame read: the picture on display after a pass is
// the copy that pass made, but effects draw from textures copied in earlier
// passes (the sun's glow, the blur of the frame before).
constexpr u32 kLeadIn = 3;

std::vector<u32>& Read() {
  static std::vector<u32> sRead;
  return sRead;
}
u32 sDrawnEvery = 0;
bool sEnabled = false;
u32 sPass = 0;  // the frame the pass under way makes

void BeforePass(u32 frame) {
  sPass = frame;
  gx::SetDrawing(DrawnFrames_IsDrawn(frame));
}

}  // namespace

void DrawnFrames_Enable() {
  sEnabled = true;
  Brontavel_SetPassStartObserver(BeforePass);
  // The Home Button Menu keeps the picture of the pass it opens in, and shows
  // it for as long as it is open; the iris freezes that of the pass it starts
  // to close in, and shows it as it closes.
  Brontavel_SetKeptPictureObserver(DrawnFrames_Read);
}

void DrawnFrames_Read(u32 frame) {
  Read().push_back(frame);
  // Known only during the pass (a picture taken when something happens): the
  // rest of the pass draws if it is one of the frames drawn for it.
  if (sEnabled && sPass != 0 && DrawnFrames_IsDrawn(sPass)) gx::SetDrawing(true);
}

void DrawnFrames_ReadEvery(u32 every) { sDrawnEvery = every; }

bool DrawnFrames_IsDrawn(u32 frame) {
  if (sDrawnEvery != 0) {
    const u64 nextRead = (u64{frame} + sDrawnEvery - 1) / sDrawnEvery * sDrawnEvery;
    if (nextRead - frame <= kLeadIn) return true;
  }
  for (const u32 read : Read()) {
    if (read >= frame && read - frame <= kLeadIn) return true;
  }
  return false;
}
