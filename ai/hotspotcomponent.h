// The hotspot component ("hotspot"): a place where an NPC may stand to do
// something. It has a spot with a position and facing for the person, an
// acceptance area around its object, an activity state switched by
// messages, and an awareness radius ("influence") within which NPCs notice
// it. It tags its object's trigger as a hotspot, so that NPCs whose world
// database hears hotspot triggers get an entry for it.
#pragma once

#include "core/crc32.h"
#include "core/snipmath.h"
#include "entity/component.h"
#include "entity/componentfactoryof.h"
#include "entity/componentparams.h"
#include "host/bigendian.h"
#include "host/types.h"

// The parameter block: 80 bytes.
struct HotspotComponentParams {
  be_u32 isActive;
  be_u32 startmessage;
  be_u32 stopmessage;
  be_u32 entermessage;
  be_f32 angleleft;   // cosine of the half-angle on the object's +x side
  be_f32 angleright;  // cosine of the half-angle on its -x side
  be_f32 rangemax;
  be_f32 rangemin;
  be_f32 heightmax;
  be_f32 heightmin;
  be_u32 type;
  be_f32 influence;  // awareness radius
  be_u32 options;    // two flags for the hotspot's users
  be_f32 personpos[7];  // position, then rotation, in the object's space
};
static_assert(sizeof(HotspotComponentParams) == 80);

extern const ComponentStructDescEntry aHotspotComponentStructDesc[15];

class HotspotComponent : public Component {
 public:
  static constexpr u32 kType = Halvoran::Crc32("hotspot").Value();
  static constexpr ComponentParamBlock kParams{sizeof(HotspotComponentParams), aHotspotComponentStructDesc};
  // The trigger bits "hotspot" and "hotspot_cover".
  static constexpr u32 kTriggerBits = 0x600;
  static constexpr u32 kOptionA = 0x1;
  static constexpr u32 kOptionB = 0x2;

  HotspotComponent(u32 name, ComponentContainer* owner, const void* params);
  ~HotspotComponent() override;

  u32 GetType() override { return kType; }
  void LoadParams(const ComponentHeader* items, int existed) override;
  void Init() override;
  void Update(float dt) override;
  void Message(u32 msg) override;
  u32 PersistenceSize() override { return 4; }
  const void* PersistenceLoad(const void* p) override;
  void* PersistenceSave(void* p) override;
  void PersistenceReset() override;

  void Lock();
  void Unlock();
  void Enter();
  // 1 when the point lies in the acceptance area.
  int TstArea(const V_t* point) const;
  const V_t* GetPersonPos();
  float GetPersonAngle();
  int IsActive() const { return mnActive != 0 ? 1 : 0; }

  // Whether the pointer is a hotspot that exists now: for holders (world
  // database entries) that may outlive it.
  static bool IsLive(const HotspotComponent* hotspot);

  s32 mnLocks = 0;
  s8 mnActive = 0;
  s8 mnEntered = 0;
  f32 mfFacing = 0;
  f32 mfFacingOffset = 0;
  V_t mvPersonPos{0, 0, 0};
  V_t mvPos{0, 0, 0};
  HotspotComponentParams mParams;

 private:
  HotspotComponent* mpNextLive = nullptr;
};

using HotspotComponentFactory = ComponentFactoryOf<HotspotComponent>;
