// The character proxy: a shape phantom that walks. Each integration it
// gathers the surfaces near its shape (its manifold of closest points within
// the keep-contact tolerance), turns them into planes for the surface
// constraint solver, lets its listeners edit the planes, solves for the
// velocity it may have, and moves its phantom there by linear casts,
// stopping at surfaces the casts meet and solving again from there. It pushes
// the dynamic bodies it walks into; its listeners decide how hard. The
// support test asks the same solver whether the character could move along
// a direction (down) from where it stands.
#pragma once

#include "host/physics/action.h"
#include "host/physics/cdpointcollectors.h"
#include "host/physics/phantom.h"
#include "host/physics/simplexsolver.h"

class hkpCharacterProxy;
class hkpRigidBody;

// Construction settings; the defaults are the kit's.
struct hkpCharacterProxyCinfo {
  hkVector4 m_position;
  hkVector4 m_velocity;
  hkReal m_dynamicFriction = 1.0f;
  hkReal m_staticFriction = 0.0f;
  // Surfaces nearer than this are in the manifold.
  hkReal m_keepContactTolerance = 0.1f;
  hkVector4 m_up{0, 1, 0};
  hkReal m_extraUpStaticFriction = 0;
  hkReal m_extraDownStaticFriction = 0;
  hkpShapePhantom* m_shapePhantom = nullptr;
  // The gap the character keeps from every surface.
  hkReal m_keepDistance = 0.05f;
  // Carried for the kit's plane merging; the solver merges only planes
  // whose normals agree to within about a degree.
  hkReal m_contactAngleSensitivity = 10;
  // Room for planes that listeners add to each solve.
  int m_userPlanes = 4;
  // Surfaces move the character at most this fast, component by component.
  hkReal m_maxCharacterSpeedForSolver = 10;
  // The largest impulse the character pushes a body with, per second.
  hkReal m_characterStrength = 3.40282e38f;
  // The character's weight on what it stands on (0: none).
  hkReal m_characterMass = 0;
  // Surfaces steeper than this are vertical walls to the solver.
  hkReal m_maxSlope = 3.14159265f / 2;
  // The speed at which the character leaves a surface it penetrates.
  hkReal m_penetrationRecoverySpeed = 1.0f;
  // The most casts one integration makes.
  int m_maxCastIterations = 10;
  // Whether the support test gathers the manifold again first.
  bool m_refreshManifoldInCheckSupport = false;
};

struct hkpCharacterObjectInteractionEvent {
  hkVector4 m_position;  // the contact
  hkVector4 m_normal;    // out of the body, towards the character
  hkReal m_objectImpulse;  // the impulse the character would push with
  hkReal m_timestep;
  hkReal m_objectMassInv;
  hkpRigidBody* m_body;
};

struct hkpCharacterObjectInteractionResult {
  hkVector4 m_objectImpulse;  // applied to the body at m_impulsePosition
  hkVector4 m_impulsePosition;
};

// Hears what a proxy meets, inside its integration and support test.
class hkpCharacterProxyListener {
 public:
  virtual ~hkpCharacterProxyListener() = default;
  // Before each solve: the manifold the planes come from (one plane per
  // point, in order) and the solver's input, whose planes it may change or
  // add to (up to the input's room).
  virtual void processConstraintsCallback(const hkArray<hkpRootCdPoint>& /*manifold*/,
                                          hkpSimplexSolverInput& /*input*/) {}
  // A surface entered or left the manifold.
  virtual void contactPointAddedCallback(const hkpRootCdPoint& /*point*/) {}
  virtual void contactPointRemovedCallback(const hkpRootCdPoint& /*point*/) {}
  // The proxy met another proxy's phantom.
  virtual void characterInteractionCallback(hkpCharacterProxy* /*proxy*/, hkpCharacterProxy* /*other*/,
                                            const hkpContactPoint& /*contact*/) {}
  // The proxy pushes a dynamic body; the result's impulse is applied.
  virtual void objectInteractionCallback(hkpCharacterProxy* /*proxy*/,
                                         const hkpCharacterObjectInteractionEvent& /*event*/,
                                         hkpCharacterObjectInteractionResult& /*result*/) {}
};

struct hkpSurfaceInfo {
  enum SupportedState : int { UNSUPPORTED = 0, SLIDING = 1, SUPPORTED = 2 };
  SupportedState m_supportedState = UNSUPPORTED;
  hkVector4 m_surfaceNormal;    // the mean normal of the supporting surfaces
  hkVector4 m_surfaceVelocity;  // their mean velocity
};

// It hears its phantom's overlaps end: a surface that leaves the world (a
// volume switched off, a body deleted) leaves the manifold at once, before
// anything reads the manifold again.
class hkpCharacterProxy : public hkReferencedObject, public hkpPhantomOverlapListener {
 public:
  // Keeps a reference on the phantom, which must be in a world to move.
  explicit hkpCharacterProxy(const hkpCharacterProxyCinfo& info);
  ~hkpCharacterProxy() override;

  // The phantom's position; moving it clears the manifold.
  const hkVector4& getPosition() const { return m_shapePhantom->getTransform().m_translation; }
  void setPosition(const hkVector4& position);
  const hkVector4& getLinearVelocity() const { return m_velocity; }
  void setLinearVelocity(const hkVector4& velocity) { m_velocity = velocity; }
  hkpShapePhantom* getShapePhantom() const { return m_shapePhantom; }
  const hkArray<hkpRootCdPoint>& getManifold() const { return m_manifold; }

  // Moves the character for the step at its velocity. The velocity becomes
  // the solved one (what the surfaces let it keep). Gravity gives the weight
  // pressed on the bodies it stands on (none with a mass of 0).
  void integrate(const hkStepInfo& stepInfo, const hkVector4& worldGravity);
  // Whether the character could move along direction from where it is.
  void checkSupport(const hkVector4& direction, hkpSurfaceInfo& ground);

  void addCharacterProxyListener(hkpCharacterProxyListener* listener);
  void removeCharacterProxyListener(hkpCharacterProxyListener* listener);

  void collidableAddedCallback(const hkpCollidableAddedEvent& event) override;
  void collidableRemovedCallback(const hkpCollidableRemovedEvent& event) override;

  // The settings in force.
  hkReal m_dynamicFriction;
  hkReal m_staticFriction;
  hkReal m_keepContactTolerance;
  hkVector4 m_up;
  hkReal m_extraUpStaticFriction;
  hkReal m_extraDownStaticFriction;
  hkReal m_keepDistance;
  hkReal m_contactAngleSensitivity;
  int m_userPlanes;
  hkReal m_maxCharacterSpeedForSolver;
  hkReal m_characterStrength;
  hkReal m_characterMass;
  hkReal m_maxSlopeCosine;
  hkReal m_penetrationRecoverySpeed;
  int m_maxCastIterations;
  bool m_refreshManifoldInCheckSupport;

 private:
  // Gathers the surfaces near the shape and tells the listeners which
  // entered and which left.
  void updateManifold();
  // Whether the manifold still holds: gathered where the phantom is, with
  // its shape, and nothing but fixed bodies around it that could have moved.
  bool manifoldHolds() const;
  // Planes from the manifold, with room for the listeners' planes; the
  // listeners have been heard.
  void buildConstraints(hkpSimplexSolverInput& input, hkReal deltaTime);
  void solve(hkpSimplexSolverInput& input, hkpSimplexSolverOutput& output);
  void pushBodies(const hkVector4& wantedVelocity, const hkStepInfo& stepInfo, const hkVector4& gravity);

  hkpShapePhantom* m_shapePhantom;
  hkVector4 m_velocity;
  hkArray<hkpRootCdPoint> m_manifold;
  bool m_manifoldGathered = false;
  hkVector4 m_manifoldPosition;
  const hkpShape* m_manifoldShape = nullptr;
  hkArray<hkpRootCdPoint> m_previousManifold;
  hkArray<hkpSurfaceConstraintInfo> m_constraints;
  hkArray<hkpCharacterProxyListener*> m_listeners;
  hkpAllCdPointCollector m_closest;
};
