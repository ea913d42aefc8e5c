// The character's animation requests: the ring of ten, serving it each frame,
// the cache's arrivals, the mask override and the additive animation.
#include <cmath>

#include "character/animtablemgr.h"
#include "character/animtreemasker.h"
#include "character/animtreeskelanim.h"
#include "character/animtreetransition.h"
#include "character/character.h"
#include "character/cs_skelanim.h"
#include "character/skelanimcache.h"

namespace {

// Key of requests built from a bare animation id, which have no table row. The table form of
// PlayAnim compares keys to detect repeats, so a table row with this key would be taken for a
// repeat of a direct request.
constexpr u32 kDirectKey = 0xFFFFFFFFu;

bool ReachedEnd(const AnimTreeSkelAnim* leaf) {
  // A leaf that plays nothing has nothing left to wait for.
  return leaf->GetAnim() == nullptr || (leaf->GetFlags() & AnimTreeSkelAnim::kReachedEnd) != 0;
}

// Takes a reference for the caller; the id stays only when the cache took it.
void Ask(u32* id, SkelAnimCache::Callback callback, void* arg) {
  // The callback may run before GetAnim returns and may already have moved the id on and zeroed
  // it. Callers must therefore look at their state again after this call.
  if (*id != 0 && !SkelAnimCache::GetAnim(static_cast<int>(*id), callback, arg)) *id = 0;
}

// Zeroing the id makes a second release do nothing, so the release functions can be called in any
// state.
void Release(u32* id, SkelAnimCache::Callback callback, void* arg, int freeNow = 0) {
  if (*id != 0) SkelAnimCache::ReleaseAnim(static_cast<int>(*id), callback, arg, freeNow);
  *id = 0;
}

}  // namespace

// Class of the newest queued request, not of the one playing, since a new request will follow that
// one. 0 when nothing was ever queued.
int Character::PreviousClass() const { return mvLastReq >= 0 ? maRequests[mvLastReq].moveClass : 0; }

// ---- queueing ----

int Character::PlayAnim(int move, int mood, f32 duration, StartCallback callback, void* data,
                        SelectionCallback selection, void* selData) {
  if (mbPoseLocked || mpAnimTable == nullptr || IsRingFull()) return 0;
  AnimTable::AnimData request{};
  // The previous class takes part in the table lookup, so the same move and mood can give a
  // different row depending on what was queued before.
  if (!mpAnimTable->GetAnimData(&request, move, mood, PreviousClass())) return 0;
  int slot = NextSlot();
  if (mvLastReq >= 0) {
    const AnimTable::AnimData& last = maRequests[mvLastReq];
    if (request.transition == ANIMTRANSITION_INTERRUPT) {
      slot = InterruptSlot();  // drops every request queued after the loading one
    } else if (request.key == last.key && request.transition != ANIMTRANSITION_WAIT_END) {
      // A repeat of the newest request is dropped unless three things hold: nothing is queued
      // behind the loading slot, the main leaf has run out, and the row asks for a rekick.
      // mvLoadingReq keeps its slot after the animation has started, so this also covers a request
      // that is already playing.
      const bool rekick = mvLastReq == mvLoadingReq && ReachedEnd(mpMainLeaf) && request.randomRekick;
      // A different row that leads to the same looping animation and mask is dropped too, since
      // queueing it would restart a loop already requested.
      if (!rekick) return 0;
    } else if (last.loop && last.anim == request.anim && last.maskAnim == request.maskAnim) {
      return 0;
    }
  }
  request.duration = duration;
  request.callback = callback;
  request.callbackData = data;
  maRequests[slot] = request;
  mvLastReq = slot;
  if (selection != nullptr) {
    // The selection callback gets the entry stored in the ring, not the local copy, and runs
    // before the request is served.
    MoveData_t moveData{move, mood};
    selection(selData, &maRequests[slot], &moveData);
  }
  return 1;
}

int Character::PlayAnim(int anim, int maskAnim, const CharacterBlendMaskDesc* mask, f32 duration,
                        StartCallback callback, void* data, f32 blendRate, int loop, SelectionCallback selection,
                        void* selData, int releaseNow) {
  if (mbPoseLocked || IsRingFull()) return 0;
  // Compared with the newest request by animation alone; a different mask or blend rate does not
  // make the call count as new.
  if (loop && mvLastReq >= 0 && maRequests[mvLastReq].anim == static_cast<u32>(anim)) return 0;
  AnimTable::AnimData request{};
  request.anim = static_cast<u32>(anim);
  request.maskAnim = static_cast<u32>(maskAnim);
  request.mask = mask;
  request.blendRate = blendRate;
  // The next table lookup sees this as the previous class.
  request.moveClass = 0;
  request.transition = ANIMTRANSITION_INTERRUPT;
  request.loop = static_cast<u8>(loop != 0);
  // With velocity 1 the hold code in ServeRequests uses the fraction of holdPhase as the phase:
  // 2.25 gives 0.25. speedScaled stays false, so movement speed does not affect the playback rate.
  request.velocity = 1.0f;
  request.key = kDirectKey;
  request.releaseNow = static_cast<u8>(releaseNow != 0);
  request.duration = duration;
  request.callback = callback;
  request.callbackData = data;
  const int slot = InterruptSlot();
  maRequests[slot] = request;
  mvLastReq = slot;
  if (selection != nullptr) {
    // Move -1 tells the selection callback that no table move was involved.
    MoveData_t moveData{-1, 0};
    selection(selData, &maRequests[slot], &moveData);
  }
  return 1;
}

int Character::SyncAnim(int anim, f32 duration, const AnimTable::AnimData* data, StartCallback callback,
                        void* cbData) {
  if (mbPoseLocked || data == nullptr || IsRingFull()) return 0;
  AnimTable::AnimData request = *data;
  // An interrupting row takes the interrupt slot only if something was queued before; otherwise it
  // goes in the next slot. Unlike PlayAnim, no repeat test is made, so the same row can be queued
  // twice.
  const int slot = mvLastReq >= 0 && request.transition == ANIMTRANSITION_INTERRUPT ? InterruptSlot() : NextSlot();
  request.anim = static_cast<u32>(anim);
  request.duration = duration;
  request.callback = callback;
  request.callbackData = cbData;
  maRequests[slot] = request;
  mvLastReq = slot;
  return 1;
}

int Character::GetAnimFromTable(int move, int mood) const {
  // Looks up with previous class 0, so the result can differ from what PlayAnim would choose after
  // another move. 0 means no table or no row.
  AnimTable::AnimData data{};
  if (mpAnimTable == nullptr || !mpAnimTable->GetAnimData(&data, move, mood, 0)) return 0;
  return static_cast<int>(data.anim);
}

void Character::ChangeAnimTable(int id) {
  // Requests already in the ring keep the data copied from the old table; the new one is used from
  // the next lookup on.
  mvAnimTableId = id;
  mpAnimTable = AnimTableMgr::GetAnimTable(id);
}

// ---- serving ----

void Character::ServeRequests(f32 moveSpeed) {
  // At most one queued request is taken per call. The index wraps from 9 to 0, and from -1 the
  // first slot is 0.
  if (mvLoadingReq != mvLastReq) {
    const int next = (mvLoadingReq + 1) % kRingSize;
    // Only a WAIT_END request is held back, and only until the main leaf reaches its end. Any
    // other kind goes ahead and abandons a load still under way.
    const bool waits = !ReachedEnd(mpMainLeaf) && maRequests[next].transition == ANIMTRANSITION_WAIT_END;
    if (!waits) {
      ReleaseLoading();
      mvLoadingReq = next;
      // Must be set before the first Ask, since CheckArrived ignores arrivals while it is false.
      mbLoadingWaits = true;
      mvLoadingMain = maRequests[next].anim;
      mvLoadingMask = maRequests[next].maskAnim;
      mpLoadedMain = nullptr;
      mpLoadedMask = nullptr;
      // A static animation arrives inside the request: both ids are set
      // first, so the main one waits for its mask.
      Ask(&mvLoadingMain, AnimCB, this);
      // False here means the main animation arrived at once, had no mask to wait for and has
      // already started. Asking for the mask then would act on a finished request.
      if (mbLoadingWaits) {
        Ask(&mvLoadingMask, MaskAnimCB, this);
        // If the mask arrived inside Ask, its id is already 0 as well, but AnimLoaded has cleared
        // mbLoadingWaits, so this call returns without starting the request twice.
        if (mvLoadingMask == 0) CheckArrived();  // no mask, or the cache refused it
      }
    }
  }
  if (mvPlayingReq >= 0) {
    AnimTable::AnimData& playing = mPlaying;
    // The character's hold setting replaces the request's own on each call, so it can be switched
    // while an animation plays.
    playing.hold = hold;
    // An active override owns the mask leaf, so aiming is ignored until it stops. When a
    // non-looping override ends here, aiming takes over on the next call.
    if (mbOverrideActive) {
      mpMaskLeaf->SetFlag(AnimTreeSkelAnim::kPaused, false);
      if ((mpMaskLeaf->GetFlags() & AnimTreeSkelAnim::kReachedEnd) != 0 && !mbOverrideLoop) StopMaskOverrideAnim();
    } else if (playing.maskAiming) {
      mpMaskLeaf->SetFlag(AnimTreeSkelAnim::kPaused, true);
      mpMaskLeaf->SetPhase(aimPhase);
    } else {
      mpMaskLeaf->SetFlag(AnimTreeSkelAnim::kPaused, false);
    }
  }
  // The additive animation runs once; its references are dropped here on the first call after it
  // has ended.
  if (mbAdditiveActive && (mpAddLeaf->GetFlags() & AnimTreeSkelAnim::kReachedEnd) != 0) ReleaseAdditive();
  if (mvPlayingReq >= 0) {
    const AnimTable::AnimData& playing = mPlaying;
    // Matches playback to movement: moving at 3 with a velocity of 1.5 plays at speed 2. This
    // replaces the speed set when the animation started, and the test on velocity prevents a
    // division by zero.
    if (playing.speedScaled && playing.velocity > 0.0f) mpMainLeaf->SetSpeed(moveSpeed / playing.velocity);
    if (playing.hold && playing.velocity > 0.0f) {
      mpMainLeaf->SetFlag(AnimTreeSkelAnim::kPaused, true);
      // Wraps holdPhase into one cycle and scales it to a fraction: holdPhase 2.5 with velocity 2
      // leaves 0.5, which gives phase 0.25.
      mpMainLeaf->SetPhase(std::fmod(holdPhase, playing.velocity) / playing.velocity);
    } else {
      mpMainLeaf->SetFlag(AnimTreeSkelAnim::kPaused, false);
    }
  }
}

// ---- arrival ----

void Character::AnimCB(void* arg, SkelAnim* anim) {
  auto* character = static_cast<Character*>(arg);
  character->mpLoadedMain = anim;
  character->CheckArrived();
}

void Character::MaskAnimCB(void* arg, SkelAnim* anim) {
  auto* character = static_cast<Character*>(arg);
  character->mpLoadedMask = anim;
  character->CheckArrived();
}

// Starts the request once both parts are settled. An id of 0 counts as settled, whether there was
// nothing to load or the cache refused it, so a refused animation does not block the ring. The
// order in which main and mask arrive does not matter.
void Character::CheckArrived() {
  if (mvLoadingReq < 0 || !mbLoadingWaits) return;  // already started
  if (mvLoadingMain != 0 && mpLoadedMain == nullptr) return;
  if (mvLoadingMask == 0 || mpLoadedMask != nullptr) AnimLoaded();
}

// Makes the loaded request the playing one: drops the old references, moves the loading ids to the
// held ones, sets up the leaves and calls the start callback.
void Character::AnimLoaded() {
  if (mvLoadingReq < 0) return;
  const bool freeNow = mvPlayingReq >= 0 && mPlaying.releaseNow;
  // An animation to be freed at once must leave the leaf before its release. The leaf is then
  // empty, so no fade starts below.
  if (mvHeldMain != 0 && freeNow) mpMainLeaf->SetAnim(nullptr);
  Release(&mvHeldMain, nullptr, this, freeNow ? 1 : 0);
  Release(&mvHeldMask, nullptr, this);

  mvHeldMain = mvLoadingMain;
  mvHeldMask = mvLoadingMask;
  mpPlayingMain = mpLoadedMain;
  mpPlayingMask = mpLoadedMask;
  // The references now belong to the held ids. Zeroing the loading ids keeps ReleaseLoading from
  // giving them back a second time.
  mvLoadingMain = mvLoadingMask = 0;
  mpLoadedMain = mpLoadedMask = nullptr;
  const AnimTable::AnimData& request = maRequests[mvLoadingReq];

  f32 speed = mvAnimSpeed;
  if (request.duration > 0.0f && mpPlayingMain != nullptr) {
    // Stretches the animation to the requested length: 3 seconds of animation asked for in 1.5
    // plays at speed 2. Without a duration the character's general speed applies.
    speed = SkelAnim_Duration(mpPlayingMain) / ANIM_TICKS_PER_SECOND / request.duration;
  }
  mpMainLeaf->SetSpeed(speed);

  const bool same = mpMainLeaf->GetAnim() == mpPlayingMain && mpMaskLeaf->GetAnim() == mpPlayingMask;
  // A fade needs an old animation, valid matrices, a positive rate and a real change of animation
  // or mask. A rate of 4 fades for 0.25 seconds; a rate of 0 cuts.
  if (mpMainLeaf->GetAnim() != nullptr && MatricesValid() && request.blendRate > 0.0f && !same) {
    StartFade(1.0f / request.blendRate);
  }

  // Read before the switch, so that a KEEP_PHASE request can continue from where the old animation
  // stood.
  const f32 phase = mpMainLeaf->GetPhase();
  mpMainLeaf->SetAnim(mpPlayingMain);
  mpMainLeaf->SetFlag(AnimTreeSkelAnim::kLoop, request.loop != 0);
  // Recorded even while an override is active, so that StopMaskOverrideAnim returns to the newest
  // mask and not to the one the override replaced.
  mpBaseMaskAnim = mpPlayingMask;
  mpBaseMask = request.mask;
  if (!mbOverrideActive) {
    mpMaskLeaf->SetAnim(mpPlayingMask);
    mpMaskLeaf->SetFlag(AnimTreeSkelAnim::kLoop, true);
    mpMasker->SetMask(request.mask);
  }
  if (request.transition == ANIMTRANSITION_KEEP_PHASE) mpMainLeaf->SetPhase(phase);

  mbLoadingWaits = false;
  // ServeRequests works from this copy, so later writes to the ring slot do not change what is
  // playing.
  mPlaying = request;
  // While the callback runs, mPlaying is already the new request but mvPlayingReq still holds the
  // old slot.
  if (request.callback != nullptr) request.callback(this, request.callbackData, mpPlayingMain);
  mvPlayingReq = mvLoadingReq;
}

void Character::StartFade(f32 seconds) { mpTransition->StartTransition(seconds); }

// ---- releasing ----

void Character::ReleaseLoading() {
  Release(&mvLoadingMain, AnimCB, this);
  Release(&mvLoadingMask, MaskAnimCB, this);
  mpLoadedMain = mpLoadedMask = nullptr;
}

void Character::ReleaseHeld() {
  Release(&mvHeldMain, nullptr, this);
  Release(&mvHeldMask, nullptr, this);
  mpPlayingMain = mpPlayingMask = nullptr;
}

void Character::ReleaseOverride(bool loading, bool held) {
  if (loading) Release(&mvLoadingOverride, MaskOverrideAnimCB, this);
  if (held) Release(&mvHeldOverride, nullptr, this);
}

void Character::ReleaseAdditive() {
  Release(&mvLoadingAdd, AddAnimCB, this);
  Release(&mvHeldAdd, nullptr, this);
  mpAddLeaf->SetAnim(nullptr);
  mbAdditiveActive = 0;
}

void Character::CancelLoadingAnim() {
  // The ring positions stay as they are: requests queued behind the cancelled one are still
  // served, but without their start callbacks.
  ReleaseLoading();
  for (AnimTable::AnimData& request : maRequests) {
    request.callback = nullptr;
    request.callbackData = nullptr;
  }
}

// ---- mask override ----

void Character::PlayMaskOverrideAnim(int anim, const CharacterBlendMaskDesc* mask, f32 blendRate,
                                     StartCallback callback, void* data, int loop, int blend) {
  if (mbPoseLocked) return;
  // Only the pending load is dropped; an override already playing stays on the leaf until the new
  // one arrives.
  ReleaseOverride(true, false);
  mpOverrideMask = mask;
  mpfOverrideCallback = callback;
  mpOverrideData = data;
  mvOverrideBlendRate = blendRate;
  mbOverrideLoop = static_cast<u8>(loop != 0);
  mbOverrideBlend = static_cast<u8>(blend != 0);
  // Everything the callback reads is set before Ask, because the animation may arrive inside that
  // call.
  mvLoadingOverride = static_cast<u32>(anim);
  Ask(&mvLoadingOverride, MaskOverrideAnimCB, this);
}

void Character::PlayMaskOverrideAnim(int move, int mood, const CharacterBlendMaskDesc* mask, StartCallback callback,
                                     void* data) {
  AnimTable::AnimData row{};
  // Does nothing when the row is missing or names no animation. Otherwise the row supplies the
  // animation and blend rate, and the override plays once with blending.
  if (mbPoseLocked || mpAnimTable == nullptr || !mpAnimTable->GetAnimData(&row, move, mood, 0) || row.anim == 0) {
    return;
  }
  PlayMaskOverrideAnim(static_cast<int>(row.anim), mask, row.blendRate, callback, data, 0, 1);
}

void Character::MaskOverrideAnimCB(void* arg, SkelAnim* anim) {
  auto* c = static_cast<Character*>(arg);
  c->mbOverrideActive = 1;
  c->mpMaskLeaf->SetAnim(anim);
  c->mpMaskLeaf->SetFlag(AnimTreeSkelAnim::kLoop, c->mbOverrideLoop != 0);
  // A rate of 0 cuts to the override: a fade of 1 / 0 seconds would never end.
  if (c->mbOverrideBlend && c->MatricesValid() && c->mvOverrideBlendRate > 0.0f) {
    c->StartFade(1.0f / c->mvOverrideBlendRate);
  }
  c->mpMasker->SetMask(c->mpOverrideMask);
  if (c->mpfOverrideCallback != nullptr) c->mpfOverrideCallback(c, c->mpOverrideData, anim);
  // The old override is released only after the leaf has moved to the new animation. The loading
  // reference then becomes the held one, with its id zeroed so that it is not released twice.
  Release(&c->mvHeldOverride, nullptr, c);
  c->mvHeldOverride = c->mvLoadingOverride;
  c->mvLoadingOverride = 0;
  c->mpOverrideMask = nullptr;
  c->mpfOverrideCallback = nullptr;
  c->mpOverrideData = nullptr;
}

void Character::StopMaskOverrideAnim() {
  ReleaseOverride(true, true);
  mpfOverrideCallback = nullptr;
  mpOverrideData = nullptr;
  // A pending override has been cancelled by now. If none was active, the mask leaf still shows
  // the base mask and needs no restoring or fade.
  if (!mbOverrideActive) return;
  mpMaskLeaf->SetAnim(mpBaseMaskAnim);
  mpMaskLeaf->SetFlag(AnimTreeSkelAnim::kLoop, false);
  mpMasker->SetMask(mpBaseMask);
  mbOverrideActive = 0;
  if (MatricesValid()) StartFade(kOverrideStopFade);
}

void Character::CancelLoadingMaskOverrideAnim() {
  // An override already playing continues; only the one still loading is dropped, along with its
  // callback.
  ReleaseOverride(true, false);
  mpfOverrideCallback = nullptr;
  mpOverrideData = nullptr;
}

// ---- additive ----

void Character::PlayAddAnim(int anim) {
  if (mbPoseLocked) return;
  // A second call replaces a pending load, while the additive animation now playing goes on until
  // the new one arrives.
  Release(&mvLoadingAdd, AddAnimCB, this);
  mvLoadingAdd = static_cast<u32>(anim);
  Ask(&mvLoadingAdd, AddAnimCB, this);
}

void Character::AddAnimCB(void* arg, SkelAnim* anim) {
  auto* c = static_cast<Character*>(arg);
  c->mbAdditiveActive = 1;
  c->mpAddLeaf->SetAnim(anim);
  // Looping must be off, since ServeRequests ends the additive animation when its leaf reports the
  // end.
  c->mpAddLeaf->SetFlag(AnimTreeSkelAnim::kLoop, false);
  c->mpAddLeaf->SetFlag(AnimTreeSkelAnim::kPaused, false);
  // As with the override, the previous reference goes once the leaf no longer uses it.
  Release(&c->mvHeldAdd, nullptr, c);
  c->mvHeldAdd = c->mvLoadingAdd;
  c->mvLoadingAdd = 0;
}

// ---- lock and speed ----

void Character::ReleaseAllAnimsAndLockPose() {
  if (mbPoseLocked) return;
  const int current = BoneLevel();
  // The poses must be evaluated while the leaves still have their animations, because these are
  // removed below. Levels 0 to 2 are covered if they have a skin or limbs; the flat level has no
  // skeleton to pose.
  for (int level = 0; level < CHARACTER_FLAT_LOD; ++level) {
    if (mpaSkin[level] != nullptr || mpaLimbs[level] != nullptr) EvaluateInto(level);
  }
  if (mpaPose[current] != nullptr) mpTransition->SetDestBones(mpaPose[current], mpaTemp[current], 2, nullptr);
  // From here on the play functions and SyncAnim return without queueing or loading.
  mbPoseLocked = 1;
  mpMainLeaf->SetAnim(nullptr);
  mpMaskLeaf->SetAnim(nullptr);
  ReleaseLoading();
  ReleaseHeld();
  ReleaseOverride(true, true);
}

void Character::SetAnimSpeed(f32 speed) {
  // Kept for later requests that give no duration, and applied at once to the current animation.
  // For a speed-scaled one, the next ServeRequests call replaces it.
  mvAnimSpeed = speed;
  mpMainLeaf->SetSpeed(speed);
}

// The time here is the leaf's phase, the same measure that ServeRequests sets as a fraction of a
// cycle while holding, not seconds.
f32 Character::GetAnimTime() const { return mpMainLeaf->GetPhase(); }
void Character::SetAnimTime(f32 phase) { mpMainLeaf->SetPhase(phase); }
f32 Character::GetAnimDuration() const { return mpMainLeaf->GetDuration(); }
