// The object animation controller: doors, platforms, lifts and other
// animated world objects carry up to four tracks in their instance record
// (position, rotation, scale and notes). AnimCtrl2 plays them with a time
// controller, builds the object's matrix from the position, rotation and
// scale tracks, fires the note track's events (script calls, spawned
// objects, messages to the owner, sounds) and keeps a looping sound at the
// object. AnimStateRom lists an instance's tracks and their common interval.
#pragma once

#include "character/timectrl.h"
#include "core/snipheap.h"
#include "core/snipmath.h"
#include "host/types.h"

class ComponentContainer;
struct AnimTrack;
struct KeyNote;
struct RomInstance;

namespace Halvoran::Sound {
class SoundEmitter;
}

constexpr int ANIMSTATE_MAX_TRACKS = 4;

struct AnimStateRom {
  u32 instanceId;
  f32 start;  // ticks
  f32 end;
  int loop;   // a track repeats before or after its range
  int count;
  const AnimTrack* tracks[ANIMSTATE_MAX_TRACKS];
};

// Collects the instance's position, rotation, scale and note tracks (its
// first, second, third and fifth track entries, when present) and their
// interval. A track of the record's entry stream that does not pass
// AnimTrack_Check within its entry is left out (logged). Returns the track
// count.
int AnimStateRom_InitRomInstance(const RomInstance* instance, AnimStateRom* out);

class AnimCtrl2 : public HeapAllocated {
 public:
  // Paused at time 0; position and rotation from the arguments (null: the
  // origin and no turn); endless passes when the state loops, else one.
  AnimCtrl2(const AnimStateRom* state, const V_t* position, const Q_t* rotation);
  ~AnimCtrl2();
  AnimCtrl2(const AnimCtrl2&) = delete;
  AnimCtrl2& operator=(const AnimCtrl2&) = delete;

  void Init(const AnimStateRom* state, const V_t* position, const Q_t* rotation);
  void Update(f32 dt);

  void Play(f32 loops);
  void PlayTo(f32 fraction);
  void Set(f32 fraction);
  void Stop();
  // Negative plays backwards to the start, positive forwards to the end.
  void SetAnimSpeed(f32 speed);

  // The time state for the save data, and back from it (the matrix is
  // recomputed at the next update).
  void SaveTime(TimeCtrlSave* out) const { TimeCtrl_Save(&mTimeCtrl, out); }
  void LoadTime(const TimeCtrlSave* in) {
    TimeCtrl_Load(&mTimeCtrl, in);
    mbDirty = 1;
  }

  // Where note messages go; none until set.
  void SetOwner(ComponentContainer* owner) { mpOwner = owner; }

  // The first position track, or null.
  const AnimTrack* GetTrackPosition() const;
  const Mtx_t& GetMatrix() const { return mMatrix; }
  const V_t& GetPosition() const { return mPosition; }
  const Q_t& GetRotation() const { return mRotation; }
  const V_t& GetScale() const { return mScale; }
  int GetNoteFlags() const { return mvNoteFlags; }
  const TimeCtrl& GetTimeCtrl() const { return mTimeCtrl; }
  Halvoran::Sound::SoundEmitter* GetEmitter() const { return mpEmitter; }
  bool IsPaused() const { return (mTimeCtrl.flags & TIMECTRL_PAUSED) != 0; }

  static void NoteTrackCB(const KeyNote* note, void* controller);
  // The sound manager deletes an emitter whose sound ended.
  static void EmitterDeleteCB(void* controller);

 private:
  void StopEmitter();

  int mbDirty = 1;
  int mvCount = 0;
  const AnimTrack* mapTracks[ANIMSTATE_MAX_TRACKS] = {};
  u16 maCursors[ANIMSTATE_MAX_TRACKS] = {};
  V_t mPosition{0, 0, 0};
  V_t mScale{1, 1, 1};
  Q_t mRotation{0, 0, 0, 1};
  Mtx_t mMatrix{};
  int mvNoteFlags = 0;
  f32 mvSpeed = 1.0f;
  Halvoran::Sound::SoundEmitter* mpEmitter = nullptr;
  int mbEmitterOwned = 0;
  TimeCtrl mTimeCtrl{};
  ComponentContainer* mpOwner = nullptr;
};
