#include "sound/soundemitter.h"

#include <limits>

#include "host/audio/audiokit.h"
#include "sound/soundbank.h"
#include "sound/soundgroup.h"
#include "sound/soundinfo.h"

namespace Halvoran::Sound {

namespace {

int g_SoundEmitterRefCount = 0;

FMOD_VECTOR ToKit(const Math::Vector3& v) { return {v.x, v.y, v.z}; }

}  // namespace

SoundEmitter::SoundEmitter(SoundInfo& info, const Math::Vector3* position, const Math::Vector3* velocity,
                           int autoRelease)
    : mpSoundInfo(&info), mvAutoRelease(autoRelease != 0 ? 1 : 0) {
  ++g_SoundEmitterRefCount;
  if (position != nullptr) {
    mvHasPosition = 1;
    mPosition = *position;
    mVelocity = velocity != nullptr ? *velocity : *Math::Vector3::GetZero();
  }
  if (SoundGroup* group = info.GetGroup()) group->AddEmitterRef();
}

SoundEmitter::~SoundEmitter() {
  if (mpDeleteCallback != nullptr) mpDeleteCallback(mpCallbackContext);
  if (mpEvent != nullptr) mpEvent->stop(true);
  mpEvent = nullptr;
  if (mpChannel != nullptr) mpChannel->stop();
  mpChannel = nullptr;
  if (SoundGroup* group = mpSoundInfo->GetGroup()) group->RemoveEmitterRef();
  --g_SoundEmitterRefCount;
}

int SoundEmitter::GetRefCount() { return g_SoundEmitterRefCount; }

bool SoundEmitter::IsEventBased() const {
  const SoundBank* bank = mpSoundInfo->GetBank();
  return !mpSoundInfo->IsSingleFile() && bank != nullptr && bank->IsEventProject();
}

void SoundEmitter::Start() {
  if (!IsEventBased()) {
    mvStarted = 1;  // STANDIN: channel-based playback is not built yet
    return;
  }
  FMOD::EventProject* project = mpSoundInfo->GetBank()->GetEventProject();
  const u32 index = static_cast<u32>(mpSoundInfo->GetIndex());
  if (project == nullptr) {
    mvStarted = 1;
    return;
  }
  // Settings made on the event itself go to the instance taken next.
  FMOD::Event* info = nullptr;
  if (project->getEventByProjectID(index, FMOD_EVENT_INFOONLY, &info) == FMOD_OK && info != nullptr) {
    const FMOD_VECTOR position = ToKit(mPosition);
    const FMOD_VECTOR velocity = ToKit(mVelocity);
    info->set3DAttributes(&position, &velocity, nullptr);
  }
  if (project->getEventByProjectID(index, FMOD_EVENT_DEFAULT, &mpEvent) != FMOD_OK) {
    // Started and silent: an auto-release emitter goes at the next update.
    mpEvent = nullptr;
    mvStarted = 1;
  }
}

int SoundEmitter::IsStarted() {
  if (mvStarted) return 1;
  SoundMgr* mgr = SoundMgr::Instance();
  if (mgr != nullptr && mgr->IsInDVDError() != SoundMgr::kDiscErrorNone) return 0;
  if (mpEvent == nullptr) return mvStarted;
  u32 state = 0;
  if (mpEvent->getState(&state) != FMOD_OK) return 1;
  if (state & FMOD_EVENT_STATE_READY) {
    // Into its group's channel group before it starts, so that it is never
    // heard at a volume or pause other than its group's.
    FMOD::ChannelGroup* own = nullptr;
    SoundGroup* group = mpSoundInfo->GetGroup();
    if (mpEvent->getChannelGroup(&own) == FMOD_OK && group != nullptr && group->GetChannelGroup() != nullptr)
      group->GetChannelGroup()->addGroup(own);
    mpEvent->start();
    mvStarted = 1;
  }
  return mvStarted;
}

int SoundEmitter::IsPlaying() {
  if (IsEventBased() || mpEvent != nullptr) {
    if (!mvStarted || mpEvent == nullptr) return 0;
    u32 state = 0;
    if (mpEvent->getState(&state) == FMOD_ERR_INVALID_HANDLE) return 0;
    return (state & FMOD_EVENT_STATE_PLAYING) != 0 ? 1 : 0;
  }
  bool playing = true;
  if (mpChannel == nullptr || mpChannel->isPlaying(&playing) != FMOD_OK) return 0;
  return playing ? 1 : 0;
}

void SoundEmitter::Stop() {
  if (mpEvent != nullptr) {
    mpEvent->stop(true);
  } else if (mpChannel != nullptr) {
    mpChannel->stop();
  }
}

void SoundEmitter::SetVolume(float volume) {
  mvVolume = volume;
  if (mpEvent != nullptr) {
    mpEvent->setVolume(volume);
  } else if (mpChannel != nullptr) {
    mpChannel->setVolume(volume);
  }
}

void SoundEmitter::StopWithFade(float seconds) { FadeTo(0.0f, seconds, true); }

void SoundEmitter::FadeTo(float target, float seconds) { FadeTo(target, seconds, false); }

void SoundEmitter::FadeTo(float target, float seconds, bool stop) {
  SoundMgr* mgr = SoundMgr::Instance();
  if (mgr == nullptr) return;
  // No time to fade in: an infinite rate toward the target, which the
  // manager's next update reaches at once. (The difference over 0 seconds
  // would be no number at all when the emitter is at its target already.)
  float rate = std::numeric_limits<float>::infinity();
  if (seconds > 0.0f) {
    rate = (target - mvVolume) / seconds;
  } else if (target < mvVolume) {
    rate = -rate;
  }
  mgr->FadeEmitter(this, target, rate, stop);
  mvFading = 1;
}

void SoundEmitter::SetPosition(const Math::Vector3& position) {
  mPosition = position;
  if (mpChannel != nullptr) {
    const FMOD_VECTOR p = ToKit(mPosition);
    const FMOD_VECTOR v = ToKit(mVelocity);
    mpChannel->set3DAttributes(&p, &v);
  }
}

void SoundEmitter::Release() {
  if (SoundMgr* mgr = SoundMgr::Instance()) mgr->ReleaseEmitter(this);
}

}  // namespace Halvoran::Sound
