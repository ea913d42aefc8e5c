/*
 * Runs a wave that spreads from a start radius to an end radius, growing a flat-scaled mesh and a
 * trigger's radius with it. Init works out the duration; firing resets the time and radius and
 * turns the trigger on, Update advances both, and cancelling or running out turns the trigger off.
 * Render derives the mesh scale from the elapsed time, while the damage test uses the radius. The
 * trigger may be missing, in which case the wave still runs and draws.
 */
#include <algorithm>
#include <cmath>
#include <cstring>

#include "entity/componentcontainer.h"
#include "host/os.h"
#include "physics/triggercomponent.h"
#include "render/components/meshentry.h"
#include "render/components/shockwavecomponent.h"
#include "render/gl/gl.h"
#include "render/rendermgr.h"

static_assert(MeshShockwaveComponent::kType == 0x7FB6A6E3u);

namespace {

// The mesh type tells its trigger with the ids of its own messages.
constexpr u32 kTriggerStartMsg = 0x8541406C;
constexpr u32 kTriggerStopMsg = 0xF7BE9018;

}  // namespace

const ComponentStructDescEntry aMeshShockwaveComponentDesc[10] = {
    ComponentField("isActive", FieldWord, offsetof(MeshShockwaveParams, isActive)),
    ComponentKeyField(0x8541406C, FieldWord, offsetof(MeshShockwaveParams, onMsg)),
    ComponentKeyField(0xF7BE9018, FieldWord, offsetof(MeshShockwaveParams, offMsg)),
    ComponentField("height", FieldFloat, offsetof(MeshShockwaveParams, height)),
    ComponentKeyField(0x700F6884, FieldFloat, offsetof(MeshShockwaveParams, waveSpeed)),
    ComponentField("damage", FieldFloat, offsetof(MeshShockwaveParams, damage)),
    ComponentKeyField(0xF11B4790, FieldFloat, offsetof(MeshShockwaveParams, startRadius)),
    ComponentKeyField(0xE060A616, FieldFloat, offsetof(MeshShockwaveParams, endRadius)),
    ComponentField("fadetime", FieldFloat, offsetof(MeshShockwaveParams, fadeTime)),
    ComponentField("innerradius", FieldFloat, offsetof(MeshShockwaveParams, bandWidth)),
};

MeshShockwaveComponent::MeshShockwaveComponent(u32 name, ComponentContainer* owner, const void* params)
    : Component(name, owner) {
  kParams.Copy(&mParams, params);
  Mtx_EulerY(&mRenderMtx, 0.0f);
}

// Only the mesh entry is given back; the trigger pointer is not released here.
MeshShockwaveComponent::~MeshShockwaveComponent() {
  MeshEntry_Release(mpMesh);
  mpMesh = nullptr;
}

void MeshShockwaveComponent::LoadParams(const ComponentHeader* items, int existed) {
  kParams.Load(&mParams, this, items, existed);
}

void MeshShockwaveComponent::Init() {
  mOn = 0;
  if (GetOwner() == nullptr) return;
  mpTrigger = Shockwave_TagTrigger(GetOwner());
  // A start of 1, an end of 11 and a speed of 5 give a range of 10 and a duration of 2 seconds. An
  // end below the start gives a negative duration, which never fires, just like the -1 set for a
  // speed that is not positive.
  mRange = mParams.endRadius - mParams.startRadius;
  const f32 speed = mParams.waveSpeed;
  if (speed > 0.0f) {
    mDuration = mRange / speed;
  } else {
    OSReport("MeshShockwaveComponent %08X of container %u: a wave speed of %g never ends; it never fires\n", GetName(),
             GetOwner()->mvId, static_cast<double>(speed));
    mDuration = -1.0f;
  }
  if (mpMesh == nullptr) {
    const u32 name = MeshEntry_InstanceMeshName(GetOwner()->GetRomInstance());
    if (name != 0) mpMesh = MeshEntry_Create(name);
  }
}

// Firing during a running wave starts it over from the start radius. Init must have run first,
// since it sets the duration and the trigger.
void MeshShockwaveComponent::FireShockwave() {
  if (mDuration < 0.0f) return;
  if (mpTrigger != nullptr) mpTrigger->Message(kTriggerStartMsg);
  mRenderMtx = GetOwner()->mLocal;
  if (mpTrigger != nullptr) mpTrigger->TurnOn();
  mTime = 0.0f;
  mRadius = mParams.startRadius;
  mOn = 1;
}

// The radius is brought to 0 before the trigger is turned off, so no old size is left in it.
// Update ends a finished wave with the same steps.
void MeshShockwaveComponent::CancelShockwave() {
  if (mpTrigger != nullptr) mpTrigger->Message(kTriggerStopMsg);
  mRadius = 0.0f;
  Shockwave_SetTriggerRadius(mpTrigger, 0.0f);
  if (mpTrigger != nullptr) mpTrigger->TurnOff();
  mOn = 0;
}

void MeshShockwaveComponent::Update(float dt) {
  if (mOn == 0) return;
  Component::Update(dt);
  mTime += dt;
  mRadius += mParams.waveSpeed * dt;
  // With start 1, speed 5, duration 2 and a dt of 0.5, the trigger gets 3.5, 6 and 8.5; the fourth
  // update reaches time 2, which is no longer below the duration, and ends the wave.
  if (mTime < mDuration) {
    Shockwave_SetTriggerRadius(mpTrigger, mRadius);
    return;
  }
  if (mpTrigger != nullptr) mpTrigger->Message(kTriggerStopMsg);
  mRadius = 0.0f;
  Shockwave_SetTriggerRadius(mpTrigger, 0.0f);
  if (mpTrigger != nullptr) mpTrigger->TurnOff();
  mOn = 0;
}

// The region is a ring measured on the ground plane, with the height limiting it only from above.
// With start radius 1, band 2 and radius 6 the inner edge is 4, so a point 5 away is hit and one 3
// away is not. At radius 2 the inner edge stays at 1, because it never falls below the start
// radius. Points exactly on an edge are outside.
int MeshShockwaveComponent::InDamageRegion(const V_t* p) const {
  if (mOn == 0) return 0;
  const V_t at = GetOwner()->GetWorldPosition();
  const V_t d{p->x - at.x, p->y - at.y, p->z - at.z};
  const f32 r = std::sqrt(d.x * d.x + d.z * d.z);
  const f32 inner = std::max(mRadius - static_cast<f32>(mParams.bandWidth), static_cast<f32>(mParams.startRadius));
  return r < mParams.endRadius && inner < r && r < mRadius && d.y < mParams.height ? 1 : 0;
}

// Full alpha until the time left drops to the fade time, then a straight fall to 0. With a
// duration of 2 and a fade of 0.5, time 1.75 leaves 0.25 and gives 0.5. The test on fade avoids a
// division by zero.
f32 MeshShockwaveComponent::Alpha() const {
  const f32 left = mDuration - mTime, fade = mParams.fadeTime;
  if (left > fade) return 1.0f;
  return fade > 0.0f ? std::max(left, 0.0f) / fade : 0.0f;
}

int MeshShockwaveComponent::Render(int mode) {
  if (mode == 0) {
    RenderInternal(this);
    return 1;
  }
  // Grows from 0 to 1 over the wave, so time 0.5 of 2 gives 0.25. Only x and z are scaled; the
  // mesh keeps its height. A duration that is not positive gives 1 instead of being divided by.
  const f32 s = mDuration > 0.0f ? mTime / mDuration : 1.0f;
  Mtx_t scale;
  Mtx_EulerY(&scale, 0.0f);
  scale.m[0][0] = s;
  scale.m[2][2] = s;
  // Built before the early return, so the matrix follows the owner even while no wave runs. The
  // scale on the left acts about the object's own origin.
  PSMTX44Concat(scale.m, GetOwner()->mWorld.m, mRenderMtx.m);
  if (mOn == 0 || mpMesh == nullptr) return 0;
  const int cull = MeshEntry_Cull(mpMesh, &mRenderMtx);
  if (cull == 1 || cull == 2) {
    const Mtx_t& local = GetOwner()->mLocal;
    const V_t at{local.m[3][0], local.m[3][1], local.m[3][2]};
    RenderObj_AddCB(RENDERBIN_TRANSLUCENT, cull == 1 ? 1u : 0u, RenderInternal, this, &at);
  }
  return cull;
}

void MeshShockwaveComponent::RenderInternal(void* arg) {
  auto* c = static_cast<MeshShockwaveComponent*>(arg);
  glDisable(GL_BLEND);
  glForceFixedAlphaEXT(c->Alpha());
  MeshEntry_RenderNow(c->mpMesh, &c->mRenderMtx);
  // Set back to -1 so that the wave's alpha does not stay in force for later draws.
  glForceFixedAlphaEXT(-1.0f);
}

void MeshShockwaveComponent::Message(u32 msg) {
  if (msg == 0) return;
  if (msg == mParams.onMsg) {
    FireShockwave();
  } else if (msg == mParams.offMsg) {
    CancelShockwave();
  }
}

const void* MeshShockwaveComponent::PersistenceLoad(const void* p) {
  be_u32 word;
  std::memcpy(&word, p, sizeof word);
  mOn = word != 0u ? 1 : 0;
  return static_cast<const u8*>(p) + sizeof word;
}

// Stores only whether a wave is running, not its time or radius.
void* MeshShockwaveComponent::PersistenceSave(void* p) {
  const be_u32 word(mOn);
  std::memcpy(p, &word, sizeof word);
  return static_cast<u8*>(p) + sizeof word;
}

void MeshShockwaveComponent::PersistenceReset() {
  if (mParams.isActive != 0) FireShockwave();
}

template class ComponentFactoryOf<MeshShockwaveComponent>;
