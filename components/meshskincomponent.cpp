/*
 * Plays one skeletal animation on an instance's mesh and skins the vertices on the processor. Init
 * sets up the skeleton's matrices and poses and requests texture, mesh and animation; the mesh may
 * load later, so Update keeps calling MakeSkin until the skin exists. Pose carries data from the
 * leaf through mpPose and mpBoneMtx into one of two position buffers, and Render queues RenderInt
 * to draw it. A non-null mpSkin is the sign that skeleton, leaf and both buffers are there.
 */
#include "components/meshskincomponent.h"

#include <cstddef>
#include <cstring>

#include "character/animtreeskelanim.h"
#include "character/bonearray.h"
#include "character/skelanimcache.h"
#include "character/skin_4.h"
#include "character/vu1skinmesh.h"
#include "core/db.h"
#include "core/memdelay.h"
#include "core/snipheap.h"
#include "entity/componentcontainer.h"
#include "host/gx/gx.h"
#include "host/os.h"
#include "render/components/meshentry.h"
#include "render/core/mesh3d.h"
#include "render/gl/gl.h"
#include "render/rendermgr.h"
#include "render/textureentry.h"

// The type id is the hash of the component's name; a changed string stops the build here instead
// of silently giving another id.
static_assert(MeshSkinComponent::kType == 0xF08BFDA0u);

// Each row pairs a parameter id with the offset of the field it fills, taken with offsetof so that
// it follows the struct if fields move.
const ComponentStructDescEntry aMeshSkinComponentStructDesc[10] = {
    ComponentStructDescEntry{0xFE96A053, FieldWord, offsetof(MeshSkinParams, isVisible), 0, nullptr, 0},
    ComponentStructDescEntry{0x750F694A, FieldWord, offsetof(MeshSkinParams, createMsg), 0, nullptr, 0},
    ComponentStructDescEntry{0xA3911CA7, FieldWord, offsetof(MeshSkinParams, destroyMsg), 0, nullptr, 0},
    ComponentStructDescEntry{0xF686B6CD, FieldWord, offsetof(MeshSkinParams, skeletonName), 0, nullptr, 0},
    ComponentStructDescEntry{0xCF190B30, FieldWord, offsetof(MeshSkinParams, animName), 0, nullptr, 0},
    ComponentStructDescEntry{0xA2A63EF8, FieldWord, offsetof(MeshSkinParams, isPlaying), 0, nullptr, 0},
    ComponentStructDescEntry{0x372B461D, FieldWord, offsetof(MeshSkinParams, loop), 0, nullptr, 0},
    ComponentField("playanim", FieldWord, offsetof(MeshSkinParams, playMsg)),
    ComponentStructDescEntry{0x19455B25, FieldWord, offsetof(MeshSkinParams, pauseMsg), 0, nullptr, 0},
    ComponentStructDescEntry{0x6F53F835, FieldWord, offsetof(MeshSkinParams, rewindMsg), 0, nullptr, 0},
};

MeshSkinComponent::MeshSkinComponent(u32 name, ComponentContainer* owner, const void* params)
    : Component(name, owner) {
  kParams.Copy(&mParams, params);
}

MeshSkinComponent::~MeshSkinComponent() {
  // The leaf was given mpPose and mpTemps to work on, so it goes before they are deleted below.
  // With mpLeaf cleared, a call of AnimCB would store its pointer and return.
  delete mpLeaf;
  mpLeaf = nullptr;
  // Releases with the same id, callback and argument that GetAnim was given, and only if that
  // request was made.
  if (mAnimRequested) SkelAnimCache::ReleaseAnim(static_cast<int>(mParams.animName.get()), AnimCB, this, 0);
  // A queued draw may still read the buffers this frame.
  for (GXVec3*& buffer : mpBuffers) {
    if (buffer != nullptr) MemDelay_Free(buffer);
    buffer = nullptr;
  }
  // Skin4_New was given mpInvBindMtx, so the skin goes before that array is freed.
  Skin4_Delete(mpSkin);
  MeshEntry_Release(mpMesh);
  TextureEntry_Release(mpTexture);
  delete mpSkinMesh;
  Mem_Free(mpBoneMtx);
  Mem_Free(mpInvBindMtx);
  for (BoneArray* pose : {mpPose, mpTemps[0], mpTemps[1]})
    if (pose != nullptr) BoneArray_Delete(pose);
}

void MeshSkinComponent::LoadParams(const ComponentHeader* items, int existed) {
  kParams.Load(&mParams, this, items, existed);
}

void MeshSkinComponent::Init() {
  // mpSkinMesh doubles as the mark that Init has run, so a second call cannot allocate everything
  // again.
  if (GetOwner() == nullptr || mpSkinMesh != nullptr) return;
  mpSkinMesh = new SkinMesh();
  const u32 skeletonName = mParams.skeletonName;
  mpSkeleton = skeletonName != 0 ? static_cast<const BoneArray*>(DB_GetBones(skeletonName)) : nullptr;
  if (mpSkeleton == nullptr) {
    OSReport("MeshSkinComponent %08X of container %u: no skeleton %08X in the datasets; the mesh is not skinned\n",
             GetName(), GetOwner()->mvId, skeletonName);
  } else if (mpSkeleton->numBones > SkinMesh::kMaxBones) {
    OSReport("MeshSkinComponent %08X of container %u: skeleton %08X has %u bones, more than %u; the mesh is not skinned\n",
             GetName(), GetOwner()->mvId, skeletonName, static_cast<u32>(mpSkeleton->numBones), SkinMesh::kMaxBones);
    // From here on a null mpSkeleton means unskinned: no arrays and no leaf are made, and MakeSkin
    // returns at once.
    mpSkeleton = nullptr;
  }
  if (mpSkeleton != nullptr) {
    mNumBones = mpSkeleton->numBones;
    mpBoneMtx = static_cast<Mtx_t*>(_Mem_AllocAlign(mNumBones * sizeof(Mtx_t), ALIGN_32));
    mpInvBindMtx = static_cast<Mtx_t*>(_Mem_AllocAlign(mNumBones * sizeof(Mtx_t), ALIGN_32));
    // The dataset's skeleton stays untouched; poses are worked out in these clones.
    mpPose = BoneArray_Clone(mpSkeleton);
    mpTemps[0] = BoneArray_Clone(mpSkeleton);
    mpTemps[1] = BoneArray_Clone(mpSkeleton);
    if (mpBoneMtx == nullptr || mpInvBindMtx == nullptr || mpPose == nullptr || mpTemps[0] == nullptr ||
        mpTemps[1] == nullptr) {
      OSReport("MeshSkinComponent %08X of container %u: no room for a skeleton of %u bones\n", GetName(),
               GetOwner()->mvId, mNumBones);
      // Whatever was allocated stays in the members for the destructor to free; clearing
      // mpSkeleton is enough to switch skinning off.
      mpSkeleton = nullptr;
    } else {
      // A turn of 0 about Y is the identity, so the matrices hold defined values before the first
      // Pose.
      for (u32 i = 0; i < mNumBones; ++i) Mtx_EulerY(&mpBoneMtx[i], 0.0f);
      BoneArray_MakeInvMtx(mpSkeleton, mpInvBindMtx);
    }
  }
  // The mesh and its texture share the instance's mesh name: the texture
  // is held too, and put in the mesh's first slot when drawn. A mesh that
  // carries its own textures has none of its name, and that is no fault.
  const u32 meshName = MeshEntry_InstanceMeshName(GetOwner()->GetRomInstance());
  if (meshName != 0) {
    mpTexture = TextureEntry_Acquire(meshName, nullptr, GetOwner()->mvId);
    mpMesh = MeshEntry_Create(meshName);
  }
  if (mpSkeleton != nullptr) {
    // The leaf gets its bones before the animation is requested, so that AnimCB finds it ready
    // even if the cache calls back from within GetAnim.
    mpLeaf = new AnimTreeSkelAnim(nullptr, nullptr);
    mpLeaf->SetDestBones(mpPose, mpTemps, 2, nullptr);
    if (mParams.animName != 0) {
      mAnimRequested = true;
      SkelAnimCache::GetAnim(static_cast<int>(mParams.animName.get()), AnimCB, this);
    }
  }
  // Makes the skin now only if the mesh is already loaded; otherwise Update tries again.
  MakeSkin();
  // The bind pose until the animation is there.
  if (mpSkin != nullptr) Pose();
}

// Once the mesh has streamed in: the skin over it, and two position buffers
// that start as the mesh's own positions, so whatever is drawn before the
// first skinning is the mesh as it was made.
void MeshSkinComponent::MakeSkin() {
  // Returns at once when the skin exists or the mesh is still loading, which lets Update call this
  // each time.
  if (mpSkin != nullptr || mpSkeleton == nullptr || !MeshEntry_IsLoaded(mpMesh)) return;
  Mesh3d* mesh = MeshEntry_Mesh(mpMesh);
  const Mesh3dData* data = mesh != nullptr ? mesh->meshData.get() : nullptr;
  if (data == nullptr) return;
  const Skin4Rom* rom = DB_GetSkin4Rom(MeshEntry_InstanceMeshName(GetOwner()->GetRomInstance()));
  if (rom == nullptr) return;
  // One count sizes both the skin and the buffers, so they agree on the number of vertices.
  mNumVertices = Mesh3d_NumElements(mesh);
  mpSkin = Skin4_New(rom, mpInvBindMtx, mNumBones, mNumVertices);
  if (mpSkin == nullptr) return;
  for (GXVec3*& buffer : mpBuffers) {
    buffer = static_cast<GXVec3*>(_Mem_AllocAlign(mNumVertices * sizeof(GXVec3), ALIGN_32));
    if (buffer != nullptr) std::memcpy(buffer, data->positions.get(), mNumVertices * sizeof(GXVec3));
  }
  // Both buffers are required because Pose alternates between them.
  if (mpBuffers[0] == nullptr || mpBuffers[1] == nullptr) {
    OSReport("MeshSkinComponent %08X of container %u: no room for %u skinned vertices\n", GetName(), GetOwner()->mvId,
             mNumVertices);
    Skin4_Delete(mpSkin);
    mpSkin = nullptr;
  }
}

// Called by the cache with the component as arg. It does not pose the mesh, so the drawn positions
// change only at the next Pose, and it leaves the choice of playing or not to mPlaying.
void MeshSkinComponent::AnimCB(void* arg, SkelAnim* anim) {
  auto* self = static_cast<MeshSkinComponent*>(arg);
  self->mpAnim = anim;
  if (self->mpLeaf == nullptr) return;
  self->mpLeaf->SetSpeed(1.0f);
  self->mpLeaf->SetAnim(anim);
  self->mpLeaf->SetFlag(AnimTreeSkelAnim::kLoop, self->mParams.loop != 0);
}

// Needs mpSkin, which the callers test first; a skin is made only with a skeleton, and then the
// leaf exists too.
void MeshSkinComponent::Pose() {
  mpLeaf->CalcBones(nullptr, 0);
  BoneArray_MakeMtx(mpPose, 0.0f, mpBoneMtx, nullptr);
  // Flips before skinning: the first Pose fills buffer 1, the next buffer 0, so the positions used
  // last are left alone for a draw that may still read them.
  mBuffer ^= 1;
  mpSkinMesh->SetBoneMatrix(mNumBones, mpBoneMtx, mpSkin, mpBuffers[mBuffer]);
}

void MeshSkinComponent::Update(float dt) {
  Component::Update(dt);
  const bool hadSkin = mpSkin != nullptr;
  MakeSkin();
  if (mpSkin == nullptr) return;
  // A skin made in this very call is posed once even when hidden or paused; otherwise it would
  // show the unposed mesh until played.
  if (!hadSkin) Pose();
  // Hiding also stops the leaf's time while mPlaying keeps its value, so a mesh shown again goes
  // on from where it stopped.
  if (mPlaying == 0 || mVisible == 0) return;
  mpLeaf->Update(dt);
  Pose();
}

int MeshSkinComponent::Render(int mode) {
  // Mode 0 draws the mesh at once and skips the cull and the queue; the other modes return the
  // cull result, whether or not a draw was queued.
  if (mode == 0) {
    MeshEntry_RenderNow(mpMesh, &GetOwner()->mWorld);
    return 1;
  }
  if (!MeshEntry_IsLoaded(mpMesh)) return 0;
  const int cull = MeshEntry_Cull(mpMesh, &GetOwner()->mWorld);
  if (mVisible != 0 && (cull == 1 || cull == 2) && mpSkin != nullptr) {
    MeshEntry_ForceTexture(mpMesh, mpTexture, 0);
    const V_t at = GetOwner()->GetWorldPosition();
    // The draw is deferred: RenderInt gets this component back as its argument and reads the world
    // matrix and mesh at that time.
    RenderObj_AddCB(RENDERBIN_OPAQUE, 1, RenderInt, this, &at);
  }
  return cull;
}

void MeshSkinComponent::RenderInt(void* c) {
  auto* self = static_cast<MeshSkinComponent*>(c);
  glPushMultMatrixf(&self->GetOwner()->mWorld.m[0][0]);
  // The skinned mesh draws the buffer it was last handed.
  self->mpSkinMesh->Render(MeshEntry_Mesh(self->mpMesh), 1.0f, 0);
  glPopMatrix();
}

void MeshSkinComponent::Message(u32 msg) {
  // An unset message parameter is 0, so a message of 0 would match every unset one.
  if (msg == 0) return;
  // The tests are not chained, so one id may serve several actions and the later test wins: with
  // equal create and destroy ids the mesh ends up hidden.
  if (msg == mParams.createMsg) mVisible = 1;
  if (msg == mParams.destroyMsg) mVisible = 0;
  if (msg == mParams.playMsg) {
    if (mpLeaf != nullptr) mpLeaf->SetFlag(AnimTreeSkelAnim::kPaused, false);
    mPlaying = 1;
  }
  if (msg == mParams.pauseMsg) {
    if (mpLeaf != nullptr) mpLeaf->SetFlag(AnimTreeSkelAnim::kPaused, true);
    mPlaying = 0;
  }
  // Moves only the leaf; a paused mesh keeps its last positions until it plays again.
  if (msg == mParams.rewindMsg && mpLeaf != nullptr) mpLeaf->SetPhase(0.0f);
}

void MeshSkinComponent::PersistenceReset() {
  mVisible = mParams.isVisible != 0 ? 1 : 0;
  mPlaying = mParams.isPlaying != 0 ? 1 : 0;
}

template class ComponentFactoryOf<MeshSkinComponent>;
