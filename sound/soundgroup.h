// The four sound groups and the duckers that lower some groups while others
// sound.
//
// A group wraps one channel group of the audio kit. Its channel group's volume
// is always duck level × (volume × global factor): the player's volume option
// for its kind of sound, a factor the game fades everything with, and the
// lowest level of the duckers that have it as a destination.
//
// A ducker falls from 1 to its factor in `attack` seconds while any emitter of
// its source groups exists (and ducking is enabled), and rises back in
// `release` seconds otherwise.
#pragma once

#include "core/crc32.h"
#include "core/snipheap.h"
#include "host/types.h"

struct DynArray;

namespace FMOD {
class ChannelGroup;
}

namespace Halvoran::Sound {

class SoundDucker;

class SoundGroup : public HeapAllocated {
 public:
  // Name ids and bits of the four groups; the slot of a group is its bit's index.
  static constexpr u32 kSfxId = 0xC48F3A34;     // "sfx", bit 1
  static constexpr u32 kSfxUiId = 0x5AD9A87A;   // "sfxui", bit 2
  static constexpr u32 kMusicId = 0xCD52224A;   // "music", bit 4
  static constexpr u32 kDialogId = 0x4561D862;  // "dialog", bit 8

  // Made with the sound heap current. For the four bits the volume is the
  // option of its kind and a channel group of the group's name is made.
  SoundGroup(Crc32 name, u32 bit, const char* category);
  // Releases the channel group (what is in it goes to the master group).
  ~SoundGroup();
  SoundGroup(const SoundGroup&) = delete;
  SoundGroup& operator=(const SoundGroup&) = delete;

  void SetVolume(float volume);
  void SetGlobalVolumeFactor(float factor);
  void Pause();
  void Resume();
  // Needs the sound heap current (the ducker list may grow).
  void AddDucker(SoundDucker* ducker);
  void AddEmitterRef() { ++mnEmitterCount; }
  void RemoveEmitterRef() { --mnEmitterCount; }
  // Duck level = the lowest level of its duckers (1 without any); volume set.
  void Update(float dt);

  Crc32 GetName() const { return mName; }
  u32 GetBit() const { return mvBit; }
  float GetVolume() const { return mvVolume; }
  float GetGlobalVolumeFactor() const { return mvGlobalFactor; }
  float GetDuckLevel() const { return mvDuckLevel; }
  int GetEmitterCount() const { return mnEmitterCount; }
  FMOD::ChannelGroup* GetChannelGroup() const { return mpChannelGroup; }
  // duck level × (volume × global factor)
  float GetChannelVolume() const { return mvDuckLevel * (mvVolume * mvGlobalFactor); }

 private:
  void ApplyVolume();

  Crc32 mName;
  u32 mvBit;
  float mvVolume = 1.0f;
  float mvGlobalFactor = 1.0f;
  float mvDuckLevel = 1.0f;
  FMOD::ChannelGroup* mpChannelGroup = nullptr;
  DynArray* mpDuckers = nullptr;  // of SoundDucker*
  int mnEmitterCount = 0;
};

class SoundDucker : public HeapAllocated {
 public:
  // Made with the sound heap current, after the groups of the masks exist:
  // the source groups are listed and each destination group adds this ducker,
  // lowest bit first.
  SoundDucker(u32 sourceMask, u32 destinationMask, float factor, float attack, float release);
  ~SoundDucker();
  SoundDucker(const SoundDucker&) = delete;
  SoundDucker& operator=(const SoundDucker&) = delete;

  void Update(float dt);

  float GetLevel() const { return mvLevel; }
  float GetFactor() const { return mvFactor; }
  void SetDisabled(int disabled) { mvDisabled = disabled; }
  int IsDisabled() const { return mvDisabled; }

 private:
  DynArray* mpSources = nullptr;  // of SoundGroup*
  float mvFactor;
  float mvAttack;
  float mvRelease;
  float mvLevel = 1.0f;  // a new ducker lowers nothing yet
  int mvDisabled = 0;
};

}  // namespace Halvoran::Sound
