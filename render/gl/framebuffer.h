// The frame pipeline of the graphics layer: finished frames queue for the
// display with the FIFO position of their display copy; a GX breakpoint there
// holds a frame back while the external frame buffer it goes into is still on
// display, and the retrace callbacks move the display to the finished buffer
// and release the held frame.
#pragma once

#include "host/types.h"

// A queue of five frames. tail is the entry last written (kEmpty when the
// queue is empty), head the next to read.
struct TripleBufferQueue {
  static constexpr u16 kSize = 5;
  static constexpr u16 kEmpty = 5;

  struct Entry {
    void* fifoPos;  // FIFO write position of the frame's display copy
    u32 unused;     // always 0
    void* xfb;      // the external frame buffer the frame is copied into
  };

  u16 tail = kEmpty;
  u16 head = 0;
  Entry entries[kSize] = {};

  bool Empty() const { return tail == kEmpty; }
  // Exactly one entry: not empty, head and tail the same.
  bool HoldsOne() const { return !Empty() && head == tail; }
  const Entry& Head() const { return entries[head]; }
  // Writes the entry at the new tail; a sixth entry stops the program.
  void Add(const Entry& entry);
  // Drops the head entry (nothing when empty).
  void Remove();
};

extern TripleBufferQueue g_vTripleBuffer_RenderQ;
extern TripleBufferQueue g_vTripleBuffer_DoneQ;
// Frames the processor has finished and the display has not yet taken.
extern u32 DoneCnt;

// The GX breakpoint interrupt: the processor reached the display copy of the
// render queue's head frame.
void TripleBuffer_BreakpointCallback();
// Before and after each retrace of the display.
void TripleBuffer_VIPreCallback(u32 retraceCount);
void TripleBuffer_VIPostCallback(u32 retraceCount);
