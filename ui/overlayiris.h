// The iris wipe: a textured square that shrinks to a point (closing) or
// grows back (opening), and the frozen frame that it shows while closing.
//
// States: 0 idle, 1 opening, 2 opened (becomes 0 at once), 3 closing, 4
// closed. 0 -> 1 by irisopen -> 2 -> 0 at completion; 0 or 1 -> 3 by
// irisclose -> 4 at completion; 4 stays until irisopen, irisclose or Flush.
#pragma once

#include "host/types.h"
#include "script/vmobject.h"

struct OverlayIris {
  enum : s32 { IDLE, OPENING, OPENED, CLOSING, CLOSED };

  s32 state = IDLE;
  float duration = 0;
  u32 texture = 0;
  VM::VMObject* callback = nullptr;  // locked while stored
  float rate = 0;                    // 1 / duration
  float progress = 0;                // 0 to 1

  // Advances the progress (eased: it moves faster where the wipe is wide);
  // completion queues the callback. A zero duration completes at once.
  void Update(float dt);
  // Draws the wipe at t (0 covers everything with the texture, 1 leaves only
  // its edge texels) in normalised device coordinates.
  static void Render(float t);
  // The bin callback: the frozen frame while closing, then the wipe.
  void RenderCB();
  // Whether the bin callback, drawn now, would freeze the frame: the wipe is
  // closing and no frame is frozen yet.
  bool FreezesFrame() const;
  // Queues a held callback (no arguments) and lets it go.
  void ReleaseCallback();
};

// The frame captured on the first closing frame of the iris; while held, the
// world's bins are not queued.
struct FreezeFrameBuffer {
  enum : u32 { NONE, CAPTURED, CLOSED };
  u32 texture = 0;
  u32 state = NONE;
  u8* pixels = nullptr;

  void Create();
  void Destroy();
  void Render();
  void Drop();
};
extern FreezeFrameBuffer gFreezeFrameBuffer;
