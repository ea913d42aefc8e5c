// Small conversions the ragdoll's builders share: matrices from rows, a
// bone's world matrix without its scale, and poses to and from the kit.
#pragma once

#include "character/personmath.h"
#include "core/snipmath.h"
#include "host/physics/rigidbody.h"
#include "physics/havokphysics.h"

namespace ragdollkit {

inline Mtx_t FromRows(const V_t& x, const V_t& y, const V_t& z, const V_t& t) {
  Mtx_t m;
  personmath::SetRow(&m, 0, x, 0.0f);
  personmath::SetRow(&m, 1, y, 0.0f);
  personmath::SetRow(&m, 2, z, 0.0f);
  personmath::SetRow(&m, 3, t, 1.0f);
  return m;
}

// The unit rows of a bone's world matrix (its scale taken out).
inline Mtx_t Unscaled(const Mtx_t& m) {
  using namespace personmath;
  V_t x = Unit(Row(m, 0));
  V_t z = Unit(Cross(x, Unit(Row(m, 1))));
  if (LenSq(z) == 0.0f) z = Unit(Row(m, 2));
  const V_t y = Cross(z, x);
  return FromRows(x, y, z, Row(m, 3));
}

inline hkVector4 Kit(const V_t& v) { return hkVector4(v.x, v.y, v.z); }
inline V_t FromKit(const hkVector4& v) { return V_t{v.x, v.y, v.z}; }

inline Mtx_t BodyMtx(const hkpRigidBody* body) {
  Mtx_t m;
  const Q_t q = HavokPhysics::FromKitRotation(body->getRotation());
  const V_t p = FromKit(body->getPosition());
  Mtx_QV(&m, &q, &p);
  return m;
}

// A box's inertia about its centre.
inline V_t BoxInertia(f32 mass, const V_t& half) {
  return V_t{mass / 3.0f * (half.y * half.y + half.z * half.z), mass / 3.0f * (half.x * half.x + half.z * half.z),
             mass / 3.0f * (half.x * half.x + half.y * half.y)};
}

}  // namespace ragdollkit
