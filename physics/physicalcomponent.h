// The physical component: a fixed or key-framed rigid body made from the
// container's streamed collision shape. Static geometry stands still in the
// physics world; bodies of movable containers (doors, lifts, animated props)
// follow their containers and push the world around.
//
// Bodies are made lazily, once the shape's stream entry has arrived, and go
// into and out of the world by messages. The factory keeps three lists per
// container depth: pending (no body yet, or a change to apply), active
// (movable containers, or a snap to do) and static (settled immovable bodies,
// which cost nothing per frame until a message or persistence call moves them
// back to pending).
#pragma once

#include "core/crc32.h"
#include "entity/componentfactoryof.h"
#include "entity/componentparams.h"
#include "host/bigendian.h"
#include "physics/physicalbasecomponent.h"

class CollisionShapeRef;

// The parameter block: 20 bytes.
struct PhysicalComponentParams {
  be_u32 isactive;          // physical after a persistence reset
  be_u32 createmessage;     // puts the body into the world
  be_u32 destroymessage;    // takes it out
  be_u32 collisionsurface;  // name id of the collision shape; 0: the instance's own
  be_u32 collisionlayer;    // name id of a collision layer
};
static_assert(sizeof(PhysicalComponentParams) == 20);

extern const ComponentStructDescEntry aPhysicalComponentStructDesc[5];

class PhysicalComponent : public PhysicalBaseComponent {
 public:
  static constexpr u32 kType = Halvoran::Crc32("physical").Value();
  static constexpr ComponentParamBlock kParams{sizeof(PhysicalComponentParams), aPhysicalComponentStructDesc};

  // Flags.
  static constexpr u32 FLAG_SNAP = 0x1;        // snap the body to the container at the next update
  static constexpr u32 FLAG_IN_WORLD = 0x2;
  static constexpr u32 FLAG_PHYSICAL = 0x4;    // the body should be in the world
  static constexpr u32 FLAG_OWNS_PARAMS = 0x8;
  static constexpr u32 FLAG_KEYFRAMING = 0x10; // the body is being driven after its container

  // The fixed body settings.
  static constexpr f32 kMass = 1.0f;
  static constexpr f32 kFriction = 0.5f;
  static constexpr f32 kRestitution = 0.4f;
  static constexpr f32 kLinearDamping = 0.0f;
  static constexpr f32 kAngularDamping = 0.05f;
  // A container farther than this from its body moves the body at once.
  static constexpr f32 kJumpDistance = 10.0f;
  // Seconds a stopped container's body is still driven before it is stopped.
  static constexpr f32 kSettleTime = 1.0f;

  // params: the archetype's block, read in place until LoadParams copies it.
  PhysicalComponent(u32 name, ComponentContainer* owner, const void* params);
  // Releases the body and the shape entry through the container manager.
  ~PhysicalComponent() override;

  u32 GetType() override { return kType; }
  void LoadParams(const ComponentHeader* items, int existed) override;
  // Asks for the collision shape; it arrives later.
  void Init() override;
  void Update(float dt) override;
  void Message(u32 msg) override;
  u32 PersistenceSize() override;
  const void* PersistenceLoad(const void* p) override;
  void* PersistenceSave(void* p) override;
  void PersistenceReset() override;
  hkpRigidBody* GetRigidBody() const override { return mpBody; }

  // Set or clear "should be physical"; the next update applies it.
  void CreatePhysical();
  void DestroyPhysical();
  using Component::Beam;
  // A movable container's body goes to the container's pose at once.
  void Beam();

  const PhysicalComponentParams& Params() const { return *mpParams; }

  const PhysicalComponentParams* mpParams;
  hkpRigidBody* mpBody = nullptr;
  CollisionShapeRef* mpShapeEntry = nullptr;
  u32 mvFlags = 0;
  f32 mvSettleTime = 0.0f;

 private:
  void CreateBody();
  void FollowContainer(float dt);
  void MoveToPending();
};

class PhysicalComponentFactory : public ComponentFactoryOf<PhysicalComponent, 10> {
 public:
  // The base lists serve as the pending lists; the active and static lists
  // get their heads here.
  void Create() override;
  // The pending list of the depth (components whose body is then in the
  // world move to the active or the static list), then the active list.
  void Update(float dt, int depth) override;

  Component* GetActiveHead(int depth) const { return mapActive[depth]; }
  Component* GetStaticHead(int depth) const { return mapStatic[depth]; }
  // Unlinks c from its list and links it first into the list of head.
  static void MoveFirst(Component* c, Component* head);

  static PhysicalComponentFactory mFactory;
  static PhysicalComponentFactory* mpFactory;

 private:
  Component* mapActive[kComponentDepths] = {};
  Component* mapStatic[kComponentDepths] = {};
};
