// Which frames a run draws (--draw-read-frames): a headless run that reads
// the pictures of only some frames (--screenshot-at, --state-hash, the last
// frame's --screenshot) rasterises only those and the few before each, since
// a picture can show what earlier frames copied (the displayed copy lags a
// frame; effects draw from textures copied before). The Home Button Menu
// reads a picture too: the one of the pass it opens in, which it shows behind
// itself while it is open; such a pass draws from the moment home is seen
// pressed (before anything of the frame is drawn). So does the iris: the one
// of the pass it starts to close in, frozen behind the wipe; that pass draws
// from the end of the game world's update (before the world is drawn). The
// game itself runs every frame as always, so its state is the same as in a
// run that draws everything.
#pragma once

#include "host/types.h"

// Turns the choice on: from the next pass, frames no picture is read from
// are not drawn. The frames read are added below.
void DrawnFrames_Enable();
// The picture of frame (from 1) is read. Told during a pass that is one of
// the frames drawn for it, the rest of that pass draws.
void DrawnFrames_Read(u32 frame);
// The picture of every frame that is a multiple of `every` is read (0: none).
void DrawnFrames_ReadEvery(u32 every);
// Whether the pass that makes frame is drawn.
bool DrawnFrames_IsDrawn(u32 frame);
