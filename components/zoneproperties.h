// The twelve property types a zone container carries beside its zone: what
// the zone does to a person inside (components/zonecomponent.h decides when
// each applies and which zone wins). Several act only for the players' persons
// (player number 1 or 2), some only for player 1.
//
// What they change lies partly in layers above this one (the minimap, the
// mission's rail cameras, streamed textures): ZonePropertyHooks reaches them,
// installed by game/layerhooks.cpp; without a hook the change is skipped.
#pragma once

#include <cstddef>

#include "components/zonecomponent.h"
#include "core/crc32.h"
#include "entity/componentparams.h"
#include "host/bigendian.h"

class LightState;

struct ZonePropertyHooks {
  // The minimap element's range, when there is a minimap.
  void (*setMinimapRange)(float range);
  // The current mission's rail-camera id (and, when player1 is set, its
  // player-1 rail-camera id too); nothing without a mission.
  void (*setRailCamera)(u32 name, int player1);
  // The current mission's rail-camera id back to its player-1 id.
  void (*restoreRailCamera)();
  // A streamed texture's entry holding one reference, or null; released
  // with releaseTexture.
  void* (*createTexture)(u32 id);
  void (*releaseTexture)(void* entry);
  // Sets the light state's ambient texture up from the entry: at once when
  // it is loaded, else when it resolves (key: the caller, for the wait).
  void (*setupTexture)(void* entry, LightState* state, void* key);
  // Calls off a set-up still waiting for the entry under the key.
  void (*cancelTexture)(void* entry, void* key);
};
void ZoneProperties_SetHooks(const ZonePropertyHooks& hooks);

// The parameter block and the two fixed operations of a property type.
template <class Derived, class Params>
class ZonePropertiesOf : public ZonePropertiesComponent {
 public:
  ZonePropertiesOf(u32 name, ComponentContainer* owner, const void* params) : ZonePropertiesComponent(name, owner) {
    Derived::kParams.Copy(&mParams, params);
  }
  u32 GetType() override { return Derived::kType; }
  // What a type holds beyond its block, given back as it goes.
  virtual void ReleaseResources() {}
  void LoadParams(const ComponentHeader* items, int existed) override {
    Derived::kParams.Load(&mParams, this, items, existed);
  }
  Params mParams;
};

#define ZONE_PROPERTY_TYPE(Class, typeName, rows)                                                 \
  extern const ComponentStructDescEntry a##Class##StructDesc[rows];                               \
  class Class : public ZonePropertiesOf<Class, Class##Params> {                                   \
   public:                                                                                        \
    static constexpr u32 kType = Halvoran::Crc32(typeName).Value();                               \
    static constexpr ComponentParamBlock kParams{sizeof(Class##Params), a##Class##StructDesc};    \
    using ZonePropertiesOf::ZonePropertiesOf;                                                     \
    ~Class() override {                                                                           \
      LeaveZone();                                                                                \
      ReleaseResources();                                                                         \
    }                                                                                             \
    void UpdatePersonSim(PersonSim* person) override;                                             \
    void SetPersonSimDefaults(PersonSim* person) override;

// Player 1: the music manager's playlist from the zone's list, looping.
struct AmbientMusicZoneComponentParams {
  be_f32 min_time;  // least wait between entries
  be_f32 max_time;  // greatest wait
  be_ref<ComponentListHeader> playlist;  // 0x10F9FC83: music name ids
};
static_assert(sizeof(AmbientMusicZoneComponentParams) == 12);
ZONE_PROPERTY_TYPE(AmbientMusicZoneComponent, "ambientmusiczone", 3)
};

// Players: the person's ambient sound.
struct AmbientSoundZoneComponentParams {
  be_u32 isactive;
  be_u32 sound;
};
ZONE_PROPERTY_TYPE(AmbientSoundZoneComponent, "ambientsoundzone", 2)
};

// Everyone: damage every `delay` seconds.
struct DamageZoneComponentParams {
  be_f32 damage;
  be_f32 delay;
  be_u32 unused8;  // 0x59D1B3FD
};
ZONE_PROPERTY_TYPE(DamageZoneComponent, "damagezone", 3)
};

// Everyone: breath particles; players: rain.
struct EnvironmentZoneComponentParams {
  be_u32 breathparticles;  // archetype of the breath particles, 0 none
  be_f32 unused4[7];       // 0x7FE5B6EE, a transform
  be_f32 unused32;         // 0x3C87723D
  be_u32 rain;             // 0xB599A0C0
};
static_assert(sizeof(EnvironmentZoneComponentParams) == 40);
ZONE_PROPERTY_TYPE(EnvironmentZoneComponent, "environmentzone", 4)
};

// Player 1: the fog (inactive: the default fog).
struct FogZoneComponentParams {
  be_u32 isactive;
  be_u32 color;  // packed: bits 0-7, 8-15, 16-23 are the three channels
  be_f32 start;
  be_f32 end;
  be_f32 fadetime;
};
ZONE_PROPERTY_TYPE(FogZoneComponent, "fogzone", 5)
  static constexpr f32 kDefaultStart = 10.0f;
  static constexpr f32 kDefaultEnd = 400.0f;
  static void SetDefaultFog();
};

// Player 1: the minimap's range (kept on leaving).
struct MapZoneComponentParams {
  be_u32 isenabled;
  be_f32 range;
};
ZONE_PROPERTY_TYPE(MapZoneComponent, "mapzone", 2)
};

// Everyone: the mirror that reflects the person.
struct MirrorZoneComponentParams {
  be_u32 isactive;
  be_u32 startmessage;
  be_u32 stopmessage;
  be_f32 plane[7];  // 0xD190728C: position, rotation; after Init the point in the parent's frame
};
static_assert(sizeof(MirrorZoneComponentParams) == 40);
ZONE_PROPERTY_TYPE(MirrorZoneComponent, "mirrorzone", 4)
  // Attaches; the mirror point through the container's local matrix, the
  // normal the plane rotation's z axis.
  void Init() override;
  u32 mnUnused = 0;
  V_t mvNormal{0, 0, 1};
};

// Players: the mission's rail camera.
struct RailCamZoneComponentParams {
  be_u32 isactive;
  be_u32 startmessage;
  be_u32 stopmessage;
  be_u32 name;
};
ZONE_PROPERTY_TYPE(RailCamZoneComponent, "railcamzone", 4)
  void Init() override;
  u32 mnUnused = 0;
};

// Players: the listener's reverb.
struct ReverbZoneComponentParams {
  be_u32 isactive;
  be_f32 depth;
  be_u32 type;
};
ZONE_PROPERTY_TYPE(ReverbZoneComponent, "reverbzone", 3)
};

// Player 1: the sound event groups loaded while inside.
struct SoundBankZoneComponentParams {
  be_ref<ComponentListHeader> banklist;
};
ZONE_PROPERTY_TYPE(SoundBankZoneComponent, "soundbankzone", 1)
  // Loads (1) or unloads (0) every group of the list, in order.
  void HandleBanks(int load);
};

// Everyone: the wind, blowing along the container's z axis.
struct WindZoneComponentParams {
  be_f32 force;
  be_f32 unused4;  // 0x0383CDDA
};
ZONE_PROPERTY_TYPE(WindZoneComponent, "windzone", 2)
  void GetDirection(V_t* out);
};

// Player 1: the light state's ambient colour and texture over the strongest
// zone's box.
struct AmbientTextureZoneComponentParams {
  be_u32 texture;      // 0x818445AC: texture name id, 0 none
  be_f32 ambcolor[3];  // from a packed colour
  be_f32 fadetime;     // 0xA9E5E7DF
};
static_assert(sizeof(AmbientTextureZoneComponentParams) == 20);
ZONE_PROPERTY_TYPE(AmbientTextureZoneComponent, "ambienttexturezone", 3)
  // Drops the texture's reference.
  void ReleaseResources() override;
  // Attaches; takes a reference on the texture.
  void Init() override;
  void* mpTexture = nullptr;
};

#undef ZONE_PROPERTY_TYPE

using AmbientMusicZoneComponentFactory = ComponentFactoryOf<AmbientMusicZoneComponent>;
using AmbientSoundZoneComponentFactory = ComponentFactoryOf<AmbientSoundZoneComponent>;
using DamageZoneComponentFactory = ComponentFactoryOf<DamageZoneComponent>;
using EnvironmentZoneComponentFactory = ComponentFactoryOf<EnvironmentZoneComponent>;
using FogZoneComponentFactory = ComponentFactoryOf<FogZoneComponent>;
using MapZoneComponentFactory = ComponentFactoryOf<MapZoneComponent>;
using MirrorZoneComponentFactory = ComponentFactoryOf<MirrorZoneComponent>;
using RailCamZoneComponentFactory = ComponentFactoryOf<RailCamZoneComponent>;
using ReverbZoneComponentFactory = ComponentFactoryOf<ReverbZoneComponent>;
using SoundBankZoneComponentFactory = ComponentFactoryOf<SoundBankZoneComponent>;
using WindZoneComponentFactory = ComponentFactoryOf<WindZoneComponent>;
using AmbientTextureZoneComponentFactory = ComponentFactoryOf<AmbientTextureZoneComponent>;

// The mirror plane of a mirror zone, for the person simulation's reflected
// copy: false when the component is not a mirror zone.
bool MirrorZone_Plane(Component* zone, V_t* normal, V_t* point);
