// The tree manager: the trees of the world, one per tree component, kept so
// that trees of one texture lie together, each with its local bounds for the
// component's culling, and a shared animation clock.
//
// The game world root creates and destroys the manager with the game
// managers, updates it and queues its trees. Main thread only.
#pragma once

#include "core/snipheap.h"
#include "core/snipmath.h"
#include "host/bigendian.h"
#include "host/types.h"

// The entry type of an instance record that holds a tree's particle set.
constexpr u32 ROMINSTANCE_ENTRY_TREE_PARTICLES = 12;

// A tree's particle set as the world's streamed data carries it: a count, the
// texture, then 16-byte particles of eight s16 fields (f0..f2 the position
// in sixteenths z, y, x; f3 and f7 the half width and half height in
// 1/4096ths).
struct RomTreeParticles {
  be_u32 count;
  be_u32 texture;
  u8 unused8[8];
  // count particles follow.
};
static_assert(sizeof(RomTreeParticles) == 16);

struct RomTreeParticle {
  be_s16 f[8];
};
static_assert(sizeof(RomTreeParticle) == 16);

class TreeBase : public HeapAllocated {
 public:
  static constexpr u32 kFlagVisible = 0x1;

  TreeBase(const Mtx_t* placement, const RomTreeParticles* particles);
  void SetVisible(unsigned int on) { mnFlags = on != 0 ? mnFlags | kFlagVisible : mnFlags & ~kFlagVisible; }
  bool IsVisible() const { return (mnFlags & kFlagVisible) != 0; }
  u32 Texture() const { return mpParticles->texture.get(); }
  const Mtx_t& Placement() const { return mPlacement; }
  const RomTreeParticles* Particles() const { return mpParticles; }
  const V_t& Centre() const { return mCentre; }  // local to the placement
  f32 Radius() const { return mfRadius; }

 private:
  Mtx_t mPlacement;
  const RomTreeParticles* mpParticles;
  u32 mnFlags = kFlagVisible;
  V_t mCentre;
  f32 mfRadius;
};

class TreeMgr : public HeapAllocated {
 public:
  static constexpr u32 kMaxTrees = 500;

  static void Create();
  // Deletes every tree and the manager.
  static void Destroy();
  // A new tree, listed before the first tree of its texture (at the end when
  // none has it); null without a manager or when 500 trees are listed.
  static TreeBase* AddTree(const Mtx_t* placement, const RomTreeParticles* particles);
  // Deletes a listed tree and closes the gap; nothing for one not listed.
  static void RemoveTree(TreeBase* tree);
  static void Update(float dt);
  // Queues each tree in the translucent bin at its position.
  static void Render();

  static u32 GetNumTrees() { return mpMgr != nullptr ? mpMgr->mnCount : 0; }
  static TreeBase* GetTree(u32 i) { return mpMgr != nullptr && i < mpMgr->mnCount ? mpMgr->mapTrees[i] : nullptr; }
  static f32 GetTime() { return mpMgr != nullptr ? mpMgr->mfTime : 0.0f; }

  static TreeMgr* mpMgr;

 private:
  f32 mfTime = 0.0f;
  u32 mnCount = 0;
  TreeBase* mapTrees[kMaxTrees] = {};
};
