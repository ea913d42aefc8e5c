// A sound emitter's life, its start and what it sets on the kit.
#include "sound/soundemitter.h"

#include <cstdio>
#include <limits>

#include "host/audio/audiokit.h"
#include "host/os.h"
#include "script/nativeclass.h"
#include "sound/soundbank.h"
#include "sound/soundgroup.h"
#include "sound/soundinfo.h"
#include "sound/soundscript.h"

namespace Halvoran::Sound {

namespace {

int g_SoundEmitterRefCount = 0;

// IGNORETAGS, NONBLOCKING, HARDWARE, 2D, LOOP_OFF: a stream opened without blocking.
constexpr FMOD_MODE kStreamMode = 0x2010029;
// IGNORETAGS, HARDWARE, 2D, LOOP_OFF: the same, blocking.
constexpr FMOD_MODE kBlockingStreamMode = 0x2000029;

FMOD_VECTOR ToKit(const Math::Vector3& v) { return {v.x, v.y, v.z}; }

}  // namespace

VM::VMObject* SoundEmitter_pClassTable = nullptr;

SoundEmitter::SoundEmitter(SoundInfo& info, const Math::Vector3* position, const Math::Vector3* velocity,
                           int autoRelease)
    : mpSoundInfo(&info), mvAutoRelease(autoRelease != 0 ? 1 : 0) {
  ++g_SoundEmitterRefCount;
  if (position != nullptr) {
    mvHasPosition = 1;
    mPosition = *position;
    mVelocity = velocity != nullptr ? *velocity : *Math::Vector3::GetZero();
  }
  // The way it plays is settled now: the bank was found ready a moment ago.
  const SoundBank* bank = Bank();
  mvEventBased = bank != nullptr && bank->IsEventProject() ? 1 : 0;
  if (SoundGroup* group = info.GetGroup()) group->AddEmitterRef();
}

SoundEmitter::~SoundEmitter() {
  if (mvPlayOnRemote) FMOD_Wii_Controller_Command(mnRemoteChannel, FMOD_WII_CONTROLLER_SPEAKER_OFF);
  if (mpDeleteCallback != nullptr) mpDeleteCallback(mpCallbackContext);
  StopPlayback();
  if (SoundGroup* group = mpSoundInfo->GetGroup()) group->RemoveEmitterRef();
  // The class table goes with the last emitter.
  if (--g_SoundEmitterRefCount == 0) NativeClass::Release(&SoundEmitter_pClassTable);
}

int SoundEmitter::GetRefCount() { return g_SoundEmitterRefCount; }

void SoundEmitter::StopPlayback() {
  if (mpEvent != nullptr) mpEvent->stop(true);
  mpEvent = nullptr;
  if (mpChannel != nullptr) mpChannel->stop();
  mpChannel = nullptr;
  // A stream of its own is the emitter's; a bank's sub-sound is the bank's.
  if (mpSoundInfo->IsSingleFile() && mpSound != nullptr) mpSound->release();
  mpSound = nullptr;
}

SoundBank* SoundEmitter::Bank() const { return mpSoundInfo->GetBank(); }

int SoundEmitter::DiscErrorKind() const {
  return mpSoundInfo->IsSingleFile() ? SoundMgr::kDiscErrorStream : SoundMgr::kDiscErrorBank;
}

FMOD::Sound* SoundEmitter::OpenStream(bool blocking, int* result) {
  SoundMgr* mgr = SoundMgr::GetIfCreated();
  FMOD::System* system = mgr != nullptr ? mgr->GetSystem() : nullptr;
  if (system == nullptr) {
    *result = FMOD_ERR_UNINITIALIZED;
    return nullptr;
  }
  char name[SoundInfoChar::kFileNameSize + 8];
  std::snprintf(name, sizeof name, "%s.wii", mpSoundInfo->GetFileName());
  FMOD::Sound* stream = nullptr;
  *result = system->createStream(name, blocking ? kBlockingStreamMode : kStreamMode, nullptr, &stream);
  return *result == FMOD_OK ? stream : nullptr;
}

bool SoundEmitter::TakeSubSound(SoundBank* bank) {
  mpSound = nullptr;
  FMOD::Sound* sampleBank = bank != nullptr ? bank->GetSampleBank() : nullptr;
  if (sampleBank == nullptr) return false;
  mvSubSoundSerial = bank->GetSampleBankSerial();
  return sampleBank->getSubSound(mpSoundInfo->GetIndex(), &mpSound) == FMOD_OK && mpSound != nullptr;
}

FMOD::Sound* SoundEmitter::ChannelSound() {
  if (mpSoundInfo->IsSingleFile()) return mpSound;
  SoundBank* bank = Bank();
  // A sub-sound taken from data the bank has since released or reloaded is
  // gone; the bank's current data gives it again once loaded.
  if (mpSound != nullptr && (bank == nullptr || bank->GetSampleBankSerial() != mvSubSoundSerial)) mpSound = nullptr;
  if (mpSound == nullptr && bank != nullptr && bank->GetState() == SoundBank::kStateLoaded) TakeSubSound(bank);
  return mpSound;
}

void SoundEmitter::FailStart(const char* why, int result) {
  // A looping or restarted sound would say the same at every start.
  if (mpSoundInfo->NoteFailedStart()) {
    OSReport("SoundEmitter: sound 0x%08x cannot play (%s, result %d); it counts as played, and further failures "
             "to start it are not reported\n",
             mpSoundInfo->GetName().Value(), why, result);
  }
  mvStarted = 1;
}

void SoundEmitter::FailEventStart(const char* what, int result) {
  char why[96];
  std::snprintf(why, sizeof why, "event %u of the event project of bank 0x%08x %s",
                static_cast<u32>(mpSoundInfo->GetIndex()), mpSoundInfo->GetBankName().Value(), what);
  FailStart(why, result);
}

void SoundEmitter::Start() {
  SoundMgr::NoteStarted(mpSoundInfo->GetName());
  // Started before: what it played goes, and it begins again.
  StopPlayback();
  mvStarted = 0;
  mvStartPending = 0;
  mnFailureCounter = 0;
  mnRetryStep = kRetryIdle;

  if (mpSoundInfo->IsSingleFile()) {
    // Playback begins once the stream is open (IsStarted). A disc that
    // cannot be read now is waited for like a stream that does not open.
    int result = FMOD_OK;
    mpSound = OpenStream(false, &result);
    if (result != FMOD_OK && result != FMOD_ERR_DISK_EJECTED) {
      FailStart(mpSoundInfo->GetFileName(), result);
      return;
    }
    mvStartPending = 1;
    return;
  }

  SoundBank* bank = Bank();
  if (mvEventBased) {
    const u32 index = static_cast<u32>(mpSoundInfo->GetIndex());
    FMOD::EventProject* project = bank != nullptr ? bank->GetEventProject() : nullptr;
    if (project == nullptr) {
      // The project went since the emitter was made.
      char why[96];
      std::snprintf(why, sizeof why, "event %u: bank 0x%08x holds no event project now", index,
                    mpSoundInfo->GetBankName().Value());
      FailStart(why, FMOD_ERR_NOTREADY);
      return;
    }
    // Settings made on the event itself go to the instance taken next.
    FMOD::Event* info = nullptr;
    if (project->getEventByProjectID(index, FMOD_EVENT_INFOONLY, &info) == FMOD_OK && info != nullptr) {
      const FMOD_VECTOR position = ToKit(mPosition);
      const FMOD_VECTOR velocity = ToKit(mVelocity);
      info->set3DAttributes(&position, &velocity, nullptr);
    }
    const FMOD_RESULT result = project->getEventByProjectID(index, FMOD_EVENT_DEFAULT, &mpEvent);
    if (result != FMOD_OK) {
      // Started and silent: an auto-release emitter goes at the next update.
      mpEvent = nullptr;
      FailEventStart("gives no instance", result);
    } else if (mvVolume != 1.0f) {
      mpEvent->setVolume(mvVolume);
    }
    return;
  }

  // A sound of a sample bank.
  FMOD::Sound* sampleBank = bank != nullptr ? bank->GetSampleBank() : nullptr;
  if (sampleBank == nullptr) {
    mvStarted = 1;  // the bank was freed since the emitter was made
    return;
  }
  mvSubSoundSerial = bank->GetSampleBankSerial();
  const FMOD_RESULT result = sampleBank->getSubSound(mpSoundInfo->GetIndex(), &mpSound);
  FMOD_OPENSTATE bankState = FMOD_OPENSTATE_READY;
  sampleBank->getOpenState(&bankState, nullptr, nullptr);
  mvStartPending = 1;
  if (result == FMOD_ERR_NOTREADY && bankState == FMOD_OPENSTATE_ERROR) {
    bank->GotoDvdErrorStateAndReload();
    if (SoundMgr* mgr = SoundMgr::GetIfCreated()) mgr->CallDVDError(SoundMgr::kDiscErrorBank);
    return;
  }
  if (result == FMOD_ERR_INVALID_PARAM) {
    FailStart("no such sound in its bank", result);
    return;
  }
  StartToPlay();
}

void SoundEmitter::StartToPlay() {
  FMOD::Sound* sound = ChannelSound();
  FMOD_OPENSTATE state = FMOD_OPENSTATE_LOADING;
  if (sound != nullptr) sound->getOpenState(&state, nullptr, nullptr);
  if (state != FMOD_OPENSTATE_READY) {
    mvStartPending = 1;
    return;
  }
  PlayChannel(sound, true);
}

void SoundEmitter::PlayChannel(FMOD::Sound* sound, bool withDistances) {
  SoundMgr* mgr = SoundMgr::GetIfCreated();
  FMOD::System* system = mgr != nullptr ? mgr->GetSystem() : nullptr;
  const bool loop = mpSoundInfo->IsLoop() != 0;
  sound->setMode(loop ? FMOD_LOOP_NORMAL : FMOD_LOOP_OFF);
  const float start = mpSoundInfo->GetFalloffStart();
  const float end = mpSoundInfo->GetFalloffEnd();
  if (withDistances && start != -1.0f && end != -1.0f) sound->set3DMinMaxDistance(start, end);
  mpChannel = nullptr;
  if (system != nullptr) {
    // A looping sound never plays on a remote.
    if (!mvPlayOnRemote || loop) {
      system->playSound(FMOD_CHANNEL_FREE, sound, false, &mpChannel);
    } else {
      FMOD_Wii_Controller_Command(mnRemoteChannel, FMOD_WII_CONTROLLER_SPEAKER_ON);
      system->playSound(FMOD_CHANNEL_FREE, sound, true, &mpChannel);
      if (mpChannel != nullptr && mnRemoteChannel >= 0 && mnRemoteChannel < FMOD_WII_CONTROLLERS)
        FMOD_Channel_SetControllerSpeaker(mpChannel, 1u << mnRemoteChannel);
      if (mpChannel != nullptr) mpChannel->setPaused(false);
    }
  }
  mvLength = 0;
  sound->getLength(&mvLength, FMOD_TIMEUNIT_MS);
  if (mpChannel != nullptr) {
    // What was set on the emitter before its channel existed.
    if (mvVolume != 1.0f) mpChannel->setVolume(mvVolume);
    if (mvHasPosition) {
      const FMOD_VECTOR position = ToKit(mPosition);
      const FMOD_VECTOR velocity = ToKit(mVelocity);
      mpChannel->set3DAttributes(&position, &velocity);
    }
    SoundGroup* group = mpSoundInfo->GetGroup();
    if (group != nullptr) mpChannel->setChannelGroup(group->GetChannelGroup());
    mpSoundInfo->NotePlayed();
  }
  mvStarted = 1;
}

int SoundEmitter::IsPlaying() {
  if (mvEventBased) {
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
  if (mvEventBased) {
    if (mpEvent != nullptr) mpEvent->stop(true);
    return;
  }
  if (mpChannel != nullptr) mpChannel->stop();
  // A stream still opening would otherwise begin to play after the stop.
  if (!mvStarted && mvStartPending) mvStarted = 1;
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
  SoundMgr* mgr = SoundMgr::GetIfCreated();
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

void SoundEmitter::SetPlayOnRemote(int channel) {
  mnRemoteChannel = static_cast<s8>(channel < -128 ? -128 : channel > 127 ? 127 : channel);
  mvPlayOnRemote = 1;
}

void SoundEmitter::Release() {
  if (SoundMgr* mgr = SoundMgr::GetIfCreated()) mgr->ReleaseEmitter(this);
}

}  // namespace Halvoran::Sound
