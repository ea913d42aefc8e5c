// A sound emitter: one playing (or about to play) instance of a sound of the
// sound table. Emitters are made and deleted only by the sound manager, which
// keeps them in its owned or auto-release set; their users hand them back
// with Release.
//
// Three ways to play, chosen by the sound:
// - event-based (its bank is an event project): an instance of the event,
//   started inside the channel group of the sound's group once the event's
//   data is ready;
// - a sound of a sample bank: the bank's sub-sound, played on a channel;
// - a file of its own ("<file>.wii"): a stream opened without blocking and
//   played once it is open.
// Channel-based starts that the disc holds up are polled (IsStarted) and,
// when they stay held up, raise a disc error and take part in its recovery;
// playing streams are watched for starving.
//
// Start states: created (not started) -> Start -> start pending (a stream
// opening, an event's data loading) -> started (playing) -> ended (started and
// not playing) -> deleted by the manager.
//
// Scripts see emitters as objects of class "soundemitter".
#pragma once

#include "core/snipmath.h"
#include "host/types.h"
#include "script/talmyrobject.h"
#include "sound/soundmgr.h"

namespace FMOD {
class Channel;
class Event;
class Sound;
}  // namespace FMOD

namespace Halvoran::Sound {

class SoundBank;
class SoundInfo;

class SoundEmitter : public TalmyrObject {
 public:
  static constexpr int kTalmyrTypeId = static_cast<int>(0xD3AF5F71u);  // "soundemitter"

  // Retry steps of a single-file stream during a disc error.
  enum RetryStep : s8 { kReopenDue = 0, kReopened = 1, kRetryIdle = 2 };

  // The sound's group counts one more emitter while this one lives.
  SoundEmitter(SoundInfo& info, const Math::Vector3* position, const Math::Vector3* velocity, int autoRelease);
  ~SoundEmitter() override;

  // Begins playback (a second Start begins it again from the start).
  void Start();
  // Plays the opened sound of a channel-based emitter.
  void StartToPlay();
  // The manager's per-frame poll: 1 once playback has begun.
  int IsStarted();
  int IsPlaying();
  // Stops at once; a start still pending is called off.
  void Stop();
  void SetVolume(float volume);
  // Fades to 0 over `seconds`, then stops.
  void StopWithFade(float seconds);
  void FadeTo(float target, float seconds);
  void SetPosition(const Math::Vector3& position);
  // Plays through the speaker of remote 0 to 3 (before Start).
  void SetPlayOnRemote(int channel);
  // Hands the emitter back to the manager, which deletes it.
  void Release();

  void SetDeleteCallback(SoundMgr::DeleteCallback callback, void* context) {
    mpDeleteCallback = callback;
    mpCallbackContext = context;
  }
  void SetFading(bool fading) { mvFading = fading ? 1 : 0; }
  bool IsFading() const { return mvFading != 0; }
  bool IsAutoRelease() const { return mvAutoRelease != 0; }
  bool IsEventBased() const { return mvEventBased != 0; }
  bool IsStartPending() const { return mvStartPending != 0; }
  bool IsPlayOnRemote() const { return mvPlayOnRemote != 0; }
  int GetRemoteChannel() const { return mnRemoteChannel; }
  s8 GetRetryStep() const { return mnRetryStep; }
  int GetFailureCounter() const { return mnFailureCounter; }
  float GetVolume() const { return mvVolume; }
  u32 GetLength() const { return mvLength; }
  const Math::Vector3& GetPosition() const { return mPosition; }
  SoundInfo& GetSoundInfo() const { return *mpSoundInfo; }
  FMOD::Event* GetEvent() const { return mpEvent; }
  FMOD::Channel* GetChannel() const { return mpChannel; }

  // Live emitters.
  static int GetRefCount();

  // Script class "soundemitter".
  bool IsTalmyrType(int typeId) override;
  VM::VMObject* GetTalmyrClass() override;
  static void DStop(int nArgs, int retSlot);
  static void DPlay(int nArgs, int retSlot);
  static void DRelease(int nArgs, int retSlot);
  static void DIsPlaying(int nArgs, int retSlot);

 private:
  void FadeTo(float target, float seconds, bool stop);
  // What a second Start leaves behind: the playback so far.
  void StopPlayback();
  SoundBank* Bank() const;
  // The sound a channel plays: the stream of a single-file sound, or the
  // bank's sub-sound (taken again when the bank's data has changed since);
  // null when there is none now.
  FMOD::Sound* ChannelSound();
  bool TakeSubSound(SoundBank* bank);
  // Plays the opened sound on a channel (with the sound's 3-D distances when
  // asked) and counts the emitter as started.
  void PlayChannel(FMOD::Sound* sound, bool withDistances);
  // A start that can never succeed: started, and silent.
  void FailStart(const char* why, int result);
  // The same for the emitter's event: `what` befell it.
  void FailEventStart(const char* what, int result);
  int DiscErrorKind() const;
  // The polls of IsStarted.
  void WatchStream(SoundMgr* mgr);
  void RecoverDuringDiscError(SoundMgr* mgr);
  int PollEventStart();
  int PollChannelStart(SoundMgr* mgr);
  FMOD::Sound* OpenStream(bool blocking, int* result);

  SoundInfo* mpSoundInfo;
  u8 mvHasPosition = 0;
  u8 mvFading = 0;
  u8 mvStarted = 0;
  u8 mvStartPending = 0;
  u8 mvAutoRelease = 0;
  s8 mnFailureCounter = 0;
  s8 mnRetryStep = kRetryIdle;
  u8 mvPlayOnRemote = 0;
  s8 mnRemoteChannel = 0;
  u8 mvEventBased = 0;
  u8 mvReportedDiscError = 0;  // this emitter's starving stream raised the report
  float mvVolume = 1.0f;
  SoundMgr::DeleteCallback mpDeleteCallback = nullptr;
  void* mpCallbackContext = nullptr;
  Math::Vector3 mPosition{0.0f, 0.0f, 0.0f};
  Math::Vector3 mVelocity{0.0f, 0.0f, 0.0f};
  u32 mvLength = 0;
  FMOD::Channel* mpChannel = nullptr;
  FMOD::Sound* mpSound = nullptr;
  u32 mvSubSoundSerial = 0;  // the bank's sample-bank serial mpSound was taken under
  FMOD::Event* mpEvent = nullptr;
};

// The class table of "soundemitter": built on demand, dropped with the last emitter.
extern VM::VMObject* SoundEmitter_pClassTable;

}  // namespace Halvoran::Sound
