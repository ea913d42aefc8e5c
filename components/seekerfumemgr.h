// The seeker fume manager: owns every live fume, updates them in the world
// update (after the AI, before the decals) and deletes each one once it is
// dead and no emitter holds it.
#pragma once

#include <vector>

#include "core/heapvector.h"
#include "script/talmyrobject.h"

class SeekerFume;

class SeekerFumeMgr : public TalmyrObject {
 public:
  static constexpr u32 kRenderBin = 11;
  static constexpr std::size_t kInitialRoom = 32;

  // Whether a cutscene has disabled weapons (fumes then die at once); the
  // game installs it. Without it weapons are never disabled.
  using WeaponsDisabledFn = int (*)();
  static void SetWeaponsDisabledHook(WeaponsDisabledFn hook);
  static bool IsWeaponsDisabled();

  static void Create();
  static void Destroy();
  // Deletes every fume, the last first (the player is destroyed, a title
  // sequence ends).
  static void Flush();
  // False when there is no manager or no memory to list it.
  static bool Add(SeekerFume* fume);
  // Updates each fume that is alive or still held, in list order; then
  // deletes the dead fumes nobody holds (the last takes the place of each).
  static void Update(float dt);
  static void Render();
  static void RenderCB(void*);

  static int GetCount() { return mpMgr != nullptr ? static_cast<int>(mpMgr->mFumes.size()) : 0; }
  static SeekerFume* GetFume(int i) { return mpMgr->mFumes[static_cast<std::size_t>(i)]; }

  static SeekerFumeMgr* mpMgr;
  HeapVector<SeekerFume*> mFumes;
};
