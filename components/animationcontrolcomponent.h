// Animation controls: let the player drive an animated world object by hand.
// The object's animator (on this or another container) plays forward or
// backward by the horizontal stick while the player holds the control,
// either freely at the stick's speed or a step at a time, optionally
// wrapping round at its ends, with a looping sound while the stick is pushed.
// Messages switch the control on and off and release the player. The
// component marks its trigger as an "interact" trigger for the player's scan.
#pragma once

#include <cstddef>

#include "core/crc32.h"
#include "entity/component.h"
#include "entity/componentfactoryof.h"
#include "entity/componentparams.h"
#include "host/bigendian.h"

class AnimatorComponent;
class Player;
namespace Halvoran::Sound {
class SoundEmitter;
}
namespace VM {
struct VMObject;
}

// The parameter block: 44 bytes, 11 rows.
struct AnimationControlComponentParams {
  be_u32 isactive;         // control enabled at first
  be_u32 startmessage;     // enables control
  be_u32 stopmessage;      // disables control, releasing a holding player
  be_u32 releasemessage;   // 0xB53A14BF: releases a holding player
  be_u32 takenmessage;     // 0xE3149266: to the container when a player takes control
  be_u32 releasedmessage;  // 0x73221827: to the container when the control is released
  be_s32 steps;            // 0xE0720E7A: step count; 0 drives freely
  be_u32 actionreleases;   // 0x3274FC7F: the action button lets go of the control
  be_u32 wrap;             // 0x4E98C63E: the animation wraps round at its ends
  be_u32 animatorobject;   // 0x33592587: the container whose animator is driven (0: this one)
  be_u32 sound;            // 0xFC9812EB: plays while the stick is pushed
};
static_assert(sizeof(AnimationControlComponentParams) == 44);

extern const ComponentStructDescEntry aAnimationControlComponentStructDesc[11];
extern VM::VMObject* AnimationControlComponent_pClassTable;

class AnimationControlComponent : public Component {
 public:
  static constexpr u32 kType = Halvoran::Crc32("animationcontrol").Value();
  static constexpr int kTalmyrTypeId = static_cast<int>(Halvoran::Crc32("animationcontrolcomponent").Value());
  static constexpr ComponentParamBlock kParams{sizeof(AnimationControlComponentParams),
                                               aAnimationControlComponentStructDesc};
  // The stick counts as pushed beyond this.
  static constexpr f32 kDeadZone = 0.1f;

  AnimationControlComponent(u32 name, ComponentContainer* owner, const void* params);
  // The movement sound goes with the component.
  ~AnimationControlComponent() override;
  AnimationControlComponent(const AnimationControlComponent&) = delete;
  AnimationControlComponent& operator=(const AnimationControlComponent&) = delete;

  bool IsTalmyrType(int typeId) override;
  VM::VMObject* GetTalmyrClass() override;
  static void DestroyTalmyrClass();

  u32 GetType() override { return kType; }
  void LoadParams(const ComponentHeader* items, int existed) override;
  // Tags the trigger; the step size; control enabled from `isactive`.
  void Init() override;
  void Message(u32 msg) override;
  // Saved: control enabled, the step count and the direction.
  u32 PersistenceSize() override { return 12; }
  const void* PersistenceLoad(const void* p) override;
  void* PersistenceSave(void* p) override;
  void PersistenceReset() override { Init(); }

  void EnableControl() { mnControlEnabled = 1; }
  void DisableControl();
  void StartInteraction(Player* player);
  // Stops the sound; releases the control when player is the holder (or null).
  void StopInteraction(Player* player);
  // The stick (x right, y down): plays the animator as the x axis says.
  void UpdateDirInput(f32 x, f32 y);
  static void EmitterDeleteCB(void* context);

  bool IsControlEnabled() const { return mnControlEnabled != 0; }
  bool IsInteracting() const { return mnInteracting != 0; }
  // The holder while it lives: a player that goes while holding is not found.
  Player* GetPlayer() const;
  bool ActionReleases() const { return mParams.actionreleases != 0u; }

  // animationcontrol:getinteractingplayer(): the holder's table, or nil.
  static void DGetInteractingPlayer(int nArgs, int retSlot);

  AnimationControlComponentParams mParams;
  s16 mnControlEnabled = 0;
  s16 mnInteracting = 0;
  s32 mnDirection = 1;
  f32 mfStep = 0;  // 1 / step count, 0 when driven freely
  f32 mfTarget = 0;
  // The holder's script handle (0: none), which a gone player no longer answers.
  u32 mvPlayer = 0;
  AnimatorComponent* mpAnimator = nullptr;
  Halvoran::Sound::SoundEmitter* mpEmitter = nullptr;

 private:
  // The animator of the driven container, looked up again at every use (the
  // container may have gone since).
  AnimatorComponent* FindAnimator() const;
  void Release();
  void StopSound();
};

using AnimationControlComponentFactory = ComponentFactoryOf<AnimationControlComponent>;
