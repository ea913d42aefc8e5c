// Hit listeners: components that turn hits on their object into a message to
// the object. The attack listener hears the attack volumes of weapons and
// limbs (attackphantomcomponent.h) and answers the attack types it accepts;
// the first-person listener is the target of the player's slingshot shots and
// answers once, or again after a re-arm delay, remembering in the save data
// that it was hit. The attack listener also owns the table of attack types.
#pragma once

#include <cstddef>

#include "core/crc32.h"
#include "entity/component.h"
#include "entity/componentfactoryof.h"
#include "entity/componentparams.h"
#include "host/bigendian.h"
#include "host/types.h"

// Attack types, one bit each by position in the table.
constexpr int kNumAttackTypes = 4;
extern const char* g_attackTypesStrings[kNumAttackTypes];
extern const int g_attackTypes[kNumAttackTypes];

struct AttackListenerComponentParams {
  be_u32 isactive;     // enabled after a reset of the saved state
  be_u32 startmessage;  // enables
  be_u32 stopmessage;   // disables
  be_u32 hitmessage;    // parameter 0xD2B16B66: sent to the object on an accepted hit
  be_u32 attacktypes;   // accepted attack-type bits (from a list of type names)
};
static_assert(sizeof(AttackListenerComponentParams) == 20);

extern const ComponentStructDescEntry aAttackListenerComponentStructDesc[5];

class AttackListenerComponent : public Component {
 public:
  static constexpr u32 kType = Halvoran::Crc32("attacklistener").Value();
  static constexpr ComponentParamBlock kParams{sizeof(AttackListenerComponentParams),
                                               aAttackListenerComponentStructDesc};

  AttackListenerComponent(u32 name, ComponentContainer* owner, const void* params);

  u32 GetType() override { return kType; }
  void LoadParams(const ComponentHeader* items, int existed) override;
  // Disabled until the saved state (or isactive) says otherwise.
  void Init() override { mnEnabled = 0; }
  void Message(u32 msg) override;
  // An attack of the given bits: when enabled and one of them is accepted,
  // the hit message goes to the object (not to its children).
  void Hit(int attackBits);
  u32 PersistenceSize() override { return 4; }
  const void* PersistenceLoad(const void* p) override;
  void* PersistenceSave(void* p) override;
  void PersistenceReset() override;

  bool IsEnabled() const { return mnEnabled != 0; }

  // The bit of an attack-type name id; 0 for any other id.
  static int ConvertCRCtoAttackType(int nameId);
  // The bits of the type names the text lists ('|', ',' or blanks between,
  // case ignored, other words ignored).
  static int ParseAttackTypesFromString(const char* text);
  // The names of the set bits joined by '|'; out has room for every name.
  static void CreateStringFromAttackTypes(int mask, char* out);
  // The schema's converter: a list of type name ids to their bits.
  static u32 ParseAttackTypes(const ComponentListHeader* list);

  AttackListenerComponentParams mParams;
  s32 mnEnabled = 0;
};

using AttackListenerComponentFactory = ComponentFactoryOf<AttackListenerComponent>;

struct FPIListenerComponentParams {
  be_u32 firsthitonly;  // parameter 0x724FC9E2: the message goes out on the first hit only
  be_u32 unused4;       // parameter 0x1E783E6A: kept, read by nothing
  be_u32 shootable;     // parameter 0xFCC3BB2F: the player's shots reach the target
  be_f32 delay;         // seconds before a repeated message may go out
  be_u32 message;       // sent to the object on an accepted hit
};
static_assert(sizeof(FPIListenerComponentParams) == 20);

extern const ComponentStructDescEntry aFPIListenerComponentStructDesc[5];

class FPIListenerComponent : public Component {
 public:
  static constexpr u32 kType = Halvoran::Crc32("fpilistener").Value();
  static constexpr ComponentParamBlock kParams{sizeof(FPIListenerComponentParams), aFPIListenerComponentStructDesc};

  FPIListenerComponent(u32 name, ComponentContainer* owner, const void* params);

  u32 GetType() override { return kType; }
  void LoadParams(const ComponentHeader* items, int existed) override;
  void Update(float dt) override;
  // A shot: accepted when not hit yet, or (repeating allowed) at least
  // `delay` seconds after the last accepted one; then the message goes to
  // the object (not to its children).
  void Hit();
  // The player's shots call Hit only on a shootable target.
  bool IsShootable() const { return mParams.shootable != 0u; }
  u32 PersistenceSize() override { return 4; }
  const void* PersistenceLoad(const void* p) override;
  void* PersistenceSave(void* p) override;
  void PersistenceReset() override { mnHit = 0; }

  u32 mnHit = 0;
  f32 mfSinceHit = 0;
  FPIListenerComponentParams mParams;
};

using FPIListenerComponentFactory = ComponentFactoryOf<FPIListenerComponent>;
