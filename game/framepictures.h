// Pictures a run keeps on the way (--screenshot-at FRAME:FILE): after the
// pass that makes FRAME frames, the picture on display goes to FILE as PNG,
// so that one recorded play can be checked at several points.
#pragma once

// Adds "FRAME:FILE" (FRAME from 1); false when it does not read so. The
// first one installs the pass observer.
bool FramePictures_Add(const char* spec);
// True when every picture asked for was written (a run that ended before a
// frame, or a file that could not be written, is a failure).
bool FramePictures_AllWritten();
