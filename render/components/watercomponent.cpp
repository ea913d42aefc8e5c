/*
 * Simulates a rectangular water surface as a grid of heights and draws it in up to two blended
 * passes, a flat colour and a reflection. Init checks the parameters and has Build allocate the
 * arrays; a null mpHeights afterwards means no water, and both Update and Render then do nothing.
 * Update runs fixed time steps of the wave equation, then derives normals from the heights, and
 * from the normals and the camera the reflection's texture coordinates and alpha. Render culls and
 * queues the passes, whose callbacks read the same arrays later, which is why the arrays are freed
 * with a delay.
 */
#include "render/components/watercomponent.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>

#include "core/memdelay.h"
#include "core/snipgeom.h"
#include "core/snipheap.h"
#include "entity/componentcontainer.h"
#include "host/gx/gxenum.h"
#include "host/os.h"
#include "render/core/nimbra.h"
#include "render/gl/gl.h"
#include "render/rendermgr.h"
#include "render/textureentry.h"

// Each entry ties a 32-bit key to the type and byte offset of one WaterParams field. The offsets
// follow the struct by themselves, but a field whose type changes needs its type changed here too.
const ComponentStructDescEntry aWaterComponentStructDesc[18] = {
    ComponentField("isActive", FieldWord, offsetof(WaterParams, isActive)),
    ComponentStructDescEntry{0x750F694A, FieldWord, offsetof(WaterParams, createMsg), 0, nullptr, 0},
    ComponentStructDescEntry{0xA3911CA7, FieldWord, offsetof(WaterParams, destroyMsg), 0, nullptr, 0},
    ComponentStructDescEntry{0x214C5EE1, FieldFloat, offsetof(WaterParams, sizeX), 0, nullptr, 0},
    ComponentStructDescEntry{0xCF423FCD, FieldFloat, offsetof(WaterParams, sizeZ), 0, nullptr, 0},
    ComponentStructDescEntry{0x17B8B568, FieldFloat, offsetof(WaterParams, cellSize), 0, nullptr, 0},
    ComponentStructDescEntry{0x700F6884, FieldFloat, offsetof(WaterParams, waveSpeed), 0, nullptr, 0},
    ComponentStructDescEntry{0x440E3A6A, FieldFloat, offsetof(WaterParams, damping), 0, nullptr, 0},
    ComponentStructDescEntry{0xE46BC7E6, FieldWord, offsetof(WaterParams, fixedEdgeMinX), 0, nullptr, 0},
    ComponentStructDescEntry{0x4BD9D7F4, FieldWord, offsetof(WaterParams, fixedEdgeMaxX), 0, nullptr, 0},
    ComponentStructDescEntry{0x630F48E1, FieldWord, offsetof(WaterParams, fixedEdgeMaxZ), 0, nullptr, 0},
    ComponentStructDescEntry{0x57F9D5FC, FieldWord, offsetof(WaterParams, fixedEdgeMinZ), 0, nullptr, 0},
    ComponentStructDescEntry{0x56CB94AF, FieldFloat, offsetof(WaterParams, dropInterval), 0, nullptr, 0},
    ComponentStructDescEntry{0x99B49ABC, FieldFloat, offsetof(WaterParams, dropHeight), 0, nullptr, 0},
    ComponentStructDescEntry{0x7786DE28, FieldFloat, offsetof(WaterParams, unused14), 0, nullptr, 0},
    ComponentStructDescEntry{0x31F79546, FieldWord, offsetof(WaterParams, reflectTexture), 0, nullptr, 0},
    ComponentStructDescEntry{0xA24EC995, FieldFloat, offsetof(WaterParams, unused16), 0, nullptr, 0},
    ComponentStructDescEntry{0xAB0D8C66, FieldColorRGBA, offsetof(WaterParams, waterColor), 0, nullptr, 0},
};

WaterComponent::WaterComponent(u32 name, ComponentContainer* owner, const void* params) : Component(name, owner) {
  kParams.Copy(&mParams, params);
  // The drop positions start from the component's name, so the same component repeats the same
  // sequence and differently named ones differ; a name of 0 starts from 1.
  mRandom = name != 0 ? name : 1u;
}

WaterComponent::~WaterComponent() {
  FreeGrid();
  TextureEntry_Release(mpTexture);
  mpTexture = nullptr;
}

void WaterComponent::LoadParams(const ComponentHeader* items, int existed) {
  kParams.Load(&mParams, this, items, existed);
}

// Rounds the cell count up and adds one for the closing vertex. Size 10 with cells of 3 gives
// 12.999 / 3, cut to 4 cells, so 5 vertices. The 0.001 keeps an exact fit from gaining a cell:
// size 10 with cells of 2 gives 11.999 / 2, cut to 5 cells, where 12 / 2 would give 6.
s32 WaterComponent::GridCount(f32 size, f32 cellSize) {
  return static_cast<s32>((size + cellSize - 0.001f) / cellSize) + 1;
}

// The order matters: sizes and cell size are bounded before GridCount divides by the cell and
// converts to an integer. The comparisons are written as negated ranges because a NaN fails each
// of them and is thus refused.
const char* WaterComponent::CheckParams(const WaterParams& p) {
  const f32 sx = p.sizeX, sz = p.sizeZ, cell = p.cellSize;
  if (!(sx > 0.0f && sz > 0.0f && sx <= 1000.0f && sz <= 1000.0f)) return "sizeX and sizeZ must be above 0 and at most 1000";
  if (!(cell >= 0.01f && cell <= sx && cell <= sz)) return "cellSize must be at least 0.01 and at most each size";
  // A side whose fixedEdge field is 0 gets one extra row of vertices outside the visible area, as
  // Build does; the two counts must stay alike.
  const s32 nx = GridCount(sx, cell) + (p.fixedEdgeMinX == 0 ? 1 : 0) + (p.fixedEdgeMaxX == 0 ? 1 : 0);
  const s32 nz = GridCount(sz, cell) + (p.fixedEdgeMinZ == 0 ? 1 : 0) + (p.fixedEdgeMaxZ == 0 ? 1 : 0);
  if (nx < 3 || nz < 3) return "the grid needs 3 vertices a side, borders included";
  // The product is taken in 64 bits, since a side can have about 100000 vertices. The limit is
  // what the 16-bit indices can address, 0 to 65535.
  if (static_cast<s64>(nx) * nz > static_cast<s64>(kMaxVertices)) return "the grid has more than 65536 vertices";
  const f32 speed = p.waveSpeed, damping = p.damping, interval = p.dropInterval, drop = p.dropHeight;
  if (!(speed >= 0.0f && speed <= 1000.0f)) return "waveSpeed must be 0 to 1000";
  if (!(damping >= 0.0f && damping <= 1.0f)) return "damping must be 0 to 1";
  if (!(interval >= 0.0f && interval <= 3600.0f)) return "dropInterval must be 0 to 3600 seconds";
  if (!(drop >= -1.0f && drop <= 1.0f)) return "dropHeight must be -1 to 1";
  for (int k = 0; k < 4; ++k)
    if (!(p.waterColor[k] >= 0.0f && p.waterColor[k] <= 1.0f)) return "waterColor must be a colour";
  return nullptr;
}

void WaterComponent::Init() {
  // A grid that already stands is kept, so a second Init does not allocate again or reset the
  // waves.
  if (mpHeights != nullptr || GetOwner() == nullptr) return;
  if (const char* why = CheckParams(mParams)) {
    OSReport("WaterComponent %08X of container %u: %s (size %g x %g, cell %g, speed %g, damping %g); there is no water\n",
             GetName(), GetOwner()->mvId, why, static_cast<double>(mParams.sizeX), static_cast<double>(mParams.sizeZ),
             static_cast<double>(mParams.cellSize), static_cast<double>(mParams.waveSpeed),
             static_cast<double>(mParams.damping));
    return;
  }
  if (!Build()) {
    OSReport("WaterComponent %08X of container %u: no room for a grid of %d x %d; there is no water\n", GetName(),
             GetOwner()->mvId, mNumX, mNumZ);
    // Build may have failed with some arrays allocated; this gives them back and leaves mpHeights
    // null, the mark of no water.
    FreeGrid();
    return;
  }
  // The reflection map streams in on the water's own reference: its pass is
  // queued only once the texture can be drawn.
  if (HasReflection() && mpTexture == nullptr)
    mpTexture = TextureEntry_Acquire(mParams.reflectTexture, "water's reflection", GetOwner()->mvId);
}

bool WaterComponent::Build() {
  const f32 sizeX = mParams.sizeX, sizeZ = mParams.sizeZ, cell = mParams.cellSize;
  const s32 nx = GridCount(sizeX, cell), nz = GridCount(sizeZ, cell);
  // The step is the size shared out evenly over the rounded-up cells, so the grid meets the edges
  // exactly: size 10 in 4 cells steps by 2.5, not by the requested 3. A cell size no larger than
  // the side guarantees at least one cell, so the divisor is not 0.
  mStepX = sizeX / static_cast<f32>(nx - 1);
  mStepZ = sizeZ / static_cast<f32>(nz - 1);
  mOriginX = -sizeX / 2.0f;
  mOriginZ = -sizeZ / 2.0f;
  const bool hiddenMinX = mParams.fixedEdgeMinX == 0, hiddenMaxX = mParams.fixedEdgeMaxX == 0;
  const bool hiddenMinZ = mParams.fixedEdgeMinZ == 0, hiddenMaxZ = mParams.fixedEdgeMaxZ == 0;
  mNumX = nx + (hiddenMinX ? 1 : 0) + (hiddenMaxX ? 1 : 0);
  mNumZ = nz + (hiddenMinZ ? 1 : 0) + (hiddenMaxZ ? 1 : 0);
  // The origin moves out by one step for a hidden row, which keeps the visible part centred on the
  // object.
  if (hiddenMinX) mOriginX -= mStepX;
  if (hiddenMinZ) mOriginZ -= mStepZ;
  const u32 n = static_cast<u32>(mNumX * mNumZ);
  // Six indices for each visible cell, which must match what the loop below writes. With 3 x 3
  // visible vertices and four hidden borders the grid is 5 x 5, yet 4 cells are drawn with 24
  // indices.
  mNumIndices = (nx - 1) * (nz - 1) * 6;
  mpHeights = static_cast<f32*>(_Mem_AllocAlign(n * sizeof(f32), ALIGN_32));
  mpPrevHeights = static_cast<f32*>(_Mem_AllocAlign(n * sizeof(f32), ALIGN_32));
  mpNormals = static_cast<V_t*>(_Mem_AllocAlign(n * sizeof(V_t), ALIGN_32));
  mpPositions = static_cast<GXVec3*>(_Mem_AllocAlign(n * sizeof(GXVec3), ALIGN_32));
  mpColors = static_cast<u8*>(_Mem_AllocAlign(n * 4, ALIGN_32));
  mpTexCoords = static_cast<GXTexCoord2*>(_Mem_AllocAlign(n * sizeof(GXTexCoord2), ALIGN_32));
  mpIndices = static_cast<be_u16*>(_Mem_AllocAlign(static_cast<u32>(mNumIndices) * sizeof(be_u16), ALIGN_32));
  if (mpHeights == nullptr || mpPrevHeights == nullptr || mpNormals == nullptr || mpPositions == nullptr ||
      mpColors == nullptr || mpTexCoords == nullptr || mpIndices == nullptr)
    return false;

  // Cells of a hidden border are not drawn.
  s32 k = 0;
  for (s32 j = 0; j < mNumZ - 1; ++j) {
    if ((j == 0 && hiddenMinZ) || (j == mNumZ - 2 && hiddenMaxZ)) continue;
    for (s32 i = 0; i < mNumX - 1; ++i) {
      if ((i == 0 && hiddenMinX) || (i == mNumX - 2 && hiddenMaxX)) continue;
      const u16 v = static_cast<u16>(j * mNumX + i);
      const u16 below = static_cast<u16>(v + mNumX);
      // Two triangles share the diagonal from below to v + 1.
      for (u16 index : {v, below, static_cast<u16>(v + 1), static_cast<u16>(v + 1), below, static_cast<u16>(below + 1)})
        mpIndices[k++] = index;
    }
  }
  for (s32 j = 0; j < mNumZ; ++j) {
    for (s32 i = 0; i < mNumX; ++i) {
      const s32 v = j * mNumX + i;
      mpPositions[v] = GXVec3{mOriginX + static_cast<f32>(i) * mStepX, 0.0f, mOriginZ + static_cast<f32>(j) * mStepZ};
      // The colour starts as opaque white; UpdateReflection changes only the alpha byte, so the
      // red, green and blue set here stay.
      std::memset(mpColors + 4 * v, 255, 4);
      mpHeights[v] = 0.0f;
      mpPrevHeights[v] = 0.0f;
      // UpdateNormals skips the outermost vertices, so they keep this upright normal.
      mpNormals[v] = V_t{0.0f, 1.0f, 0.0f};
      mpTexCoords[v] = GXTexCoord2{0.5f, 0.5f};
    }
  }
  return true;
}

void WaterComponent::FreeGrid() {
  // A queued pass may still point at the arrays this frame.
  for (void* p : {static_cast<void*>(mpHeights), static_cast<void*>(mpPrevHeights), static_cast<void*>(mpNormals),
                  static_cast<void*>(mpPositions), static_cast<void*>(mpColors), static_cast<void*>(mpTexCoords),
                  static_cast<void*>(mpIndices)})
    if (p != nullptr) MemDelay_Free(p);
  mpHeights = mpPrevHeights = nullptr;
  mpNormals = nullptr;
  mpPositions = nullptr;
  mpColors = nullptr;
  mpTexCoords = nullptr;
  mpIndices = nullptr;
  mNumIndices = 0;
}

// A 32-bit linear congruential step; the top bits are the random ones.
u32 WaterComponent::NextRandom() {
  // The multiplication is meant to wrap at 32 bits. The shift drops the 8 lowest bits, the least
  // random of such a generator, before the caller takes a remainder.
  mRandom = mRandom * 1664525u + 1013904223u;
  return mRandom >> 8;
}

// Advances the waves by one kStep. The outermost vertices are never written by the loop and act as
// a fixed rim that reflects waves; where a border is hidden, that rim lies outside the visible
// area and the visible edge is free to move.
void WaterComponent::Simulate() {
  const f32 speed = mParams.waveSpeed;
  const f32 c = kStep * speed / mStepX;
  // The stability test that follows amounts to k being at most 1/2, where the weight 2 - 4k of the
  // vertex's own height reaches 0. Written negated, it also stops on a NaN. A lost step does not
  // advance the drop timer either.
  const f32 k = c * c;
  // Beyond the stability limit the scheme blows up: the step is lost instead.
  if (!(kStep <= mStepX / (speed * std::sqrt(2.0f)))) return;
  mDropTimer += kStep;
  if (mDropTimer > mParams.dropInterval) {
    mDropTimer = 0.0f;
    // The drop falls on an inner vertex, 1 to mNumX - 2. The parameter check's minimum of 3
    // vertices a side keeps the divisor at 1 or more.
    const s32 i = 1 + static_cast<s32>(NextRandom() % static_cast<u32>(mNumX - 2));
    const s32 j = 1 + static_cast<s32>(NextRandom() % static_cast<u32>(mNumZ - 2));
    Disturb(i, j, mParams.dropHeight);
  }
  const f32 damping = mParams.damping;
  for (s32 j = 1; j < mNumZ - 1; ++j) {
    for (s32 i = 1; i < mNumX - 1; ++i) {
      const s32 v = j * mNumX + i;
      const f32 around = mpHeights[v - 1] + mpHeights[v + 1] + mpHeights[v - mNumX] + mpHeights[v + mNumX];
      // With k 0.25 and no damping loss (damping 1), a resting bump of 0.4 on flat water becomes
      // 0.25 * 0 + 1 * 0.4 - 0.4 = 0, and each of its four neighbours rises to 0.25 * 0.4 = 0.1.
      const f32 h = std::clamp((k * around + (2.0f - 4.0f * k) * mpHeights[v] - mpPrevHeights[v]) * damping, -1.0f, 1.0f);
      // The height before last is not needed after this, so the new one takes its place. It must
      // not go into mpHeights, whose old values the next vertices still read as neighbours.
      mpPrevHeights[v] = h;
      mpPositions[v].y = h;
    }
  }
  // The buffer just filled becomes the current one, and the former current one becomes the
  // previous.
  std::swap(mpHeights, mpPrevHeights);
}

// Takes the slope from the two neighbours on each axis and must run after Simulate has swapped, so
// that mpHeights is the newest state. A left neighbour at 0.1 and a right one at 0 with a step of
// 0.5 tilt x by 0.1, towards the lower side. The length is at least 1 because y is 1 before
// scaling.
void WaterComponent::UpdateNormals() {
  for (s32 j = 1; j < mNumZ - 1; ++j) {
    for (s32 i = 1; i < mNumX - 1; ++i) {
      const s32 v = j * mNumX + i;
      V_t n{(mpHeights[v - 1] - mpHeights[v + 1]) / (2.0f * mStepX), 1.0f,
            (mpHeights[v - mNumX] - mpHeights[v + mNumX]) / (2.0f * mStepZ)};
      const f32 length = std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z);
      mpNormals[v] = V_t{n.x / length, n.y / length, n.z / length};
    }
  }
}

void WaterComponent::UpdateReflection() {
  mReflectionStale = false;
  Mtx_t toLocal;
  // The eye is brought into the grid's own space once, which spares transforming each vertex and
  // normal into the world.
  Mtx_FastInverse(&toLocal, &GetOwner()->mWorld);
  const V_t eyeWorld{Nimbra_CamToWorldMtx.m[3][0], Nimbra_CamToWorldMtx.m[3][1], Nimbra_CamToWorldMtx.m[3][2]};
  V_t eye;
  Mtx_MulV(&toLocal, &eyeWorld, &eye);
  for (s32 v = 0; v < mNumX * mNumZ; ++v) {
    const V_t p{mpPositions[v].x, mpPositions[v].y, mpPositions[v].z};
    const V_t& n = mpNormals[v];
    V_t d{eye.x - p.x, eye.y - p.y, eye.z - p.z};
    const f32 length = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
    if (length > 0.0f) d = V_t{d.x / length, d.y / length, d.z / length};
    const f32 dn = d.x * n.x + d.y * n.y + d.z * n.z;
    // Mirrors the direction to the eye about the normal. Its x and z, from -1 to 1, are mapped to
    // 0 to 1 as a lookup into the reflection texture; straight up lands in the middle.
    const V_t r{2.0f * dn * n.x - d.x, 2.0f * dn * n.y - d.y, 2.0f * dn * n.z - d.z};
    mpTexCoords[v] = GXTexCoord2{0.5f * r.x + 0.5f, 0.5f * r.z + 0.5f};
    // With a unit normal this is the cosine between the view and the surface normal. Seen straight
    // from above it is 1 and the alpha is 255 * 0.2 = 51; at a grazing angle it nears 0 and the
    // alpha nears 255. The clamp covers views from below, where 1 - f exceeds 1.
    const f32 f = n.x * r.x + n.y * r.y + n.z * r.z;
    const f32 fresnel = std::clamp(std::pow(1.0f - f, 4.0f), 0.0f, 1.0f);
    mpColors[4 * v + 3] = static_cast<u8>(255.0f * (0.2f + 0.8f * fresnel));
  }
}

void WaterComponent::Update(float dt) {
  if (mpHeights == nullptr) return;
  mStepTimer += dt;
  int steps = 0;
  // Only whole steps run and the rest waits in the timer: 2.5 steps' worth runs two and keeps half
  // a step, if the cap allows two. Past the cap, the whole steps left over are dropped by the
  // fmod, so a long frame cannot build up a debt for the following ones.
  for (; mStepTimer >= kStep && steps < kMaxStepsPerUpdate; ++steps) {
    mStepTimer -= kStep;
    Simulate();
  }
  if (mStepTimer >= kStep) mStepTimer = std::fmod(mStepTimer, kStep);
  if (steps > 0) UpdateNormals();
  if (!HasReflection()) return;
  // The flag comes from the last culling in Render. Unseen water skips the per-vertex work and is
  // marked stale, and Render catches up before the reflection is drawn or queued.
  if (mCulled) {
    mReflectionStale = true;
  } else {
    UpdateReflection();
  }
}

int WaterComponent::Render(int mode) {
  if (mpHeights == nullptr) return 0;
  // Mode 0 draws at once without culling, colour first because the reflection blends over it.
  // Other modes cull and queue the passes.
  if (mode == 0) {
    if (HasColourPass()) RenderColor();
    if (ReflectionReady()) {
      if (mReflectionStale) UpdateReflection();
      RenderReflection();
    }
    return 1;
  }
  const f32 sx = mParams.sizeX, sz = mParams.sizeZ;
  const V_t at = GetOwner()->GetWorldPosition();
  // The radius is half the diagonal: sizes 6 and 8 give 5. The grid is centred on the object, so
  // its position serves as the centre.
  const Sphere sphere{at, std::sqrt((sx * sx + sz * sz) / 4.0f)};
  const int cull = Frustum_x_Sphere(&Nimbra_ScreenFrustum, &sphere);
  mCulled = cull != 1 && cull != 2;
  if (mCulled) return cull;
  if (HasColourPass()) RenderObj_AddCB(RENDERBIN_TRANSLUCENT, 0, RenderColorCB, this, &at);
  if (ReflectionReady()) {
    if (mReflectionStale) UpdateReflection();
    RenderObj_AddCB(RENDERBIN_HALOS, 0, RenderReflectionCB, this, &at);
  }
  return cull;
}

void WaterComponent::RenderColorCB(void* c) { static_cast<const WaterComponent*>(c)->RenderColor(); }
void WaterComponent::RenderReflectionCB(void* c) { static_cast<const WaterComponent*>(c)->RenderReflection(); }

// The flat colour under the reflection: positions only, blended by the
// colour's alpha. The blend factors are set here rather than taken as the
// bin leaves them, so the water looks the same whatever was drawn before it.
void WaterComponent::RenderColor() const {
  glPushMultMatrixf(&GetOwner()->mWorld.m[0][0]);
  glDisable(GL_LIGHTING);
  glDisable(GL_TEXTURE_2D);
  // Depth is tested but not written, so the reflection pass over the same triangles is not hidden
  // by this one. Writing is turned on again at the end.
  glDepthMask(0);
  glEnable(GL_BLEND);
  glBlendFunc(GX_BL_SRCALPHA, GX_BL_INVSRCALPHA);
  glColor4f(mParams.waterColor[0], mParams.waterColor[1], mParams.waterColor[2], mParams.waterColor[3]);
  glVertexPointer(3, GL_FLOAT_ELEMENTS, 0, mpPositions);
  glDrawElements(GX_TRIANGLES, static_cast<u32>(mNumIndices), GL_SHORT_ELEMENTS, mpIndices);
  glDisable(GL_BLEND);
  glDepthMask(1);
  glPopMatrix();
}

void WaterComponent::RenderReflection() const {
  glPushMultMatrixf(&GetOwner()->mWorld.m[0][0]);
  glDisable(GL_LIGHTING);
  glEnable(GL_TEXTURE_2D);
  glBindTexture(GL_TEXTURE_2D, mParams.reflectTexture);
  glDepthMask(0);
  glEnable(GL_BLEND);
  glBlendFunc(GX_BL_SRCALPHA, GX_BL_INVSRCALPHA);
  glVertexPointer(3, GL_FLOAT_ELEMENTS, 0, mpPositions);
  glTexCoordPointer(2, GL_FLOAT_ELEMENTS, 0, mpTexCoords);
  glColorPointer(4, GL_BYTE_ELEMENTS, 0, mpColors);
  // The two extra arrays are switched on for this draw and off again after it; a colour array left
  // on would feed per-vertex colours to later draws.
  glEnableClientState(GL_TEXTURE_COORD_ARRAY);
  glEnableClientState(GL_COLOR_ARRAY);
  glDrawElements(GX_TRIANGLES, static_cast<u32>(mNumIndices), GL_SHORT_ELEMENTS, mpIndices);
  glDisableClientState(GL_COLOR_ARRAY);
  glDisableClientState(GL_TEXTURE_COORD_ARRAY);
  glDisable(GL_BLEND);
  glDepthMask(1);
  glDisable(GL_TEXTURE_2D);
  glPopMatrix();
}

// Reads the one word that PersistenceSave writes; wave heights and timers are not part of it.
// Copying by memcpy puts no alignment demand on p.
const void* WaterComponent::PersistenceLoad(const void* p) {
  be_u32 word;
  std::memcpy(&word, p, sizeof word);
  mOn = static_cast<s32>(word.get());
  return static_cast<const u8*>(p) + sizeof word;
}

void* WaterComponent::PersistenceSave(void* p) {
  const be_u32 word(static_cast<u32>(mOn));
  std::memcpy(p, &word, sizeof word);
  return static_cast<u8*>(p) + sizeof word;
}

void WaterComponent::PersistenceReset() { mOn = static_cast<s32>(mParams.isActive.get()); }

template class ComponentFactoryOf<WaterComponent>;
