// The mesh component: one streamed mesh on a game object. It asks for its
// mesh by name, gives it a light state once the mesh data is in memory (when
// the mesh has normals), shows and hides it on messages, fades it in and out
// down to a held alpha, hands it each frame to the render bins (or draws it at
// once when asked), and, where it lies in an active shadow map's frustum,
// hands it to the shadow receivers' bin so that person shadows fall on it.
//
// Its factory moves each component, once its mesh has loaded, out of the
// factory's depth list into either an active list (updated every frame: it
// has a light state, fades, or a movable owner) or a parked list (never
// updated again; it still draws and takes messages through its container).
// Most meshes of a streamed world are static and end up parked.
//
// Fade states: 0 none, 1 fading in, 2 fading out, 3 held at the faded alpha.
// 0 -> 2 on the fade-out message or an automatic fade-out; 2 -> 0 (hidden,
// faded alpha 0) or 3 when the time runs out; 0 or 3 -> 1 on the fade-in
// message or an automatic fade-in; 1 -> 0 when the time runs out. A fade
// message during the other fade reverses it from the alpha it had reached. A
// fade time of 0 or less fades at once.
#pragma once

#include <cstddef>

#include "core/crc32.h"
#include "entity/component.h"
#include "entity/componentfactoryof.h"
#include "entity/componentparams.h"
#include "host/bigendian.h"
#include "host/types.h"

class LightState;
class Mesh3dStr;
struct Frustum6;
struct Mesh3dData;

// The parameter block: 60 bytes, 15 fields.
struct MeshParams {
  be_u32 isActive;        // visible after a persistence reset
  be_u32 createMsg;       // shows the mesh
  be_u32 destroyMsg;      // hides it
  be_u32 meshName;        // 0: the mesh of the owner's instance record
  be_u32 fadeOutMsg;
  be_u32 fadeOutDoneMsg;  // the owner sends it to itself when a fade-out ends
  be_f32 fadeOutTime;
  be_f32 fadedAlpha;      // held after a fade-out, where a fade-in starts; 0 hides
  be_u32 autoFadeOut;     // every show starts a fade-out
  be_u32 fadeInMsg;
  be_u32 fadeInDoneMsg;
  be_f32 fadeInTime;
  be_u32 autoFadeIn;      // (without autoFadeOut) every show starts a fade-in
  be_u32 renderBinName;   // chooses the render bin
  be_u32 noShadow;        // no shadow map is laid over the mesh
};
static_assert(sizeof(MeshParams) == 60 && offsetof(MeshParams, renderBinName) == 52);

extern const ComponentStructDescEntry aMeshComponentStructDesc[15];

constexpr s8 MESHFADE_NONE = 0;
constexpr s8 MESHFADE_IN = 1;
constexpr s8 MESHFADE_OUT = 2;
constexpr s8 MESHFADE_HELD = 3;

constexpr u8 MESHCOMP_FLAG_OWNS_PARAMS = 0x1;
constexpr u8 MESHCOMP_FLAG_SET_UP = 0x2;  // the one-time work after loading is done
constexpr u8 MESHCOMP_FLAG_VISIBLE = 0x4;

class MeshComponent : public Component {
 public:
  static constexpr u32 kType = Halvoran::Crc32("mesh").Value();
  static constexpr ComponentParamBlock kParams{sizeof(MeshParams), aMeshComponentStructDesc};

  MeshComponent(u32 name, ComponentContainer* owner, const void* params);
  // Deletes the light state, gives back the mesh entry; the base unlinks it.
  ~MeshComponent() override;

  u32 GetType() override { return kType; }
  void LoadParams(const ComponentHeader* items, int existed) override;
  // Asks for the mesh and chooses the bin.
  void Init() override;
  void Update(float dt) override;
  // Queues into the bins (mode nonzero: returns the cull result) or draws
  // now (mode 0: returns 1).
  int Render(int mode) override;
  void Message(u32 msg) override;
  int IsDead() override { return (mFlags & MESHCOMP_FLAG_VISIBLE) == 0 ? 1 : 0; }
  u32 PersistenceSize() override;
  const void* PersistenceLoad(const void* p) override;
  void* PersistenceSave(void* p) override;
  void PersistenceReset() override;

  bool IsLoaded() const;
  void RenderNow();
  int CullAgainstFrustum6(const Frustum6* frustum) const;
  // A light state, a fade setting or a movable owner needs the per-frame update.
  bool IsNeedUpdate();
  // The alpha the mesh is drawn with while it fades or is held.
  f32 FadeAlpha() const;

  // Draw callbacks: with the light state's lights (RenderInt), and blended at
  // the fade alpha (RenderIntFade).
  static void RenderInt(MeshComponent* c);
  static void RenderIntFade(MeshComponent* c);

  // Whether the interface holds the game (its game-lock state): then meshes
  // draw without their lights. The interface installs the query; without one
  // the game is never locked.
  using GameLockQuery = int (*)();
  static GameLockQuery spIsGameLocked;

  MeshParams mParams;
  Mesh3dStr* mpMesh = nullptr;  // one reference held
  s8 mFadeState = MESHFADE_NONE;
  s8 mRenderBin = 0;
  u8 mFlags = MESHCOMP_FLAG_VISIBLE;
  u8 mRenderFlags = 0;
  f32 mFadeTimer = 0.0f;
  LightState* mpLightState = nullptr;

 private:
  const Mtx_t* WorldMatrix() const;
  const Mesh3dData* MeshData() const;
  bool IsTranslucent() const;
  void SetUp();
  void StartFadeOut();
  void StartFadeIn();
  // The automatic fade of a show (createMsg, load, reset).
  void AutoFade();
  void DrawNowLit();
};

class MeshComponentFactory : public ComponentFactoryOf<MeshComponent> {
 public:
  // Registers the type and its schema, then the 16 active and 16 parked list
  // heads.
  void Create() override;
  // The depth's new components (moved to the active or parked list once
  // their mesh has loaded), then its active list.
  void Update(float dt, int depth) override;
  void FreeLists() override;

  Component* GetActiveHead(int depth) const { return InRange(depth) ? mapActive[depth] : nullptr; }
  Component* GetParkedHead(int depth) const { return InRange(depth) ? mapParked[depth] : nullptr; }

  static MeshComponentFactory* mpFactory;
  // The factory: a program that refers to it links the type in.
  static MeshComponentFactory mFactory;

 private:
  static bool InRange(int depth) { return depth >= 0 && depth < kComponentDepths; }
  Component* mapActive[kComponentDepths] = {};
  Component* mapParked[kComponentDepths] = {};
};
