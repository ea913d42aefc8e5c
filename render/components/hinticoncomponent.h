// The hint icon component: a textured icon above its object that always
// faces the camera, bobs up and down and pulses in size, and appears,
// disappears and fades in and out on messages.
#pragma once

#include <cstddef>

#include "core/crc32.h"
#include "core/snipmath.h"
#include "entity/component.h"
#include "entity/componentfactoryof.h"
#include "entity/componentparams.h"
#include "host/bigendian.h"
#include "host/types.h"
#include "render/components/fadestate.h"

// The parameter block: 56 bytes, 14 fields.
struct HintIconParams {
  be_u32 upright;  // turn about the vertical only
  be_f32 yOffset;  // height above the owner along the icon's Y axis
  be_f32 iconSize;
  be_f32 fadeTime;
  be_u32 texture;
  be_u32 createMsg;   // shows the icon at full alpha
  be_u32 destroyMsg;  // hides it at once
  be_u32 fadeOutMsg;
  be_u32 fadeInMsg;       // shows it and fades it in
  be_u32 createdAtStart;  // visible from Init and after a persistence reset
  be_f32 bobAmplitude;
  be_f32 bobSpeed;  // radians per second
  be_f32 pulseAmplitude;
  be_f32 pulseSpeed;
};
static_assert(sizeof(HintIconParams) == 56);

extern const ComponentStructDescEntry aHintIconComponentStructDesc[14];

class HintIconComponent : public Component {
 public:
  static constexpr u32 kType = Halvoran::Crc32("hinticon").Value();
  static constexpr ComponentParamBlock kParams{sizeof(HintIconParams), aHintIconComponentStructDesc};

  HintIconComponent(u32 name, ComponentContainer* owner, const void* params);

  u32 GetType() override { return kType; }
  void LoadParams(const ComponentHeader* items, int existed) override;
  void Init() override;
  void Update(float dt) override;
  // Queues the icon in the translucent bin (mode nonzero) or draws it now;
  // returns 0.
  int Render(int mode) override;
  void Message(u32 msg) override;
  u32 PersistenceSize() override { return 4; }
  const void* PersistenceLoad(const void* p) override;
  void* PersistenceSave(void* p) override;
  void PersistenceReset() override;

  void OnCreateMessage();
  void OnDestroyMessage();
  void OnFadeInMessage();
  void OnFadeOutMessage();
  f32 GetFadeAlphaValue() const { return mFade.Alpha(mParams.fadeTime); }
  static void RenderCallBack(void* c);

  HintIconParams mParams;
  EffectFade mFade;
  bool mVisible = false;
  f32 mTime = 0.0f;
  f32 mPulse = 0.0f;
  f32 mBob = 0.0f;
  Mtx_t mIconMtx;
};

using HintIconComponentFactory = ComponentFactoryOf<HintIconComponent>;
