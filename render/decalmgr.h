// The decal manager: marks left on surfaces. Small square decals lie flat on
// the surface, kept in one ring of 100 a texture for at most eight textures
// and drawn with one indexed draw a texture; a decal may also start a large
// running decal, a vertical strip that grows downwards like a trickle (a ring
// of ten).
//
// Persons add decals when hit and blasts when they explode; the game world
// root creates and destroys the manager with the game managers, updates it,
// queues its drawing in the persons' bin and flushes it when the player goes.
// Main thread only.
#pragma once

#include "core/snipheap.h"
#include "core/snipmath.h"
#include "host/bigendian.h"
#include "host/gx/gx.h"
#include "host/types.h"

class DecalMgr : public HeapAllocated {
 public:
  static constexpr int kNumGroups = 8;
  static constexpr int kQuadsPerGroup = 100;
  static constexpr int kNumLarge = 10;
  // Decals float this far off their surface so the surface does not hide them.
  static constexpr f32 kLift = 0.015f;

  struct Quad {
    V_t origin;
    u32 texture;
    V_t edge1;
    V_t edge2;
  };
  struct Group {
    s32 capacity;
    s32 count;
    s32 next;
    u32 texture;   // 0: the group is free
    Quad* quads;   // capacity records, 32-byte aligned
    GXVec3* vertices;  // 4 a quad: origin, + edge1, + both, + edge2
  };
  // Two columns of four rows; P0/P1 is the bottom row, which grows.
  struct Large {
    V_t v[8];
    u32 texture;
    f32 rate;       // units a second
    f32 maxLength;  // at most 1
  };

  static void Create();
  static void Destroy();
  // Forgets every decal; the groups keep their textures.
  static void Flush();
  // Grows the large decals.
  static void Update(float dt);
  // Queues the drawing in the persons' bin.
  static void Render();
  static void RenderCB(DecalMgr* mgr);

  // A decal of the texture at pos on the surface of the normal, size units
  // across, turned by up (may be null). With a nonzero large texture and a
  // vertical surface a large decal of largeSize starts too, growing by rate
  // units a second up to maxLength (at most 1). Nothing without a manager or
  // when eight other textures hold every group.
  static void AddDecal(const V_t* pos, const V_t* normal, const V_t* up, float size, int texture, int largeTexture,
                       float largeSize, float rate, float maxLength);

  // What is kept, for the manager's users and tests.
  static const Group* GetGroup(int i);
  static const Large* GetLarge(int i);
  static int GetNumLarge();

  static DecalMgr* mpMgr;

 private:
  DecalMgr();
  ~DecalMgr();
  Group* GroupFor(u32 texture);
  void AddLarge(const V_t& base, const V_t& along, const V_t& across, u32 texture, f32 size, f32 rate, f32 maxLength);
  void DrawLarge() const;
  void DrawQuads() const;

  Group maGroups[kNumGroups];
  Large maLarge[kNumLarge];
  s32 mnNumLarge = 0;
  s32 mnNextLarge = 0;
  be_u16* mpIndices = nullptr;          // 4i .. 4i+3 for quad i
  GXTexCoord2* mpTexCoords = nullptr;   // (0,0) (1,0) (1,1) (0,1) a quad
};
