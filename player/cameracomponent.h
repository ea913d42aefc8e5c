// Camera components turn a placed camera object of the world into a live
// game camera: a camera record made from the object's instance camera entry,
// animated by the animation tracks that carry the object's id (and those the
// entry names), firing the notes of its note track and keeping the object's
// matrix on the camera. Cutscenes show the one that is on and live in the
// current cut. The camera animator of the same object starts and stops the
// animation on messages and reports its end with a message.
//
// The instance camera entry (entry type 5 of an instance record), words:
//   0-2 position, 3-5 look-at point, 6-9 rotation quaternion (x, y, z, w;
//   all zero: the camera looks from the position at the look-at point),
//   10 near, 11 far, 12 field of view (radians, across), 13 aspect,
//   14-18 the track ids of the position, near, far, field-of-view and cut
//   tracks (0: none).
#pragma once

#include <cstddef>

#include "character/animtrack.h"
#include "character/timectrl.h"
#include "core/cam.h"
#include "core/crc32.h"
#include "entity/component.h"
#include "entity/componentfactoryof.h"
#include "entity/componentparams.h"
#include "host/bigendian.h"

struct KeyNote;

constexpr u32 kInstanceCameraWords = 19;

struct CameraComponentParams {
  be_u32 isactive;        // on after a reset without saved state
  be_u32 createmessage;   // switches it on
  be_u32 destroymessage;  // switches it off
};
static_assert(sizeof(CameraComponentParams) == 12);

extern const ComponentStructDescEntry aCameraComponentStructDesc[3];

class CameraComponent : public Component {
 public:
  static constexpr u32 kType = Halvoran::Crc32("camera").Value();
  static constexpr ComponentParamBlock kParams{sizeof(CameraComponentParams), aCameraComponentStructDesc};

  static constexpr u32 kOn = 0x1;
  static constexpr u32 kForceUpdate = 0x2;  // after loading saved state
  static constexpr u32 kLive = 0x4;         // live in the current cut
  static constexpr u32 kWasLive = 0x8;      // on and live in the previous update

  // The seven track slots.
  enum Slot { kPosition, kEye, kRotation, kNear, kFar, kFov, kCut, kNumSlots };

  CameraComponent(u32 name, ComponentContainer* owner, const void* params);
  ~CameraComponent() override;

  u32 GetType() override { return kType; }
  void LoadParams(const ComponentHeader* items, int existed) override;
  // Marks the container movable.
  void Init() override;
  // Advances the animation (by the unscaled frame time while the game is
  // frozen), evaluates the tracks, follows the cut, fires the notes and
  // puts the camera's matrix on the container.
  void Update(float dt) override;
  void Message(u32 msg) override;
  // Saved: the on flag and the time control (16 bytes).
  u32 PersistenceSize() override { return 16; }
  const void* PersistenceLoad(const void* p) override;
  void* PersistenceSave(void* p) override;
  void PersistenceReset() override;

  void TurnOn();
  void TurnOff();
  void AnimPlay(float loops) { TimeCtrl_Cmd(&mTime, TIMECTRL_PLAY, loops); }
  void AnimPlayTo(float fraction) { TimeCtrl_Cmd(&mTime, TIMECTRL_PLAYTO, fraction); }
  void AnimSet(float fraction) { TimeCtrl_Cmd(&mTime, TIMECTRL_SET, fraction); }
  void AnimStop() { TimeCtrl_Cmd(&mTime, TIMECTRL_STOP, 0.0f); }
  int AnimIsDone() const { return (mTime.flags & TIMECTRL_FINISHED) != 0 ? 1 : 0; }
  // On and live in the current cut.
  bool IsShowing() const { return (mnFlags & (kOn | kLive)) == (kOn | kLive); }
  CamGame* GetCamGame() const { return mpCamera; }

  // The camera record from the instance camera entry, its tracks and time
  // range; nothing when it exists. Refused (logged, the camera stays off)
  // when the container has no instance camera entry.
  void CameraCreate();

  CameraComponentParams mParams;
  CamGame* mpCamera = nullptr;
  u16 maCursors[kNumSlots] = {};
  const AnimTrack* mapTracks[kNumSlots] = {};
  const AnimTrack* mpNoteTrack = nullptr;
  TimeCtrl mTime{};
  u32 mnFlags = kLive;
  Q_t mRotation{0, 0, 0, 0};  // the rotation track's value (type 3 and 4 cameras)

 private:
  // The instance camera entry's data, or null.
  const be_u32* InstanceCamera() const;
  void Evaluate(f32 t);
  void TransformLocalToWorld();
  static void NotetrackCB(const KeyNote* note, void* camera);
};

using CameraComponentFactory = ComponentFactoryOf<CameraComponent, 20>;

// Where cameras find their tracks: the loaded datasets, unless a test gives
// tracks of its own (null restores the datasets).
struct CameraTrackLookup {
  int (*findAll)(u32 key, int max, const AnimTrack** out);
  const AnimTrack* (*find)(u32 key);
};
void CameraComponent_SetTrackLookup(const CameraTrackLookup* lookup);

struct CameraAnimatorComponentParams {
  be_u32 isactive;      // started after a reset, else stopped
  be_u32 startmessage;
  be_u32 stopmessage;   // pauses the animation
  be_u32 donemessage;   // sent to the container when a started animation ends
  be_u32 flags;         // 0x1 isloop: play `time` passes; 0x2: play to the fraction `time`; 0x4 unused
  be_f32 time;
  be_u32 usestartpos;   // 0xD14D703E: first jump to `startpos`
  be_f32 startpos;
};
static_assert(sizeof(CameraAnimatorComponentParams) == 32);

extern const ComponentStructDescEntry aCameraAnimatorComponentStructDesc[10];

class CameraAnimatorComponent : public Component {
 public:
  static constexpr u32 kType = Halvoran::Crc32("cameraanimator").Value();
  static constexpr ComponentParamBlock kParams{sizeof(CameraAnimatorComponentParams),
                                               aCameraAnimatorComponentStructDesc};

  CameraAnimatorComponent(u32 name, ComponentContainer* owner, const void* params);

  u32 GetType() override { return kType; }
  void LoadParams(const ComponentHeader* items, int existed) override;
  // Finds the container's camera.
  void Init() override;
  // Once the started animation is done: the done message, once.
  void Update(float dt) override;
  void Message(u32 msg) override;
  u32 PersistenceSize() override { return 4; }
  const void* PersistenceLoad(const void* p) override;
  void* PersistenceSave(void* p) override;
  void PersistenceReset() override;

  void Start();

  CameraAnimatorComponentParams mParams;
  CameraComponent* mpCamera = nullptr;
  s32 mnDone = 1;
};

using CameraAnimatorComponentFactory = ComponentFactoryOf<CameraAnimatorComponent>;
