// The decal components: a textured, coloured quad on a game object that
// appears on a create message, disappears on a destroy message and fades out
// over its fade time on a fade-out message (or as soon as it is created).
// DecalComponent lays a square in the owner's own X-Y plane.
// ProjectedDecalComponent casts a ray from the object into the world and
// lays the quad, drawn additively, on the surface it hits, tilted to it and
// shaped like the footprint of a light cone (a projected light spot); it is
// not drawn while the ray hits nothing.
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

// The parameter block of a decal: 36 bytes, 9 fields.
struct DecalParams {
  be_u32 fadeOnCreate;
  be_u32 texture;
  be_u32 colour;  // red in the low byte
  be_u32 createMsg;
  be_u32 destroyMsg;
  be_u32 fadeOutMsg;
  be_f32 fadeTime;
  be_f32 size;  // edge of the square
  be_u32 createdAtStart;
};
static_assert(sizeof(DecalParams) == 36);

// The parameter block of a projected decal: 76 bytes, 14 fields.
struct ProjectedDecalParams {
  be_f32 rayPosition[3];  // the projector in the owner's frame (upright projectors)
  be_f32 rayRotation[4];
  be_u32 flags;  // PROJDECAL_*
  be_u32 fadeOnCreate;
  be_u32 texture;
  be_u32 colour;
  be_u32 createMsg;
  be_u32 destroyMsg;
  be_u32 fadeOutMsg;
  be_f32 fadeTime;
  be_f32 size;  // diameter of the spot at full range
  be_u32 createdAtStart;
  be_f32 range;      // length of the ray
  be_u32 rayFilter;  // collision filter word of the ray
};
static_assert(sizeof(ProjectedDecalParams) == 76 && offsetof(ProjectedDecalParams, rayFilter) == 72);

constexpr u32 PROJDECAL_CONE = 0x1;
constexpr u32 PROJDECAL_UPRIGHT = 0x2;

extern const ComponentStructDescEntry aDecalComponentStructDesc[9];
extern const ComponentStructDescEntry aProjectedDecalComponentStructDesc[14];

// What both decal types share: visibility, the fade and the messages that
// drive them. The fields are the parameter words both blocks hold.
struct DecalShow {
  bool visible = false;
  EffectFade fade;

  void OnCreate(bool fadeOnCreate, f32 fadeTime);
  void OnDestroy();
  void OnFadeOut(f32 fadeTime);
  // Routes a message: create, destroy, fade-out, in this order.
  void Message(u32 msg, u32 createMsg, u32 destroyMsg, u32 fadeOutMsg, bool fadeOnCreate, f32 fadeTime);
  void Update(f32 dt);
  // A decal fading away is saved as gone.
  u32 SaveWord() const { return visible && !fade.fadingOut ? 1u : 0u; }
  void Reset(bool fadeOnCreate, bool createdAtStart, f32 fadeTime);
};

class DecalComponent : public Component {
 public:
  static constexpr u32 kType = Halvoran::Crc32("decal").Value();
  static constexpr ComponentParamBlock kParams{sizeof(DecalParams), aDecalComponentStructDesc};

  DecalComponent(u32 name, ComponentContainer* owner, const void* params);

  u32 GetType() override { return kType; }
  void LoadParams(const ComponentHeader* items, int existed) override;
  void Init() override;
  void Update(float dt) override;
  int Render(int mode) override;
  void Message(u32 msg) override;
  int IsDead() override { return mShow.visible ? 0 : 1; }
  u32 PersistenceSize() override { return 4; }
  const void* PersistenceLoad(const void* p) override;
  void* PersistenceSave(void* p) override;
  void PersistenceReset() override;

  f32 GetFadeAlphaValue() const { return mShow.fade.Alpha(mParams.fadeTime); }
  static void RenderCallBack(void* c);

  DecalParams mParams;
  f32 mColour[4] = {};
  DecalShow mShow;
};

class ProjectedDecalComponent : public Component {
 public:
  static constexpr u32 kType = Halvoran::Crc32("projecteddecal").Value();
  static constexpr ComponentParamBlock kParams{sizeof(ProjectedDecalParams), aProjectedDecalComponentStructDesc};

  ProjectedDecalComponent(u32 name, ComponentContainer* owner, const void* params);

  u32 GetType() override { return kType; }
  void LoadParams(const ComponentHeader* items, int existed) override;
  void Init() override;
  // The fade, then (while visible) the ray and the footprint on what it hits.
  void Update(float dt) override;
  int Render(int mode) override;
  void Message(u32 msg) override;
  int IsDead() override { return mShow.visible ? 0 : 1; }
  u32 PersistenceSize() override { return 4; }
  const void* PersistenceLoad(const void* p) override;
  void* PersistenceSave(void* p) override;
  void PersistenceReset() override;

  f32 GetFadeAlphaValue() const { return mShow.fade.Alpha(mParams.fadeTime); }
  static void RenderCallBack(void* c);
  // The decal's frame on the surface hit at p with normal n by a ray along
  // direction: rows side, up, normal, p lifted off the surface.
  static void SurfaceFrame(Mtx_t* out, const V_t& p, const V_t& normal, const V_t& direction);

  ProjectedDecalParams mParams;
  Mtx_t mDecalMtx;
  f32 mExtents[4] = {};  // near edge, far edge, near half width, far half width
  f32 mColour[4] = {};
  u32 mHit = 0;
  DecalShow mShow;

 private:
  void Footprint(f32 distance, f32 cosine);
};

using DecalComponentFactory = ComponentFactoryOf<DecalComponent>;
using ProjectedDecalComponentFactory = ComponentFactoryOf<ProjectedDecalComponent>;
