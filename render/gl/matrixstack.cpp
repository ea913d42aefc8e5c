/*
 * Implements the matrix stacks that the GL calls work on. Operations write the top matrix in place
 * and mark it through Changed, and the flushes later read those marks to decide what to send to
 * GX. Products are 3x4 and keep the left matrix's last row. Both memory blocks of a stack come
 * from the WiiGL1 heap, which must exist before MatrixStack_New is called.
 */
#include "render/gl/matrixstack.h"

#include <cstring>

#include "core/snipheap.h"
#include "host/gx/gxmtx.h"
#include "host/os.h"
#include "render/gl/glstate.h"

namespace {

constexpr f32 kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

void Transpose(const f32* m, f32* out) {
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) out[r * 4 + c] = m[c * 4 + r];
}

// out rows 0-2 = a x b over the 3x4 parts (b's last row taken as 0, 0, 0, 1);
// out row 3 = a's row 3.
void Concat34(const f32* a, const f32* b, f32* out) {
  // Callers pass the same matrix as a and out, so the product is built apart and copied at the
  // end.
  f32 result[16];
  PSMTXConcat(reinterpret_cast<const f32(*)[4]>(a), reinterpret_cast<const f32(*)[4]>(b),
              reinterpret_cast<f32(*)[4]>(result));
  std::memcpy(result + 12, a + 12, 4 * sizeof(f32));
  std::memcpy(out, result, sizeof result);
}

// Clearing checked makes the next projection flush classify the matrix again as perspective or
// orthographic.
void Changed(MatrixStack* s) {
  s->dirty = 1;
  s->checked = 0;
}

}  // namespace

// Returns either a complete stack or null: if one of the two allocations fails, the other is
// freed. A level takes 64 bytes.
MatrixStack* MatrixStack_New(int capacity) {
  if (capacity <= 0) capacity = 32;
  if (capacity > 127) capacity = 127;  // the top is a signed byte
  auto* stack = static_cast<MatrixStack*>(Heap_AllocAlign(__gl.heap1, sizeof(MatrixStack), ALIGN_32));
  auto* matrices = static_cast<f32*>(Heap_AllocAlign(__gl.heap1, 64u * static_cast<u32>(capacity), ALIGN_32));
  if (stack == nullptr || matrices == nullptr) {
    OSReport("MatrixStack_New: WiiGL1 has no room for a stack of %d\n", capacity);
    if (stack != nullptr) Heap_Free(stack);
    if (matrices != nullptr) Heap_Free(matrices);
    return nullptr;
  }
  stack->matrices.set(matrices);
  stack->top = 0;
  stack->capacity = static_cast<u8>(capacity);
  stack->checked = 0;
  std::memcpy(stack->Top(), kIdentity, sizeof kIdentity);
  stack->dirty = 1;
  return stack;
}

bool MatrixStack::CanPush() const {
  // The slot above the top is scratch, so the last usable level is capacity - 2.
  if (top + 2 < capacity) return true;
  OSReport("MatrixStack: push beyond %d levels refused\n", capacity - 1);
  return false;
}

void MatrixStack::LoadMatrix(const f32* m) {
  Transpose(m, Top());
  Changed(this);
}

void MatrixStack::LoadMatrix44(const f32* m) {
  std::memcpy(Top(), m, 16 * sizeof(f32));
  Changed(this);
}

void MatrixStack::LoadIdentity44() {
  std::memcpy(Top(), kIdentity, sizeof kIdentity);
  Changed(this);
}

void MatrixStack::PushMatrix() {
  if (!CanPush()) return;
  std::memcpy(Top() + 16, Top(), 16 * sizeof(f32));
  ++top;
}

void MatrixStack::PopMatrix() {
  if (top == 0) {
    OSReport("MatrixStack: pop of the bottom level refused\n");
    return;
  }
  --top;
  // GX may still hold the level just dropped, so the uncovered one has to be sent again.
  Changed(this);
}

void MatrixStack::Mult(const f32* m) {
  f32 t[16];
  Transpose(m, t);
  Concat34(Top(), t, Top());
  Changed(this);
}

void MatrixStack::Scale(f32 x, f32 y, f32 z) {
  f32* m = Top();
  const f32 s[4] = {x, y, z, 1.0f};
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) m[r * 4 + c] *= s[c];
  Changed(this);
}

void MatrixStack::Translate(f32 x, f32 y, f32 z) {
  const f32 t[16] = {1, 0, 0, x, 0, 1, 0, y, 0, 0, 1, z, 0, 0, 0, 1};
  // The offset passes through the existing matrix: on a top that scales by 2, Translate(3, 0, 0)
  // adds 6 to x.
  Concat34(Top(), t, Top());
  Changed(this);
}

void MatrixStack::PushMult(const f32* m) {
  if (!CanPush()) return;
  f32 t[16];
  Transpose(m, t);
  // The product goes straight into the slot above, so the old top survives for PopMatrix.
  Concat34(Top(), t, Top() + 16);
  ++top;
  Changed(this);
}
