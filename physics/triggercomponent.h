// The trigger component: a sphere of its container in the trigger
// broadphase (physics/triggermgr.h). While it is on, listeners whose words
// match its word are told when they enter and leave it. It sends its
// configured messages to its own container when the player enters or leaves,
// switches on and off by messages, and keeps its on/off state through
// persistence.
//
// Its word starts with the group bits of its object list (and the bit of
// "playercallback" when it has an enter or exit message, so that the player's
// listener hears it); other components of the container tag it with trip bits
// (AddTriggerBits) and listeners find those components through the trigger's
// container.
#pragma once

#include "core/crc32.h"
#include "core/snipmath.h"
#include "entity/component.h"
#include "entity/componentfactoryof.h"
#include "entity/componentparams.h"
#include "host/bigendian.h"
#include "host/types.h"

class TriggerMgrHkBroadPhaseHandle;

// The parameter block: 40 bytes.
struct TriggerComponentParams {
  be_u32 isactive;       // non-zero: on after a persistence reset
  be_u32 startmessage;   // switches it on
  be_u32 stopmessage;    // switches it off
  be_u32 objectlist;     // trigger filter word of a list of trigger names
  be_f32 range;          // sphere radius
  be_u32 entermessage;   // sent to the container when the player enters
  be_u32 exitmessage;    // sent to the container when the player leaves
  be_f32 triggerpos[3];  // centre in the container's space
};
static_assert(sizeof(TriggerComponentParams) == 40);

// The converter of "objectlist": the word of the list's trigger names.
u32 ParseTriggerList(const ComponentListHeader* list);

extern const ComponentStructDescEntry aTriggerComponentStructDesc[8];

class TriggerComponent : public Component {
 public:
  static constexpr u32 kType = Halvoran::Crc32("trigger").Value();
  static constexpr ComponentParamBlock kParams{sizeof(TriggerComponentParams), aTriggerComponentStructDesc};
  static constexpr f32 kMinRadius = 0.1f;

  TriggerComponent(u32 name, ComponentContainer* owner, const void* params);
  // Switches off without sending the exit message: listeners inside hear
  // their exits.
  ~TriggerComponent() override;

  u32 GetType() override { return kType; }
  void LoadParams(const ComponentHeader* items, int existed) override;
  void Init() override;
  void Update(float dt) override;
  void Message(u32 msg) override;
  // Dead while off.
  int IsDead() override { return mnOn == 0 ? 1 : 0; }
  u32 PersistenceSize() override { return 4; }
  const void* PersistenceLoad(const void* p) override;
  void* PersistenceSave(void* p) override;
  void PersistenceReset() override;

  // Enter callbacks run at once for listeners already inside. Nothing when
  // on already, while being destroyed, or when no handle is free.
  void TurnOn();
  // Exit callbacks run at once for listeners inside. Nothing when off.
  void TurnOff();
  void GetPos(V_t* out) const { *out = mvPos; }
  void SendEnterMessage();
  // Nothing while the trigger is being destroyed.
  void SendExitMessage();
  // Recomputes the centre from the container's world matrix and writes the
  // box of the current radius into the handle (when on).
  void UpdateAABB();
  // Puts the pending word into force: when in the broadphase the trigger is
  // taken out (exits with the old word) and put back (enters with the new).
  void ApplyFilter();
  // ORs bits into the pending word and applies it: how other components of
  // the container tag their trigger.
  void AddTriggerBits(u32 bits);

  V_t mvPos{0, 0, 0};
  s16 mnOn = 0;
  s16 mnDestroying = 0;
  u32 mvFilter = 0;        // pending word
  u32 mvActiveFilter = 0;  // the word the pairs use
  f32 mvRadius = 0.0f;
  TriggerMgrHkBroadPhaseHandle* mpHandle = nullptr;
  // The handle that TurnOff is destroying, with the id of its use: when a
  // callback of that deletes the component, the destructor ends the handle's
  // remaining pairs itself.
  TriggerMgrHkBroadPhaseHandle* mpLeavingHandle = nullptr;
  u32 mnLeavingId = 0;
  // What the trigger stands for, for listeners that want more than its
  // container: a person's body trigger holds its PersonSim. Null otherwise.
  void* mpUser = nullptr;
  TriggerComponentParams mParams;

 private:
  void ComputePosition();
  void WriteBox();
};

using TriggerComponentFactory = ComponentFactoryOf<TriggerComponent>;
