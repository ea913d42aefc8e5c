/*
 * Plays a list of meshes as a flip-book at the owner's place. Init resolves the frame list and
 * picks a random roll; from then on Update turns kWanted, which Start sets, into kRunning and
 * steps mFrame. Update also decides kCulled, which Queue reads, so queued drawing relies on Update
 * having run. Queue puts RenderCB in the translucent bin, and RenderCB picks the frame when it is
 * called. Messages and the persistence calls steer the animation through Start and Stop.
 */
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "core/db.h"
#include "core/snipgeom.h"
#include "entity/componentcontainer.h"
#include "host/os.h"
#include "render/components/mesheffectcomponents.h"
#include "render/core/mesh3d.h"
#include "render/core/nimbra.h"
#include "render/gl/gl.h"
#include "render/rendermgr.h"

static_assert(MeshAnimComponent::kType == 0x9559F1E5u);

const ComponentStructDescEntry aMeshAnimComponentStructDesc[7] = {
    ComponentField("isActive", FieldWord, offsetof(MeshAnimParams, isActive)),
    ComponentStructDescEntry{0x8541406C, FieldWord, offsetof(MeshAnimParams, onMsg), 0, nullptr, 0},
    ComponentStructDescEntry{0xF7BE9018, FieldWord, offsetof(MeshAnimParams, offMsg), 0, nullptr, 0},
    ComponentStructDescEntry{0xB63A6DA6, FieldList, offsetof(MeshAnimParams, frameList), 0, nullptr, 0},
    ComponentStructDescEntry{0xD4538CAC, FieldFloat, offsetof(MeshAnimParams, frameTime), 0, nullptr, 0},
    ComponentField("wobble", FieldFloat, offsetof(MeshAnimParams, wobble)),
    ComponentStructDescEntry{0xC806A61B, FieldWord, offsetof(MeshAnimParams, loop), 0, nullptr, 0},
};

MeshAnimComponent::MeshAnimComponent(u32 name, ComponentContainer* owner, const void* params)
    : Component(name, owner) {
  kParams.Copy(&mParams, params);
  Mtx_EulerY(&mRenderMtx, 0.0f);
  Mtx_EulerY(&mRollMtx, 0.0f);
}

void MeshAnimComponent::LoadParams(const ComponentHeader* items, int existed) {
  kParams.Load(&mParams, this, items, existed);
}

void MeshAnimComponent::Init() {
  if (GetOwner() == nullptr) return;
  // A NaN or infinite wobble would spread through the roll into the render matrix, so it counts as
  // no wobble.
  const f32 wobble = std::isfinite(mParams.wobble.get()) ? static_cast<f32>(mParams.wobble) : 0.0f;
  // The random term runs from -50 to 50, so the roll stays within plus or minus wobble: wobble 0.1
  // with a remainder of 75 gives 0.1 * 0.02 * 25 = 0.05.
  const f32 roll = wobble * 0.02f * static_cast<f32>(std::rand() % 101 - 50);
  Mtx_EulerZ(&mRollMtx, roll);
  PSMTX44Concat(mRollMtx.m, GetOwner()->mWorld.m, mRenderMtx.m);
  // Cleared before the list is read, so a component without a list has no frame to draw.
  mFrameCount = 0;
  const ComponentListHeader* list = mParams.frameList.get();
  if (list == nullptr) return;
  const u32 count = list->count;
  if (count > kMaxFrames) {
    OSReport("MeshAnimComponent %08X of container %u: %u frames, only the first %u are shown\n", GetName(),
             GetOwner()->mvId, count, kMaxFrames);
  }
  mFrameCount = count < kMaxFrames ? count : kMaxFrames;
  if (const f32 frameTime = mParams.frameTime; !(std::isfinite(frameTime) && frameTime > 0.0f)) {
    OSReport("MeshAnimComponent %08X of container %u: a frame time of %g s never advances; it shows its first frame\n",
             GetName(), GetOwner()->mvId, static_cast<double>(frameTime));
  }
  // A null entry keeps its place and its time in the flip-book; Update and RenderCB test for it.
  for (u32 i = 0; i < mFrameCount; ++i) mFrames[i] = DB_GetMesh3d(list->Word(i));
}

// A loop that is already on keeps its place. A one-shot animation starts again from its first
// frame, even in the middle of a run.
void MeshAnimComponent::Start() {
  if (IsOn() && mParams.loop != 0) return;
  mAnimFlags |= kWanted;
  mFrame = 0;
  mFrameTimer = 0.0f;
}

void MeshAnimComponent::Stop() { mAnimFlags &= static_cast<u8>(~(kRunning | kWanted)); }

void MeshAnimComponent::Update(float dt) {
  Component::Update(dt);
  bool running = (mAnimFlags & kWanted) != 0;
  // The request is used up here and set again below while frames remain, so a Stop between two
  // updates ends the run at the next one.
  mAnimFlags &= static_cast<u8>(~kWanted);
  if (!running) {
    mAnimFlags &= static_cast<u8>(~kRunning);
    return;
  }
  // Culled until proven visible: an index past the end or a null frame leaves the flag set, and
  // Queue then adds nothing.
  mAnimFlags |= kCulled;
  if (mFrame < mFrameCount && mFrames[mFrame] != nullptr) {
    const Mesh3dData* data = mFrames[mFrame]->meshData.get();
    const Sphere s{V_t{mRenderMtx.m[3][0], mRenderMtx.m[3][1], mRenderMtx.m[3][2]}, data != nullptr ? static_cast<f32>(data->radius) : 0.0f};
    if (Frustum_x_Sphere(&Nimbra_ScreenFrustum, &s) != FRUSTUM_OUTSIDE) mAnimFlags &= static_cast<u8>(~kCulled);
  }
  if (GetOwner()->IsMovable() != 0) PSMTX44Concat(mRollMtx.m, GetOwner()->mWorld.m, mRenderMtx.m);
  // Frames advance before dt is added, so the first update after Start shows frame 0. With a frame
  // time of 0.1, an Update(0.25) leaves frame 0 and the next call moves on to frame 2.
  if (!AdvanceFrames(mParams.frameTime)) running = false;
  mAnimFlags = static_cast<u8>(running ? mAnimFlags | kWanted | kRunning : mAnimFlags & ~kRunning);
  mFrameTimer += dt;
}

bool MeshAnimComponent::AdvanceFrames(f32 frameTime) {
  // A frame time that is not a positive number would advance for ever: the
  // flip-book shows the frame it is on.
  if (!(std::isfinite(frameTime) && frameTime > 0.0f)) return true;
  // Whole cycles of a loop bring it back to the frame it is on: they are
  // taken at once, so a long update or a tiny frame time from data costs
  // at most one cycle of frames (and a float timer far above the frame time
  // could not be counted down one frame at a time).
  if (mParams.loop != 0 && mFrameCount > 0) {
    // With 4 frames of 0.1 s and a timer of 0.95, the cycle is 0.4 and fmod leaves 0.15: one step
    // below, not nine.
    const f32 cycle = frameTime * static_cast<f32>(mFrameCount);
    if (mFrameTimer >= cycle) mFrameTimer = std::fmod(mFrameTimer, cycle);
  }
  for (u32 steps = 0; mFrameTimer >= frameTime && steps <= mFrameCount; ++steps) {
    ++mFrame;
    mFrameTimer -= frameTime;
    if (mFrame < mFrameCount) continue;
    if (mParams.loop == 0 || mFrameCount == 0) return false;
    mFrame = 0;
  }
  return true;
}

int MeshAnimComponent::Queue(u32 flags) {
  if ((mAnimFlags & kCulled) != 0) return 0;
  const V_t at = GetOwner()->GetWorldPosition();
  RenderObj_AddCB(RENDERBIN_TRANSLUCENT, flags, RenderCB, this, &at);
  return 2;
}

int MeshAnimComponent::Render(int mode) {
  if (mode != 0) return Queue(0);
  RenderCB(this);
  return 1;
}

int MeshAnimComponent::RenderFinishingMove() { return Queue(RENDEROBJ_FLAG_FINISH_MOVE_ONLY); }

void MeshAnimComponent::RenderCB(void* arg) {
  const auto* c = static_cast<MeshAnimComponent*>(arg);
  // Queue tests neither of these, and the state may have changed between queueing and drawing. A
  // finished one-shot has mFrame equal to mFrameCount.
  if (!c->IsOn() || c->mFrame >= c->mFrameCount) return;
  const u8 fog = glIsEnabled(GL_FOG);
  if (fog != 0) glDisable(GL_FOG);
  glPushMultMatrixf(&c->mRenderMtx.m[0][0]);
  if (Mesh3d* mesh = c->mFrames[c->mFrame]) Mesh3d_Render(mesh);
  glPopMatrix();
  if (fog != 0) glEnable(GL_FOG);
}

void MeshAnimComponent::Message(u32 msg) {
  // Zero stands for no message; without this test it would match an onMsg or offMsg left at 0.
  if (msg == 0) return;
  if (msg == mParams.onMsg) {
    Start();
  } else if (msg == mParams.offMsg) {
    Stop();
  }
}

const void* MeshAnimComponent::PersistenceLoad(const void* p) {
  be_u32 word;
  std::memcpy(&word, p, sizeof word);
  if (word != 0u) {
    Start();
  } else {
    Stop();
  }
  return static_cast<const u8*>(p) + sizeof word;
}

// The frame and its timer are not saved, so a restored animation that was not already looping
// starts at frame 0.
void* MeshAnimComponent::PersistenceSave(void* p) {
  const be_u32 word(IsOn() ? 1u : 0u);
  std::memcpy(p, &word, sizeof word);
  return static_cast<u8*>(p) + sizeof word;
}

void MeshAnimComponent::PersistenceReset() {
  if (mParams.isActive != 0) {
    Start();
  } else {
    Stop();
  }
}

template class ComponentFactoryOf<MeshAnimComponent>;
