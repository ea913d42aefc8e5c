// OpenGL-style matrix stacks, kept in the processor's row-major order (row i
// holds m[i][0..3], the translation in column 3). Matrices from callers come
// in OpenGL's column-major order and are transposed on load.
//
// A stack holds capacity - 1 usable levels: the slot above the top is the
// scratch of the multiplying operations. Pushing past the last level or
// popping the bottom level is refused with a message, the top kept.
#pragma once

#include "host/arena.h"
#include "host/types.h"

struct MatrixStack {
  host::ArenaRef<f32> matrices;  // capacity x 16 floats, 32-byte aligned
  s8 top;                        // index of the current matrix
  u8 capacity;
  u8 dirty;    // the top changed since it was last sent to GX
  u8 checked;  // projection stack: the top was classified as perspective or orthographic

  f32* Top() { return matrices.get() + 16 * top; }
  const f32* Top() const { return matrices.get() + 16 * top; }

  // top = transpose(m).
  void LoadMatrix(const f32* m);
  // top = m as given.
  void LoadMatrix44(const f32* m);
  void LoadIdentity44();
  // A copy of the top becomes the new top; the dirty flag is left alone.
  void PushMatrix();
  void PopMatrix();
  // top = top x transpose(m) over the 3x4 part (the top's last row kept).
  void Mult(const f32* m);
  // top = top x scale(x, y, z) as a 4x4 product.
  void Scale(f32 x, f32 y, f32 z);
  // top = top x translation(x, y, z) over the 3x4 part.
  void Translate(f32 x, f32 y, f32 z);
  // top + 1 = top x transpose(m) (3x4 product), then the top moves up.
  void PushMult(const f32* m);

  // False (after a message) when one more level does not fit.
  bool CanPush() const;
};

// A stack of capacity levels (0 means 32) from the WiiGL1 heap, its top the
// identity and dirty; null when the heap is full.
MatrixStack* MatrixStack_New(int capacity);
