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

void BeforePass(u32 frame) { gx::SetDrawing(DrawnFrames_IsDrawn(frame)); }

}  // namespace

void DrawnFrames_Enable() { Brontavel_SetPassStartObserver(BeforePass); }

void DrawnFrames_Read(u32 frame) { Read().push_back(frame); }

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
