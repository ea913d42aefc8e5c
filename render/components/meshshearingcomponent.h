// A component that draws its object's mesh with a decaying sine shear, so a
// tree, a sign or a flag wobbles and settles: a message starts the wobble,
// another stops it, and the on state persists. The shear is
// amplitude * e^(-damping * t / 2) * sin(frequency * t), written into the
// rows of a shear matrix that the selected axes name; the mesh is drawn
// through the persons' bin with the shear times the owner's world matrix.
#pragma once

#include "core/crc32.h"
#include "core/snipmath.h"
#include "entity/component.h"
#include "entity/componentfactoryof.h"
#include "entity/componentparams.h"
#include "host/bigendian.h"
#include "host/types.h"

class Mesh3dStr;

// The parameter block: 40 bytes, 9 decoded fields and the mesh name in word
// 7, which data cannot set.
struct MeshShearingParams {
  be_f32 amplitude;
  be_f32 damping;
  be_f32 frequency;  // radians a second
  be_u32 shearXByZ;
  be_u32 shearYByX;
  be_u32 shearZByY;
  be_u32 isActive;
  be_u32 meshName;  // 0 takes the owner's instance mesh
  be_u32 onMsg;
  be_u32 offMsg;
};
static_assert(sizeof(MeshShearingParams) == 40);

extern const ComponentStructDescEntry aMeshShearingComponentStructDesc[9];

class MeshShearingComponent : public Component {
 public:
  static constexpr u32 kType = Halvoran::Crc32("meshshearing").Value();
  static constexpr ComponentParamBlock kParams{sizeof(MeshShearingParams), aMeshShearingComponentStructDesc};
  static constexpr u32 kOn = 0x1;
  static constexpr u32 kWanted = 0x2;

  MeshShearingComponent(u32 name, ComponentContainer* owner, const void* params);
  ~MeshShearingComponent() override;

  u32 GetType() override { return kType; }
  void LoadParams(const ComponentHeader* items, int existed) override;
  // Takes the mesh; a shear that could not settle or could not be drawn
  // (not finite, negative damping) is reported and the wobble never starts.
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
  bool IsOn() const { return (mFlags & kOn) != 0; }
  // The shear at t seconds after the start.
  f32 ShearAt(f32 t) const;
  static void RenderInternal(void* c);

  MeshShearingParams mParams;
  Mtx_t mRenderMtx;
  Mtx_t mShearMtx;
  Mesh3dStr* mpMesh = nullptr;  // one reference held
  u32 mStartWord = 0;
  u32 mFlags = 0;
  f32 mTime = 0.0f;
  bool mRefused = false;
};

using MeshShearingComponentFactory = ComponentFactoryOf<MeshShearingComponent>;
