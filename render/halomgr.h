// The halo manager: the glows round lamps and lit windows. Each halo is a
// point with a facing direction (a streamed halo record, placed by an optional
// matrix); its look is a halo descriptor. Halos are grouped by descriptor,
// culled against the view every update and drawn in three passes: the glow,
// a reflection streak below it on a wet ground (descriptors with a reflection
// texture), and a trail that smears the glow along the camera's recent
// movement (descriptors with a trail texture, while trails are on).
//
// The halo components and the map cells add and remove halos; the game world
// root creates and destroys the manager with the game managers, updates it
// and queues its passes; cutscenes reset the trail history and switch trails
// off. Main thread only.
#pragma once

#include "core/snipheap.h"
#include "core/snipmath.h"
#include "host/types.h"
#include "render/halodesc.h"

struct HashFixed;

// A halo as a world instance carries it (big-endian, in the instance data).
struct RomHalo {
  be_f32 position[3];
  be_f32 intensity;  // 0: not drawn (its owner fades it)
  be_f32 direction[3];
  be_u32 desc;       // name id of the halo descriptor
};
static_assert(sizeof(RomHalo) == 32);

class HaloGroup : public HeapAllocated {
 public:
  static constexpr u32 kMaxHalos = 192;

  struct Instance {
    const RomHalo* rom;
    const Mtx_t* placement;  // null: the record is in world space
    const f32* height;       // the ground under it for the reflection, or null
    s16 culled;
    s16 reflectCulled;
  };

  explicit HaloGroup(const HaloDesc* desc) : mpDesc(desc) {}
  // Appends an instance; refused (with a message) when the group is full.
  // False (said in the log) when the group is full: the halo is not drawn.
  bool AddHalo(const RomHalo* rom, const Mtx_t* placement, const f32* height);
  // The last instance takes the removed one's place; nothing when absent.
  void RemoveHalo(const RomHalo* rom);
  void Cull();
  void Render_Halo() const;
  void Render_Reflect() const;
  void Render_Trail() const;

  u32 Count() const { return mnCount; }
  const Instance& Get(u32 i) const { return maInstances[i]; }
  const HaloDesc* Desc() const { return mpDesc; }

 private:
  void RenderW32_Halo() const;
  void RenderW32_Reflect() const;
  void RenderW32_Trail() const;

  Instance maInstances[kMaxHalos];
  u32 mnCount = 0;
  const HaloDesc* mpDesc;
};

class HaloMgr : public HeapAllocated {
 public:
  static constexpr int kTrailPoints = 8;
  static constexpr f32 kSampleInterval = 0.01f;

  static void Create();
  static void Destroy();
  // Files the halo in its descriptor's group (made on the first halo of the
  // descriptor). 0, with a message, when no such descriptor is loaded or
  // the group already holds its most halos.
  static int AddHalo(const RomHalo* rom, const Mtx_t* placement, const f32* height);
  static int RemoveHalo(const RomHalo* rom);
  // Trail sampling, then every group's culling.
  static void Update(float dt);
  static void ResetHaloTrailHistory();
  // The trail rim for this view, then the passes queued: the glow and the
  // trail in the halos' bin, the reflection in the ground bin.
  static void Render();
  static void RenderCB_Halo(HaloMgr* mgr);
  static void RenderCB_Reflect(HaloMgr* mgr);
  static void RenderCB_Trail(HaloMgr* mgr);

  static void SetTrailsOn(bool on) {
    if (mpMgr != nullptr) mpMgr->mbTrails = on;
  }
  static HaloGroup* FindGroup(u32 desc);

  // The shared geometry the groups draw with.
  struct FanEntry {
    f32 position[3];
    f32 u;
    f32 direction[3];
    f32 v;
  };
  struct TrailPoint {
    f32 xyz[3];
    f32 weight;  // rim entries: the weight of entry k; histories: unused
  };
  FanEntry maFan[8];
  TrailPoint maRim[kTrailPoints];
  TrailPoint* mpNearSamples = nullptr;
  TrailPoint* mpNearOffsets = nullptr;
  TrailPoint* mpFarSamples = nullptr;
  TrailPoint* mpFarOffsets = nullptr;
  bool mbTrails = true;

  static HaloMgr* mpMgr;

 private:
  HaloMgr();
  ~HaloMgr();
  void SampleTrail(float dt);
  static void CullGroup(HashFixed* table, u32 key, void* group, void* user);
  static void DeleteGroup(HashFixed* table, u32 key, void* group, void* user);

  HashFixed* mpGroups;  // groups by descriptor name id
  s32 mnNext = 0;
  f32 mfClock = 0.0f;
  f32 mfLastSample = 0.0f;  // 0: no sample yet
};
