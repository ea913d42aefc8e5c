// A sound emitter: one playing (or about to play) instance of a sound of the
// sound table. Emitters are made and deleted only by the sound manager, which
// keeps them in its owned or auto-release set; their users hand them back
// with Release.
//
// An emitter is event-based when its sound's bank is an event project: it
// takes an instance of the event, waits for the event's data to be ready,
// starts it inside the channel group of the sound's group, and ends when the
// event stops sounding.
//
// STANDIN for the channel-based emitters (sounds of sample banks and
// single-file streams: opening, pending starts, starvation watch, retries,
// the remote speaker) and the script class "soundemitter": not built yet. A
// channel-based emitter counts as started and silent, so the manager deletes
// an auto-release one at its next update.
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

class SoundInfo;

class SoundEmitter : public TalmyrObject {
 public:
  // The sound's group counts one more emitter while this one lives.
  SoundEmitter(SoundInfo& info, const Math::Vector3* position, const Math::Vector3* velocity, int autoRelease);
  ~SoundEmitter() override;

  void Start();
  // The manager's per-frame poll: 1 once playback has begun.
  int IsStarted();
  int IsPlaying();
  void Stop();
  void SetVolume(float volume);
  // Fades to 0 over `seconds`, then stops.
  void StopWithFade(float seconds);
  void FadeTo(float target, float seconds);
  void SetPosition(const Math::Vector3& position);
  // Hands the emitter back to the manager, which deletes it.
  void Release();

  void SetDeleteCallback(SoundMgr::DeleteCallback callback, void* context) {
    mpDeleteCallback = callback;
    mpCallbackContext = context;
  }
  void SetFading(bool fading) { mvFading = fading ? 1 : 0; }
  bool IsFading() const { return mvFading != 0; }
  bool IsAutoRelease() const { return mvAutoRelease != 0; }
  bool IsEventBased() const;
  float GetVolume() const { return mvVolume; }
  const Math::Vector3& GetPosition() const { return mPosition; }
  SoundInfo& GetSoundInfo() const { return *mpSoundInfo; }
  FMOD::Event* GetEvent() const { return mpEvent; }

  // Live emitters.
  static int GetRefCount();

 private:
  void FadeTo(float target, float seconds, bool stop);

  SoundInfo* mpSoundInfo;
  u8 mvHasPosition = 0;
  u8 mvFading = 0;
  u8 mvStarted = 0;
  u8 mvStartPending = 0;
  u8 mvAutoRelease = 0;
  s8 mnFailureCounter = 0;
  float mvVolume = 1.0f;
  SoundMgr::DeleteCallback mpDeleteCallback = nullptr;
  void* mpCallbackContext = nullptr;
  Math::Vector3 mPosition{0.0f, 0.0f, 0.0f};
  Math::Vector3 mVelocity{0.0f, 0.0f, 0.0f};
  FMOD::Channel* mpChannel = nullptr;
  FMOD::Event* mpEvent = nullptr;
};

}  // namespace Halvoran::Sound
