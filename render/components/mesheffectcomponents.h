// Three components that put a mesh on a game object with one kind of motion
// or change each, following the conventions of the mesh component (the mesh
// from a name or the object's instance record, shown and hidden by messages
// and persistence, drawn through the render bins or at once):
// - MeshAnimComponent plays a flip-book of dataset meshes, one a frame,
//   looping or once, rolled by a random angle once at start;
// - MeshBlinkingComponent shows one streamed mesh at an offset from its
//   object and can blink it on and off at a fixed interval;
// - MeshRotateComponent spins one streamed mesh about its object's vertical
//   axis, or draws it with a matrix another component keeps current (the
//   pushable box drives it through SetVisualMtx).
#pragma once

#include <cstddef>

#include "core/crc32.h"
#include "core/snipmath.h"
#include "entity/component.h"
#include "entity/componentfactoryof.h"
#include "entity/componentparams.h"
#include "host/bigendian.h"
#include "host/types.h"

class LightState;
class Mesh3dStr;
struct Frustum6;
struct Mesh3d;

// ---- the flip-book ----

// The parameter block: 28 bytes, 7 fields.
struct MeshAnimParams {
  be_u32 isActive;  // a persistence reset starts it
  be_u32 onMsg;
  be_u32 offMsg;
  be_ref<ComponentListHeader> frameList;  // name ids of dataset meshes
  be_f32 frameTime;                       // seconds a frame
  be_f32 wobble;                          // half range of the roll at start
  be_u32 loop;
};
static_assert(sizeof(MeshAnimParams) == 28);

extern const ComponentStructDescEntry aMeshAnimComponentStructDesc[7];

class MeshAnimComponent : public Component {
 public:
  static constexpr u32 kType = Halvoran::Crc32("meshanim").Value();
  static constexpr ComponentParamBlock kParams{sizeof(MeshAnimParams), aMeshAnimComponentStructDesc};
  static constexpr u32 kMaxFrames = 16;
  static constexpr u8 kRunning = 0x1;
  static constexpr u8 kWanted = 0x2;
  static constexpr u8 kCulled = 0x4;

  MeshAnimComponent(u32 name, ComponentContainer* owner, const void* params);

  u32 GetType() override { return kType; }
  void LoadParams(const ComponentHeader* items, int existed) override;
  // The roll, and each frame's mesh (null while its dataset is not loaded).
  // A frame list longer than 16 keeps its first 16 and says so; a frame
  // time that is not a positive number never advances (said too), and a
  // roll that is not a number is none.
  void Init() override;
  void Update(float dt) override;
  int Render(int mode) override;
  void Message(u32 msg) override;
  int IsDead() override { return IsOn() ? 0 : 1; }
  u32 PersistenceSize() override { return 4; }
  const void* PersistenceLoad(const void* p) override;
  void* PersistenceSave(void* p) override;
  void PersistenceReset() override;

  void Start();
  void Stop();
  bool IsOn() const { return (mAnimFlags & kRunning) != 0; }
  int RenderFinishingMove();
  static void RenderCB(void* c);

  MeshAnimParams mParams;
  Mtx_t mRenderMtx;
  Mtx_t mRollMtx;
  Mesh3d* mFrames[kMaxFrames] = {};
  u32 mFrameCount = 0;
  u32 mFrame = 0;
  f32 mFrameTimer = 0.0f;
  u8 mAnimFlags = 0;

 private:
  int Queue(u32 flags);
  // Moves on by the whole frames the timer holds; false once a one-shot
  // passed its last frame.
  bool AdvanceFrames(f32 frameTime);
};

// ---- the blinking mesh ----

// The parameter block: 60 bytes, 9 fields.
struct MeshBlinkingParams {
  be_f32 position[3];  // the mesh in the owner's frame
  be_f32 rotation[4];
  be_u32 isActive;
  be_u32 createMsg;
  be_u32 destroyMsg;
  be_u32 meshName;  // 0: the owner's instance mesh
  be_u32 blinkOnMsg;
  be_u32 blinkOffMsg;
  be_f32 blinkInterval;  // seconds between toggles
  be_u32 visibleAfterBlink;
};
static_assert(sizeof(MeshBlinkingParams) == 60);

extern const ComponentStructDescEntry aMeshBlinkingComponentStructDesc[9];

class MeshBlinkingComponent : public Component {
 public:
  static constexpr u32 kType = Halvoran::Crc32("meshblinking").Value();
  static constexpr ComponentParamBlock kParams{sizeof(MeshBlinkingParams), aMeshBlinkingComponentStructDesc};

  MeshBlinkingComponent(u32 name, ComponentContainer* owner, const void* params);
  ~MeshBlinkingComponent() override;

  u32 GetType() override { return kType; }
  void LoadParams(const ComponentHeader* items, int existed) override;
  void Init() override;
  void Update(float dt) override;
  int Render(int mode) override;
  void Message(u32 msg) override;
  int IsDead() override { return mVisible != 0 ? 0 : 1; }
  u32 PersistenceSize() override { return 4; }
  const void* PersistenceLoad(const void* p) override;
  void* PersistenceSave(void* p) override;
  void PersistenceReset() override;

  void StopBlinking();
  int CullAgainstFrustum6(const Frustum6* frustum) const;

  MeshBlinkingParams mParams;
  Mesh3dStr* mpMesh = nullptr;
  s16 mVisible = 1;
  s16 mBlinking = 0;
  f32 mBlinkTimer = 0.0f;
  Mtx_t mRenderMtx;

 private:
  void PlaceMesh();
};

// ---- the rotating mesh ----

// The parameter block: 20 bytes, 5 fields.
struct MeshRotateParams {
  be_u32 isActive;
  be_u32 createMsg;
  be_u32 destroyMsg;
  be_u32 meshName;  // 0: the owner's instance mesh
  be_f32 spinSpeed;  // radians a second (degrees in data)
};
static_assert(sizeof(MeshRotateParams) == 20);

extern const ComponentStructDescEntry aMeshRotateComponentStructDesc[5];

class MeshRotateComponent : public Component {
 public:
  static constexpr u32 kType = Halvoran::Crc32("meshrotate").Value();
  static constexpr ComponentParamBlock kParams{sizeof(MeshRotateParams), aMeshRotateComponentStructDesc};
  static constexpr u8 kVisible = 0x1;
  static constexpr u8 kSetUp = 0x2;
  static constexpr u8 kOwnMatrix = 0x4;

  MeshRotateComponent(u32 name, ComponentContainer* owner, const void* params);
  ~MeshRotateComponent() override;

  u32 GetType() override { return kType; }
  void LoadParams(const ComponentHeader* items, int existed) override;
  void Init() override;
  void Update(float dt) override;
  int Render(int mode) override;
  void Message(u32 msg) override;
  u32 PersistenceSize() override { return 4; }
  const void* PersistenceLoad(const void* p) override;
  void* PersistenceSave(void* p) override;
  void PersistenceReset() override;

  // Null: draw with its own spinning matrix again; otherwise draw with m (the
  // caller keeps it alive and current), which stops the spin.
  void SetVisualMtx(const Mtx_t* m);
  static void RenderInt(void* c);

  MeshRotateParams mParams;
  u8 mRotFlags = kOwnMatrix;
  f32 mAngle = 0.0f;
  Mesh3dStr* mpMesh = nullptr;
  LightState* mpLightState = nullptr;
  Mtx_t mOwnMtx;
  const Mtx_t* mpVisualMtx = &mOwnMtx;

 private:
  void DrawNow();
};

using MeshAnimComponentFactory = ComponentFactoryOf<MeshAnimComponent>;
using MeshBlinkingComponentFactory = ComponentFactoryOf<MeshBlinkingComponent>;
using MeshRotateComponentFactory = ComponentFactoryOf<MeshRotateComponent>;
