/*
 * Finds the collision shape for a container's body, converts between container matrices and body
 * poses, and moves bodies by placing them or by giving them velocities. Derived components call
 * RequestShape from Init and can make a body only when it gave them an entry. The key-framed ones
 * then compare BodyPose with MatrixPose through PosesDiffer and close a difference with PlaceBody
 * or KeyFrameBody. No state is kept here: the helpers work on their arguments and the owner.
 */
#include "physics/physicalbasecomponent.h"

#include <cmath>

#include "entity/archetypes.h"
#include "entity/componentcontainer.h"
#include "host/os.h"
#include "physics/havokphysics.h"
#include "physics/surfacepropertiescomponent.h"
#include "physics/collisionshaperef.h"
#include "entity/instancerecord.h"

u32 PhysicalBaseComponent::ShapeName(ComponentContainer* c, u32 surfaceName) {
  if (surfaceName != 0 || c == nullptr) return surfaceName;
  const RomInstance* record = c->GetRomInstance();
  if (record == nullptr) return 0;
  // The shape's name is data word 1 of the collision entry; word 0 becomes
  // the record's address when a dataset's instance is fixed up.
  u32 size = 0;
  const be_u32* entry = RomInstance_FindStreamEntry(record, ROMINSTANCE_ENTRY_ICS, &size);
  // Word 1 ends at byte 8, so an entry of 4 bytes holds only word 0 and counts as naming no shape.
  return entry != nullptr && size >= 2 * sizeof(be_u32) ? entry[1].get() : 0;
}

hkpRigidBody* PhysicalBaseComponent::BodyOf(ComponentContainer* c, u32 type) {
  Component* component = c != nullptr ? c->GetComponentByType(type) : nullptr;
  return component != nullptr ? static_cast<PhysicalBaseComponent*>(component)->GetRigidBody() : nullptr;
}

hkpRigidBody* PhysicalBaseComponent::BodyOf(ComponentContainer* c, u32 type, u32 otherType) {
  if (c == nullptr) return nullptr;
  // The choice goes by which component exists, not by which has a body: when the first type is
  // present but still waiting for its shape, the result is null and otherType is not tried.
  return BodyOf(c, c->GetComponentByType(type) != nullptr ? type : otherType);
}

bool PhysicalBaseComponent::InWorld(const hkpRigidBody* body) {
  // A body outside any world has a null getWorld(), so without the test for a null world it would
  // equal a missing world and count as being in it.
  return body != nullptr && HavokPhysics::GetWorld() != nullptr && body->getWorld() == HavokPhysics::GetWorld();
}

void PhysicalBaseComponent::MatrixPose(const Mtx_t& m, V_t* position, Q_t* rotation) {
  *position = V_t{m.m[3][0], m.m[3][1], m.m[3][2]};
  Mtx_t axes = m;
  for (int r = 0; r < 3; ++r) {
    // Each row is an axis and its length is the scale: row (0, 2, 0) has length 2 and becomes (0,
    // 1, 0). A row of length zero is left alone, as it cannot be divided by its length.
    const f32 length = std::sqrt(axes.m[r][0] * axes.m[r][0] + axes.m[r][1] * axes.m[r][1] + axes.m[r][2] * axes.m[r][2]);
    if (length > 0.0f) {
      for (int c = 0; c < 3; ++c) axes.m[r][c] /= length;
    }
  }
  Q_Mtx(rotation, &axes);
}

void PhysicalBaseComponent::BodyPose(const hkpRigidBody* body, V_t* position, Q_t* rotation) {
  *position = HavokPhysics::FromKitVector(body->getPosition());
  *rotation = HavokPhysics::FromKitRotation(body->getRotation());
}

bool PhysicalBaseComponent::PosesDiffer(const V_t& bodyPosition, Q_t bodyRotation, const V_t& position,
                                        const Q_t& rotation) {
  // Without this, (0, 0, 0, 1) and (0, 0, 0, -1) would differ by 2 in w although they turn alike.
  // The body's rotation is passed by value, so the caller's copy keeps its sign.
  Q_MakeClosest(&bodyRotation, &rotation);
  const f32 differences[7] = {bodyPosition.x - position.x, bodyPosition.y - position.y, bodyPosition.z - position.z,
                              bodyRotation.x - rotation.x, bodyRotation.y - rotation.y, bodyRotation.z - rotation.z,
                              bodyRotation.w - rotation.w};
  for (f32 d : differences) {
    // The negated less-than makes NaN, which fails the comparison, count as a difference; so does
    // a gap of exactly the tolerance.
    if (!(std::fabs(d) < kPoseTolerance)) return true;
  }
  return false;
}

void PhysicalBaseComponent::PlaceBody(hkpRigidBody* body, const V_t& position, const Q_t& rotation) {
  body->setPositionAndRotation(HavokPhysics::ToKitVector(position), HavokPhysics::ToKitRotation(rotation));
}

void PhysicalBaseComponent::KeyFrameBody(hkpRigidBody* body, const V_t& position, const Q_t& rotation, float dt) {
  // A dt of 0.005 is raised to 0.02, so the rate passed on is 50 rather than 200 and the body
  // covers about a quarter of the way in that time. A dt of 0 causes no division by zero.
  const float step = dt > kMinKeyFrameStep ? dt : kMinKeyFrameStep;
  hkpKeyFrameUtility::applyHardKeyFrame(HavokPhysics::ToKitVector(position), HavokPhysics::ToKitRotation(rotation),
                                        1.0f / step, body);
}

void PhysicalBaseComponent::StopBody(hkpRigidBody* body) {
  body->activate();
  body->setLinearVelocity(hkVector4(0, 0, 0));
  body->setAngularVelocity(hkVector4(0, 0, 0));
}

void PhysicalBaseComponent::AttachProperties(hkpRigidBody* body) {
  ComponentContainer* c = GetOwner();
  HavokPhysics::SetObjectName(body, c ? static_cast<int>(c->mvId) : 0);
  HavokPhysics::SetObjectComponent(body, this);
  HavokPhysics::SetObjectProperty(body, HavokPhysics::kPropertyContainer, c);
  HavokPhysics::SetObjectSurfaceComponent(body, SurfacePropertiesComponent::FromComponentContainer(c));
}

// A body without a shape is never made, so the object lets everything pass
// through it: a content mistake that is reported once, when the component
// asks for the shape.
CollisionShapeRef* PhysicalBaseComponent::RequestShape(u32 surfaceName, const char* typeName) {
  ComponentContainer* c = GetOwner();
  const u32 name = ShapeName(c, surfaceName);
  CollisionShapeRef* shape = name != 0 ? CollisionShape_Request(name, 0, 0) : nullptr;
  if (shape != nullptr) return shape;

  const u32 containerId = c != nullptr ? c->mvId : 0u;
  const u32 archetype = c != nullptr && c->mpArchetype != nullptr ? c->mpArchetype->nameId.get() : 0u;
  const RomInstance* record = c != nullptr ? c->GetRomInstance() : nullptr;
  const u32 instance = record != nullptr ? record->id.get() : 0u;
  // ShapeName returns a nonzero surfaceName unchanged, so a name of 0 means the field was 0 too;
  // the record then tells which source was missing.
  if (name == 0 && record == nullptr) {
    OSReport("%s %08X of container 0x%08x (archetype 0x%08x) names no collision surface: no collisionsurface field "
             "and no instance record; it gets no body\n",
             typeName, GetName(), containerId, archetype);
  } else if (name == 0) {
    OSReport("%s %08X of container 0x%08x (archetype 0x%08x) names no collision surface: no collisionsurface field, "
             "and its instance record 0x%08x holds no collision entry; it gets no body\n",
             typeName, GetName(), containerId, archetype, instance);
  } else if (surfaceName != 0) {
    OSReport("%s %08X of container 0x%08x (archetype 0x%08x): collision surface 0x%08x of its collisionsurface field "
             "is in no stream file or loaded dataset; it gets no body\n",
             typeName, GetName(), containerId, archetype, name);
  } else {
    OSReport("%s %08X of container 0x%08x (archetype 0x%08x): collision surface 0x%08x of the collision entry of its "
             "instance record 0x%08x is in no stream file or loaded dataset; it gets no body\n",
             typeName, GetName(), containerId, archetype, name, instance);
  }
  return nullptr;
}
