// The matrix routines the graphics layer uses with the processor's matrices:
// 3-by-4 matrices whose column 3 is the translation (points are columns,
// p' = M p), and 4-by-4 projections that map the near plane to z/w = -1 and
// the far plane to z/w = 0.
#pragma once

#include "host/mtxvec.h"
#include "host/types.h"

using Mtx = f32[3][4];
using MtxPtr = f32 (*)[4];
using MtxConstPtr = const f32 (*)[4];

void PSMTXIdentity(MtxPtr m);
void PSMTXCopy(MtxConstPtr src, MtxPtr dst);
// ab = a b: applies b first, then a.
void PSMTXConcat(MtxConstPtr a, MtxConstPtr b, MtxPtr ab);
// The inverse of an affine matrix; false (and inv untouched) when singular.
bool PSMTXInverse(MtxConstPtr m, MtxPtr inv);
// The inverse-transpose of the 3-by-3 part, zero translation: the matrix that
// takes normals along with m. False (inv untouched) when singular.
bool PSMTXInvXpose(MtxConstPtr m, MtxPtr inv);
// The transpose of the 3-by-3 part, zero translation.
void PSMTXTranspose(MtxConstPtr src, MtxPtr xPose);
void PSMTXMultVec(MtxConstPtr m, const Vec* in, Vec* out);
void PSMTXMultVecSR(MtxConstPtr m, const Vec* in, Vec* out);  // rotation and scale only

// Orthographic projection of the box (l..r, b..t, near n..far f).
void C_MTXOrtho(Mtx44Ptr m, f32 t, f32 b, f32 l, f32 r, f32 n, f32 f);
// Perspective projection; fovY in degrees.
void C_MTXPerspective(Mtx44Ptr m, f32 fovY, f32 aspect, f32 n, f32 f);
void C_MTXFrustum(Mtx44Ptr m, f32 t, f32 b, f32 l, f32 r, f32 n, f32 f);
// A texture projection: the perspective of fovY and aspect, then s and t
// scaled and moved into texture space (used to project textures from lights).
void C_MTXLightPerspective(MtxPtr m, f32 fovY, f32 aspect, f32 scaleS, f32 scaleT, f32 transS, f32 transT);
