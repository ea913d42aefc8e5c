// The world's hooks: blasts, persons' zones, heat and carried objects, zone
// properties, animated textures, rain, locomotion, seeker fumes and meshes
// drawn while the interface holds the game.
#include "game/layerhooks_parts.h"

#include <cmath>

#include "character/havoklocomotion.h"
#include "character/havoksplinelocomotion.h"
#include "character/personproxylisteners.h"
#include "character/personsim.h"
#include "components/carryobjectcomponent.h"
#include "components/healthcomponent.h"
#include "components/seekerfume.h"
#include "components/seekerfumemgr.h"
#include "components/triggertags.h"
#include "components/zonelist.h"
#include "components/zoneproperties.h"
#include "game/cutsceneingamemgr.h"
#include "game/zonehooks.h"
#include "host/arena.h"
#include "physics/explosioncomponent.h"
#include "player/playermgr.h"
#include "render/components/meshcomponent.h"
#include "render/decalmgr.h"
#include "render/lightstate.h"
#include "render/rainmgr.h"
#include "render/texanimmgr.h"
#include "stream/citymgr.h"
#include "stream/citymgrpub.h"
#include "stream/texromstr.h"
#include "ui/gltextmgr.h"
#include "ui/overlay.h"

void LayerHooks_InstallWorld() {
  // Blasts damage health components and leave decals.
  ExplosionComponent::SetHealthHook(HealthComponent_HitByExplosion);
  ExplosionComponent::SetDecalHook(DecalMgr::AddDecal);
  // Persons' trigger bodies carry zone lists; mirror zones reflect them.
  PersonSim_SetZoneListHooks({ZoneList_Create, ZoneList_Destroy, ZoneList_IsInZone});
  // A zone list's debug listing goes through the text printer, in white.
  ZoneList_SetTextPrinter([](f32 x, f32 y, const char* text) { glTextMgr::print(x, y, 1, 1, 1, 1, 1, "%s", text); });
  PersonSim_SetMirrorPlaneSource(MirrorZone_Plane);
  // Persons turn their heads toward points of interest.
  PersonSim_SetPoiReader(PointOfInterest_ReadForPerson);
  // A person's own container gives off the heat its descriptor names.
  PersonSim_SetHeatSetter(HeatComponent::SetFromPerson);
  // Persons carry objects through their carry-object components.
  PersonSim_SetCarryObjectOps(&CarryObjectComponent::kOps);
  // Map zones set the minimap's range, rail-camera zones the mission's rail
  // camera; ambient-texture zones take their textures from the stream.
  ZoneProperties_SetHooks({
      zonehooks::SetMinimapRange,
      zonehooks::SetRailCamera,
      zonehooks::RestoreRailCamera,
      [](u32 id) -> void* { return TexRomStr::Create(id, 0, 0); },
      [](void* entry) { static_cast<TexRomStr*>(entry)->Delete(0); },
      [](void* entry, LightState* state, void* key) {
        static_cast<TexRomStr*>(entry)->AddResolveCallback(
            [](StreamDataEntry* resolved, void* light) {
              auto* texture = static_cast<TexRomStr*>(resolved);
              if (light != nullptr && texture->GetTexRom() != nullptr)
                static_cast<LightState*>(light)->SetupAmbientTexture(texture->GetTexRom(), texture->mnSize);
            },
            state, host::Arena_ToOffset(key));
      },
      [](void* entry, void* key) { static_cast<TexRomStr*>(entry)->DeleteResolveCallback(host::Arena_ToOffset(key)); },
  });
  // Animated textures stream their frames in as texture entries.
  static const TexAnimMgr::FrameStreams kFrameStreams = {
      [](u32 id) -> void* { return TexRomStr::Create(id, 0, 0); },
      [](void* entry) { static_cast<TexRomStr*>(entry)->Delete(0); },
  };
  TexAnimMgr::SetFrameStreams(&kFrameStreams);
  // Rain asks how fast player 1 runs and whether the player is outdoors.
  RainMgr::SetHooks({
      [](f32* speed) {
        const V_t* v = PlayerMgr::GetVel(0);
        if (v == nullptr) return false;
        *speed = std::sqrt(v->x * v->x + v->y * v->y + v->z * v->z);
        return true;
      },
      [] {
        const CityMgr* city = CityMgrPub_GetCityMgr();
        return city != nullptr && city->IsPlayerOutdoor() != 0;
      },
  });
  // Persons of the movement mode "normal" walk as character proxies, which
  // ask seeker fumes before pushing them; those of the spline mode, and
  // balancing ones, as proxies held near a spline path.
  LocoMotion_SetMakers({CreateHavokLocoMotion, CreateHavokSplineLocoMotion});
  PersonProxy_SetSeekerFumeHook(SeekerFume_HitPerson);
  // Seeker fumes die when a cutscene disables weapons.
  SeekerFumeMgr::SetWeaponsDisabledHook(CutSceneInGameMgr::IsWeaponsDisabled);
  // Meshes draw without their lights while the interface holds the game.
  MeshComponent::spIsGameLocked = [] {
    return Overlay::mpOverlay != nullptr && Overlay::mpOverlay->mnState == Overlay::STATE_GAME_LOCK ? 1 : 0;
  };
}
