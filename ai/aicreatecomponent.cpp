/*
 * Asks the AI manager for one NPC on behalf of an object and keeps track of it. Messages, a loaded
 * record or a reset switch the spawner on or off, and Update tries to spawn while it is on, has no
 * NPC and has no death noted. Init has to come before that, because it turns the priority and
 * vision words into the small numbers a request carries. Spawner and NPC know each other, so the
 * link is cut on both sides whenever one lets go.
 */
#include "ai/aicreatecomponent.h"

#include <cmath>
#include <cstddef>

#include "ai/aiclassdesc.h"
#include "ai/aihooks.h"
#include "ai/ainpc.h"
#include "ai/aispatialmgr.h"
#include "character/personsimmgr.h"
#include "core/descmgr.h"
#include "entity/componentcontainer.h"
#include "host/os.h"
#include "script/vm.h"

template class ComponentFactoryOf<AiCreateComponent>;

static_assert(AiCreateComponent::kType == 0x59593722u);

namespace {

using CreateParams = AiCreateComponentParams;

// Builds an entry straight from a name id, where ComponentField starts from the name's text.
constexpr ComponentStructDescEntry IdField(u32 id, u32 offset) { return {id, FieldWord, offset, 0, nullptr, 0}; }

// The parameter block holds word ids, not text, so Init compares against these.
constexpr u32 kLow = Halvoran::Crc32("low").Value();
constexpr u32 kNormal = Halvoran::Crc32("normal").Value();
constexpr u32 kCritical = Halvoran::Crc32("critical").Value();
constexpr u32 kManual = Halvoran::Crc32("manual").Value();
constexpr u32 kModeSimplified = 0x8C65590Eu;
constexpr u32 kModeSphere = 0x78091523u;
constexpr u32 kRequestAreaMap = 0x80;

// The value of the script global as a function, or null.
VM::VMObject* GlobalFunction(u32 id) {
  // Id 0 is a callback left unset. A null result is a normal answer here and means the NPC gets no
  // such callback.
  if (id == 0 || !VM::IsCreated()) return nullptr;
  const VM::VarType* v = VM::GetVar(id);
  return v != nullptr && v->type == VM::TYPE_FUNCTION ? VM::GetFunction(v) : nullptr;
}

struct CreateRecord {
  s8 enabled, reserved, died, zero;
};
// Must agree with PersistenceSize, which promises 4 bytes; load and save both step on by this
// size.
static_assert(sizeof(CreateRecord) == 4);

}  // namespace

// The named flags share one word, each with its own bit: 0x4, 0x2, 0x200 and 0x400 together make
// 0x606, which is kFlagMask. A new flag needs its bit there too, or TrySpawn masks it out.
const ComponentStructDescEntry aAiCreateComponentStructDesc[27] = {
    ComponentField("isactive", FieldWord, offsetof(CreateParams, isactive)),
    ComponentField("isrespawn", FieldWord, offsetof(CreateParams, isrespawn)),
    ComponentField("createmessage", FieldWord, offsetof(CreateParams, createmessage)),
    ComponentField("removemessage", FieldWord, offsetof(CreateParams, removemessage)),
    ComponentField("destroymessage", FieldWord, offsetof(CreateParams, destroymessage)),
    ComponentField("ainame", FieldWord, offsetof(CreateParams, ainame)),
    ComponentField("aiclass", FieldWord, offsetof(CreateParams, aiclass)),
    ComponentField("person", FieldWord, offsetof(CreateParams, person)),
    ComponentField("character", FieldWord, offsetof(CreateParams, character)),
    ComponentField("animtable", FieldWord, offsetof(CreateParams, animtable)),
    ComponentField("splineid", FieldWord, offsetof(CreateParams, splineid)),
    IdField(0x20D386A1u, offsetof(CreateParams, bodyValue)),
    ComponentField("textureid", FieldWord, offsetof(CreateParams, textureid)),
    ComponentField("creationcb", FieldWord, offsetof(CreateParams, creationcb)),
    ComponentField("deathcb", FieldWord, offsetof(CreateParams, deathcb)),
    ComponentField("deletecb", FieldWord, offsetof(CreateParams, deletecb)),
    ComponentField("volookupfunc", FieldWord, offsetof(CreateParams, volookupfunc)),
    ComponentField("prio", FieldWord, offsetof(CreateParams, prio)),
    ComponentField("visionmode", FieldWord, offsetof(CreateParams, visionmode)),
    {0x544FEF92u, FieldFlag, offsetof(CreateParams, flags), 0, nullptr, 0},
    ComponentField("isphysicalnever", FieldFlag, offsetof(CreateParams, flags), 0x4),
    ComponentField("isphysicalalways", FieldFlag, offsetof(CreateParams, flags), 0x2),
    ComponentField("ismarkergnd", FieldFlag, offsetof(CreateParams, flags), 0x200),
    ComponentField("cutsceneexclude", FieldFlag, offsetof(CreateParams, flags), 0x400),
    IdField(0xA9CE86DBu, offsetof(CreateParams, unused80)),
    IdField(0xEA63F65Au, offsetof(CreateParams, unused84)),
    IdField(0x90D81130u, offsetof(CreateParams, lookedUpGlobal)),
};

AiCreateComponent::AiCreateComponent(u32 name, ComponentContainer* owner, const void* params)
    : Component(name, owner) {
  kParams.Copy(&mParams, params);
}

// Cuts the link only. The NPC is not removed with its spawner, so it must not keep a pointer to
// it.
AiCreateComponent::~AiCreateComponent() {
  if (mpNpc != nullptr) mpNpc->ReleaseAiCreateComponent();
}

void AiCreateComponent::LoadParams(const ComponentHeader* items, int existed) {
  kParams.Load(&mParams, this, items, existed);
}

void AiCreateComponent::Init() {
  const u32 prio = mParams.prio;
  // Ranks 1 to 3 later index the freeze ranges as rank - 1. An unset or unknown word gives 0,
  // which like manual (4) uses kUnrankedRange.
  mnPrio = prio == kLow ? 1 : prio == kNormal ? 2 : prio == kCritical ? 3 : prio == kManual ? 4 : 0;
  const u32 mode = mParams.visionmode;
  mnVisionMode = mode == kModeSimplified ? 1 : mode == kModeSphere ? 2 : 0;
}

// Clears a noted death, which is how a create message brings back an NPC that died. An NPC that
// already goes by this name is adopted, so that Update does not ask for a second one.
void AiCreateComponent::Enable() {
  mbEnabled = 1;
  mbDied = 0;
  if (mpNpc != nullptr || AiSpatialMgr::spAiSpatialMgr == nullptr) return;
  // TrySpawn names its NPC by the same rule; if the two differed, the NPC would not be found here.
  const u32 name = mParams.ainame != 0 ? static_cast<u32>(mParams.ainame) : GetOwner()->mvId;
  if (AiNpc* npc = AiSpatialMgr::FindAi(static_cast<int>(name))) {
    mpNpc = npc;
    npc->UseAiCreateComponent(this);
  }
}

void AiCreateComponent::LetGo(bool atOnce) {
  // Switched off before the NPC goes, so Update does not ask for a replacement.
  mbEnabled = 0;
  if (mpNpc == nullptr) return;
  AiNpc* npc = mpNpc;
  // The NPC lets go of this spawner too: a removal by request ends later,
  // perhaps after the spawner's container has gone.
  npc->ReleaseAiCreateComponent();
  mpNpc = nullptr;
  if (atOnce) {
    AiSpatialMgr::AiRemove(npc);
  } else {
    AiSpatialMgr::AiRemoveRequest(npc);
  }
}

void AiCreateComponent::Message(u32 msg) {
  // Unset message parameters are 0 as well; without this test message 0 would match them and
  // switch the spawner on.
  if (msg == 0) return;
  if (msg == mParams.createmessage) {
    Enable();
  } else if (msg == mParams.removemessage) {
    LetGo(false);
  } else if (msg == mParams.destroymessage) {
    LetGo(true);
  }
}

// With respawn set and no death, the spawner stays on and Update asks again. With respawn and a
// death it stays on too, but mbDied holds Update back until Enable clears it.
void AiCreateComponent::ReleaseAi(int died) {
  mpNpc = nullptr;
  if (mParams.isrespawn == 0) mbEnabled = 0;
  if (died != 0) mbDied = 1;
}

void AiCreateComponent::Update(float dt) {
  Component::Update(dt);
  if (mbEnabled != 0 && mpNpc == nullptr && mbDied == 0) TrySpawn();
}

void AiCreateComponent::TrySpawn() {
  AiSpatialMgr* m = AiSpatialMgr::spAiSpatialMgr;
  if (m == nullptr) return;
  const int range = mnPrio >= 1 && mnPrio <= 3 ? m->mnFreezeRange[mnPrio - 1] : kUnrankedRange;
  const V_t at = GetOwner()->GetWorldPosition();
  short dx, dz;
  AiSpatialMgr::DeltaPos2Cam(&at, &dx, &dz);
  // Each axis is tested by itself, so the area is a square: with a range of 20, a distance of (20,
  // 20) passes and (21, 0) does not.
  if (dx > range || dz > range) return;
  const u32 name = mParams.ainame != 0 ? static_cast<u32>(mParams.ainame) : GetOwner()->mvId;
  const auto* desc = static_cast<const AiClassDesc*>(DescMgr::FindID(static_cast<int>(mParams.aiclass), static_cast<int>(kAiClassDescTypeId)));
  // A class that names no descriptor would give an NPC without a brain.
  // It is reported, and the spawner stops until its next create message.
  if (desc == nullptr) {
    OSReport("AiCreateComponent: no aiclass descriptor %08X for the NPC of object %08X; none is made\n",
             static_cast<u32>(mParams.aiclass), GetOwner()->mvId);
    mbEnabled = 0;
    return;
  }
  // So is a person or character that names no descriptor: no body could
  // be made for it.
  u32 missingId = 0;
  if (const char* missing = PersonSimMgr::MissingDescriptor(static_cast<int>(mParams.person),
                                                            static_cast<int>(mParams.character), &missingId)) {
    OSReport("AiCreateComponent: no %s descriptor %08X for the NPC of object %08X; none is made\n", missing,
             missingId, GetOwner()->mvId);
    mbEnabled = 0;
    return;
  }
  // Taken only after the descriptors are known to exist, so no path from here has to give the
  // record back. When the pool has none to give, the spawner stays on and the next Update tries
  // again.
  AiNpc* npc = AiSpatialMgr::AiAlloc(static_cast<int>(name), mnPrio);
  if (npc == nullptr) return;
  AiCreateParams p;
  p.classDesc = desc;
  p.personId = static_cast<s32>(mParams.person);
  p.characterId = static_cast<s32>(mParams.character);
  p.animTableId = static_cast<s32>(mParams.animtable);
  p.containerId = static_cast<s32>(mParams.splineid);
  p.bodyValue = static_cast<s32>(mParams.bodyValue);
  p.textureIndex = static_cast<s8>(static_cast<u32>(mParams.textureid));
  p.createCB = GlobalFunction(mParams.creationcb);
  p.deathCB = GlobalFunction(mParams.deathcb);
  p.deleteCB = GlobalFunction(mParams.deletecb);
  p.voLookup = GlobalFunction(mParams.volookupfunc);
  p.priority = static_cast<s8>(mnPrio);
  // In AiCreateRequestProcess this value makes a request wait while its spot is occupied, instead
  // of being dropped.
  p.lodState = 4;
  p.flags = static_cast<u16>((mParams.flags & mnFlagMask) | kRequestAreaMap);
  p.visionMode = mnVisionMode;
  const Mtx_t& w = GetOwner()->mWorld;
  // Heading of the object's third axis in the ground plane, measured from x towards z: an
  // unrotated object, with m[2] = (0, 0, 1), faces pi/2.
  const float facing = std::atan2(w.m[2][2], w.m[2][0]);
  AiSpatialMgr::AiCreateRequestNormal(npc, p, &at, facing);
  // The request is only queued and the body comes later. Linking now keeps the next Update from
  // asking twice.
  mpNpc = npc;
  npc->UseAiCreateComponent(this);
  if (const auto current = Ai_GameHooks().currentMission) npc->AddMission(current());
  npc->TalmyrDeactivate();
}

const void* AiCreateComponent::PersistenceLoad(const void* p) {
  const auto* r = static_cast<const CreateRecord*>(p);
  // Set before the test below, which must not enable a spawner whose NPC had died.
  mbDied = r->died;
  mnReserved = r->reserved;
  if (r->enabled == 0) {
    LetGo(false);
  } else if (mbDied == 0 && mParams.isrespawn != 0) {
    Enable();
  }
  return r + 1;
}

void* AiCreateComponent::PersistenceSave(void* p) {
  auto* r = static_cast<CreateRecord*>(p);
  *r = {mbEnabled, mnReserved, mbDied, 0};
  return r + 1;
}

void AiCreateComponent::PersistenceReset() {
  if (mParams.isactive != 0) {
    Enable();
  } else {
    LetGo(false);
  }
  // LetGo leaves this mark alone, so it is cleared here for both branches.
  mbDied = 0;
  mnReserved = 0;
}
