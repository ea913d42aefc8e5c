// A skinned, animated mesh on a world object (a swinging sign, a flag, a
// machine with bones): a skeleton from the datasets, the object's instance
// mesh and its skin record, one skeletal animation played through a single
// blend-tree leaf fetched from the animation cache, skinned on the processor
// into one of two position buffers and drawn through the skinned mesh.
// Messages show, hide, play, pause and rewind it; nothing is saved.
#pragma once

#include "core/crc32.h"
#include "core/snipmath.h"
#include "entity/component.h"
#include "entity/componentfactoryof.h"
#include "entity/componentparams.h"
#include "host/bigendian.h"
#include "host/types.h"

class AnimTreeSkelAnim;
class Mesh3dStr;
class SkinMesh;
struct BoneArray;
struct GXVec3;
struct SkelAnim;
struct Skin4;

// The parameter block: 40 bytes, 10 fields.
struct MeshSkinParams {
  be_u32 isVisible;
  be_u32 createMsg;  // shows it
  be_u32 destroyMsg;  // hides it
  be_u32 skeletonName;
  be_u32 animName;
  be_u32 isPlaying;
  be_u32 loop;
  be_u32 playMsg;
  be_u32 pauseMsg;
  be_u32 rewindMsg;
};
static_assert(sizeof(MeshSkinParams) == 40);

extern const ComponentStructDescEntry aMeshSkinComponentStructDesc[10];

class MeshSkinComponent : public Component {
 public:
  static constexpr u32 kType = Halvoran::Crc32("meshskin").Value();
  static constexpr ComponentParamBlock kParams{sizeof(MeshSkinParams), aMeshSkinComponentStructDesc};

  MeshSkinComponent(u32 name, ComponentContainer* owner, const void* params);
  ~MeshSkinComponent() override;

  u32 GetType() override { return kType; }
  void LoadParams(const ComponentHeader* items, int existed) override;
  // The skeleton, the mesh and the animation's request; a skeleton that is
  // missing or has more bones than the skinned mesh holds is reported, and
  // the mesh is then drawn unskinned only.
  void Init() override;
  void Update(float dt) override;
  int Render(int mode) override;
  void Message(u32 msg) override;
  u32 PersistenceSize() override { return 0; }
  void PersistenceReset() override;

  bool IsSkinned() const { return mpSkin != nullptr; }
  // The positions drawn now (null until the mesh and its skin are there).
  const GXVec3* Positions() const { return mpBuffers[mBuffer]; }
  u32 NumVertices() const { return mNumVertices; }
  static void AnimCB(void* arg, SkelAnim* anim);
  static void RenderInt(void* c);

  MeshSkinParams mParams;
  Mesh3dStr* mpMesh = nullptr;  // one reference held
  void* mpTexture = nullptr;    // the texture of the mesh's name, one reference held
  AnimTreeSkelAnim* mpLeaf = nullptr;
  SkelAnim* mpAnim = nullptr;
  u8 mVisible = 1;
  u8 mPlaying = 0;
  bool mAnimRequested = false;

 private:
  void MakeSkin();
  void Pose();

  const BoneArray* mpSkeleton = nullptr;  // the dataset's
  u32 mNumBones = 0;
  Mtx_t* mpBoneMtx = nullptr;
  Mtx_t* mpInvBindMtx = nullptr;
  BoneArray* mpPose = nullptr;
  BoneArray* mpTemps[2] = {};
  Skin4* mpSkin = nullptr;
  SkinMesh* mpSkinMesh = nullptr;
  GXVec3* mpBuffers[2] = {};
  u32 mBuffer = 0;
  u32 mNumVertices = 0;
};

using MeshSkinComponentFactory = ComponentFactoryOf<MeshSkinComponent>;
