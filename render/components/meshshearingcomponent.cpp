/*
 * Draws a mesh through a matrix that Update rebuilds, sheared while the wobble is on and equal to
 * the owner's world matrix at rest. Messages and persistence go through Start and Stop, which only
 * set or clear flags and time; the next Update turns them into a matrix. Init checks the wave's
 * numbers and can bar Start for good, but still takes the mesh, which is then drawn unsheared.
 * Rendering does not depend on the on state, so a settled or stopped mesh stays in view.
 */
#include "render/components/meshshearingcomponent.h"

#include <cmath>
#include <cstddef>
#include <cstring>

#include "entity/componentcontainer.h"
#include "host/os.h"
#include "render/components/meshentry.h"
#include "render/rendermgr.h"

static_assert(MeshShearingComponent::kType == 0xDE1BF25Bu);

const ComponentStructDescEntry aMeshShearingComponentStructDesc[9] = {
    ComponentStructDescEntry{0x8056B5B7, FieldFloat, offsetof(MeshShearingParams, amplitude), 0, nullptr, 0},
    ComponentStructDescEntry{0x440E3A6A, FieldFloat, offsetof(MeshShearingParams, damping), 0, nullptr, 0},
    ComponentStructDescEntry{0x267FB813, FieldFloat, offsetof(MeshShearingParams, frequency), 0, nullptr, 0},
    ComponentStructDescEntry{0xABCB05F5, FieldWord, offsetof(MeshShearingParams, shearXByZ), 0, nullptr, 0},
    ComponentStructDescEntry{0x96AB2C45, FieldWord, offsetof(MeshShearingParams, shearYByX), 0, nullptr, 0},
    ComponentStructDescEntry{0xD10B5695, FieldWord, offsetof(MeshShearingParams, shearZByY), 0, nullptr, 0},
    ComponentField("isActive", FieldWord, offsetof(MeshShearingParams, isActive)),
    ComponentStructDescEntry{0x8541406C, FieldWord, offsetof(MeshShearingParams, onMsg), 0, nullptr, 0},
    ComponentStructDescEntry{0xF7BE9018, FieldWord, offsetof(MeshShearingParams, offMsg), 0, nullptr, 0},
};

// The shear matrix must start as the identity, because Update writes only the selected rows and
// the rest have to leave their axes unchanged.
MeshShearingComponent::MeshShearingComponent(u32 name, ComponentContainer* owner, const void* params)
    : Component(name, owner) {
  kParams.Copy(&mParams, params);
  Mtx_EulerY(&mShearMtx, 0.0f);
  mRenderMtx = mShearMtx;
  if (owner != nullptr) mRenderMtx = owner->mWorld;
}

MeshShearingComponent::~MeshShearingComponent() {
  MeshEntry_Release(mpMesh);
  mpMesh = nullptr;
}

void MeshShearingComponent::LoadParams(const ComponentHeader* items, int existed) {
  kParams.Load(&mParams, this, items, existed);
}

void MeshShearingComponent::Init() {
  if (GetOwner() == nullptr) return;
  const f32 amplitude = mParams.amplitude, damping = mParams.damping, frequency = mParams.frequency;
  const char* why = nullptr;
  // The finite test comes first because a NaN makes both comparisons below false and would pass
  // them.
  if (!std::isfinite(amplitude) || !std::isfinite(damping) || !std::isfinite(frequency))
    why = "amplitude, damping and frequency must be finite";
  else if (damping < 0.0f)
    why = "a negative damping grows the shear for ever";
  else if (std::fabs(amplitude) > 10.0f)
    why = "an amplitude beyond 10 tears the mesh apart";
  if (why != nullptr) {
    OSReport("MeshShearingComponent %08X of container %u: %s (amplitude %g, damping %g, frequency %g); it never wobbles\n",
             GetName(), GetOwner()->mvId, why, static_cast<double>(amplitude), static_cast<double>(damping),
             static_cast<double>(frequency));
    mRefused = true;
  }
  // Reached after a refusal too, so the mesh is still taken; one already held is kept, not
  // referenced twice.
  if (mpMesh != nullptr) return;
  u32 name = mParams.meshName;
  if (name == 0) name = MeshEntry_InstanceMeshName(GetOwner()->GetRomInstance());
  if (name != 0) mpMesh = MeshEntry_Create(name);
}

// The sine makes the shear 0 at t = 0, so the wobble begins without a jump. With amplitude 2,
// damping 1 and a frequency of pi/2, t = 1 gives 2 * e^-0.5 * 1, about 1.21. A damping of 0 never
// settles and swings until it is stopped.
f32 MeshShearingComponent::ShearAt(f32 t) const {
  return mParams.amplitude * std::exp(-0.5f * mParams.damping * t) * std::sin(mParams.frequency * t);
}

// While the wobble is on, a further start only sets the time back to 0, so the shear begins again
// from zero at full strength.
void MeshShearingComponent::Start() {
  if (mRefused) return;
  if (!IsOn()) {
    mFlags |= kWanted;
    mStartWord = 0;
  }
  mTime = 0.0f;
}

// Clearing both bits also cancels a start that no Update has picked up yet.
void MeshShearingComponent::Stop() { mFlags &= ~(kOn | kWanted); }

// Traced through the flags: Start leaves kWanted (2), the next Update makes that kOn (1) and then
// 3, and each later one goes from 3 to 1 and back to 3. After Stop they are 0 and the mesh returns
// to rest.
void MeshShearingComponent::Update(float dt) {
  Component::Update(dt);
  // A start takes effect at the update after it; an on state carries itself on.
  mFlags = (mFlags & ~(kOn | kWanted)) | ((mFlags & kWanted) != 0 ? kOn : 0u);
  if (!IsOn()) {
    // At rest the mesh stands unsheared where its object is.
    mRenderMtx = GetOwner()->mWorld;
    return;
  }
  mFlags |= kWanted;
  // Without a mesh the time stands still.
  if (mpMesh == nullptr) return;
  mTime += dt;
  const f32 shear = ShearAt(mTime);
  // Rows not selected keep what they held.
  if (mParams.shearXByZ != 0) {
    // Points multiply from the left as rows, so row 2 is scaled by z and its first element adds
    // shear * z to x. A shear of 0.5 moves a point at z = 2 by 1 along x. The rows below do the
    // same for y by x and z by y.
    mShearMtx.m[2][0] = shear;
    mShearMtx.m[2][1] = 0.0f;
    mShearMtx.m[2][2] = 1.0f;
    mShearMtx.m[2][3] = 0.0f;
  }
  if (mParams.shearYByX != 0) {
    mShearMtx.m[0][0] = 1.0f;
    mShearMtx.m[0][1] = shear;
    mShearMtx.m[0][2] = 0.0f;
    mShearMtx.m[0][3] = 0.0f;
  }
  if (mParams.shearZByY != 0) {
    mShearMtx.m[1][0] = 0.0f;
    mShearMtx.m[1][1] = 1.0f;
    mShearMtx.m[1][2] = shear;
    mShearMtx.m[1][3] = 0.0f;
  }
  // The shear is on the left, so it acts along the object's own axes before the world matrix turns
  // and places the mesh.
  PSMTX44Concat(mShearMtx.m, GetOwner()->mWorld.m, mRenderMtx.m);
}

void MeshShearingComponent::Message(u32 msg) {
  if (msg == 0) return;
  if (msg == mParams.onMsg) Start();
  else if (msg == mParams.offMsg) Stop();
}

int MeshShearingComponent::Render(int mode) {
  if (mode == 0) {
    MeshEntry_RenderNow(mpMesh, &mRenderMtx);
    return 1;
  }
  if (mpMesh == nullptr) return 0;
  const int cull = MeshEntry_Cull(mpMesh, &GetOwner()->mWorld);
  if (cull != 1 && cull != 2) return cull;
  const V_t at = GetOwner()->GetWorldPosition();
  RenderObj_AddCB(RENDERBIN_PERSONS, cull == 1 ? 1u : 0u, RenderInternal, this, &at);
  return cull;
}

// Uses the render matrix as it stands when the bin is drawn.
void MeshShearingComponent::RenderInternal(void* c) {
  auto* self = static_cast<MeshShearingComponent*>(c);
  MeshEntry_RenderNow(self->mpMesh, &self->mRenderMtx);
}

// Only the on state is stored, so a restored wobble starts over from time 0.
const void* MeshShearingComponent::PersistenceLoad(const void* p) {
  be_u32 word;
  std::memcpy(&word, p, sizeof word);
  if (word != 0u) Start();
  else Stop();
  return static_cast<const u8*>(p) + sizeof word;
}

void* MeshShearingComponent::PersistenceSave(void* p) {
  const be_u32 word(IsOn() ? 1u : 0u);
  std::memcpy(p, &word, sizeof word);
  return static_cast<u8*>(p) + sizeof word;
}

void MeshShearingComponent::PersistenceReset() {
  if (mParams.isActive != 0) Start();
  else Stop();
}

template class ComponentFactoryOf<MeshShearingComponent>;
