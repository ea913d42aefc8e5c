/*
 * Draws a mesh at its owner's world matrix, with optional lighting, fading and shadow receiving.
 * Init picks the mesh and render bin; once the mesh is loaded, Update calls SetUp, which makes the
 * light state and may override the bin. Messages and persistence set the visible flag and the fade
 * state, Update counts fades down, and Render turns all of this into queue entries whose callbacks
 * draw later. The factory updates waiting components until their mesh is loaded, then moves them
 * to an active list or to a parked list that it does not update.
 */
#include "render/components/meshcomponent.h"

#include <algorithm>
#include <cstring>
#include <iterator>

#include "entity/archetypes.h"
#include "entity/componentcontainer.h"
#include "render/components/meshentry.h"
#include "render/core/mesh3d.h"
#include "render/core/shadowmap.h"
#include "render/gl/gl.h"
#include "render/lightmgr.h"
#include "render/lightstate.h"
#include "render/rendermgr.h"

static_assert(MeshComponent::kType == 0xE16F3A56u);

MeshComponentFactory MeshComponentFactory::mFactory;
MeshComponentFactory* MeshComponentFactory::mpFactory = &MeshComponentFactory::mFactory;
// While this is null the game counts as not locked, and DrawNowLit uses the lights.
MeshComponent::GameLockQuery MeshComponent::spIsGameLocked = nullptr;

const ComponentStructDescEntry aMeshComponentStructDesc[15] = {
    ComponentField("isActive", FieldWord, offsetof(MeshParams, isActive)),
    ComponentKeyField(0x750F694A, FieldWord, offsetof(MeshParams, createMsg)),
    ComponentKeyField(0xA3911CA7, FieldWord, offsetof(MeshParams, destroyMsg)),
    ComponentField("MeshName", FieldWord, offsetof(MeshParams, meshName)),
    ComponentKeyField(0x0597DE41, FieldWord, offsetof(MeshParams, fadeOutMsg)),
    ComponentKeyField(0x3FE4F6D6, FieldWord, offsetof(MeshParams, fadeOutDoneMsg)),
    ComponentKeyField(0x5E0393BD, FieldFloat, offsetof(MeshParams, fadeOutTime)),
    ComponentKeyField(0xE43374CD, FieldFloat, offsetof(MeshParams, fadedAlpha)),
    ComponentKeyField(0x2E2F2266, FieldWord, offsetof(MeshParams, autoFadeOut)),
    ComponentKeyField(0xCE2C3D39, FieldWord, offsetof(MeshParams, fadeInMsg)),
    ComponentKeyField(0xE5B40266, FieldWord, offsetof(MeshParams, fadeInDoneMsg)),
    ComponentKeyField(0xF465B2B5, FieldFloat, offsetof(MeshParams, fadeInTime)),
    ComponentKeyField(0x6E3BE7FD, FieldWord, offsetof(MeshParams, autoFadeIn)),
    ComponentKeyField(0x2D393803, FieldWord, offsetof(MeshParams, renderBinName)),
    ComponentKeyField(0x9E7E4E69, FieldWord, offsetof(MeshParams, noShadow)),
};

namespace {

// One row of the bin table: the hashed name from the parameters, the bin it selects and the flags
// added to each queue entry. Two rows share bin 6 and differ in their flags alone.
struct BinName {
  u32 name;
  s8 bin;
  u8 renderFlags;
};

// renderBinName: the bins meshes may name; any other name takes the default
// path (bin 6, or bin 11 for translucent meshes).
constexpr BinName kBinNames[] = {
    {0x30CF19B2, 3, 0},
    {Halvoran::Crc32("ground").Value(), 4, 0},
    {0x4EF0C5B0, 5, 0},
    {0xC84A24A7, 7, 0},
    {Halvoran::Crc32("alpha").Value(), 11, 0},
    {0xB762D672, 12, 0},
    {0x491864D6, 6, RENDEROBJ_FLAG_FINISH_MOVE_ONLY},
    {0xF265D3CF, 6, RENDEROBJ_FLAG_DEATH_SEQUENCE},
};
// Ties the two readable names to the hashes expected in data, so a change to Crc32 breaks the
// build and not the bin lookup.
static_assert(Halvoran::Crc32("ground").Value() == 0xA7FF8368u && Halvoran::Crc32("alpha").Value() == 0xD0E0396Au);

// Textures whose meshes draw with the overlay, without depth.
constexpr u32 kOverlayTextures[] = {0xFE0582A1, 0xCA163D83, 0xF7761433, 0x4556C823};
constexpr s8 kOverlayBin = 15;

// The part of a fade still to run: timer / time, 0 for a time that is not
// positive (such a fade is over at once).
f32 Remaining(f32 timer, f32 time) { return time > 0.0f ? timer / time : 0.0f; }

void RenderIntCB(void* c) { MeshComponent::RenderInt(static_cast<MeshComponent*>(c)); }
void RenderIntFadeCB(void* c) { MeshComponent::RenderIntFade(static_cast<MeshComponent*>(c)); }

// List members have a predecessor, since each list begins with a head component that is not a
// member itself. That is why no head pointer needs updating here.
void Unlink(Component* c) {
  if (c->mpPrev != nullptr) c->mpPrev->mpNext = c->mpNext;
  if (c->mpNext != nullptr) c->mpNext->mpPrev = c->mpPrev;
  c->mpPrev = c->mpNext = nullptr;
}

// Overwrites both links of c, so c must be unlinked from its old list first; otherwise its old
// neighbours would still point at it.
void PushFront(Component* head, Component* c) {
  c->mpPrev = head;
  c->mpNext = head->mpNext;
  if (head->mpNext != nullptr) head->mpNext->mpPrev = c;
  head->mpNext = c;
}

}  // namespace

// ---- component ----

MeshComponent::MeshComponent(u32 name, ComponentContainer* owner, const void* params) : Component(name, owner) {
  // A given block must be a whole MeshParams, as it is copied byte for byte. Without one, all
  // parameters are zero, which means no messages, no fades and no named bin.
  if (params != nullptr) {
    std::memcpy(static_cast<void*>(&mParams), params, sizeof mParams);
  } else {
    std::memset(static_cast<void*>(&mParams), 0, sizeof mParams);
  }
}

MeshComponent::~MeshComponent() {
  // The light state was made from the mesh's data, so it goes before the mesh entry is released.
  LightMgr::DeleteLightState(mpLightState);
  mpLightState = nullptr;
  MeshEntry_Release(mpMesh);
  mpMesh = nullptr;
}

void MeshComponent::LoadParams(const ComponentHeader* items, int existed) {
  // The block is the component's own: what it held stays under the items.
  mFlags = static_cast<u8>((mFlags | MESHCOMP_FLAG_OWNS_PARAMS) & ~MESHCOMP_FLAG_SET_UP);
  Component_InitStruct(&mParams, items, static_cast<unsigned>(std::size(aMeshComponentStructDesc)),
                       aMeshComponentStructDesc, static_cast<int>(GetName()),
                       GetOwner() ? static_cast<int>(GetOwner()->mvId) : 0, existed);
}

void MeshComponent::Init() {
  u32 name = mParams.meshName;
  if (name == 0 && GetOwner() != nullptr) name = MeshEntry_InstanceMeshName(GetOwner()->GetRomInstance());
  if (name != 0 && mpMesh == nullptr) mpMesh = MeshEntry_Create(name);
  // Bin 0 means that no bin was named; Render then chooses one itself. SetUp runs later and can
  // still replace the value found here.
  mRenderBin = 0;
  mRenderFlags = 0;
  const u32 binName = mParams.renderBinName;
  for (const BinName& b : kBinNames) {
    if (b.name != binName || binName == 0) continue;
    mRenderBin = b.bin;
    mRenderFlags = b.renderFlags;
    break;
  }
}

const Mtx_t* MeshComponent::WorldMatrix() const { return &GetOwner()->mWorld; }

const Mesh3dData* MeshComponent::MeshData() const {
  const Mesh3d* mesh = MeshEntry_Mesh(mpMesh);
  return mesh != nullptr ? mesh->meshData.get() : nullptr;
}

bool MeshComponent::IsTranslucent() const {
  const Mesh3dData* data = MeshData();
  return data != nullptr && (data->flags & MESH3DDATA_FLAG_TRANSLUCENT) != 0;
}

bool MeshComponent::IsLoaded() const { return MeshEntry_IsLoaded(mpMesh); }

void MeshComponent::SetUp() {
  // Set before the data is tested, so a loaded entry without mesh data is not tried again on each
  // update.
  mFlags |= MESHCOMP_FLAG_SET_UP;
  Mesh3d* mesh = MeshEntry_Mesh(mpMesh);
  Mesh3dData* data = mesh != nullptr ? mesh->meshData.get() : nullptr;
  if (data == nullptr) return;
  // Meshes without normals get no light state, and a null mpLightState is what sends them down the
  // unlit paths in Render and the callbacks.
  if (Mesh3d_hasNormals(mesh)) {
    const V_t at = GetOwner()->GetWorldPosition();
    const f32 dataRadius = data->radius;
    // The radius is held between 0.5 and 10: 0.2 becomes 0.5, 3 stays 3 and 25 becomes 10.
    const f32 radius = dataRadius > 0.5f ? std::min(dataRadius, 10.0f) : 0.5f;  // 0.5 for no number too
    mpLightState = LightMgr::NewLightState(GetOwner()->IsMovable(), &at, radius, data);
  }
  if (data->numGroups > 0) {
    Mesh3dGrp& first = data->groups.get()[0];
    // The first group's texture alone decides. The flag is written into the mesh data itself and
    // not into this component, while the bin belongs to the component and replaces one named in
    // the parameters.
    const u32 texture = first.texture;
    if (std::find(std::begin(kOverlayTextures), std::end(kOverlayTextures), texture) != std::end(kOverlayTextures)) {
      first.flags = first.flags | MESH3DGRP_FLAG_NO_DEPTH;
      mRenderBin = kOverlayBin;
    }
  }
}

void MeshComponent::Update(float dt) {
  Component::Update(dt);
  // The mesh may finish loading some time after Init, so this is asked on each update until SetUp
  // has run.
  if ((mFlags & MESHCOMP_FLAG_SET_UP) == 0 && IsLoaded()) SetUp();
  if (mpLightState != nullptr) mpLightState->Update(WorldMatrix(), dt);
  if (mFadeState == MESHFADE_OUT) {
    mFadeTimer -= dt;
    if (mFadeTimer <= 0.0f) {
      mFadeTimer = 0.0f;
      // A fade to nothing ends as a hidden mesh with no fade state. A fade to a positive alpha
      // stays in HELD, so that Render keeps using the fade callback.
      if (mParams.fadedAlpha <= 0.0f) {
        mFadeState = MESHFADE_NONE;
        mFlags &= static_cast<u8>(~MESHCOMP_FLAG_VISIBLE);
      } else {
        mFadeState = MESHFADE_HELD;
      }
      // Sent after the state is settled, so a fade started in response to the message is not
      // overwritten here.
      if (mParams.fadeOutDoneMsg != 0) GetOwner()->SendMsg(mParams.fadeOutDoneMsg, 0);
    }
  } else if (mFadeState == MESHFADE_IN) {
    mFadeTimer -= dt;
    if (mFadeTimer <= 0.0f) {
      mFadeTimer = 0.0f;
      mFadeState = MESHFADE_NONE;
      if (mParams.fadeInDoneMsg != 0) GetOwner()->SendMsg(mParams.fadeInDoneMsg, 0);
    }
  }
}

// A fade-out during a fade-in starts from the alpha the fade-in reached, and
// the other way round; a fade already running in the same direction goes on.
void MeshComponent::StartFadeOut() {
  // The order of the arguments matters: std::max returns its first one when the comparison fails,
  // so a NaN time becomes 0 just as a negative one does.
  const f32 time = std::max(0.0f, static_cast<f32>(mParams.fadeOutTime));
  if (mFadeState == MESHFADE_OUT) return;
  if (mFadeState == MESHFADE_IN && mFadeTimer > 0.0f) {
    // Example: a 2 s fade-in with 0.5 s left has 0.25 remaining, so a 4 s fade-out starts at 4 *
    // 0.75 = 3 s. With a fadedAlpha of 0 both give an alpha of 0.75, and the change of direction
    // does not show.
    mFadeTimer = time * (1.0f - Remaining(mFadeTimer, mParams.fadeInTime));
  } else {
    mFadeTimer = time;
  }
  mFadeState = MESHFADE_OUT;
}

void MeshComponent::StartFadeIn() {
  const f32 time = std::max(0.0f, static_cast<f32>(mParams.fadeInTime));
  if (mFadeState == MESHFADE_IN) return;
  if (mFadeState == MESHFADE_OUT && mFadeTimer > 0.0f) {
    mFadeTimer = time * (1.0f - Remaining(mFadeTimer, mParams.fadeOutTime));
  } else {
    mFadeTimer = time;
  }
  mFadeState = MESHFADE_IN;
}

// If both options are set, fading out wins.
void MeshComponent::AutoFade() {
  if (mParams.autoFadeOut != 0) {
    StartFadeOut();
  } else if (mParams.autoFadeIn != 0) {
    StartFadeIn();
  }
}

void MeshComponent::Message(u32 msg) {
  if (msg == 0) return;
  if (msg == mParams.createMsg) {
    // The old fade is dropped before AutoFade, because StartFadeOut and StartFadeIn would
    // otherwise carry on from it and not begin afresh.
    mFadeState = MESHFADE_NONE;
    mFlags |= MESHCOMP_FLAG_VISIBLE;
    mFadeTimer = 0.0f;
    AutoFade();
  } else if (msg == mParams.destroyMsg) {
    mFlags &= static_cast<u8>(~MESHCOMP_FLAG_VISIBLE);
  }
  // Tested apart from the chain above, so the message that creates the mesh can also start a fade.
  if (msg == mParams.fadeOutMsg) StartFadeOut();
  if (msg == mParams.fadeInMsg) StartFadeIn();
}

f32 MeshComponent::FadeAlpha() const {
  const f32 held = mParams.fadedAlpha;
  switch (mFadeState) {
    case MESHFADE_IN:
      return held + (1.0f - held) * (1.0f - Remaining(mFadeTimer, mParams.fadeInTime));
    case MESHFADE_OUT:
      return held + (1.0f - held) * Remaining(mFadeTimer, mParams.fadeOutTime);
    case MESHFADE_HELD:
      return held;
    default:
      return 1.0f;
  }
}

// Tells the factory whether a loaded component still has work in Update: lights to refresh, a fade
// to count down or an owner that moves. A new feature that relies on Update needs a condition
// here, or its component may be parked.
bool MeshComponent::IsNeedUpdate() {
  return mpLightState != nullptr || mParams.fadeOutMsg != 0 || mParams.autoFadeOut != 0 || mParams.autoFadeIn != 0 ||
         mParams.fadeInMsg != 0 || GetOwner()->IsMovable() != 0;
}

// Mode 0 draws at once and returns 1, without testing visibility, culling or fades. Other modes
// queue the mesh and return the cull result.
int MeshComponent::Render(int mode) {
  if (mode == 0) {
    if (mpLightState == nullptr) {
      MeshEntry_RenderNow(mpMesh, WorldMatrix());
    } else {
      DrawNowLit();
    }
    return 1;
  }
  const Mtx_t* world = WorldMatrix();
  const int cull = MeshEntry_Cull(mpMesh, world);
  const u32 flags = mRenderFlags | (cull == 1 ? 1u : 0u);
  // A fading mesh always goes to the translucent bin; otherwise a named bin
  // wins over the default one (opaque, or translucent for a lit translucent
  // mesh).
  if ((mFlags & MESHCOMP_FLAG_VISIBLE) != 0 && cull != 0) {
    const V_t at = GetOwner()->GetWorldPosition();
    if (mFadeState != MESHFADE_NONE) {
      // The fade callback works out its alpha when it is drawn, so nothing about the fade is
      // stored in the queue entry.
      RenderObj_AddCB(RENDERBIN_TRANSLUCENT, flags, RenderIntFadeCB, this, &at);
    } else if (mpLightState == nullptr) {
      MeshEntry_RenderDelayed(mpMesh, world, mRenderBin != 0 ? static_cast<u32>(mRenderBin) : RENDERBIN_OPAQUE,
                              flags);
    } else if (mRenderBin != 0) {
      RenderObj_AddCB(static_cast<u32>(mRenderBin), flags, RenderIntCB, this, &at);
    } else if (IsTranslucent()) {
      RenderObj_AddCB(RENDERBIN_TRANSLUCENT, flags, RenderIntCB, this, &at);
    } else {
      RenderObj_AddCB(RENDERBIN_OPAQUE, flags, RenderIntCB, this, nullptr);
    }
  }

  // Shadow receiving. Bin 10 lays map 0 over what it holds, so a mesh inside
  // any active map's frustum goes there once.
  if (mpMesh != nullptr && mParams.noShadow == 0 && mFadeState == MESHFADE_NONE && cull != 0 &&
      (!IsTranslucent() || mRenderBin == RENDERBIN_GROUND)) {
    for (int i = 0; i < ShadowMapMgr_GetNumMaps(); ++i) {
      const ShadowMap* map = ShadowMapMgr_GetMap(i);
      if (map == nullptr || MeshEntry_CullAgainstFrustum6(mpMesh, world, ShadowMap_GetFrustum6(map)) == 0) continue;
      MeshEntry_RenderDelayed(mpMesh, world, RENDERBIN_SHADOW_RECEIVERS, flags);
      break;
    }
  }
  return cull;
}

// Needs a light state; Render and RenderInt test for one before they call it. While the game is
// locked the mesh is drawn without its lights.
void MeshComponent::DrawNowLit() {
  if (spIsGameLocked != nullptr && spIsGameLocked() != 0) {
    MeshEntry_RenderNow(mpMesh, WorldMatrix());
    return;
  }
  mpLightState->EnableLightsForRendering();
  MeshEntry_RenderNow(mpMesh, WorldMatrix());
  // Lighting is switched off again so that it does not carry over to whatever is drawn next.
  glDisable(GL_LIGHTING);
}

void MeshComponent::RenderNow() { MeshEntry_RenderNow(mpMesh, WorldMatrix()); }

int MeshComponent::CullAgainstFrustum6(const Frustum6* frustum) const {
  return mpMesh != nullptr ? MeshEntry_CullAgainstFrustum6(mpMesh, WorldMatrix(), frustum) : 0;
}

void MeshComponent::RenderInt(MeshComponent* c) {
  if (c->mpLightState == nullptr) {
    c->RenderNow();
  } else {
    c->DrawNowLit();
  }
}

void MeshComponent::RenderIntFade(MeshComponent* c) {
  if (c->mpLightState != nullptr) c->mpLightState->EnableLightsForRendering();
  glEnable(GL_BLEND);
  glBlendFunc(GX_BL_SRCALPHA, GX_BL_INVSRCALPHA);
  glForceFixedAlphaEXT(c->FadeAlpha());
  c->RenderNow();
  // Blending, the forced alpha and lighting are global GL state. Each is put back after the draw,
  // or later meshes would take on this one's fade.
  glForceFixedAlphaEXT(-1.0f);
  glDisable(GL_BLEND);
  if (c->mpLightState != nullptr) glDisable(GL_LIGHTING);
}

// ---- persistence: one word, whether the mesh is shown ----

u32 MeshComponent::PersistenceSize() {
  return mParams.createMsg != 0 || mParams.destroyMsg != 0 || mParams.fadeOutMsg != 0 ? 4 : 0;
}

void* MeshComponent::PersistenceSave(void* p) {
  if (PersistenceSize() == 0) return p;
  u32 shown = (mFlags & MESHCOMP_FLAG_VISIBLE) != 0 ? 1 : 0;
  // A mesh fading out of sight is saved as gone.
  if (mFadeState == MESHFADE_OUT && mParams.fadedAlpha <= 0.0f) shown = 0;
  const be_u32 word(shown);
  std::memcpy(p, &word, sizeof word);
  return static_cast<u8*>(p) + sizeof word;
}

const void* MeshComponent::PersistenceLoad(const void* p) {
  if (PersistenceSize() == 0) {
    // Nothing was saved for this mesh, so it takes its starting state from the parameters and
    // leaves p where it is for the next reader.
    PersistenceReset();
    return p;
  }
  be_u32 word;
  std::memcpy(&word, p, sizeof word);
  mFadeState = MESHFADE_NONE;
  mFadeTimer = 0.0f;
  if (word != 0u) {
    mFlags |= MESHCOMP_FLAG_VISIBLE;
    // The progress of a fade is not saved: a mesh that fades automatically begins its fade again
    // after loading.
    AutoFade();
  } else {
    mFlags &= static_cast<u8>(~MESHCOMP_FLAG_VISIBLE);
  }
  return static_cast<const u8*>(p) + sizeof word;
}

void MeshComponent::PersistenceReset() {
  mFadeState = MESHFADE_NONE;
  mFadeTimer = 0.0f;
  if (mParams.isActive != 0) {
    mFlags |= MESHCOMP_FLAG_VISIBLE;
    AutoFade();
  } else {
    mFlags &= static_cast<u8>(~MESHCOMP_FLAG_VISIBLE);
  }
}

// ---- factory ----

void MeshComponentFactory::Create() {
  ComponentFactoryOf::Create();
  for (int depth = 0; depth < kComponentDepths; ++depth) {
    if (mapActive[depth] == nullptr) mapActive[depth] = new Component(0, nullptr);
    if (mapParked[depth] == nullptr) mapParked[depth] = new Component(0, nullptr);
  }
}

void MeshComponentFactory::Update(float dt, int depth) {
  Component* head = GetListHead(depth);
  Component* active = GetActiveHead(depth);
  if (head == nullptr || active == nullptr) return;
  for (Component* c = head->mpNext; c != nullptr;) {
    // Update comes before the loaded test because it may run SetUp, and IsNeedUpdate looks at the
    // light state made there.
    c->Update(dt);
    // Read before the move, since Unlink clears the links of c and PushFront points them into
    // another list.
    Component* next = c->mpNext;
    auto* mesh = static_cast<MeshComponent*>(c);
    if (mesh->IsLoaded()) {
      Unlink(c);
      PushFront(mesh->IsNeedUpdate() ? active : mapParked[depth], c);
    }
    c = next;
  }
  for (Component* c = active->mpNext; c != nullptr;) {
    c->Update(dt);
    c = c->mpNext;
  }
}

// Cuts the links of the components without deleting them; only the list heads are freed here. The
// base class then handles its own lists.
void MeshComponentFactory::FreeLists() {
  for (Component** lists : {mapActive, mapParked}) {
    for (int depth = 0; depth < kComponentDepths; ++depth) {
      Component* head = lists[depth];
      if (head == nullptr) continue;
      for (Component* c = head->mpNext; c != nullptr;) {
        Component* next = c->mpNext;
        c->mpPrev = c->mpNext = nullptr;
        c = next;
      }
      head->mpNext = nullptr;
      delete head;
      lists[depth] = nullptr;
    }
  }
  ComponentFactory::FreeLists();
}
