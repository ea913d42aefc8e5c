// A spline path of the world: an object whose instance carries a path track
// that persons walk or balance along, possibly continued by the splines
// connected at its ends. The spline-constrained locomotion holds a path only
// through this interface; the spline path component (components/) is the
// implementation.
//
// Times are the track's key times (ticks). A spline's own frame is its
// container's: positions are brought into it with the inverse of the
// container's world matrix, and its points leave it through that matrix.
#pragma once

#include "core/crc32.h"
#include "core/snipmath.h"
#include "host/types.h"

class Component;
class ComponentContainer;

class SplinePath {
 public:
  static constexpr u32 kType = Halvoran::Crc32("splinepath").Value();

  // The spline path of a component or of a container (its component of type
  // kType); null when there is none.
  static SplinePath* OfComponent(Component* component);
  static SplinePath* OfContainer(ComponentContainer* container);

  // The container that carries the spline (the locomotion locks it while it
  // walks on the spline).
  virtual ComponentContainer* SplineContainer() = 0;
  // The spline the person at position walks on now: this one, or one of those
  // connected at the end it is nearer to. time and key are read (where the
  // person was) and written (where it is, on the spline returned); out (when
  // given) gets the spline's point there in world space.
  virtual SplinePath* FindNearestSpline(const V_t* position, u16& key, f32* time, V_t* out) = 0;
  // Moves position onto the nearest point of the spline (world space) and
  // returns its time; the first key's point and time when nothing is found.
  virtual f32 GetSplinePosition(V_t* position, u16& key) = 0;
  // The unit tangent at time t in the spline's own frame; returns the
  // derivative's length before it was made unit.
  virtual f32 GetSplineTangent(V_t* out, f32 t, u16& key) = 0;
  // How far position lies from the spline, squared, as the track search
  // measures it (1e8 when nothing is found).
  virtual f32 GetDistanceToSpline(const V_t& position) = 0;
  virtual void RenderDebug(f32, f32, f32, f32) {}

 protected:
  ~SplinePath() = default;
};
static_assert(SplinePath::kType == 0xDE01EBFEu);
