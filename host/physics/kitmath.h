// The physics kit's value types: four-float vectors, quaternions, 3-by-3
// matrices stored column by column, rigid transforms and boxes.
//
// The kit's conventions differ from the engine's: matrices multiply column
// vectors (a rotation's columns are the images of the axes), and a quaternion
// q turns a vector by q v q*. Every hand-over between engine and kit converts
// explicitly; the engine's helpers for it sit in physics/havokphysics.h.
#pragma once

#include <cmath>

#include "host/types.h"

using hkReal = float;

// x, y, z and a fourth component that most operations ignore (points and
// directions carry 0 there; a plane carries its distance).
struct alignas(16) hkVector4 {
  hkReal x = 0, y = 0, z = 0, w = 0;

  hkVector4() = default;
  constexpr hkVector4(hkReal x_, hkReal y_, hkReal z_, hkReal w_ = 0) : x(x_), y(y_), z(z_), w(w_) {}

  void set(hkReal x_, hkReal y_, hkReal z_, hkReal w_ = 0) { x = x_, y = y_, z = z_, w = w_; }
  void setZero4() { x = y = z = w = 0; }
  hkReal& operator()(int i) { return (&x)[i]; }
  hkReal operator()(int i) const { return (&x)[i]; }

  hkReal dot3(const hkVector4& v) const { return x * v.x + y * v.y + z * v.z; }
  hkReal length3() const { return std::sqrt(dot3(*this)); }
  hkVector4 operator+(const hkVector4& v) const { return {x + v.x, y + v.y, z + v.z, w + v.w}; }
  hkVector4 operator-(const hkVector4& v) const { return {x - v.x, y - v.y, z - v.z, w - v.w}; }
  hkVector4 operator*(hkReal s) const { return {x * s, y * s, z * s, w * s}; }
};

// (x, y, z) the vector part, w the scalar part; turns vectors by q v q*.
struct alignas(16) hkQuaternion {
  hkReal x = 0, y = 0, z = 0, w = 1;

  hkQuaternion() = default;
  constexpr hkQuaternion(hkReal x_, hkReal y_, hkReal z_, hkReal w_) : x(x_), y(y_), z(z_), w(w_) {}
  static constexpr hkQuaternion getIdentity() { return {0, 0, 0, 1}; }
};

// Three columns; m_col[j](i) is row i of column j.
struct alignas(16) hkMatrix3 {
  hkVector4 m_col[3];

  hkVector4& getColumn(int j) { return m_col[j]; }
  const hkVector4& getColumn(int j) const { return m_col[j]; }
  hkReal& operator()(int row, int col) { return m_col[col](row); }
  hkReal operator()(int row, int col) const { return m_col[col](row); }
  void setIdentity() { setDiagonal(1, 1, 1); }
  void setDiagonal(hkReal a, hkReal b, hkReal c) {
    m_col[0].set(a, 0, 0);
    m_col[1].set(0, b, 0);
    m_col[2].set(0, 0, c);
  }
};
using hkRotation = hkMatrix3;

struct hkTransform {
  hkRotation m_rotation;
  hkVector4 m_translation;

  void setIdentity() {
    m_rotation.setIdentity();
    m_translation.setZero4();
  }
};

struct hkAabb {
  hkVector4 m_min;
  hkVector4 m_max;
};
