// A rectangle of rippling water on an object: a grid of vertices in the
// object's horizontal plane whose heights follow a discrete wave equation at
// a fixed 50 steps a second, excited by random drops, with normals from the
// height field, a view-dependent reflection mapped from a texture with a
// Fresnel-like alpha, and an optional flat colour pass. The outermost ring
// of the grid is the fixed border; each edge either is that border or has a
// hidden border column or row outside it.
#pragma once

#include "core/crc32.h"
#include "core/snipmath.h"
#include "entity/component.h"
#include "entity/componentfactoryof.h"
#include "entity/componentparams.h"
#include "host/bigendian.h"
#include "host/gx/gx.h"
#include "host/types.h"
#include "render/textureentry.h"

// The parameter block: 84 bytes, 18 fields.
struct WaterParams {
  be_u32 isActive;
  be_u32 createMsg;   // not read: water handles no messages
  be_u32 destroyMsg;  // not read
  be_f32 sizeX;
  be_f32 sizeZ;
  be_f32 cellSize;
  be_f32 waveSpeed;
  be_f32 damping;  // applied to every new height (1 keeps the energy)
  be_u32 fixedEdgeMinX;
  be_u32 fixedEdgeMaxX;
  be_u32 fixedEdgeMaxZ;
  be_u32 fixedEdgeMinZ;
  be_f32 dropInterval;  // seconds between random drops
  be_f32 dropHeight;
  be_f32 unused14;
  be_u32 reflectTexture;  // 0: no reflection pass
  be_f32 unused16;
  be_f32 waterColor[4];  // alpha 0: no colour pass
};
static_assert(sizeof(WaterParams) == 84);

extern const ComponentStructDescEntry aWaterComponentStructDesc[18];

class WaterComponent : public Component {
 public:
  static constexpr u32 kType = Halvoran::Crc32("water").Value();
  static constexpr ComponentParamBlock kParams{sizeof(WaterParams), aWaterComponentStructDesc};
  static constexpr f32 kStep = 0.02f;
  // The most steps one update simulates: half a second of water. A longer
  // update (a hitch, a load) loses the rest of its time rather than stall
  // the frame over the whole grid again and again.
  static constexpr int kMaxStepsPerUpdate = 25;
  static constexpr u32 kMaxVertices = 65536;  // 16-bit indices

  WaterComponent(u32 name, ComponentContainer* owner, const void* params);
  ~WaterComponent() override;

  u32 GetType() override { return kType; }
  void LoadParams(const ComponentHeader* items, int existed) override;
  // Builds the grid. Parameters that give no grid (sizes or cell size not
  // positive, fewer than 3 vertices a side, more than 65536 vertices) or an
  // unbounded wave (damping outside 0..1, negative speed or interval, a drop
  // beyond the height limit) are reported and the water is not made.
  void Init() override;
  void Update(float dt) override;
  int Render(int mode) override;
  u32 PersistenceSize() override { return 4; }
  const void* PersistenceLoad(const void* p) override;
  void* PersistenceSave(void* p) override;
  void PersistenceReset() override;

  // Why the parameters give no water, or null when they are usable.
  static const char* CheckParams(const WaterParams& p);
  // Vertices along one side: the grid's own, before hidden borders.
  static s32 GridCount(f32 size, f32 cellSize);

  bool HasColourPass() const { return mParams.waterColor[3] != 0.0f; }
  bool HasReflection() const { return mParams.reflectTexture != 0u; }
  // A reflection texture whose entry has streamed in: its pass is drawn.
  bool ReflectionReady() const { return HasReflection() && TextureEntry_IsReady(mpTexture); }
  f32 Height(s32 i, s32 j) const { return mpHeights[j * mNumX + i]; }
  const V_t& Normal(s32 i, s32 j) const { return mpNormals[j * mNumX + i]; }
  // Adds h to the previous height of the vertex, as a drop does.
  void Disturb(s32 i, s32 j, f32 h) { mpPrevHeights[j * mNumX + i] += h; }

  static void RenderColorCB(void* c);
  static void RenderReflectionCB(void* c);

  WaterParams mParams;
  s32 mOn = 0;
  f32 mStepTimer = 0.0f;
  f32 mDropTimer = 0.0f;
  s32 mNumX = 0;
  s32 mNumZ = 0;
  f32 mStepX = 0.0f;
  f32 mStepZ = 0.0f;
  f32 mOriginX = 0.0f;
  f32 mOriginZ = 0.0f;
  f32* mpHeights = nullptr;
  f32* mpPrevHeights = nullptr;
  V_t* mpNormals = nullptr;
  GXVec3* mpPositions = nullptr;
  u8* mpColors = nullptr;  // red, green, blue, alpha a vertex
  GXTexCoord2* mpTexCoords = nullptr;
  s32 mNumIndices = 0;
  be_u16* mpIndices = nullptr;
  // The drops' own random numbers, so that where drops fall depends on this
  // water alone and not on what else draws random numbers.
  u32 mRandom = 1;
  // The last queued render found the water outside the view: the
  // reflection map, which follows the eye, is then left as it is, and made
  // again when the water is next queued in view.
  bool mCulled = false;
  bool mReflectionStale = true;
  void* mpTexture = nullptr;  // the reflection map's texture entry, one reference held

 private:
  bool Build();
  void FreeGrid();
  u32 NextRandom();
  void Simulate();
  void UpdateNormals();
  void UpdateReflection();
  void RenderColor() const;
  void RenderReflection() const;
};

using WaterComponentFactory = ComponentFactoryOf<WaterComponent>;
