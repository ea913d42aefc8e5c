// The per-frame poll of an emitter (IsStarted): starts that wait for a stream
// to open or an event's data to load, streams that starve while they play,
// and the emitter's part in the recovery from a disc error.
#include "host/audio/audiokit.h"
#include "host/os.h"
#include "sound/soundbank.h"
#include "sound/soundemitter.h"
#include "sound/soundgroup.h"
#include "sound/soundinfo.h"

namespace Halvoran::Sound {

namespace {

// Consecutive starving polls of a playing stream before it is reported.
constexpr int kStarvingPollsBeforeReport = 80;
// Polls of a start that the disc holds up before it is reported.
constexpr int kFailedStartPollsBeforeReport = 20;
// Polls between two reopenings of a single-file stream during a disc error.
constexpr int kPollsBetweenReopens = 10;

}  // namespace

int SoundEmitter::IsStarted() {
  SoundMgr* mgr = SoundMgr::GetIfCreated();
  if (mgr == nullptr) return mvStarted;
  if (mvStarted) {
    if (!mvEventBased && mvStartPending) WatchStream(mgr);
    return 1;
  }
  if (mgr->IsInDVDError() != SoundMgr::kDiscErrorNone) {
    RecoverDuringDiscError(mgr);
    return 0;
  }
  if (mvEventBased) return PollEventStart();
  if (mvStartPending) return PollChannelStart(mgr);
  return mvStarted;
}

// A playing channel-based emitter: a stream that stays starving (or reads
// more than it holds) is reported as a disc error once it has starved for 80
// polls in a row; the report it raised ends when it is well fed again. (A
// report raised by anything else is not this emitter's to end: a sample that
// never starves would otherwise end it every frame.)
void SoundEmitter::WatchStream(SoundMgr* mgr) {
  FMOD::Sound* sound = ChannelSound();
  if (sound == nullptr) return;
  FMOD_OPENSTATE state = FMOD_OPENSTATE_READY;
  u32 percent = 0;
  bool starving = false;
  sound->getOpenState(&state, &percent, &starving);
  if (starving || percent > 100) {
    ++mnFailureCounter;
  } else {
    mnFailureCounter = 0;
  }
  if (mnFailureCounter > kStarvingPollsBeforeReport) {
    mnFailureCounter = kStarvingPollsBeforeReport + 1;
    mgr->CallDVDError(DiscErrorKind());
    mvReportedDiscError = 1;
  }
  if (!starving && percent > 25 && percent <= 100 && mvReportedDiscError) {
    mvReportedDiscError = 0;
    mgr->CancelDVDError(DiscErrorKind());
  }
}

// Not started while a disc error is reported. A sound of a sample bank
// starts once its bank is loaded again. A single-file stream is reopened,
// blocking, every 11th poll (retry step 0 -> 1); a reopening that fails
// sleeps the main thread one second and is due again (1 -> 0); one that
// opens ends the report (1 -> 2), and the stream then starts as any other.
void SoundEmitter::RecoverDuringDiscError(SoundMgr* mgr) {
  if (mvEventBased) return;
  if (!mpSoundInfo->IsSingleFile()) {
    SoundBank* bank = Bank();
    if (bank != nullptr && bank->GetState() == SoundBank::kStateLoaded && TakeSubSound(bank)) {
      mgr->CancelDVDError(SoundMgr::kDiscErrorBank);
      mnRetryStep = kRetryIdle;
      StartToPlay();
    }
    return;
  }
  switch (mnRetryStep) {
    case kReopenDue:
      if (++mnFailureCounter > kPollsBetweenReopens) {
        mnFailureCounter = 0;
        // The stream that did not open goes before the new one is opened.
        if (mpSound != nullptr) mpSound->release();
        int result = FMOD_OK;
        mpSound = OpenStream(true, &result);
        mnRetryStep = kReopened;
      }
      break;
    case kReopened: {
      FMOD_OPENSTATE state = FMOD_OPENSTATE_LOADING;
      if (mpSound == nullptr || mpSound->getOpenState(&state, nullptr, nullptr) != FMOD_OK) {
        if (mpSound != nullptr) mpSound->release();
        mpSound = nullptr;
        OSSleepTicks(OS_TIMER_CLOCK);
        mnRetryStep = kReopenDue;
      } else {
        mgr->CancelDVDError(SoundMgr::kDiscErrorStream);
        mnRetryStep = kRetryIdle;
      }
      break;
    }
    default:
      break;
  }
}

// An event's instance starts once its data is ready, inside its group's
// channel group (put there before it starts, so that it is never heard at a
// volume or pause other than its group's). An instance lost before it
// starts, or one that will not start, counts as played, and the log says so.
int SoundEmitter::PollEventStart() {
  if (mpEvent == nullptr) return mvStarted;
  u32 state = 0;
  if (const FMOD_RESULT result = mpEvent->getState(&state); result != FMOD_OK) {
    FailEventStart("was lost before it started", result);
    return 1;
  }
  if (state & FMOD_EVENT_STATE_READY) {
    FMOD::ChannelGroup* own = nullptr;
    SoundGroup* group = mpSoundInfo->GetGroup();
    if (mpEvent->getChannelGroup(&own) == FMOD_OK && group != nullptr && group->GetChannelGroup() != nullptr)
      group->GetChannelGroup()->addGroup(own);
    if (const FMOD_RESULT result = mpEvent->start(); result != FMOD_OK) {
      FailEventStart("does not start", result);
    } else {
      mpSoundInfo->NotePlayed();
    }
    mvStarted = 1;
  }
  return mvStarted;
}

// A channel-based start that waits: it plays once its sound is open and fed.
// A start the disc holds up (the kit reads result 21, or the stream starves)
// for more than 20 polls raises a disc error (kind 2 with the bank sent into
// recovery, or kind 1), and the recovery above takes over. A sound that can
// never open (no such file, data that cannot be decoded) counts as played,
// so that its emitter does not wait for ever.
int SoundEmitter::PollChannelStart(SoundMgr* mgr) {
  FMOD::Sound* sound = ChannelSound();
  FMOD_OPENSTATE state = FMOD_OPENSTATE_LOADING;
  u32 percent = 0;
  bool starving = false;
  FMOD_RESULT result = FMOD_OK;
  if (sound != nullptr) {
    result = sound->getOpenState(&state, &percent, &starving);
  } else if (mpSoundInfo->IsSingleFile()) {
    result = FMOD_ERR_DISK_EJECTED;  // its open was refused by the disc
  } else {
    const SoundBank* bank = Bank();
    if (bank == nullptr || bank->GetState() == SoundBank::kStateNotLoaded) {
      FailStart("its bank was freed", FMOD_ERR_NOTREADY);
      return 1;
    }
    return 0;  // the bank is being loaded again
  }
  if (state == FMOD_OPENSTATE_READY && !starving) {
    PlayChannel(sound, false);
    return 1;
  }
  if (state == FMOD_OPENSTATE_ERROR && result != FMOD_OK && result != FMOD_ERR_DISK_EJECTED) {
    FailStart(mpSoundInfo->IsSingleFile() ? mpSoundInfo->GetFileName() : "its sound does not open", result);
    return 1;
  }
  if (result == FMOD_ERR_DISK_EJECTED || starving) ++mnFailureCounter;
  if (mnFailureCounter <= kFailedStartPollsBeforeReport) return 0;
  mnRetryStep = kReopenDue;
  if (mpSoundInfo->IsSingleFile()) {
    mgr->CallDVDError(SoundMgr::kDiscErrorStream);
  } else {
    if (SoundBank* bank = Bank()) bank->GotoDvdErrorStateAndReload();
    mgr->CallDVDError(SoundMgr::kDiscErrorBank);
  }
  mnFailureCounter = 0;
  return 0;
}

}  // namespace Halvoran::Sound
