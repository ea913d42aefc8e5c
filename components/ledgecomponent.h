// Ledges: world objects whose instance carries a path along an edge that a
// person can hang from. A ledge registers with the path manager, accepts a
// point when a sphere around it touches a segment of its path (strictly
// between the segment's keys), is switched on and off by messages, keeps that
// state in the save data and links itself with the person hanging from it.
#pragma once

#include <cstddef>

#include "character/pathmgr.h"
#include "character/personstatelinks.h"
#include "core/crc32.h"
#include "entity/componentfactoryof.h"
#include "entity/componentparams.h"
#include "host/bigendian.h"

class PersonSim;

// The parameter block: 20 bytes, 5 rows.
struct LedgeComponentParams {
  be_u32 isactive;        // active from the start
  be_u32 createmessage;   // makes the ledge active
  be_u32 destroymessage;  // makes it inactive
  be_u32 pullup;          // 0xCA252094: a person hanging here may pull itself up
  be_f32 radius;          // 0x7913BE01: of the sphere around a tested point
};
static_assert(sizeof(LedgeComponentParams) == 20 && offsetof(LedgeComponentParams, radius) == 16);

extern const ComponentStructDescEntry aLedgeComponentStructDesc[5];

class LedgeComponent : public PathISectInterface, public PersonLedge {
 public:
  static constexpr u32 kType = kLedgePathType;
  static constexpr ComponentParamBlock kParams{sizeof(LedgeComponentParams), aLedgeComponentStructDesc};

  LedgeComponent(u32 name, ComponentContainer* owner, const void* params);
  // A person still hanging from the ledge lets go of it: it would otherwise
  // keep a pointer to a ledge that is gone.
  ~LedgeComponent() override;

  u32 GetType() override { return kType; }
  void LoadParams(const ComponentHeader* items, int existed) override;
  // The path track, then bounds, active bit and registration.
  void Init() override;
  // The create message activates; else the destroy message deactivates.
  void Message(u32 msg) override;
  // Saved: the active bit (0 or 4).
  u32 PersistenceSize() override { return 4; }
  const void* PersistenceLoad(const void* p) override;
  void* PersistenceSave(void* p) override;
  void PersistenceReset() override;

  // Refused while inactive, without a track, or outside the bounds; else the
  // path's hit of the sphere (point in the owner's frame, the radius).
  int TestPoint(const V_t* point, f32* time, f32* distance, f32* keyStart, f32* keyEnd) override;
  const AnimTrack* GetPath() override { return mpTrack; }

  // The path's point at t in world space.
  void GetPosVec(f32 t, V_t* out, u16 key) override;
  PersonLedge* GetPersonLedge() override { return this; }
  int RangeCheck(f32 t) const;
  f32 GetStart() const;
  f32 GetStop() const;
  f32 GetPosTime(const V_t*) const { return 0; }
  // The unit horizontal normal: the world direction at time 0 crossed with up.
  const V_t* GetNormal();

  // The person side of the link: the person's current ledge becomes this one.
  void AddLedgePerson(PersonSim* person) override;
  // Clears the person's current ledge; the ledge forgets the person when it
  // was its last one.
  void RemoveLedgePerson(PersonSim* person) override;
  int CanPullUp() const override { return mParams.pullup != 0u ? 1 : 0; }

  bool IsActive() const { return (mnFlags & kActive) != 0; }

  LedgeComponentParams mParams;
  const AnimTrack* mpTrack = nullptr;
  PersonSim* mpLedgePerson = nullptr;
  V_t mvNormal{0, 0, 0};
};

using LedgeComponentFactory = ComponentFactoryOf<LedgeComponent>;
