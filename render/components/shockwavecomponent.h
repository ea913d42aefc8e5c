// The shockwave components: a wave that grows round its object from a start
// radius to an end radius at a set speed, driving the sphere of the trigger
// component of its own container (tagged with the "shockwave" collision
// filter, so that what the trigger reports marks shockwave hits).
// ShockwaveComponent draws concentric rings of a textured ribbon whose
// height rises and falls ring by ring, so the bump travels outwards;
// MeshShockwaveComponent stretches the object's mesh across with the wave
// and fades it at the end. Both say whether a point is in the damaging band.
#pragma once

#include <cstddef>

#include "core/crc32.h"
#include "core/snipmath.h"
#include "entity/component.h"
#include "entity/componentfactoryof.h"
#include "entity/componentparams.h"
#include "host/bigendian.h"
#include "host/types.h"

class Mesh3dStr;
class TriggerComponent;

// The parameter block of the ring shockwave: 52 bytes, 13 fields.
struct ShockwaveParams {
  be_u32 isActive;  // accepted, no effect
  be_u32 onMsg;     // fires
  be_u32 offMsg;    // cancels
  be_u32 ringParam;  // accepted, no effect
  be_u32 ringCount;
  be_u32 ringSegments;
  be_f32 waveHeight;
  be_f32 waveSpeed;  // radius growth a second
  be_f32 heightPower;
  be_f32 damage;
  be_f32 startRadius;
  be_f32 endRadius;
  be_u32 texture;
};
static_assert(sizeof(ShockwaveParams) == 52);

// The parameter block of the mesh shockwave: 44 bytes, 10 fields and the
// mesh name, which data cannot set (the owner's instance mesh is drawn).
struct MeshShockwaveParams {
  be_u32 isActive;  // a persistence reset fires it
  be_u32 onMsg;
  be_u32 offMsg;
  be_f32 height;  // points at or above this height over the owner are not hit
  be_f32 waveSpeed;
  be_f32 damage;
  be_f32 startRadius;
  be_f32 endRadius;
  be_f32 fadeTime;   // seconds before the end over which the mesh fades
  be_f32 bandWidth;  // the damaging band behind the front
  be_u32 meshName;
};
static_assert(sizeof(MeshShockwaveParams) == 44);

extern const ComponentStructDescEntry ShockwaveDesc[13];
extern const ComponentStructDescEntry aMeshShockwaveComponentDesc[10];

// Tags the container's trigger with the shockwave filter; null without one.
TriggerComponent* Shockwave_TagTrigger(ComponentContainer* owner);
// The trigger's sphere at radius r (its box refreshed while it is on).
void Shockwave_SetTriggerRadius(TriggerComponent* trigger, f32 r);

class ShockwaveComponent : public Component {
 public:
  static constexpr u32 kType = Halvoran::Crc32("shockwave").Value();
  static constexpr ComponentParamBlock kParams{sizeof(ShockwaveParams), ShockwaveDesc};
  static constexpr f32 kLastPhase = 3.0f * 3.14159265f / 2.0f;  // a ring is flat from here on

  ShockwaveComponent(u32 name, ComponentContainer* owner, const void* params);
  ~ShockwaveComponent() override;

  u32 GetType() override { return kType; }
  void LoadParams(const ComponentHeader* items, int existed) override;
  // Refuses (stays off, says so) a wave whose ring count, segments or speed
  // are not positive: its spacing and duration divide by them.
  void Init() override;
  void Update(float dt) override;
  int Render(int mode) override;
  void Message(u32 msg) override;
  int IsDead() override { return mOn == 0 ? 1 : 0; }
  u32 PersistenceSize() override { return 0; }

  void FireShockwave();
  void CancelShockwave();
  int InDamageRegion(const V_t* p) const;
  f32 GetDamageValue() const { return mParams.damage; }
  // The height of ring i now.
  f32 RingHeight(u32 i) const;
  static void RenderCB(void* c);

  ShockwaveParams mParams;
  f32* mPhases = nullptr;
  V_t* mCircle = nullptr;
  f32 mRingSpacing = 0.0f;
  f32 mDuration = 0.0f;
  f32 mRange = 0.0f;
  f32 mTime = 0.0f;
  f32 mPhaseStep = 0.0f;
  u32 mOn = 1;
  f32 mRadius = 0.0f;
  TriggerComponent* mpTrigger = nullptr;
  Mtx_t mFireMtx;
};

class MeshShockwaveComponent : public Component {
 public:
  static constexpr u32 kType = Halvoran::Crc32("meshshockwave").Value();
  static constexpr ComponentParamBlock kParams{sizeof(MeshShockwaveParams), aMeshShockwaveComponentDesc};

  MeshShockwaveComponent(u32 name, ComponentContainer* owner, const void* params);
  ~MeshShockwaveComponent() override;

  u32 GetType() override { return kType; }
  void LoadParams(const ComponentHeader* items, int existed) override;
  void Init() override;
  void Update(float dt) override;
  int Render(int mode) override;
  void Message(u32 msg) override;
  int IsDead() override { return mOn == 0 ? 1 : 0; }
  u32 PersistenceSize() override { return 4; }
  const void* PersistenceLoad(const void* p) override;
  void* PersistenceSave(void* p) override;
  void PersistenceReset() override;

  void FireShockwave();
  void CancelShockwave();
  int InDamageRegion(const V_t* p) const;
  // 1 until the last fade time, then down to 0 at the end.
  f32 Alpha() const;
  static void RenderInternal(void* c);

  MeshShockwaveParams mParams;
  Mesh3dStr* mpMesh = nullptr;
  f32 mDuration = 0.0f;
  f32 mRange = 0.0f;
  f32 mTime = 0.0f;
  u32 mOn = 0;
  f32 mRadius = 0.0f;
  TriggerComponent* mpTrigger = nullptr;
  Mtx_t mRenderMtx;
};

using ShockwaveComponentFactory = ComponentFactoryOf<ShockwaveComponent>;
using MeshShockwaveComponentFactory = ComponentFactoryOf<MeshShockwaveComponent>;
