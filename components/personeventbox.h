// Person event boxes: a volume that sends its own container one message when
// a body comes into it and another when a body leaves. The physics world
// reports overlaps from inside its calls (its step, adds and removes), so the
// sensor's callbacks only set pending flags; the component's next Update
// sends the messages. A box may hear one named body only (on the AI layers),
// and may send each message once in its lifetime.
//
// Overlaps are not counted: a second body entering while another is inside
// sends the enter message again (unless once), the first of two leaving
// sends the leave message; several events of a kind in a frame give one
// message, and a frame with both sends the enter message first.
#pragma once

#include <cstddef>

#include "core/crc32.h"
#include "core/snipmath.h"
#include "entity/component.h"
#include "entity/componentfactoryof.h"
#include "entity/componentparams.h"
#include "host/bigendian.h"
#include "host/physics/phantom.h"
#include "host/physics/shapes.h"

class CollisionShapeRef;
class hkpRigidBody;

struct PersonEventBoxComponentParams {
  be_u32 isactive;        // active after a reset
  be_u32 shapesensor;     // 0xEEBA1609: the instance's collision shape as the volume
  be_u32 createmessage;   // makes the box active
  be_u32 destroymessage;  // makes it inactive
  be_u32 once;            // 0x724FC9E2: each message at most once
  be_u32 namefilter;      // 0x79553286: one named body only, AI layers
  be_u32 bodyname;        // 0x992FC97A: that body's name
  be_u32 entermessage;    // 0xD2B16B66 (0: none)
  be_u32 leavemessage;    // 0x2A35F262 (0: none)
};
static_assert(sizeof(PersonEventBoxComponentParams) == 36);
extern const ComponentStructDescEntry aPersonEventBoxComponentStructDesc[9];

// Hears every event box's overlaps; one is shared by all boxes.
class PersonEventBoxListener : public hkpPhantomOverlapListener {
 public:
  void collidableAddedCallback(const hkpCollidableAddedEvent& event) override;
  // Only for collidables accepted when they were added.
  void collidableRemovedCallback(const hkpCollidableRemovedEvent& event) override;
};

// The shape sensor's callback: the child of the bounding volume (the
// instance's collision shape) on the sensor body. The component is the
// bounding volume's user data.
class PersonEventPCS : public hkpPhantomCallbackShape {
 public:
  void phantomEnterEvent(const hkpCollidable* phantomColl, const hkpCollidable* otherColl,
                         const hkpCollisionInput& env) override;
  void phantomLeaveEvent(const hkpCollidable* phantomColl, const hkpCollidable* otherColl) override;
};

class PersonEventBoxComponent : public Component {
 public:
  static constexpr u32 kType = Halvoran::Crc32("personeventbox").Value();
  static constexpr ComponentParamBlock kParams{sizeof(PersonEventBoxComponentParams),
                                               aPersonEventBoxComponentStructDesc};
  static constexpr u32 kPropertyEventBox = Halvoran::Crc32("personeventboxcomponent").Value();
  static constexpr u32 kFilterPlayers = 30;  // layer_eventbox_player, group 0
  static constexpr u32 kFilterNamed = 31;    // layer_eventbox_ai, group 0
  static constexpr u32 kShapeFilterPlayers = 20;  // layer_player, group 0
  static constexpr u32 kShapeFilterNamed = 21;    // layer_ai, group 0

  enum : u32 {
    kFlagEnterSent = 1,
    kFlagLeaveSent = 2,
    kFlagActive = 4,
    kFlagEnterPending = 8,
    kFlagLeavePending = 16,
  };

  PersonEventBoxComponent(u32 name, ComponentContainer* owner, const void* params);
  // Takes the sensor out of the world.
  ~PersonEventBoxComponent() override;
  PersonEventBoxComponent(const PersonEventBoxComponent&) = delete;
  PersonEventBoxComponent& operator=(const PersonEventBoxComponent&) = delete;

  u32 GetType() override { return kType; }
  void LoadParams(const ComponentHeader* items, int existed) override;
  void Init() override {}
  // The create message activates; otherwise the destroy message
  // deactivates. The sensor follows at the next Update.
  void Message(u32 msg) override;
  // The sensor made or taken away as the active flag says, then the pending
  // enter message, then the pending leave message.
  void Update(float dt) override;
  // Saved: active (4 or 0) and enter sent (1 or 0); the leave-sent flag is
  // neither saved nor reset.
  u32 PersistenceSize() override { return 8; }
  const void* PersistenceLoad(const void* p) override;
  void* PersistenceSave(void* p) override;
  void PersistenceReset() override;

  // The sensor: the instance's box (an AABB phantom), or with the shape
  // sensor parameter a fixed body of the instance's collision shape around
  // a PersonEventPCS. A collision shape not resident yet is asked for again
  // at each Update until it arrives.
  void CreatePhantom();
  // Takes the sensor out of the world; a shape sensor also gives its
  // collision shape back.
  void DestroyPhantom();
  // The box of the instance, as a zone's.
  void CalcMinMax(V_t* min, V_t* max);
  // Send at once (without the pending flags).
  void Hit();
  void Left();

  // Whether a body passes the name filter (always, with the filter off).
  bool Accepts(const hkpCollidable* collidable) const;
  bool NameFilterOn() const { return mParams.namefilter != 0u && mParams.bodyname != 0u; }
  void MarkPending(u32 flag) { mnFlags |= flag; }

  u32 GetFlags() const { return mnFlags; }
  bool HasSensor() const { return mpPhantom != nullptr || mpBody != nullptr; }
  hkpRigidBody* GetSensorBody() const { return mpBody; }

  PersonEventBoxComponentParams mParams;

 private:
  void SendOnce(u32 message, u32 sentFlag);
  void CreateBoxSensor();
  void CreateShapeSensor();
  void DestroyShapeSensor();

  hkpAabbPhantom* mpPhantom = nullptr;
  hkpRigidBody* mpBody = nullptr;
  hkpBvShape* mpBvShape = nullptr;       // the body's shape while the body lives
  CollisionShapeRef* mpShapeRef = nullptr;  // the instance's collision shape
  PersonEventBoxListener* mpListener;
  u32 mnFlags = 0;
  bool mbShapeReported = false;  // a missing collision shape is logged once
};

PersonEventBoxListener* PersonEventBox_RequestListener();

using PersonEventBoxComponentFactory = ComponentFactoryOf<PersonEventBoxComponent>;
