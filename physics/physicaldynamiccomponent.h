// The physical dynamic component: a rigid body with mass from the
// container's streamed collision shape (crates, barrels, debris). The body is
// either dynamic (the world simulates it and the container follows) or
// key-framed (it follows the container). Messages, impulses, collision
// listeners and the push box switch between the two; it can carry one physics
// action; persistence keeps its pose. It updates every frame.
#pragma once

#include <cstddef>

#include "core/crc32.h"
#include "entity/componentfactoryof.h"
#include "entity/componentparams.h"
#include "host/bigendian.h"
#include "physics/physicalbasecomponent.h"

class CollisionShapeRef;
class hkpAction;

// The parameter block: 56 bytes.
struct PhysicalDynamicComponentParams {
  be_u32 isactive;           // physical after a persistence reset
  be_u32 isdynamic;          // dynamic after a persistence reset
  be_u32 isdeactivated;      // the body enters the world asleep
  be_u32 createmessage;      // should be physical
  be_u32 destroymessage;     // should not be physical
  be_u32 dynamicmessage;     // become dynamic and wake
  be_u32 nondynamicmessage;  // become key-framed
  be_u32 collisionsurface;   // name id of the collision shape; 0: the instance's own
  be_u32 collisionlayer;     // name id of a collision layer
  be_f32 mass;
  be_f32 friction;
  be_f32 restitution;
  be_f32 lineardamping;
  be_f32 angulardamping;
};
static_assert(sizeof(PhysicalDynamicComponentParams) == 56 &&
              offsetof(PhysicalDynamicComponentParams, mass) == 36);

// The persistence record: 32 bytes.
struct PhysicalDynamicSave {
  be_f32 rotation[4];  // (x, y, z, w)
  be_f32 position[3];
  s8 physical;         // should be physical
  s8 dynamic;
  s8 poseValid;        // the pose fields hold the pose
  u8 unused;
};
static_assert(sizeof(PhysicalDynamicSave) == 32 && offsetof(PhysicalDynamicSave, physical) == 28);

extern const ComponentStructDescEntry aPhysicalDynamicComponentStructDesc[14];

class PhysicalDynamicComponent : public PhysicalBaseComponent {
 public:
  static constexpr u32 kType = Halvoran::Crc32("physicaldynamic").Value();
  static constexpr ComponentParamBlock kParams{sizeof(PhysicalDynamicComponentParams), aPhysicalDynamicComponentStructDesc};

  // Flags.
  static constexpr u32 FLAG_DYNAMIC = 0x1;        // clear: key-framed
  static constexpr u32 FLAG_IN_WORLD = 0x2;
  static constexpr u32 FLAG_PHYSICAL = 0x4;       // the body should be in the world
  static constexpr u32 FLAG_PLACE = 0x8;          // place the body at the container before it next enters
  static constexpr u32 FLAG_KEYFRAMING = 0x10;    // the key-framed body is being driven
  static constexpr u32 FLAG_POSE_RESTORED = 0x20; // the container holds a saved pose: no base update until the body exists
  static constexpr u32 FLAG_ACTION_IN_WORLD = 0x40;

  PhysicalDynamicComponent(u32 name, ComponentContainer* owner, const void* params);
  // Lets the container occlude again, drops the action, releases the body and
  // the shape entry.
  ~PhysicalDynamicComponent() override;

  u32 GetType() override { return kType; }
  void LoadParams(const ComponentHeader* items, int existed) override;
  void Init() override;
  void Update(float dt) override;
  void Message(u32 msg) override;
  u32 PersistenceSize() override { return sizeof(PhysicalDynamicSave); }
  const void* PersistenceLoad(const void* p) override;
  void* PersistenceSave(void* p) override;
  void PersistenceReset() override;
  hkpRigidBody* GetRigidBody() const override { return mpBody; }

  // Between dynamic (1) and key-framed (0). A body in the world that becomes
  // key-framed leaves it and re-enters at the container's pose next update.
  void SetDynamic(int dynamic);
  // Dynamic, and the body woken.
  void ActivateDynamic();
  void CreatePhysical() { mvFlags |= FLAG_PHYSICAL; }
  void DestroyPhysical() { mvFlags &= ~FLAG_PHYSICAL; }
  // Attaches an action, taking over the caller's reference; ignored while one
  // is attached. It is in the world while the body is.
  void AddAction(hkpAction* action);
  // Takes the action out of the world and drops it.
  void RemoveAction();
  using Component::Beam;
  // The body goes to the container's pose at once.
  void Beam();
  bool IsDynamic() const { return (mvFlags & FLAG_DYNAMIC) != 0; }

  PhysicalDynamicComponentParams mParams;
  hkpRigidBody* mpBody = nullptr;
  hkpAction* mpAction = nullptr;
  CollisionShapeRef* mpShapeEntry = nullptr;
  u32 mvFlags = 0;

 private:
  void CreateBody();
  void AddBody(bool asleep);
  void TakeOut();
  void AddActionToWorld();
  void RemoveActionFromWorld();
};

using PhysicalDynamicComponentFactory = ComponentFactoryOf<PhysicalDynamicComponent, 10>;
