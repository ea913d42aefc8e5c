// Animators: play the baked animation of a world object (the position,
// rotation and note tracks its instance record carries, or those of another
// named instance) and write the animated matrix into the container's world
// matrix, so that the object's other components move with it. Messages start
// and stop it with a play mode from the parameters (loop, play to a point, or
// jump to a point); an animation started by an animator that finishes sends
// that animator's done message. A container's first animator owns the
// controller; every further one forwards its commands to the first, so that
// one object can be driven by several sets of messages.
//
// The factory's priority of 20 runs animators before the other components of
// each depth, so those see the new matrix in the same frame.
#pragma once

#include <cstddef>

#include "character/animctrl2.h"
#include "core/crc32.h"
#include "entity/component.h"
#include "entity/componentfactoryof.h"
#include "entity/componentparams.h"
#include "host/bigendian.h"

class StreamedInstance;
namespace VM {
struct VMObject;
}

// The parameter block: 36 bytes, 11 rows.
struct AnimatorComponentParams {
  be_u32 isactive;      // a reset turns the animator on (else stops it)
  be_u32 startmessage;  // turns it on
  be_u32 stopmessage;   // stops it
  be_u32 donemessage;   // to the container when an animation it started finishes
  be_u32 flags;         // isloop 1, play-to 2 (0x6E023A40), 4 (0xC4081B46) read by nothing
  be_u32 jumpfirst;     // 0xD14D703E: turning on first jumps to startpos
  be_f32 time;          // the loop count, the play-to point or the point to jump to
  be_f32 startpos;      // a fraction of the length
  be_u32 instance;      // 0xF95DCAA8: another instance whose tracks are used (0: the own)
};
static_assert(sizeof(AnimatorComponentParams) == 36 && offsetof(AnimatorComponentParams, instance) == 32);

extern const ComponentStructDescEntry aAnimatorComponentStructDesc[11];
extern VM::VMObject* AnimatorComponent_pClassTable;

class AnimatorComponent : public Component {
 public:
  static constexpr u32 kType = Halvoran::Crc32("animator").Value();
  static constexpr int kTalmyrTypeId = static_cast<int>(Halvoran::Crc32("animatorcomponent").Value());
  static constexpr ComponentParamBlock kParams{sizeof(AnimatorComponentParams), aAnimatorComponentStructDesc};
  static constexpr u32 kLoop = 0x1, kPlayTo = 0x2, kUnused4 = 0x4;

  AnimatorComponent(u32 name, ComponentContainer* owner, const void* params);
  // The controller goes, and the hold on another instance's record.
  ~AnimatorComponent() override;
  AnimatorComponent(const AnimatorComponent&) = delete;
  AnimatorComponent& operator=(const AnimatorComponent&) = delete;

  bool IsTalmyrType(int typeId) override;
  VM::VMObject* GetTalmyrClass() override;
  static void DestroyTalmyrClass();

  u32 GetType() override { return kType; }
  void LoadParams(const ComponentHeader* items, int existed) override;
  // The controller over the tracks (own or another instance's), or the link
  // to the container's first animator.
  void Init() override;
  // Advances the controller, writes the matrix, sends the done message.
  void Update(float dt) override;
  void Message(u32 msg) override;
  // Saved: idle and playing, the done message and, with a controller, its
  // time state.
  u32 PersistenceSize() override { return mpController != nullptr ? 20u : 8u; }
  const void* PersistenceLoad(const void* p) override;
  void* PersistenceSave(void* p) override;
  // Back to the start, then on or stopped as `isactive` says.
  void PersistenceReset() override;

  // Commands, on the master (the container's first animator).
  void TurnOn();
  void TurnOff();
  void Stop() { TurnOff(); }
  void Play(f32 loops);
  void PlayTo(f32 point);
  void SetTime(f32 point);
  void SetSpeed(f32 speed);
  // The master controller's time as a fraction of the length (0 without one).
  f32 GetTime();
  f32 GetTimeAsTicks();
  const AnimTrack* GetPositionTrack();

  AnimatorComponent* Master();
  bool IsPlaying() { return Master()->mnPlaying != 0; }

  // animator:playto(n), stop(), setat(n), setspeed(n), gettime().
  static void DPlayTo(int nArgs, int retSlot);
  static void DStop(int nArgs, int retSlot);
  static void DSetAt(int nArgs, int retSlot);
  static void DSetSpeed(int nArgs, int retSlot);
  static void DGetTime(int nArgs, int retSlot);

  AnimatorComponent* mpLinked = nullptr;
  AnimCtrl2* mpController = nullptr;
  u16 mnIdle = 1;
  u16 mnPlaying = 0;
  u32 mvDoneMessage = 0;
  AnimatorComponentParams mParams;

 private:
  // Builds the controller over another instance's tracks once its record is
  // resident (held while the controller lives); false while it is not.
  bool SetUpFromInstance();
  void MakeController(const RomInstance* record);

  StreamedInstance* mpInstance = nullptr;  // another instance's record, held
  bool mbWaitingForInstance = false;
};

using AnimatorComponentFactory = ComponentFactoryOf<AnimatorComponent, 20>;
