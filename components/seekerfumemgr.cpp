/*
 * Keeps the one list of fumes and decides when each is updated and deleted. Fumes enter through
 * Add and leave through Update, which respects the holder count, or through Flush, which does not.
 * Without a manager these calls do nothing, and Add returns false.
 */
#include "components/seekerfumemgr.h"

#include "components/seekerfume.h"
#include "render/rendermgr.h"

SeekerFumeMgr* SeekerFumeMgr::mpMgr = nullptr;

namespace {
SeekerFumeMgr::WeaponsDisabledFn sWeaponsDisabled = nullptr;
}

void SeekerFumeMgr::SetWeaponsDisabledHook(WeaponsDisabledFn hook) { sWeaponsDisabled = hook; }

bool SeekerFumeMgr::IsWeaponsDisabled() { return sWeaponsDisabled != nullptr && sWeaponsDisabled() != 0; }

void SeekerFumeMgr::Create() {
  if (mpMgr != nullptr) return;
  mpMgr = new SeekerFumeMgr;
  if (mpMgr != nullptr) (void)mpMgr->mFumes.reserve(kInitialRoom);  // grows as fumes come
}

void SeekerFumeMgr::Destroy() {
  if (mpMgr == nullptr) return;
  // Must come before the delete, since Flush reaches the list through mpMgr.
  Flush();
  delete mpMgr;
  mpMgr = nullptr;
}

void SeekerFumeMgr::Flush() {
  if (mpMgr == nullptr) return;
  HeapVector<SeekerFume*>& fumes = mpMgr->mFumes;
  while (!fumes.empty()) {
    SeekerFume* fume = fumes.back();
    // Taken off the list first, so the list never holds a fume whose destructor is running.
    fumes.pop_back();
    delete fume;
  }
}

bool SeekerFumeMgr::Add(SeekerFume* fume) {
  return mpMgr != nullptr && fume != nullptr && mpMgr->mFumes.push_back(fume);
}

void SeekerFumeMgr::Update(float dt) {
  if (mpMgr == nullptr) return;
  HeapVector<SeekerFume*>& fumes = mpMgr->mFumes;
  // By index: a fume's update may launch no fume, but the list may grow
  // from an emitter between updates, never inside this walk.
  for (std::size_t i = 0; i < fumes.size(); ++i) {
    SeekerFume* fume = fumes[i];
    // A dead fume still gets updates while an emitter holds it.
    if (fume->IsDead() == 0 || fume->mnHolders != 0) fume->Update(dt);
  }
  for (std::size_t i = 0; i < fumes.size();) {
    SeekerFume* fume = fumes[i];
    if (fume->IsDead() != 0 && fume->mnHolders == 0) {
      // The index stays put so the fume moved in is checked too: with A dead in A, B, C, the list
      // becomes C, B and C is looked at next.
      fumes[i] = fumes.back();
      fumes.pop_back();
      delete fume;
    } else {
      ++i;
    }
  }
}

void SeekerFumeMgr::Render() {
  if (mpMgr == nullptr) return;
  RenderObj_AddCB(kRenderBin, 0, RenderCB, nullptr, nullptr);
}

void SeekerFumeMgr::RenderCB(void*) {
  // Checked again because the callback is only queued by Render, and the manager may be gone when
  // it runs.
  if (mpMgr == nullptr) return;
  for (SeekerFume* fume : mpMgr->mFumes) fume->Render();
}
