// Zones: boxes placed in a world whose properties act on the persons inside.
//
// A zone container carries one ZoneComponent and up to eight property
// components (ZonePropertiesComponent, components/zoneproperties.h). The
// ZoneComponent turns the instance's bounds into a box sensor of the physics
// world, on layer_zone; the sensor hears persons' trigger bodies come and go,
// and each body's ZoneList (components/zonelist.h) keeps the zones that hold
// the person, ordered by the zones' priorities. Each time the list changes,
// every listed zone applies its properties again, the strongest zone (the
// smallest priority value) last, so that its values stand; property types no
// listed zone applies any more go back to their defaults.
//
// The sensor's callbacks run inside the physics world's calls (its step,
// and the adds and removes of bodies and sensors). A zone that goes (switched
// off or destroyed) therefore takes itself out of the lists of the persons
// inside at once, and takes its mark off the sensor, so that a removal the
// world carries out later (it waits while the world is locked) finds no zone.
#pragma once

#include <cstddef>

#include "core/crc32.h"
#include "core/snipmath.h"
#include "entity/component.h"
#include "entity/componentfactoryof.h"
#include "entity/componentparams.h"
#include "host/bigendian.h"
#include "host/physics/phantom.h"
#include "render/lightstate.h"

class PersonSim;
class ZonePropertiesComponent;

struct ZoneComponentParams {
  be_u32 isactive;        // on after a reset
  be_u32 createmessage;   // switches the zone on
  be_u32 destroymessage;  // switches it off
};
static_assert(sizeof(ZoneComponentParams) == 12);

extern const ComponentStructDescEntry aZoneComponentStructDesc[3];

// Hears every zone sensor's overlaps; one is shared by all zones.
class ZoneListener : public hkpPhantomOverlapListener {
 public:
  // The collidable's root body, when it carries a zone list, enters the
  // zone's list.
  void collidableAddedCallback(const hkpCollidableAddedEvent& event) override;
  // The zone leaves the list of the body, when listed.
  void collidableRemovedCallback(const hkpCollidableRemovedEvent& event) override;
};

class ZoneComponent : public Component, public LightAmbientZone {
 public:
  static constexpr u32 kType = Halvoran::Crc32("zone").Value();
  static constexpr ComponentParamBlock kParams{sizeof(ZoneComponentParams), aZoneComponentStructDesc};
  static constexpr int kMaxProperties = 8;
  // The sensor's mark: the zone, as an arena offset.
  static constexpr u32 kPropertyZoneComponent = Halvoran::Crc32("zonecomponent").Value();
  static constexpr u32 kFilterInfo = 29;  // layer_zone, group 0

  ZoneComponent(u32 name, ComponentContainer* owner, const void* params);
  // Switches the zone off.
  ~ZoneComponent() override;

  u32 GetType() override { return kType; }
  void LoadParams(const ComponentHeader* items, int existed) override;
  // Nothing: a reset or a load switches the zone on.
  void Init() override {}
  // The create message switches on; otherwise the destroy message off.
  void Message(u32 msg) override;
  // Saved: 1 while on, else 0.
  u32 PersistenceSize() override { return 4; }
  const void* PersistenceLoad(const void* p) override;
  void* PersistenceSave(void* p) override;
  // On when `isactive` says so, else off.
  void PersistenceReset() override;

  // Builds the sensor over the zone's box and adds it to the world; nothing
  // when it exists. The sensor keeps that box when the container moves.
  void CreatePhantom();
  // Takes the zone out of the lists of the persons inside, then the sensor
  // out of the world; nothing when there is none.
  void DestroyPhantom();
  // The zone's box: the instance's bounds in the world (components/instancebox.h).
  void CalcMinMax(V_t* min, V_t* max);
  // Attaches a property component; a ninth is ignored.
  void AddZoneProperties(ZonePropertiesComponent* property);
  // Detaches one (a property that goes before its zone).
  void RemoveZoneProperties(ZonePropertiesComponent* property);
  // The zone's priority: the instance record's, 0 without one.
  float GetPriority();

  // One zone's turn in an application pass: each property whose type is not
  // yet in `applied` acts on the person, and its type is recorded while the
  // list has room (capacity).
  void UpdatePersonSim(PersonSim* person, int* applied, int* appliedCount, int capacity);
  // Each property whose type the pass did not apply goes back to its default.
  void SetPersonSimDefaults(PersonSim* person, const int* applied, int appliedCount);

  // The sensor's box, over which the lighting lays an ambient texture; the
  // zone must be on (zones in a person's list are).
  void GetAABBMinMax(V_t& min, V_t& max) override;

  bool IsOn() const { return mpPhantom != nullptr; }
  hkpAabbPhantom* GetPhantom() const { return mpPhantom; }
  int GetPropertyCount() const { return static_cast<int>(mnProperties); }

  ZoneComponentParams mParams;

 private:
  hkpAabbPhantom* mpPhantom = nullptr;
  ZoneListener* mpListener;
  u32 mnProperties = 0;
  ZonePropertiesComponent* mapProperties[kMaxProperties] = {};
};

// A property of a zone: applies to a person and takes it back. Each type
// attaches itself to its container's zone at Init.
class ZonePropertiesComponent : public Component {
 public:
  using Component::Component;
  // Detaches from the zone (when a type's destructor has not).
  ~ZonePropertiesComponent() override;
  // Attaches to the container's zone; without one the property never acts.
  void Init() override;
  virtual void UpdatePersonSim(PersonSim* person) = 0;
  virtual void SetPersonSimDefaults(PersonSim* person) = 0;

  ZoneComponent* mpZone = nullptr;  // the zone attached to, while it exists

 protected:
  // A container deletes its components in their order, so a property may go
  // before its zone: each type's destructor calls this while the property is
  // whole, switching the zone off first (the persons inside get its defaults
  // while all its properties still exist), then detaching.
  void LeaveZone();
};

// The listener all zones share.
ZoneListener* ZoneComponent_RequestListener();

using ZoneComponentFactory = ComponentFactoryOf<ZoneComponent>;
