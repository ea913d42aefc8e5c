// The surface-constraint solver behind the character proxy: given the planes
// a character touches or may reach (each moving with its surface) and the
// velocity the character wants, it finds the velocity nearest the wanted one
// that enters no plane, and moves the character for the time asked, letting
// planes that the character reaches on the way stop it.
#pragma once

#include "host/physics/kitmath.h"

// One plane: its unit normal pointing out of the surface, and in the fourth
// component the character's distance from it (negative when it penetrates).
// m_velocity is the surface's velocity; the character may leave the plane
// but never approach it faster than the surface moves.
struct hkpSurfaceConstraintInfo {
  hkVector4 m_plane;
  hkVector4 m_velocity;
  // Carried for the kit's friction model. The solver keeps the character's
  // own tangential velocity and takes none from the surface: locomotion adds
  // the ground's velocity itself.
  hkReal m_staticFriction = 0;
  hkReal m_extraUpStaticFriction = 0;
  hkReal m_extraDownStaticFriction = 0;
  hkReal m_dynamicFriction = 1;
  int m_priority = 0;
};

struct hkpSimplexSolverInput {
  hkVector4 m_position;
  hkVector4 m_velocity;
  // The surfaces' velocities are clamped to this, component by component.
  hkVector4 m_maxSurfaceVelocity{3.40282e38f, 3.40282e38f, 3.40282e38f};
  hkVector4 m_upVector{0, 1, 0};
  hkReal m_deltaTime = 0;
  // The solver stops when less than this much time is left.
  hkReal m_minDeltaTime = 0;
  // The planes; a caller may append planes to the array (it has room for
  // m_maxNumConstraints) before the solve.
  hkpSurfaceConstraintInfo* m_constraints = nullptr;
  int m_numConstraints = 0;
  int m_maxNumConstraints = 0;
};

struct hkpSimplexSolverOutput {
  hkVector4 m_position;  // where the character ends
  hkVector4 m_velocity;  // its velocity at the end
  hkReal m_deltaTime = 0;  // the time it moved for (less than asked when boxed in)
};

void hkSimplexSolverSolve(const hkpSimplexSolverInput& input, hkpSimplexSolverOutput& output);
