// Carried objects: a jar, a flashlight, a slingshot that a person picks up
// and holds in a hand. The component plays the object's animations for the
// carrying person in its character's mask-override channel (hold, use,
// equip, unequip, and the draw and stow animations that frame a change
// between empty hands and holding the object), tells the object ("show",
// "hide", "unequip", "use") and the person (events 0 to 6) of the moments of
// those animations, and keeps who owns the object (one container lock while
// owned). The person reaches it through the calls of character/carryobject.h.
#pragma once

#include <cstddef>

#include "character/carryobject.h"
#include "core/crc32.h"
#include "entity/component.h"
#include "entity/componentfactoryof.h"
#include "entity/componentparams.h"
#include "host/bigendian.h"

class Character;
class PersonSim;
struct SkelAnim;
namespace VM {
struct VMObject;
}

// The parameter block: 40 bytes, 10 rows. Masks are names of
// "characterblendmask" descriptors; animations are animation ids.
struct CarryObjectComponentParams {
  be_u32 kind;       // 0xFBE36EA9: "slingshot" cannot be used, "flashlight" lights while used
  be_u32 holdmask;   // 0xD9C5424A
  be_s32 hold;       // 0x6E86B446; 0: none
  be_u32 usemask;    // 0x7511808C
  be_s32 use;        // 0xB4CDD9BE; 0: none
  be_u32 equipmask;  // 0x740BEE11: of the equip, unequip, draw and stow animations
  be_s32 equip;      // 0xF66512DF
  be_s32 unequip;    // 0x3622EB49
  be_s32 draw;       // 0x4940367B: before the equip animation from empty hands
  be_s32 stow;       // 0x161CE546: after the unequip animation when the hands end empty
};
static_assert(sizeof(CarryObjectComponentParams) == 40);

extern const ComponentStructDescEntry aCarryObjectComponentStructDesc[10];
extern VM::VMObject* CarryObjectComponent_pClassTable;

class CarryObjectComponent : public Component {
 public:
  static constexpr u32 kType = kCarryObjectType;
  static constexpr int kTalmyrTypeId = static_cast<int>(kType);
  static constexpr ComponentParamBlock kParams{sizeof(CarryObjectComponentParams), aCarryObjectComponentStructDesc};
  static constexpr u32 kSlingshot = Halvoran::Crc32("slingshot").Value();
  static constexpr u32 kFlashlight = Halvoran::Crc32("flashlight").Value();

  // The carry states.
  enum State : s16 {
    kHold = 0,
    kHolding = 1,
    kUse = 10,
    kUsing = 11,
    kEquip = 20,
    kEquipping = 21,
    kUnequip = 30,
    kUnequipping = 31,
    kDraw = 40,
    kDrawing = 41,
    kStow = 50,
    kStowing = 51,
    kPutAway = 100,
    kPutAwayIdle = 101,
  };

  CarryObjectComponent(u32 name, ComponentContainer* owner, const void* params);

  bool IsTalmyrType(int typeId) override;
  VM::VMObject* GetTalmyrClass() override;
  static void DestroyTalmyrClass();

  u32 GetType() override { return kType; }
  void LoadParams(const ComponentHeader* items, int existed) override;
  // State 0, no owner, no callback.
  void Init() override;
  // The carry state machine (nothing without an owner).
  void Update(float dt) override;
  // Nothing is saved; a load or reset starts afresh (and gives back an
  // owner's lock).
  u32 PersistenceSize() override { return 0; }
  const void* PersistenceLoad(const void* p) override;
  void* PersistenceSave(void* p) override { return p; }
  void PersistenceReset() override { Reset(); }

  // 1 when the person now owns the object (locking the container), or owned it.
  int OwnershipAquire(PersonSim* person);
  // 1 when the person owned it (the lock given back).
  int OwnershipRelease(PersonSim* person);
  // 0: from empty hands (draw first); else the object replaces another.
  int Equip(int switched);
  // 0: the hands end empty (stow after); else another object follows.
  int Unequip(int switched);
  // Only while holding, and never a slingshot.
  int Use();
  void SetEventCallback(CarryObjectEventFn fn, void* arg) {
    mpfEvent = fn;
    mpEventArg = arg;
  }

  PersonSim* GetOwnerPerson() const { return mpOwnerPerson; }
  s16 GetState() const { return mnState; }

  // The person's calls into the component (installed by the program).
  static const CarryObjectOps kOps;

  // carryobject:lastinteracter(): the owner's table, or nil.
  static void DGetLastCarryObjecter(int nArgs, int retSlot);

  CarryObjectEventFn mpfEvent = nullptr;
  void* mpEventArg = nullptr;
  u32 mnInterrupted = 0;
  s16 mnState = kHold;
  s16 mnStow = 0;
  f32 mfTimer = 10.0f;
  PersonSim* mpOwnerPerson = nullptr;
  CarryObjectComponentParams mParams;

 private:
  void Reset();
  // Plays an animation in the owner's mask channel; its length sets the timer.
  void PlayAnim(s32 anim, u32 mask, bool hold);
  static void AnimStartCB(Character* character, void* data, SkelAnim* anim);
  void Event(int event);
  // Runs the timer; true when it ran out.
  bool TimerDone(float dt);
  void SetFlashlightUse(bool on);
};

using CarryObjectComponentFactory = ComponentFactoryOf<CarryObjectComponent>;
