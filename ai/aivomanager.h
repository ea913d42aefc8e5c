// The voice-over manager: the lines people speak (NPCs, players, and
// objects that talk through a "vosound" component). It keeps one slot per
// speaker, so that a speaker says one line at a time: a new line either cuts
// the running one (Play) or waits behind it in a queue of eight (QueuePlay).
// The caller names a line id and a lookup function of the speaker's script,
// which answers the sound to play for that speaker. A line whose sound has a
// subtitle shows it while it plays; a done callback hears when the speaker's
// lines end or are cut.
//
// A speaker is the address of its position object (a body's position, a
// container's world position): lines of one speaker always give the same one.
#pragma once

#include "core/snipmath.h"
#include "host/types.h"

class TalmyrObject;
namespace Halvoran::Sound {
class SoundEmitter;
}
namespace VM {
struct VMObject;
}

class AiVoManager {
 public:
  static constexpr int kSlots = 10;
  static constexpr int kQueueSize = 8;
  static constexpr u32 kIgnored = 0xD6D4414Eu;  // "ignored": the lookup says nothing

  struct SoundInfo {
    u32 sound = 0;  // name id of the sound; 0 none
    bool positional = false;
  };

  struct VOInfo {
    const V_t* speaker = nullptr;
    Halvoran::Sound::SoundEmitter* emitter = nullptr;
    u8 inactive = 1;
    bool positional = false;  // the running line's
    VM::VMObject* done = nullptr;
    SoundInfo queue[kQueueSize];
    u32 queued = 0;
  };

  static void Create();
  static void Destroy();
  // Every slot freed at once; done callbacks are dropped without a call.
  static void Flush();
  static void Update(float dt);
  // Plays a line now, cutting the speaker's running one (whose done callback
  // hears it first). 0 when refused (no lookup, no slot); 1 also when the
  // lookup gives no sound, and then nothing changes.
  static int Play(const V_t* speaker, TalmyrObject* owner, VM::VMObject* lookup, u32 line, VM::VMObject* done,
                  bool positional);
  // Plays a line now or queues it behind the running one (a ninth waiting
  // line is dropped, still 1). 0 when refused or when the lookup gives no sound.
  static int QueuePlay(const V_t* speaker, TalmyrObject* owner, VM::VMObject* lookup, u32 line, bool unused);
  static void FlushQueue(const V_t* speaker);
  // Stops the speaker's line without its done callback; the slot and its
  // queue stay, the queue waiting for the speaker's next line.
  static void Stop(const V_t* speaker);
  static int IsVoPlaying(const V_t* speaker);
  // Frees the speaker's slot (its done callback is called).
  static void Remove(const V_t* speaker);

  // Told of every line that starts to play (its sound made an emitter) and
  // the subtitle it showed (0 none): for traces, at most kMaxObservers of
  // them (a further one is not added).
  using LineStartedFn = void (*)(const V_t* speaker, u32 sound, u32 subtitle);
  static constexpr int kMaxObservers = 4;
  static void AddLineStartedObserver(LineStartedFn fn);
  static void RemoveLineStartedObserver(LineStartedFn fn);

  // The instance's slots, for traces and tests; null before Create.
  static const VOInfo* Slot(int i);
  static const V_t* SubtitleOwner();

 private:
  static VOInfo* Find(const V_t* speaker);
  static VOInfo* AddInfo(const V_t* speaker, bool inactive);
  static SoundInfo GetSoundInfo(VM::VMObject* lookup, TalmyrObject* owner, u32 line, bool positional);
  static void PlayVOSound(VOInfo* slot, const SoundInfo& info, VM::VMObject* done);
  static void EmitterDeleteCB(void* slot);
  static void ReleaseEmitter(VOInfo* slot);
  static void StopSubtitleOf(const V_t* speaker);
  static void SetDone(VOInfo* slot, VM::VMObject* done);
  static void CallDone(VOInfo* slot);
};
