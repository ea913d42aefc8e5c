/*
 * Draws one streamed mesh through a matrix pointer that aims either at the component's own
 * spinning matrix or at one supplied from outside. Init takes the mesh reference, and Update waits
 * for the load, creates a light state once, turns the matrix and then updates the lights with it.
 * Render culls with the same pointer and either queues the mesh or draws it at once. Messages and
 * persistence change only the visible bit, so a hidden mesh keeps turning.
 */
#include <algorithm>
#include <cstring>

#include "entity/componentcontainer.h"
#include "render/components/meshcomponent.h"
#include "render/components/meshentry.h"
#include "render/components/mesheffectcomponents.h"
#include "render/core/mesh3d.h"
#include "render/gl/gl.h"
#include "render/lightmgr.h"
#include "render/lightstate.h"
#include "render/rendermgr.h"

static_assert(MeshRotateComponent::kType == 0xCDAA4403u);

const ComponentStructDescEntry aMeshRotateComponentStructDesc[5] = {
    ComponentField("isActive", FieldWord, offsetof(MeshRotateParams, isActive)),
    ComponentStructDescEntry{0x750F694A, FieldWord, offsetof(MeshRotateParams, createMsg), 0, nullptr, 0},
    ComponentStructDescEntry{0xA3911CA7, FieldWord, offsetof(MeshRotateParams, destroyMsg), 0, nullptr, 0},
    ComponentField("MeshName", FieldWord, offsetof(MeshRotateParams, meshName)),
    ComponentStructDescEntry{0xD53154E5, FieldAngle, offsetof(MeshRotateParams, spinSpeed), 0, nullptr, 0},
};

// Starting from the owner's world matrix puts a mesh drawn before the first Update at its object.
MeshRotateComponent::MeshRotateComponent(u32 name, ComponentContainer* owner, const void* params)
    : Component(name, owner) {
  kParams.Copy(&mParams, params);
  Mtx_EulerY(&mOwnMtx, 0.0f);
  if (owner != nullptr) mOwnMtx = owner->mWorld;
}

MeshRotateComponent::~MeshRotateComponent() {
  LightMgr::DeleteLightState(mpLightState);
  mpLightState = nullptr;
  MeshEntry_Release(mpMesh);
  mpMesh = nullptr;
}

void MeshRotateComponent::LoadParams(const ComponentHeader* items, int existed) {
  kParams.Load(&mParams, this, items, existed);
}

void MeshRotateComponent::Init() {
  // A repeated Init keeps the entry it has; creating again would take a second reference that the
  // destructor's single release could not balance.
  if (GetOwner() == nullptr || mpMesh != nullptr) return;
  u32 name = mParams.meshName;
  if (name == 0) name = MeshEntry_InstanceMeshName(GetOwner()->GetRomInstance());
  if (name != 0) mpMesh = MeshEntry_Create(name);
}

// The pointer and the bit must change together, since Update spins by the bit while culling and
// drawing follow the pointer. The angle is kept, so a spin that resumes goes on from where it
// stopped.
void MeshRotateComponent::SetVisualMtx(const Mtx_t* m) {
  if (m == nullptr) {
    mpVisualMtx = &mOwnMtx;
    mRotFlags |= kOwnMatrix;
  } else {
    mpVisualMtx = m;
    mRotFlags &= static_cast<u8>(~kOwnMatrix);
  }
}

void MeshRotateComponent::Update(float dt) {
  Component::Update(dt);
  // The bit is set even when the mesh has no normals and gets no light state, so the work is not
  // tried again.
  if ((mRotFlags & kSetUp) == 0 && MeshEntry_IsLoaded(mpMesh)) {
    mRotFlags |= kSetUp;
    Mesh3d* mesh = MeshEntry_Mesh(mpMesh);
    const Mesh3dData* data = mesh != nullptr ? mesh->meshData.get() : nullptr;
    if (data != nullptr && Mesh3d_hasNormals(mesh)) {
      const V_t at = GetOwner()->GetWorldPosition();
      // Keeps the light radius between 0.5 and 10: a mesh radius of 0.2 gives 0.5, 3 stays 3, and
      // 25 gives 10.
      const f32 radius = data->radius > 0.5f ? std::min(static_cast<f32>(data->radius), 10.0f) : 0.5f;
      mpLightState = LightMgr::NewLightState(GetOwner()->IsMovable(), &at, radius, data);
    }
  }
  if ((mRotFlags & kOwnMatrix) != 0) {
    // Rebuilt from the owner every update, so a static owner's mesh spins too.
    mAngle += mParams.spinSpeed * dt;
    Mtx_t spin;
    Mtx_EulerY(&spin, mAngle);
    // With the spin on the left the mesh turns about its object's own axis before the world matrix
    // places it. At 2 radians a second, a dt of 0.5 adds 1 radian.
    PSMTX44Concat(spin.m, GetOwner()->mWorld.m, mOwnMtx.m);
  }
  // Runs after the matrix is rebuilt, so the lights see this update's placement.
  if (mpLightState != nullptr) mpLightState->Update(mpVisualMtx, dt);
}

void MeshRotateComponent::Message(u32 msg) {
  // A message parameter left at 0 therefore never matches.
  if (msg == 0) return;
  if (msg == mParams.createMsg) {
    mRotFlags |= kVisible;
  } else if (msg == mParams.destroyMsg) {
    mRotFlags &= static_cast<u8>(~kVisible);
  }
}

int MeshRotateComponent::Render(int mode) {
  const bool shown = mpMesh != nullptr && (mRotFlags & kVisible) != 0;
  if (mode == 0) {
    if (!shown) return 0;
    DrawNow();
    return 1;
  }
  if (!shown) return 0;
  const int cull = MeshEntry_Cull(mpMesh, mpVisualMtx);
  if (cull != 1 && cull != 2) return cull;
  const u32 flags = cull == 1 ? 1u : 0u;
  // A lit mesh goes in as a callback, because its lights must be enabled just before it is drawn;
  // an unlit one can be queued directly. The callback holds this component's pointer, which must
  // stay valid until the bin is drawn.
  if (mpLightState != nullptr) {
    const V_t at = GetOwner()->GetWorldPosition();
    RenderObj_AddCB(RENDERBIN_PERSONS, flags, RenderInt, this, &at);
  } else {
    MeshEntry_RenderDelayed(mpMesh, mpVisualMtx, RENDERBIN_PERSONS, flags);
  }
  return cull;
}

void MeshRotateComponent::DrawNow() {
  const bool locked = MeshComponent::spIsGameLocked != nullptr && MeshComponent::spIsGameLocked() != 0;
  if (mpLightState == nullptr || locked) {
    MeshEntry_RenderNow(mpMesh, mpVisualMtx);
    return;
  }
  mpLightState->EnableLightsForRendering();
  MeshEntry_RenderNow(mpMesh, mpVisualMtx);
  // Lighting goes off again so that it does not carry over to whatever is drawn next.
  glDisable(GL_LIGHTING);
}

void MeshRotateComponent::RenderInt(void* c) { static_cast<MeshRotateComponent*>(c)->DrawNow(); }

const void* MeshRotateComponent::PersistenceLoad(const void* p) {
  be_u32 word;
  std::memcpy(&word, p, sizeof word);
  // The other bits must survive: losing kSetUp would make Update create a second light state over
  // the first.
  mRotFlags = static_cast<u8>(word != 0u ? mRotFlags | kVisible : mRotFlags & ~kVisible);
  return static_cast<const u8*>(p) + sizeof word;
}

void* MeshRotateComponent::PersistenceSave(void* p) {
  const be_u32 word((mRotFlags & kVisible) != 0 ? 1u : 0u);
  std::memcpy(p, &word, sizeof word);
  return static_cast<u8*>(p) + sizeof word;
}

void MeshRotateComponent::PersistenceReset() {
  mRotFlags = static_cast<u8>(mParams.isActive != 0 ? mRotFlags | kVisible : mRotFlags & ~kVisible);
}

template class ComponentFactoryOf<MeshRotateComponent>;
