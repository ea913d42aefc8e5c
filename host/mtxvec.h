// The platform's elementary vector and 4-by-4 matrix routines, under the names
// and argument orders the engine calls them by. Plain single-precision code.
//
// Vectors are rows; a 4-by-4 matrix is row-major, m[r][c]. Every routine may
// write its result over one of its inputs.
#pragma once

#include "host/types.h"

struct Vec {
  f32 x, y, z;
};
static_assert(sizeof(Vec) == 12);

using Mtx44 = f32[4][4];
using Mtx44Ptr = f32 (*)[4];
using Mtx44ConstPtr = const f32 (*)[4];

// ab = a + b.
void PSVECAdd(const Vec* a, const Vec* b, Vec* ab);
// a_b = a - b.
void PSVECSubtract(const Vec* a, const Vec* b, Vec* a_b);
// dst = src * scale.
void PSVECScale(const Vec* src, Vec* dst, f32 scale);
f32 PSVECDotProduct(const Vec* a, const Vec* b);
// axb = a x b (right-handed: x cross y is z).
void PSVECCrossProduct(const Vec* a, const Vec* b, Vec* axb);
f32 PSVECMag(const Vec* v);
f32 PSVECSquareMag(const Vec* v);

void PSMTX44Identity(Mtx44Ptr m);
void PSMTX44Copy(Mtx44ConstPtr src, Mtx44Ptr dst);
// ab = a . b: with row vectors, the transform that applies a first, then b.
void PSMTX44Concat(Mtx44ConstPtr a, Mtx44ConstPtr b, Mtx44Ptr ab);
