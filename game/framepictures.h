// Pictures a run keeps on the way, so that one recorded play can be checked
// at several points: after the pass that makes a given frame
// (--screenshot-at FRAME:FILE), or a given number of frames after the one in
// which something is first seen (--screenshot-after EVENT:N:FILE), the
// picture on display goes to FILE as PNG. A moment found as the run goes
// stays the same moment when what comes before it takes a frame more or less.
#pragma once

#include <string>

#include "host/types.h"

// Adds "FRAME:FILE" (FRAME from 1); false when it does not read so. The
// first picture installs the pass observer.
bool FramePictures_Add(const char* spec);
// What is wrong with "EVENT:N:FILE", or nothing when it reads. EVENT is
// `state=S`, the game world root in state S as the root's frame ends
// (`state=S.STEP`: at that step of it), or `checkpoint=C`, the running
// mission at checkpoint C then (both as the mission trace shows them), or
// `message=NAME`, a container sent the message whose name id is NAME's; N is
// a count of frames from 0 (0: the picture of the frame it is first seen in).
std::string FramePictures_CheckAfter(const std::string& spec);
// Adds "EVENT:N:FILE"; false when it does not read (CheckAfter says why).
bool FramePictures_AddAfter(const char* spec);
// The root's state and step and the running mission's checkpoint (-1
// without a mission) as the root's frame ends (from the game world root).
void FramePictures_RootFrame(u32 state, u32 step, s32 checkpoint);
// True when every picture asked for was written; the log says which was not
// and why (the run ended before its frame, its event never came, or the
// file could not be written).
bool FramePictures_AllWritten();
