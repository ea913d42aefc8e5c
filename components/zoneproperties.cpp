#include "components/zoneproperties.h"

#include <cmath>

#include "character/personsim.h"
#include "components/zonelist.h"
#include "entity/componentcontainer.h"
#include "player/playermgr.h"
#include "render/lightstate.h"
#include "render/rainmgr.h"
#include "render/rendermgr.h"
#include "sound/musicmgr.h"
#include "sound/soundlistener.h"
#include "sound/soundmgr.h"

namespace {

ZonePropertyHooks sHooks{};

bool IsPlayer(const PersonSim* person) { return person->mnPlayer >= 1; }
bool IsPlayer1(const PersonSim* person) { return person->mnPlayer == 1; }

constexpr ComponentStructDescEntry Row(const char* name, ComponentFieldKind kind, u32 offset) {
  return ComponentField(name, kind, offset);
}
constexpr ComponentStructDescEntry Row(u32 id, ComponentFieldKind kind, u32 offset) {
  return ComponentStructDescEntry{id, kind, offset, 0, nullptr, 0};
}

}  // namespace

void ZoneProperties_SetHooks(const ZonePropertyHooks& hooks) { sHooks = hooks; }

// Ambient music.

#define P offsetof(AmbientMusicZoneComponentParams,
const ComponentStructDescEntry aAmbientMusicZoneComponentStructDesc[3] = {
    Row("min_time", FieldFloat, P min_time)),
    Row("max_time", FieldFloat, P max_time)),
    Row(0x10F9FC83u, FieldList, P playlist)),
};
#undef P

void AmbientMusicZoneComponent::UpdatePersonSim(PersonSim* person) {
  const ComponentListHeader* list = mParams.playlist.get();
  if (!IsPlayer1(person) || list == nullptr) return;
  MusicMgr::smnPlaylistEntries = 0;
  MusicMgr::smvMinTimeBetweenEntries = mParams.min_time;
  MusicMgr::smvMaxTimeBetweenEntries = mParams.max_time;
  for (u32 i = 0; i < list->count; ++i) MusicMgr::AddToPlaylist(static_cast<int>(list->Word(i)));
  MusicMgr::StartNewPlaylist(1);
}

void AmbientMusicZoneComponent::SetPersonSimDefaults(PersonSim* person) {
  if (IsPlayer1(person)) MusicMgr::Flush(1);
}

// Ambient sound.

#define P offsetof(AmbientSoundZoneComponentParams,
const ComponentStructDescEntry aAmbientSoundZoneComponentStructDesc[2] = {
    Row("isactive", FieldWord, P isactive)),
    Row("sound", FieldWord, P sound)),
};
#undef P

void AmbientSoundZoneComponent::UpdatePersonSim(PersonSim* person) {
  if (IsPlayer(person) && mParams.isactive != 0u) person->SetAmbientSound(mParams.sound);
}

void AmbientSoundZoneComponent::SetPersonSimDefaults(PersonSim* person) {
  if (IsPlayer(person)) person->SetAmbientSound(0);
}

// Damage.

#define P offsetof(DamageZoneComponentParams,
const ComponentStructDescEntry aDamageZoneComponentStructDesc[3] = {
    Row("damage", FieldFloat, P damage)),
    Row("delay", FieldFloat, P delay)),
    Row(0x59D1B3FDu, FieldWord, P unused8)),
};
#undef P

void DamageZoneComponent::UpdatePersonSim(PersonSim* person) { person->SetDamageZone(mParams.damage, mParams.delay); }

void DamageZoneComponent::SetPersonSimDefaults(PersonSim* person) { person->SetDamageZone(0.0f, 0.0f); }

// Environment.

#define P offsetof(EnvironmentZoneComponentParams,
const ComponentStructDescEntry aEnvironmentZoneComponentStructDesc[4] = {
    Row("breathparticles", FieldWord, P breathparticles)),
    Row(0x7FE5B6EEu, FieldPosQuat, P unused4)),
    Row(0x3C87723Du, FieldFloat, P unused32)),
    Row(0xB599A0C0u, FieldWord, P rain)),
};
#undef P

void EnvironmentZoneComponent::UpdatePersonSim(PersonSim* person) {
  person->SetBreathParticles(static_cast<int>(mParams.breathparticles.get()));
  if (!IsPlayer(person)) return;
  if (mParams.rain != 0u) {
    RainMgr::Enable();
  } else {
    RainMgr::TurnOffAndDisable();
  }
}

void EnvironmentZoneComponent::SetPersonSimDefaults(PersonSim* person) {
  person->SetBreathParticles(0);
  if (IsPlayer(person)) RainMgr::TurnOffAndDisable();
}

// Fog.

#define P offsetof(FogZoneComponentParams,
const ComponentStructDescEntry aFogZoneComponentStructDesc[5] = {
    Row("isactive", FieldWord, P isactive)), Row("color", FieldWord, P color)), Row("start", FieldFloat, P start)),
    Row("end", FieldFloat, P end)),          Row("fadetime", FieldFloat, P fadetime)),
};
#undef P

void FogZoneComponent::SetDefaultFog() {
  const V_t colour{24.0f / 255.0f, 20.0f / 255.0f, 22.0f / 255.0f};
  RenderMgr_SetFog(0, kDefaultStart, kDefaultEnd, &colour);
}

void FogZoneComponent::UpdatePersonSim(PersonSim* person) {
  if (!IsPlayer1(person)) return;
  if (mParams.isactive == 0u) {
    SetPersonSimDefaults(person);
    return;
  }
  const u32 packed = mParams.color;
  const V_t colour{static_cast<f32>(packed & 0xFFu) / 255.0f, static_cast<f32>(packed >> 8 & 0xFFu) / 255.0f,
                   static_cast<f32>(packed >> 16 & 0xFFu) / 255.0f};
  RenderMgr_SetFog(0, mParams.start, mParams.end, &colour);
  const f32 fade = mParams.fadetime;
  RenderMgr_SetFogFadeSpeed(fade > 0.0f ? fade : 0.01f);
}

void FogZoneComponent::SetPersonSimDefaults(PersonSim* person) {
  if (IsPlayer1(person)) SetDefaultFog();
}

// Map.

#define P offsetof(MapZoneComponentParams,
const ComponentStructDescEntry aMapZoneComponentStructDesc[2] = {
    Row("isenabled", FieldWord, P isenabled)),
    Row("range", FieldFloat, P range)),
};
#undef P

void MapZoneComponent::UpdatePersonSim(PersonSim* person) {
  if (IsPlayer1(person) && sHooks.setMinimapRange != nullptr) sHooks.setMinimapRange(mParams.range);
}

// Leaving a map zone keeps its range: the default is the zone's own.
void MapZoneComponent::SetPersonSimDefaults(PersonSim* person) { UpdatePersonSim(person); }

// Mirror.

#define P offsetof(MirrorZoneComponentParams,
const ComponentStructDescEntry aMirrorZoneComponentStructDesc[4] = {
    Row("isactive", FieldWord, P isactive)),
    Row("startmessage", FieldWord, P startmessage)),
    Row("stopmessage", FieldWord, P stopmessage)),
    Row(0xD190728Cu, FieldPosQuat, P plane)),
};
#undef P

void MirrorZoneComponent::Init() {
  ZonePropertiesComponent::Init();
  mnUnused = 0;
  const V_t position{mParams.plane[0], mParams.plane[1], mParams.plane[2]};
  const Q_t rotation{mParams.plane[3], mParams.plane[4], mParams.plane[5], mParams.plane[6]};
  Mtx_t m;
  Mtx_QV(&m, &rotation, &position);
  V_t point;
  Mtx_MulV(&GetOwner()->mLocal, &position, &point);
  mParams.plane[0] = point.x;
  mParams.plane[1] = point.y;
  mParams.plane[2] = point.z;
  mvNormal = V_t{m.m[2][0], m.m[2][1], m.m[2][2]};
}

void MirrorZoneComponent::UpdatePersonSim(PersonSim* person) {
  if (mParams.isactive == 0u) {
    SetPersonSimDefaults(person);
    return;
  }
  person->SetMirror(this);
}

void MirrorZoneComponent::SetPersonSimDefaults(PersonSim* person) { person->SetMirror(nullptr); }

bool MirrorZone_Plane(Component* zone, V_t* normal, V_t* point) {
  if (zone == nullptr || zone->GetType() != MirrorZoneComponent::kType) return false;
  auto* mirror = static_cast<MirrorZoneComponent*>(zone);
  *normal = mirror->mvNormal;
  *point = V_t{mirror->mParams.plane[0], mirror->mParams.plane[1], mirror->mParams.plane[2]};
  return true;
}

// Rail camera.

#define P offsetof(RailCamZoneComponentParams,
const ComponentStructDescEntry aRailCamZoneComponentStructDesc[4] = {
    Row("isactive", FieldWord, P isactive)),
    Row("startmessage", FieldWord, P startmessage)),
    Row("stopmessage", FieldWord, P stopmessage)),
    Row("name", FieldWord, P name)),
};
#undef P

void RailCamZoneComponent::Init() {
  ZonePropertiesComponent::Init();
  mnUnused = 0;
}

void RailCamZoneComponent::UpdatePersonSim(PersonSim* person) {
  if (!IsPlayer(person)) return;
  if (mParams.isactive == 0u) {
    SetPersonSimDefaults(person);
    return;
  }
  if (sHooks.setRailCamera != nullptr) sHooks.setRailCamera(mParams.name, IsPlayer1(person) ? 1 : 0);
}

// Only player 2 leaving gives the camera back to player 1's rail.
void RailCamZoneComponent::SetPersonSimDefaults(PersonSim* person) {
  if (person->mnPlayer == 2 && sHooks.restoreRailCamera != nullptr) sHooks.restoreRailCamera();
}

// Reverb.

#define P offsetof(ReverbZoneComponentParams,
const ComponentStructDescEntry aReverbZoneComponentStructDesc[3] = {
    Row("isactive", FieldWord, P isactive)),
    Row("depth", FieldFloat, P depth)),
    Row("type", FieldWord, P type)),
};
#undef P

namespace {

Halvoran::Sound::SoundListener* PlayersListener() {
  return PlayerMgr::mpPlayerMgr != nullptr ? PlayerMgr::mpPlayerMgr->mpSoundListener : nullptr;
}

}  // namespace

void ReverbZoneComponent::UpdatePersonSim(PersonSim* person) {
  if (!IsPlayer(person) || mParams.isactive == 0u) return;
  if (auto* listener = PlayersListener()) listener->SetReverb(Halvoran::Crc32::FromValue(mParams.type), mParams.depth);
}

void ReverbZoneComponent::SetPersonSimDefaults(PersonSim* person) {
  if (!IsPlayer(person)) return;
  if (auto* listener = PlayersListener()) listener->SetReverb(Halvoran::Crc32("none"), 0.0f);
}

// Sound bank.

#define P offsetof(SoundBankZoneComponentParams,
const ComponentStructDescEntry aSoundBankZoneComponentStructDesc[1] = {
    Row("banklist", FieldList, P banklist)),
};
#undef P

void SoundBankZoneComponent::HandleBanks(int load) {
  const ComponentListHeader* list = mParams.banklist.get();
  auto* sound = Halvoran::Sound::SoundMgr::GetIfCreated();
  if (list == nullptr || sound == nullptr) return;
  for (u32 i = 0; i < list->count; ++i) sound->HandleEventGroup(static_cast<int>(list->Word(i)), load, nullptr);
}

void SoundBankZoneComponent::UpdatePersonSim(PersonSim* person) {
  if (!IsPlayer1(person) || person->mpSoundBankZone == this) return;
  if (person->mpSoundBankZone != nullptr) {
    static_cast<SoundBankZoneComponent*>(person->mpSoundBankZone)->HandleBanks(0);
    person->mpSoundBankZone = nullptr;
  }
  if ((person->mnFlags & kPsfDestroying) != 0) return;
  HandleBanks(1);
  person->mpSoundBankZone = this;
}

// The zone unloaded is the one whose banks are loaded, whichever zone's
// defaults are asked for.
void SoundBankZoneComponent::SetPersonSimDefaults(PersonSim* person) {
  if (!IsPlayer1(person) || person->mpSoundBankZone == nullptr) return;
  static_cast<SoundBankZoneComponent*>(person->mpSoundBankZone)->HandleBanks(0);
  person->mpSoundBankZone = nullptr;
}

// Wind.

#define P offsetof(WindZoneComponentParams,
const ComponentStructDescEntry aWindZoneComponentStructDesc[2] = {
    Row("force", FieldFloat, P force)),
    Row(0x0383CDDAu, FieldFloat, P unused4)),
};
#undef P

void WindZoneComponent::UpdatePersonSim(PersonSim* person) { person->SetWind(this); }

void WindZoneComponent::SetPersonSimDefaults(PersonSim* person) { person->SetWind(nullptr); }

void WindZoneComponent::GetDirection(V_t* out) {
  const Mtx_t& m = GetOwner()->mWorld;
  *out = V_t{m.m[2][0], m.m[2][1], m.m[2][2]};
  V_Norm(out);
}

// Ambient texture.

#define P offsetof(AmbientTextureZoneComponentParams,
const ComponentStructDescEntry aAmbientTextureZoneComponentStructDesc[3] = {
    Row(0x818445ACu, FieldWord, P texture)),
    Row("ambcolor", FieldColorRGB, P ambcolor)),
    Row(0xA9E5E7DFu, FieldFloat, P fadetime)),
};
#undef P

void AmbientTextureZoneComponent::ReleaseResources() {
  if (mpTexture != nullptr && sHooks.cancelTexture != nullptr) sHooks.cancelTexture(mpTexture, this);
  if (mpTexture != nullptr && sHooks.releaseTexture != nullptr) sHooks.releaseTexture(mpTexture);
  mpTexture = nullptr;
}

void AmbientTextureZoneComponent::Init() {
  ZonePropertiesComponent::Init();
  if (mParams.texture != 0u && sHooks.createTexture != nullptr) mpTexture = sHooks.createTexture(mParams.texture);
}

void AmbientTextureZoneComponent::UpdatePersonSim(PersonSim* person) {
  LightState* state = person->mpLightState;
  if (!IsPlayer1(person) || state == nullptr) return;
  // The box is the strongest zone's: this one, or a stronger one without a
  // texture of its own.
  ZoneList* list = person->mpZoneList;
  ZoneComponent* strongest = list != nullptr && list->GetCount() > 0 ? list->GetZone(list->GetCount() - 1) : nullptr;
  const V_t colour{mParams.ambcolor[0], mParams.ambcolor[1], mParams.ambcolor[2]};
  state->SetupAmbientTextureParams(colour, mParams.fadetime, strongest);
  if (mParams.texture == 0u) return;
  if (mpTexture != nullptr && sHooks.setupTexture != nullptr) sHooks.setupTexture(mpTexture, state, this);
}

void AmbientTextureZoneComponent::SetPersonSimDefaults(PersonSim* person) {
  if (!IsPlayer1(person)) return;
  // A texture still loading would be set up on a light state that may be
  // gone by then (the person leaves its zones as it is taken apart).
  if (mpTexture != nullptr && sHooks.cancelTexture != nullptr) sHooks.cancelTexture(mpTexture, this);
  if (person->mpLightState != nullptr) person->mpLightState->MarkAmbientTextureForDeletion();
}

template class ComponentFactoryOf<AmbientMusicZoneComponent>;
template class ComponentFactoryOf<AmbientSoundZoneComponent>;
template class ComponentFactoryOf<DamageZoneComponent>;
template class ComponentFactoryOf<EnvironmentZoneComponent>;
template class ComponentFactoryOf<FogZoneComponent>;
template class ComponentFactoryOf<MapZoneComponent>;
template class ComponentFactoryOf<MirrorZoneComponent>;
template class ComponentFactoryOf<RailCamZoneComponent>;
template class ComponentFactoryOf<ReverbZoneComponent>;
template class ComponentFactoryOf<SoundBankZoneComponent>;
template class ComponentFactoryOf<WindZoneComponent>;
template class ComponentFactoryOf<AmbientTextureZoneComponent>;
