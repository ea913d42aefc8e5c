/*
 * Two components that turn hits on an object into messages to its own container.
 * AttackListenerComponent can be switched on and off by messages and answers only attacks whose
 * type bits it shares, a mask built from a list of name ids when the parameters load.
 * FPIListenerComponent answers the first hit and, if allowed, later ones once a delay has passed.
 * Each saves one 4-byte big-endian value, and its load and save must advance the pointer by the
 * same amount.
 */
#include "player/attacklistenercomponent.h"

#include "core/snipstring.h"
#include "entity/componentcontainer.h"
#include "host/bigendian.h"

static_assert(AttackListenerComponent::kType == 0x186AB9B8u && FPIListenerComponent::kType == 0x25D1B4BBu);

// Parallel to g_attackTypes: index i is bit i in both, so text and id lists give the same mask
// only while the orders agree.
const char* g_attackTypesStrings[kNumAttackTypes] = {"attack_melee", "attack_range", "attack_magic", "attack_aoe"};
const int g_attackTypes[kNumAttackTypes] = {
    static_cast<int>(0x11ABFEA5u), static_cast<int>(0x4DCBDF4Du), static_cast<int>(0xD74A6C2Au),
    static_cast<int>(0x107F2A2Eu)};

template class ComponentFactoryOf<AttackListenerComponent>;
template class ComponentFactoryOf<FPIListenerComponent>;

#define ALC_FIELD(name, kind) ComponentField(#name, kind, offsetof(AttackListenerComponentParams, name))
const ComponentStructDescEntry aAttackListenerComponentStructDesc[5] = {
    ALC_FIELD(isactive, FieldWord),
    ALC_FIELD(startmessage, FieldWord),
    ALC_FIELD(stopmessage, FieldWord),
    ComponentStructDescEntry{0xD2B16B66u, FieldWord, offsetof(AttackListenerComponentParams, hitmessage), 0, nullptr, 0},
    ComponentField("attacktypes", FieldConvertedList, offsetof(AttackListenerComponentParams, attacktypes), 0,
                   AttackListenerComponent::ParseAttackTypes),
};
#undef ALC_FIELD

#define FPI_FIELD_ID(id, field, kind) \
  ComponentStructDescEntry { id, kind, offsetof(FPIListenerComponentParams, field), 0, nullptr, 0 }
const ComponentStructDescEntry aFPIListenerComponentStructDesc[5] = {
    FPI_FIELD_ID(0x724FC9E2u, firsthitonly, FieldWord),
    FPI_FIELD_ID(0x1E783E6Au, unused4, FieldWord),
    FPI_FIELD_ID(0xFCC3BB2Fu, shootable, FieldWord),
    ComponentField("delay", FieldFloat, offsetof(FPIListenerComponentParams, delay)),
    ComponentField("message", FieldWord, offsetof(FPIListenerComponentParams, message)),
};
#undef FPI_FIELD_ID

// The third id gives 1 << 2 = 4; an unknown id gives 0 and so adds nothing to a mask.
int AttackListenerComponent::ConvertCRCtoAttackType(int nameId) {
  for (int i = 0; i < kNumAttackTypes; ++i) {
    if (g_attackTypes[i] == nameId) return 1 << i;
  }
  return 0;
}

int AttackListenerComponent::ParseAttackTypesFromString(const char* text) {
  return ParseBitField(text, g_attackTypesStrings, kNumAttackTypes);
}

// No size is passed, so out must have room for all four names, their separators and the
// terminator.
void AttackListenerComponent::CreateStringFromAttackTypes(int mask, char* out) {
  BitField2String(mask, out, g_attackTypesStrings, kNumAttackTypes);
}

// Ids 0 and 2 of the table give 1 | 4 = 5. Duplicates change nothing, and a null list gives 0,
// which no attack matches.
u32 AttackListenerComponent::ParseAttackTypes(const ComponentListHeader* list) {
  if (list == nullptr) return 0;
  u32 bits = 0;
  for (u32 i = 0; i < list->count; ++i) bits |= static_cast<u32>(ConvertCRCtoAttackType(static_cast<int>(list->Word(i))));
  return bits;
}

AttackListenerComponent::AttackListenerComponent(u32 name, ComponentContainer* owner, const void* params)
    : Component(name, owner) {
  kParams.Copy(&mParams, params);
}

void AttackListenerComponent::LoadParams(const ComponentHeader* items, int existed) {
  kParams.Load(&mParams, this, items, existed);
}

// The start message is tested first, so it wins if both parameters hold the same id.
void AttackListenerComponent::Message(u32 msg) {
  if (msg == mParams.startmessage) {
    mnEnabled = 1;
  } else if (msg == mParams.stopmessage) {
    mnEnabled = 0;
  }
}

// One shared bit is enough: with a mask of 5, an attack of 4 is reported and an attack of 2 is
// not.
void AttackListenerComponent::Hit(int attackBits) {
  if (mnEnabled == 0 || (mParams.attacktypes & static_cast<u32>(attackBits)) == 0u) return;
  GetOwner()->SendMsg(mParams.hitmessage, 0);
}

const void* AttackListenerComponent::PersistenceLoad(const void* p) {
  mnEnabled = host::ReadBig<s32>(p);
  return static_cast<const u8*>(p) + 4;
}

void* AttackListenerComponent::PersistenceSave(void* p) {
  host::WriteBig<s32>(p, mnEnabled);
  return static_cast<u8*>(p) + 4;
}

// Back to the state the parameters ask for, whatever messages have arrived since.
void AttackListenerComponent::PersistenceReset() { mnEnabled = mParams.isactive != 0u ? 1 : 0; }

FPIListenerComponent::FPIListenerComponent(u32 name, ComponentContainer* owner, const void* params)
    : Component(name, owner) {
  kParams.Copy(&mParams, params);
}

void FPIListenerComponent::LoadParams(const ComponentHeader* items, int existed) {
  kParams.Load(&mParams, this, items, existed);
}

void FPIListenerComponent::Update(float dt) {
  Component::Update(dt);
  mfSinceHit += dt;
}

// With a delay of 2 seconds and repeats allowed, hits at 0, 1.5 and 2.5 seconds send, stay silent
// and send: the ignored hit does not restart the clock. A nonzero firsthitonly lets just the first
// through.
void FPIListenerComponent::Hit() {
  const bool repeats = mParams.firsthitonly == 0u && mfSinceHit >= mParams.delay;
  if (mnHit != 0 && !repeats) return;
  // The flag and clock are set before the message goes out, so a hit caused by that message is
  // already judged as a repeat.
  mnHit = 1;
  mfSinceHit = 0;
  GetOwner()->SendMsg(mParams.message, 0);
}

const void* FPIListenerComponent::PersistenceLoad(const void* p) {
  mnHit = host::ReadBig<u32>(p);
  return static_cast<const u8*>(p) + 4;
}

// Only the hit flag is stored, not the time since the hit.
void* FPIListenerComponent::PersistenceSave(void* p) {
  host::WriteBig<u32>(p, mnHit);
  return static_cast<u8*>(p) + 4;
}
