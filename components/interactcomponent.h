// Interaction points: a world object a person can use. The component says
// where the person stands and which way it faces, which animations it plays
// (in, a loop repeated a number of times, out) and which messages the object
// hears as a use begins and ends and as each animation phase is done. It
// marks the object's trigger as an "interact" trigger so that the player's
// listener finds it.
//
// A use begins with the first accepted Activate (the activation sound and
// message), is renewed by an Activate in every frame, and ends in the first
// update after a frame without one (the deactivation message), or at once by
// the turn-off message (silently). The on state is saved; the use is not.
#pragma once

#include <cstddef>

#include "character/personstatelinks.h"
#include "core/crc32.h"
#include "entity/component.h"
#include "entity/componentfactoryof.h"
#include "entity/componentparams.h"
#include "host/bigendian.h"

class PersonSim;
namespace VM {
struct VMObject;
}

// The parameter block: 96 bytes, 25 rows.
struct InteractComponentParams {
  be_s32 inanim;             // in animation (a move name with kAnimsByMove)
  be_s32 anim;               // loop animation; 0: the use has no animation
  be_s32 outanim;            // out animation
  be_s32 loopcount;          // 0x580B8E06; made -1 (until ended) or at least 1 by Init
  be_f32 animpos[7];         // where the person stands (x y z) and faces (quaternion), object frame
  be_u32 startmessage;       // turns the component on
  be_u32 stopmessage;        // turns it off
  be_u32 activatemessage;    // to the object at the first activation of a use
  be_u32 deactivatemessage;  // to the object when a use ends
  be_u32 notemessage;        // on the interaction note of an animation
  be_u32 inanimationdone;
  be_u32 loopanimationdone;
  be_u32 outanimationdone;
  be_u32 sound;         // played at the first activation (only with an activation message)
  be_u32 activatetext;  // the prompt
  be_u32 inusetext;     // 0xBADCB199: the prompt while a person uses it
  be_u32 interactmode;  // the gesture Activate accepts
  be_u32 flags;         // the nine flag rows
};
static_assert(sizeof(InteractComponentParams) == 96 && offsetof(InteractComponentParams, animpos) == 16 &&
              offsetof(InteractComponentParams, startmessage) == 44 && offsetof(InteractComponentParams, flags) == 92);

extern const ComponentStructDescEntry aInteractComponentStructDesc[25];
extern VM::VMObject* InteractComponent_pClassTable;

class InteractComponent : public Component, public PersonInteractPoint {
 public:
  static constexpr u32 kType = Halvoran::Crc32("interact").Value();
  static constexpr int kTalmyrTypeId = static_cast<int>(kType);
  static constexpr ComponentParamBlock kParams{sizeof(InteractComponentParams), aInteractComponentStructDesc};
  // Flag bits besides PersonInteractPoint's.
  static constexpr u32 kLoopForever = 0x2;
  static constexpr u32 kUnused4 = 0x4;
  static constexpr u32 kMustBeInFront = 0x8;
  static constexpr u32 kActiveAtReset = 0x10;
  static constexpr u32 kAutomatic = 0x20;
  static constexpr u32 kUsableWhileCarrying = 0x100;
  // The trigger filter bit of an "interact" trigger.
  static constexpr u32 kInteractTriggerBit = 0x80;
  static constexpr u32 kDefaultActivateText = 0x97B72CF8;
  static constexpr u32 kDefaultInUseText = 0x2DAC6D1C;

  InteractComponent(u32 name, ComponentContainer* owner, const void* params);

  bool IsTalmyrType(int typeId) override;
  VM::VMObject* GetTalmyrClass() override;
  static void DestroyTalmyrClass();

  u32 GetType() override { return kType; }
  void LoadParams(const ComponentHeader* items, int existed) override;
  // Reports a missing mode; tags the trigger; the text defaults and the
  // loop count rule.
  void Init() override;
  // Ends a use that no Activate renewed since the last update.
  void Update(float dt) override;
  void Message(u32 msg) override;
  u32 PersistenceSize() override { return 4; }
  const void* PersistenceLoad(const void* p) override;
  void* PersistenceSave(void* p) override;
  void PersistenceReset() override;

  // Accepts the component's own mode only (whether on or not: callers
  // decide); the first activation of a use plays the sound and sends the
  // activation message.
  int Activate(int mode, PersonSim* person) override;
  void Deactivate();
  void TurnOn();
  void TurnOff();
  // 1 unless the component wants the position in front of its facing.
  int IsValid(const V_t* position);

  void AddUser(PersonSim* person) override;
  void RemoveUser(PersonSim* person) override;
  ~InteractComponent() override;

  u32 Flags() const override { return mParams.flags; }
  s32 AnimWord(int i) const override;
  int Interaction() const override { return mnActive; }
  void GetAnimPos(V_t* pos, V_t* dir) override;
  void SendInAnimationDoneMessage() override { Send(mParams.inanimationdone); }
  void SendLoopAnimationDoneMessage() override { Send(mParams.loopanimationdone); }
  void SendOutAnimationDoneMessage() override { Send(mParams.outanimationdone); }
  void SendNoteMessage() override { Send(mParams.notemessage); }

  bool IsOn() const { return mnOn != 0; }
  bool IsActive() const { return mnActive != 0; }
  bool IsAutomatic() const { return (mParams.flags & kAutomatic) != 0; }
  // The person of the last accepted Activate, while it lives.
  PersonSim* LastInteracter() const;

  // interact:lastinteracter(): the last interacter's table, or nil.
  static void DGetLastInteracter(int nArgs, int retSlot);

  s8 mnOn = 0;
  s8 mnActive = 0;
  s8 mnActivatedThisFrame = 0;
  // The last interacter's script handle: a person that is gone is not found.
  u32 mvLastInteracter = 0;
  InteractComponentParams mParams;
  // The person playing its animations here, unlinked when either goes.
  PersonSim* mpUser = nullptr;

 private:
  void Send(u32 msg);
  void EndUse();
};

using InteractComponentFactory = ComponentFactoryOf<InteractComponent>;
