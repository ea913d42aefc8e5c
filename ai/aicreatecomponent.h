// The AI create component ("aicreate"): an NPC spawner. While enabled and
// without an NPC it asks for one as soon as its object comes within its
// priority's freeze range of the level-of-detail centre, at the object's
// position and facing; it follows the NPC's fate, and asks again after the
// NPC is released when it is set to respawn (unless its NPC died).
#pragma once

#include "core/crc32.h"
#include "entity/component.h"
#include "entity/componentfactoryof.h"
#include "entity/componentparams.h"
#include "host/bigendian.h"
#include "host/types.h"

class AiNpc;

// The parameter block: 92 bytes.
struct AiCreateComponentParams {
  be_u32 isactive;
  be_u32 isrespawn;
  be_u32 createmessage;
  be_u32 removemessage;
  be_u32 destroymessage;
  be_u32 ainame;  // 0: the container's id
  be_u32 aiclass;
  be_u32 person;
  be_u32 character;
  be_u32 animtable;
  be_u32 splineid;  // a container the body waits for
  be_u32 bodyValue;
  be_u32 textureid;
  be_u32 creationcb;  // script globals holding the callbacks
  be_u32 deathcb;
  be_u32 deletecb;
  be_u32 volookupfunc;
  be_u32 prio;        // "low", "normal", "critical" or "manual"
  be_u32 visionmode;  // mode_normal, mode_simplified or mode_sphere
  be_u32 flags;       // request flags: 0x2, 0x4, 0x200, 0x400
  be_u32 unused80;
  be_u32 unused84;
  be_u32 lookedUpGlobal;  // looked up before each request; nothing of it is used
};
static_assert(sizeof(AiCreateComponentParams) == 92);

extern const ComponentStructDescEntry aAiCreateComponentStructDesc[27];

class AiCreateComponent : public Component {
 public:
  static constexpr u32 kType = Halvoran::Crc32("aicreate").Value();
  static constexpr ComponentParamBlock kParams{sizeof(AiCreateComponentParams), aAiCreateComponentStructDesc};
  // The request flags the parameters may set.
  static constexpr u32 kFlagMask = 0x606;
  // Cells within which priorities 0 and 4 spawn.
  static constexpr int kUnrankedRange = 127;

  AiCreateComponent(u32 name, ComponentContainer* owner, const void* params);
  ~AiCreateComponent() override;

  u32 GetType() override { return kType; }
  void LoadParams(const ComponentHeader* items, int existed) override;
  void Init() override;
  void Update(float dt) override;
  void Message(u32 msg) override;
  u32 PersistenceSize() override { return 4; }
  const void* PersistenceLoad(const void* p) override;
  void* PersistenceSave(void* p) override;
  void PersistenceReset() override;

  // The NPC is gone: forgotten; without respawn the spawner switches off; a
  // death blocks spawning until the next create message.
  void ReleaseAi(int died);

  AiNpc* mpNpc = nullptr;
  s8 mbEnabled = 0;
  s8 mnReserved = 0;
  s8 mbDied = 0;
  s8 mnVisionMode = 0;
  s16 mnPrio = 0;
  u32 mnFlagMask = kFlagMask;
  AiCreateComponentParams mParams;

 private:
  void Enable();
  void LetGo(bool atOnce);
  void TrySpawn();
};

using AiCreateComponentFactory = ComponentFactoryOf<AiCreateComponent>;
