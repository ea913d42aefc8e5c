/*
 * Shows one mesh at an offset from its owner and can blink it by flipping mVisible at a fixed
 * interval. Init obtains the mesh entry and places it, Update re-places it for movable owners and
 * runs the blink timer, and Render queues it while mVisible is set. Messages change visibility and
 * blinking separately, and both values are what persistence stores. The component holds its mesh
 * entry from Init until its destructor releases it.
 */
#include <cstring>

#include "entity/componentcontainer.h"
#include "render/components/meshentry.h"
#include "render/components/mesheffectcomponents.h"
#include "render/core/mesh3d.h"
#include "render/core/shadowmap.h"
#include "render/rendermgr.h"

static_assert(MeshBlinkingComponent::kType == 0x42C6A842u);

const ComponentStructDescEntry aMeshBlinkingComponentStructDesc[9] = {
    ComponentField("position", FieldPosQuat, offsetof(MeshBlinkingParams, position)),
    ComponentField("isActive", FieldWord, offsetof(MeshBlinkingParams, isActive)),
    ComponentKeyField(0x750F694A, FieldWord, offsetof(MeshBlinkingParams, createMsg)),
    ComponentKeyField(0xA3911CA7, FieldWord, offsetof(MeshBlinkingParams, destroyMsg)),
    ComponentField("MeshName", FieldWord, offsetof(MeshBlinkingParams, meshName)),
    ComponentKeyField(0xFEBBB42D, FieldWord, offsetof(MeshBlinkingParams, blinkOnMsg)),
    ComponentKeyField(0x772C6422, FieldWord, offsetof(MeshBlinkingParams, blinkOffMsg)),
    ComponentKeyField(0x957FD4B0, FieldFloat, offsetof(MeshBlinkingParams, blinkInterval)),
    ComponentKeyField(0x6E756C9E, FieldWord, offsetof(MeshBlinkingParams, visibleAfterBlink)),
};

MeshBlinkingComponent::MeshBlinkingComponent(u32 name, ComponentContainer* owner, const void* params)
    : Component(name, owner) {
  kParams.Copy(&mParams, params);
  Mtx_EulerY(&mRenderMtx, 0.0f);
}

MeshBlinkingComponent::~MeshBlinkingComponent() {
  MeshEntry_Release(mpMesh);
  mpMesh = nullptr;
}

void MeshBlinkingComponent::LoadParams(const ComponentHeader* items, int existed) {
  kParams.Load(&mParams, this, items, existed);
}

// Combines the configured rotation and position with the owner's world matrix. For an owner that
// cannot move, the result from Init stays in use, since Update skips this call.
void MeshBlinkingComponent::PlaceMesh() {
  Mtx_t offset;
  const Q_t q{mParams.rotation[0], mParams.rotation[1], mParams.rotation[2], mParams.rotation[3]};
  const V_t at{mParams.position[0], mParams.position[1], mParams.position[2]};
  Mtx_QV(&offset, &q, &at);
  PSMTX44Concat(offset.m, GetOwner()->mWorld.m, mRenderMtx.m);
}

void MeshBlinkingComponent::Init() {
  if (GetOwner() == nullptr) return;
  u32 name = mParams.meshName;
  if (name == 0) name = MeshEntry_InstanceMeshName(GetOwner()->GetRomInstance());
  // The null test keeps a second Init from replacing an entry that the destructor would then not
  // release.
  if (name != 0 && mpMesh == nullptr) mpMesh = MeshEntry_Create(name);
  PlaceMesh();
}

void MeshBlinkingComponent::Update(float dt) {
  Component::Update(dt);
  if (GetOwner()->IsMovable() != 0) PlaceMesh();
  if (mBlinking == 0) return;
  mBlinkTimer -= dt;
  // The timer restarts from the full interval and drops any overshoot: with an interval of 0.5 and
  // steps of 0.2 it reads 0.3, 0.1, -0.1, so the mesh flips on every third update. An interval of
  // 0 flips it on each update with a dt of zero or more.
  if (mBlinkTimer <= 0.0f) {
    mVisible = mVisible != 0 ? 0 : 1;
    mBlinkTimer = mParams.blinkInterval;
  }
}

// Blinking may end in either phase, so the final visibility comes from the parameters and not from
// the last flip.
void MeshBlinkingComponent::StopBlinking() {
  mBlinking = 0;
  mBlinkTimer = 0.0f;
  mVisible = mParams.visibleAfterBlink != 0 ? 1 : 0;
}

void MeshBlinkingComponent::Message(u32 msg) {
  if (msg == 0) return;
  if (msg == mParams.createMsg) {
    mVisible = 1;
  } else if (msg == mParams.destroyMsg) {
    mVisible = 0;
  }
  // A separate chain from the one above, so one message can both show the mesh and start it
  // blinking. If it also ends blinking, visibleAfterBlink has the last word.
  if (msg == mParams.blinkOnMsg) {
    mBlinking = 1;
    mBlinkTimer = mParams.blinkInterval;
  } else if (msg == mParams.blinkOffMsg) {
    StopBlinking();
  }
}

int MeshBlinkingComponent::CullAgainstFrustum6(const Frustum6* frustum) const {
  return mpMesh != nullptr ? MeshEntry_CullAgainstFrustum6(mpMesh, &mRenderMtx, frustum) : 0;
}

// Mode 0 draws at once without looking at mVisible. Other modes queue the mesh and return the cull
// result, which a hidden mesh reports as well.
int MeshBlinkingComponent::Render(int mode) {
  if (mode == 0) {
    MeshEntry_RenderNow(mpMesh, &mRenderMtx);
    return 1;
  }
  const int cull = mpMesh != nullptr ? MeshEntry_Cull(mpMesh, &mRenderMtx) : 0;
  if (mpMesh == nullptr || mVisible == 0) return cull;
  if (cull == 1 || cull == 2) MeshEntry_RenderDelayed(mpMesh, &mRenderMtx, RENDERBIN_OPAQUE, cull == 1 ? 1u : 0u);
  const Mesh3d* mesh = MeshEntry_Mesh(mpMesh);
  const Mesh3dData* data = mesh != nullptr ? mesh->meshData.get() : nullptr;
  const bool translucent = data != nullptr && (data->flags & MESH3DDATA_FLAG_TRANSLUCENT) != 0;
  // Meshes out of view and translucent ones take no shadows, so the shadow maps need not be tested
  // for them.
  if (cull == 0 || translucent) return cull;
  for (int i = 0; i < ShadowMapMgr_GetNumMaps(); ++i) {
    const ShadowMap* map = ShadowMapMgr_GetMap(i);
    if (map == nullptr || MeshEntry_CullAgainstFrustum6(mpMesh, &mRenderMtx, ShadowMap_GetFrustum6(map)) == 0) continue;
    MeshEntry_RenderDelayed(mpMesh, &mRenderMtx, RENDERBIN_SHADOW_RECEIVERS, cull == 1 ? 1u : 0u);
  }
  return cull;
}

// Reads two big-endian 16-bit words, visibility first and blinking second, in the order
// PersistenceSave writes them. The returned pointer lies 4 bytes further on.
const void* MeshBlinkingComponent::PersistenceLoad(const void* p) {
  be_u16 words[2];
  std::memcpy(words, p, sizeof words);
  mVisible = static_cast<s16>(words[0].get());
  mBlinking = static_cast<s16>(words[1].get());
  return static_cast<const u8*>(p) + sizeof words;
}

void* MeshBlinkingComponent::PersistenceSave(void* p) {
  const be_u16 words[2] = {be_u16(static_cast<u16>(mVisible)), be_u16(static_cast<u16>(mBlinking))};
  std::memcpy(p, words, sizeof words);
  return static_cast<u8*>(p) + sizeof words;
}

void MeshBlinkingComponent::PersistenceReset() { mVisible = mParams.isActive != 0 ? 1 : 0; }

template class ComponentFactoryOf<MeshBlinkingComponent>;
