// The base of the component types that own a rigid body (the physical and
// physical dynamic components, the chain). A body leads back to its owning
// component through its object properties (HavokPhysics::GetObjectComponent),
// which is asked for the body through GetRigidBody.
//
// The helpers here are what those types share: where a container puts its
// body, which collision shape a container asks for, the properties a body
// carries, and the hand-over of poses between container and body.
#pragma once

#include "core/snipmath.h"
#include "entity/component.h"
#include "host/types.h"

class hkpRigidBody;
class CollisionShapeRef;

class PhysicalBaseComponent : public Component {
 public:
  PhysicalBaseComponent(u32 name, ComponentContainer* owner) : Component(name, owner) {}

  virtual hkpRigidBody* GetRigidBody() const = 0;

  // The body of c's component of the type (a type derived from this one), or
  // null when c has no such component or it has no body yet.
  static hkpRigidBody* BodyOf(ComponentContainer* c, u32 type);
  // The body of the first of the two types that c holds a component of.
  static hkpRigidBody* BodyOf(ComponentContainer* c, u32 type, u32 otherType);
  // Whether the body is in the physics world (joints join only such bodies).
  static bool InWorld(const hkpRigidBody* body);

  // Poses are compared with this tolerance on each position and rotation
  // component.
  static constexpr f32 kPoseTolerance = 0.01f;
  // The shortest time step a hard key frame is worked out over.
  static constexpr f32 kMinKeyFrameStep = 0.02f;


  // The collision shape the container's body is made from: surfaceName, or
  // the instance's own collision shape when 0 (0 when it has none).
  static u32 ShapeName(ComponentContainer* c, u32 surfaceName);

 protected:
  // The position and rotation of a world matrix. Its axes are made unit
  // length first: a scaled container still turns its body by its rotation.
  static void MatrixPose(const Mtx_t& m, V_t* position, Q_t* rotation);
  static void BodyPose(const hkpRigidBody* body, V_t* position, Q_t* rotation);
  // Whether a body pose and a container pose differ by the tolerance or
  // more in any position or rotation component (q and -q are one rotation).
  static bool PosesDiffer(const V_t& bodyPosition, Q_t bodyRotation, const V_t& position, const Q_t& rotation);
  static void PlaceBody(hkpRigidBody* body, const V_t& position, const Q_t& rotation);
  // Sets the body's velocities so that it reaches the pose in one step of
  // dt seconds, but at least kMinKeyFrameStep.
  static void KeyFrameBody(hkpRigidBody* body, const V_t& position, const Q_t& rotation, float dt);
  // Wakes the body and stops it.
  static void StopBody(hkpRigidBody* body);
  // The body's name, owner, container and surface properties.
  void AttachProperties(hkpRigidBody* body);
  // The collision-shape entry of the container's shape (CollisionShape_Request), or
  // null, reported with the component's type name, container, archetype and
  // shape, when the container names none or nothing holds the shape.
  CollisionShapeRef* RequestShape(u32 surfaceName, const char* typeName);
};
