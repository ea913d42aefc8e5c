// Vectors, matrices and quaternions: plain records and the free functions over
// them that every subsystem uses.
//
// Conventions, relied on throughout the engine:
// - Points and directions are row vectors multiplied on the left: p' = p . M.
// - Rows 0-2 of a transform are the images of the x, y and z axes (the
//   object's axes in its parent's space), row 3 is the translation, column 3
//   of an affine transform is (0, 0, 0, 1).
// - A . B applies A first, then B; a child's world transform is its local
//   transform times its parent's world transform.
// - The space is right-handed and angles are radians. A positive angle turns
//   x towards y about Z, z towards x about Y and y towards z about X.
// - Quaternions (x, y, z, w) multiply by the Hamilton rule and Q_RotateV turns
//   by q . v . q*. The matrix Mtx_Q builds turns row vectors by the conjugate
//   rotation q*: Q_RotateV(q, v) == Mtx_MulV3(Mtx_Q(q*), v). Q_Mtx is the
//   inverse of Mtx_Q.
//
// Results go through an output pointer that may be the same as an input.
#pragma once

#include <type_traits>

#include "host/mtxvec.h"
#include "host/types.h"

// Three floats x, y, z: the platform library's vector, so V_t values go to
// its routines as they are.
using V_t = Vec;

// (x, y, z) is the vector part, w the scalar part.
struct Q_t {
  f32 x, y, z, w;
};

// Row-major 4-by-4: m[r][c] is the float at index 4r + c.
struct Mtx_t {
  f32 m[4][4];
};

// Row-major 3-by-3.
struct M_t {
  f32 m[3][3];
};

static_assert(sizeof(V_t) == 12 && std::is_standard_layout_v<V_t> && std::is_trivial_v<V_t>);
static_assert(sizeof(Q_t) == 16 && std::is_standard_layout_v<Q_t> && std::is_trivial_v<Q_t>);
static_assert(sizeof(Mtx_t) == 64 && std::is_standard_layout_v<Mtx_t> && std::is_trivial_v<Mtx_t>);
static_assert(sizeof(M_t) == 36 && std::is_standard_layout_v<M_t> && std::is_trivial_v<M_t>);

namespace Halvoran::Math {

// The vector of the sound interfaces; laid out as V_t.
class Vector3 {
 public:
  Vector3() = default;
  constexpr Vector3(f32 x_, f32 y_, f32 z_) : x(x_), y(y_), z(z_) {}
  constexpr explicit Vector3(const V_t& v) : x(v.x), y(v.y), z(v.z) {}

  // The shared zero vector, g_zero.
  static const Vector3* GetZero();

  f32 x, y, z;
};
static_assert(sizeof(Vector3) == sizeof(V_t) && std::is_standard_layout_v<Vector3> &&
              std::is_trivially_copyable_v<Vector3>);

extern const Vector3 g_zero;

}  // namespace Halvoran::Math

// Vectors.

// Divides v by its length and returns the length it had. A zero vector
// becomes (1, 0, 0) and returns 0; any other one, however short, is divided.
f32 V_Norm(V_t* v);
// out = in scaled to length len; returns the length of in. A zero input gives
// (len, 0, 0).
f32 V_SetLength(V_t* out, const V_t* in, f32 len);
// Spherical interpolation between unit directions a (t = 0) and b (t = 1).
// Equal or opposite directions give a.
void V_Slerp(V_t* out, const V_t* a, const V_t* b, f32 t);

// Matrices.

// Point transform: out = in . M, translation included.
void Mtx_MulV(const Mtx_t* m, const V_t* in, V_t* out);
// Direction transform: out = in . (upper 3-by-3 of M).
void Mtx_MulV3(const Mtx_t* m, const V_t* in, V_t* out);
// Transposed direction transform: out = (row0 . in, row1 . in, row2 . in), the
// components of in along the matrix's axes (its inverse rotation when the
// axes are orthonormal).
void Mtx_VMul3(const Mtx_t* m, const V_t* in, V_t* out);
// out = in . M for a four-component row vector.
void Mtx_MulV4(const Mtx_t* m, const f32 in[4], f32 out[4]);
// Rotation by q* for row vectors (see above), zero translation. A quaternion
// within 1e-5 of (0, 0, 0, +-1) gives the exact identity.
void Mtx_Q(Mtx_t* m, const Q_t* q);
// Mtx_Q with row 3 = (v, 1).
void Mtx_QV(Mtx_t* m, const Q_t* q, const V_t* v);
// Moves the transform along its own axes: row 3 += x.row0 + y.row1 + z.row2.
void Mtx_Translate(Mtx_t* m, f32 x, f32 y, f32 z);
// Inverse of an affine transform. A singular upper 3-by-3 part gives its
// adjugate scaled by 1e7.
void Mtx_Inverse(Mtx_t* out, const Mtx_t* in);
// Inverse of a rigid transform (orthonormal axes): transpose and translate back.
void Mtx_FastInverse(Mtx_t* out, const Mtx_t* in);
// Pure rotations about one axis, zero translation.
void Mtx_EulerX(Mtx_t* m, f32 angle);
void Mtx_EulerY(Mtx_t* m, f32 angle);
void Mtx_EulerZ(Mtx_t* m, f32 angle);
// EulerX(ax) . EulerY(ay) . EulerZ(az): turns about X first, then Y, then Z.
void Mtx_Euler(Mtx_t* m, f32 ax, f32 ay, f32 az);

void M_Identity(M_t* m);
// The 3-by-3 part of Mtx_Q.
void M_Q(M_t* m, const Q_t* q);

// Quaternions.

// out = a (x) b: the rotation that applies b first, then a.
void Q_MulQ(Q_t* out, const Q_t* a, const Q_t* b);
// out = vector part of q (x) (in, 0) (x) q*, q assumed unit.
void Q_RotateV(const Q_t* q, const V_t* in, V_t* out);
// Quaternion of the rotation in the upper 3-by-3 part of m.
void Q_Mtx(Q_t* out, const Mtx_t* m);
// Negates q when its four-component dot product with ref is below 0, so that
// a slerp from ref to q takes the shorter arc.
void Q_MakeClosest(Q_t* q, const Q_t* ref);
// Spherical interpolation along the arc from a to b as given (not the shorter
// one); nearly opposite a and b turn through the quaternion perpendicular to a.
// The result is not renormalised.
void Q_Slerp(Q_t* out, const Q_t* a, const Q_t* b, f32 t);

// Random numbers: seeds the C library's generator from the performance counter.
void SnipRand_Open();
