/*
 * Keeps the volume of each audio kit channel group in step with its option volume, the global
 * factor and the ducking. Each frame a ducker moves its level by looking at the emitter counts of
 * its source groups, and a group then takes the lowest level among its duckers, so duckers have to
 * be updated before groups. The two hold plain pointers to each other: the ducker's constructor
 * finds the groups by bit through the sound manager and enters itself in the destination groups.
 */
#include "sound/soundgroup.h"

#include "core/dynarray.h"
#include "host/audio/audiokit.h"
#include "sound/soundmgr.h"
#include "sound/soundoptions.h"

namespace Halvoran::Sound {

namespace {

struct GroupKind {
  u32 bit;
  const char* channelGroupName;
  float (*volumeOption)();
};
// Both effect groups follow the same volume option but keep separate channel groups, so one can be
// paused without the other.
constexpr GroupKind kKinds[] = {
    {1, "sfx", SoundOptions_VolumeSfx},
    {2, "sfxui", SoundOptions_VolumeSfx},
    {4, "music", SoundOptions_VolumeBgm},
    {8, "dialog", SoundOptions_VolumeVo},
};

}  // namespace

// A bit that is not in kKinds leaves the volume at 1 and makes no channel group. The volumes are
// still tracked then, and the other methods skip their kit calls.
SoundGroup::SoundGroup(Crc32 name, u32 bit, const char*) : mName(name), mvBit(bit) {
  mpDuckers = DynArray_New(sizeof(SoundDucker*));
  for (const GroupKind& kind : kKinds) {
    if (kind.bit != bit) continue;
    mvVolume = kind.volumeOption();
    SoundMgr* mgr = SoundMgr::Instance();
    if (mgr != nullptr && mgr->GetSystem() != nullptr)
      mgr->GetSystem()->createChannelGroup(kind.channelGroupName, &mpChannelGroup);
  }
  ApplyVolume();
}

SoundGroup::~SoundGroup() {
  // Each Init makes the groups again: the kit's group goes with this one.
  if (mpChannelGroup != nullptr) mpChannelGroup->release();
  // Frees only the list. The duckers in it are deleted by SoundMgr::Flush.
  DynArray_Delete(mpDuckers);
}

void SoundGroup::ApplyVolume() {
  if (mpChannelGroup != nullptr) mpChannelGroup->setVolume(GetChannelVolume());
}

void SoundGroup::SetVolume(float volume) {
  mvVolume = volume;
  ApplyVolume();
}

void SoundGroup::SetGlobalVolumeFactor(float factor) {
  mvGlobalFactor = factor;
  ApplyVolume();
}

void SoundGroup::Pause() {
  if (mpChannelGroup != nullptr) mpChannelGroup->setPaused(true);
}

void SoundGroup::Resume() {
  if (mpChannelGroup != nullptr) mpChannelGroup->setPaused(false);
}

void SoundGroup::AddDucker(SoundDucker* ducker) {
  if (mpDuckers != nullptr) DynArray_Add(mpDuckers, &ducker);
}

void SoundGroup::Update(float) {
  // Worked out afresh from 1 each frame, so the level rises again as the duckers do. Levels do not
  // multiply: duckers at 0.5 and 0.8 give 0.5.
  mvDuckLevel = 1.0f;
  const int n = mpDuckers != nullptr ? DynArray_NumElements(mpDuckers) : 0;
  for (int i = 0; i < n; ++i) {
    const SoundDucker* ducker = *static_cast<SoundDucker**>(DynArray_Element(mpDuckers, i));
    if (ducker->GetLevel() < mvDuckLevel) mvDuckLevel = ducker->GetLevel();
  }
  ApplyVolume();
}

SoundDucker::SoundDucker(u32 sourceMask, u32 destinationMask, float factor, float attack, float release)
    : mvFactor(factor), mvAttack(attack), mvRelease(release) {
  mpSources = DynArray_New(sizeof(SoundGroup*));
  SoundMgr* mgr = SoundMgr::Instance();
  if (mgr == nullptr) return;
  // m & (~m + 1) keeps the lowest set bit and m &= m - 1 clears it: mask 6 yields 2, then 4, then
  // ends. Bits without a group are passed over.
  for (u32 m = sourceMask; m != 0; m &= m - 1) {
    SoundGroup* group = mgr->GetGroupByBit(m & (~m + 1));
    if (group != nullptr && mpSources != nullptr) DynArray_Add(mpSources, &group);
  }
  for (u32 m = destinationMask; m != 0; m &= m - 1) {
    if (SoundGroup* group = mgr->GetGroupByBit(m & (~m + 1))) group->AddDucker(this);
  }
}

SoundDucker::~SoundDucker() { DynArray_Delete(mpSources); }

void SoundDucker::Update(float dt) {
  bool active = false;
  const int n = mpSources != nullptr ? DynArray_NumElements(mpSources) : 0;
  // While disabled the loop does not run, so the ducker counts as inactive and its level rises
  // back to 1.
  for (int i = 0; i < n && !mvDisabled; ++i) {
    active = (*static_cast<SoundGroup**>(DynArray_Element(mpSources, i)))->GetEmitterCount() != 0;
    if (active) break;
  }
  // The distance between 1 and the factor, scaled by the frame time. With factor 0.4, dt 0.1 and
  // attack 0.5 the step is 0.06 and the level falls 0.12 a frame, covering the 0.6 in 0.5 seconds.
  const float step = (1.0f - mvFactor) * dt;
  // A time of 0 seconds (the descriptor allows it) moves at once: dividing by
  // it would give a level that is not a number when the factor is 1.
  if (active) {
    mvLevel = mvAttack > 0.0f ? mvLevel - step / mvAttack : mvFactor;
  } else {
    mvLevel = mvRelease > 0.0f ? mvLevel + step / mvRelease : 1.0f;
  }
  // Cuts off the overshoot of the last step, so the level rests exactly at the factor or at 1.
  if (mvLevel < mvFactor) {
    mvLevel = mvFactor;
  } else if (mvLevel > 1.0f) {
    mvLevel = 1.0f;
  }
}

}  // namespace Halvoran::Sound
