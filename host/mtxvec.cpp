/*
 * Does the vector and matrix arithmetic in scalar code. Vector results are built as a whole Vec
 * before the store, and the matrix product in a local, which is what lets an output share memory
 * with an input.
 */
#include "host/mtxvec.h"

#include <cmath>

void PSVECAdd(const Vec* a, const Vec* b, Vec* ab) {
  *ab = Vec{a->x + b->x, a->y + b->y, a->z + b->z};
}

void PSVECSubtract(const Vec* a, const Vec* b, Vec* a_b) {
  *a_b = Vec{a->x - b->x, a->y - b->y, a->z - b->z};
}

void PSVECScale(const Vec* src, Vec* dst, f32 scale) {
  *dst = Vec{src->x * scale, src->y * scale, src->z * scale};
}

f32 PSVECDotProduct(const Vec* a, const Vec* b) { return a->x * b->x + a->y * b->y + a->z * b->z; }

// Parallel vectors give zero; swapping a and b flips the sign.
void PSVECCrossProduct(const Vec* a, const Vec* b, Vec* axb) {
  *axb = Vec{a->y * b->z - a->z * b->y, a->z * b->x - a->x * b->z, a->x * b->y - a->y * b->x};
}

f32 PSVECSquareMag(const Vec* v) { return v->x * v->x + v->y * v->y + v->z * v->z; }

f32 PSVECMag(const Vec* v) { return std::sqrt(PSVECSquareMag(v)); }

void PSMTX44Identity(Mtx44Ptr m) {
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) m[r][c] = r == c ? 1.0f : 0.0f;
}

void PSMTX44Copy(Mtx44ConstPtr src, Mtx44Ptr dst) {
  if (src == dst) return;
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) dst[r][c] = src[r][c];
}

void PSMTX44Concat(Mtx44ConstPtr a, Mtx44ConstPtr b, Mtx44Ptr ab) {
  Mtx44 product;  // ab may be a or b
  // Entry [r][c] is row r of a times column c of b; storing straight into a shared ab would change
  // entries that later sums still read.
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c)
      product[r][c] = a[r][0] * b[0][c] + a[r][1] * b[1][c] + a[r][2] * b[2][c] + a[r][3] * b[3][c];
  PSMTX44Copy(product, ab);
}
