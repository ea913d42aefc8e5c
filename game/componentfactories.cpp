/*
 * Fixes the order in which component factories are created and can print how that worked out. One
 * table pairs the name of a factory with its address, and installing it passes the addresses on to
 * ComponentFactoryMgr. The printing builds the registries, then compares table and registry in
 * both directions: entries without a registered schema, and pre-registered factories the table
 * lacks. Either finding makes the result 1, so the listing doubles as a check.
 */
#include "game/componentfactories.h"

#include <cxxabi.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <typeinfo>
#include <vector>

#include "ai/aiavoidcomponent.h"
#include "ai/aicreatecomponent.h"
#include "ai/aimapctrlcomponent.h"
#include "ai/aiworlddbentrycomponent.h"
#include "ai/hotspotcomponent.h"
#include "ai/vosoundcomponent.h"
#include "components/animationcontrolcomponent.h"
#include "components/animatorcomponent.h"
#include "components/breakablecomponent.h"
#include "components/carryobjectcomponent.h"
#include "components/flockcomponent.h"
#include "components/healthcomponent.h"
#include "components/interactcomponent.h"
#include "components/ledgecomponent.h"
#include "components/meshskincomponent.h"
#include "components/missioncheckcomponent.h"
#include "components/objectlockcomponent.h"
#include "components/pathcomponent.h"
#include "components/personeventbox.h"
#include "components/pushboxstepcomponent.h"
#include "components/ropecomponent.h"
#include "components/seekerfumeemittercomponent.h"
#include "components/soundcomponent.h"
#include "components/splinepathcomponent.h"
#include "components/triggertags.h"
#include "components/visioncomponent.h"
#include "components/zonecomponent.h"
#include "components/zoneproperties.h"
#include "core/sniphash.h"
#include "core/snipheap.h"
#include "entity/archetypes.h"
#include "entity/componentfactory.h"
#include "entity/messageinterpreter.h"
#include "entity/messager.h"
#include "entity/randomcreation.h"
#include "entity/statecontrol.h"
#include "entity/talmyrcaller.h"
#include "entity/timedstatecontrol.h"
#include "entity/timercomponent.h"
#include "physics/attractcomponent.h"
#include "physics/bouncecomponent.h"
#include "physics/collisionlistenercomponent.h"
#include "physics/explosioncomponent.h"
#include "physics/impulsecomponent.h"
#include "physics/materialpropertiescomponent.h"
#include "physics/physicalchaincomponent.h"
#include "physics/physicalcomponent.h"
#include "physics/physicaldynamiccomponent.h"
#include "physics/physicalhingecomponent.h"
#include "physics/raycastcomponent.h"
#include "physics/surfacepropertiescomponent.h"
#include "physics/surfacerefcomponent.h"
#include "physics/triggercomponent.h"
#include "player/actorcomponent.h"
#include "player/attacklistenercomponent.h"
#include "player/cameracomponent.h"
#include "player/cutscenecomponent.h"
#include "player/attackphantomcomponent.h"
#include "player/lockoncomponent.h"
#include "player/railcameracomponent.h"
#include "render/components/billboardcomponent.h"
#include "render/components/decalcomponent.h"
#include "render/components/halocomponent.h"
#include "render/components/hinticoncomponent.h"
#include "render/components/lensflarecomponent.h"
#include "render/components/lightcomponent.h"
#include "render/components/lightningcomponent.h"
#include "render/components/meshcomponent.h"
#include "render/components/meshshearingcomponent.h"
#include "render/components/mesheffectcomponents.h"
#include "render/components/paramparticlescomponent.h"
#include "render/components/shadowcomponent.h"
#include "render/components/shockwavecomponent.h"
#include "render/components/trailcomponent.h"
#include "render/components/treecomponent.h"
#include "render/components/uvscrollcomponent.h"
#include "render/components/watercomponent.h"
#include "ui/mapcomponent.h"

// The program's component factories in the order the registry creates them,
// which is the order of the update pass among factories of equal priority.
// A new component type goes at the end of its layer's group; the program's
// tests pin this order and find a factory that is missing.
#define FACTORY(name) {#name, &name::mFactory}
// FACTORY writes its argument twice, as text and as the owner of mFactory:
// FACTORY(RopeComponentFactory) becomes {"RopeComponentFactory", &RopeComponentFactory::mFactory}.
// Only addresses are taken, so the table does not depend on the factories having been constructed
// yet. Naming a factory here also makes the linker bring in the object file that defines it when
// that file sits in a static library.
const ComponentTypeKept Game_aComponentTypes[] = {
    // components
    FACTORY(HealthComponentFactory),
    FACTORY(SoundComponentFactory),
    FACTORY(ZoneComponentFactory),
    FACTORY(AmbientMusicZoneComponentFactory),
    FACTORY(AmbientSoundZoneComponentFactory),
    FACTORY(DamageZoneComponentFactory),
    FACTORY(EnvironmentZoneComponentFactory),
    FACTORY(FogZoneComponentFactory),
    FACTORY(MapZoneComponentFactory),
    FACTORY(MirrorZoneComponentFactory),
    FACTORY(RailCamZoneComponentFactory),
    FACTORY(ReverbZoneComponentFactory),
    FACTORY(SoundBankZoneComponentFactory),
    FACTORY(WindZoneComponentFactory),
    FACTORY(AmbientTextureZoneComponentFactory),
    FACTORY(PersonEventBoxComponentFactory),
    FACTORY(CameraShakeComponentFactory),
    FACTORY(HeatComponentFactory),
    FACTORY(RumbleComponentFactory),
    FACTORY(PointOfInterestComponentFactory),
    FACTORY(VisionComponentFactory),
    FACTORY(MissionCheckComponentFactory),
    FACTORY(ObjectLockComponentFactory),
    FACTORY(PushBoxStepComponentFactory),
    FACTORY(LedgeComponentFactory),
    FACTORY(MeshSkinComponentFactory),
    FACTORY(PathComponentFactory),
    FACTORY(SplinePathComponentFactory),
    FACTORY(InteractComponentFactory),
    FACTORY(AnimatorComponentFactory),
    FACTORY(AnimationControlComponentFactory),
    FACTORY(CarryObjectComponentFactory),
    FACTORY(AiWorldDbEntryComponentFactory),
    FACTORY(FlockComponentFactory),
    FACTORY(BreakableComponentFactory),
    FACTORY(RopeComponentFactory),
    FACTORY(SeekerFumeEmitterComponentFactory),
    // ai
    FACTORY(AiCreateComponentFactory),
    FACTORY(AiMapCtrlComponentFactory),
    FACTORY(HotspotComponentFactory),
    FACTORY(AiAvoidComponentFactory),
    FACTORY(VOSoundComponentFactory),
    // player
    FACTORY(RailCameraComponentFactory),
    FACTORY(AttackListenerComponentFactory),
    FACTORY(FPIListenerComponentFactory),
    FACTORY(LockonComponentFactory),
    FACTORY(AttackPhantomComponentFactory),
    FACTORY(CameraComponentFactory),
    FACTORY(CameraAnimatorComponentFactory),
    FACTORY(CutsceneComponentFactory),
    FACTORY(ActorComponentFactory),
    // render
    FACTORY(MeshComponentFactory),
    FACTORY(LightComponentFactory),
    FACTORY(ParamParticlesComponentFactory),
    FACTORY(HaloComponentFactory),
    FACTORY(BillboardComponentFactory),
    FACTORY(ShadowComponentFactory),
    FACTORY(LightningComponentFactory),
    FACTORY(ShockwaveComponentFactory),
    FACTORY(MeshShockwaveComponentFactory),
    FACTORY(DecalComponentFactory),
    FACTORY(ProjectedDecalComponentFactory),
    FACTORY(LensFlareComponentFactory),
    FACTORY(HintIconComponentFactory),
    FACTORY(MeshAnimComponentFactory),
    FACTORY(MeshBlinkingComponentFactory),
    FACTORY(MeshRotateComponentFactory),
    FACTORY(MeshShearingComponentFactory),
    FACTORY(UVScrollComponentFactory),
    FACTORY(TrailComponentFactory),
    FACTORY(WaterComponentFactory),
    FACTORY(TreeComponentFactory),
    // physics
    FACTORY(AttractComponentFactory),
    FACTORY(BounceComponentFactory),
    FACTORY(CollisionListenerComponentFactory),
    FACTORY(ExplosionComponentFactory),
    FACTORY(ImpulseComponentFactory),
    FACTORY(MaterialPropertiesComponentFactory),
    FACTORY(PhysicalChainComponentFactory),
    FACTORY(PhysicalComponentFactory),
    FACTORY(PhysicalDynamicComponentFactory),
    FACTORY(PhysicalHingeComponentFactory),
    FACTORY(RayCastComponentFactory),
    FACTORY(SurfacePropertiesComponentFactory),
    FACTORY(SurfaceRefComponentFactory),
    FACTORY(TriggerComponentFactory),
    // entity
    FACTORY(MessageInterpreterComponentFactory),
    FACTORY(MessagerComponentFactory),
    FACTORY(Messager2ComponentFactory),
    FACTORY(RandomCreationComponentFactory),
    FACTORY(StateCtrlComponentFactory),
    FACTORY(TalmyrCallerComponentFactory),
    FACTORY(TimedStateControlComponentFactory),
    FACTORY(TimerComponentFactory),
    // ui
    FACTORY(MapComponentFactory),
};
#undef FACTORY
// Derived from the array, so a new entry changes the count, the installed order and both checks
// below without another edit.
const int Game_nComponentTypes = static_cast<int>(sizeof Game_aComponentTypes / sizeof Game_aComponentTypes[0]);

// Has to run before ComponentFactoryMgr::Create, which makes the factories in the order set here.
// Calling it again writes the same pointers into the same array.
void Game_InstallComponentOrder() {
  // Static, so the pointer handed to SetOrder still points at live storage after this function
  // returns.
  static ComponentFactory* order[sizeof Game_aComponentTypes / sizeof Game_aComponentTypes[0]];
  for (int i = 0; i < Game_nComponentTypes; ++i) order[i] = Game_aComponentTypes[i].factory;
  ComponentFactoryMgr::SetOrder(order, Game_nComponentTypes);
}

namespace {

// One registry entry turned round: the table is keyed by type id, while the listing starts from a
// factory and needs its id.
struct FactoryType {
  const ComponentFactory* factory;
  u32 typeId;
};

// Callback for HashTab_Call, with the vector to fill passed through the user pointer. The table's
// values arrive as void*, so the cast holds only for values stored as ComponentFactory pointers;
// the later search compares these addresses.
void CollectFactoryType(HashTab*, u32 typeId, void* factory, void* user) {
  auto* found = static_cast<std::vector<FactoryType>*>(user);
  found->push_back({static_cast<const ComponentFactory*>(factory), typeId});
}

// Gets a readable class name from the run-time type information, for a factory that has no name in
// the table. The pointer must not be null, as typeid would then throw for a polymorphic class.
std::string ClassName(const ComponentFactory* factory) {
  const char* mangled = typeid(*factory).name();
  int status = 0;
  // Given a null buffer, the demangler allocates the result with malloc. A global class such as
  // RopeComponentFactory comes in as 20RopeComponentFactory and goes out without the length in
  // front.
  char* name = abi::__cxa_demangle(mangled, nullptr, nullptr, &status);
  // Falls back to the mangled text when demangling fails. The string copies the characters, which
  // is why the buffer can be freed before the return.
  std::string out = status == 0 && name != nullptr ? name : mangled;
  // Needs no check, because free accepts the null pointer a failed demangling leaves.
  std::free(name);
  return out;
}

}  // namespace

// Prints one line for each table entry in table order, then one for each pre-registered factory
// outside the table. Returns 0 only when all entries have a schema and no factory is left over.
int Game_PrintComponentFactories() {
  // The registries as the game world root makes them: each factory registers
  // its type id and the schema its archetype data is read with.
  Game_InstallComponentOrder();
  // The heaps come first, ahead of the two managers created next.
  Mem_InitCoreHeaps();
  ArchetypeMgr::Create();
  // Follows ArchetypeMgr::Create because the factories register their schemas as they are made,
  // and the lookup below asks ArchetypeMgr for them.
  ComponentFactoryMgr::Create();
  if (ComponentFactoryMgr::mpMgr == nullptr) {
    std::fprintf(stderr, "brisvane: no memory for the component factories\n");
    return 1;
  }
  // Collected once up front, so the loop below can search by factory address instead of walking
  // the hash table for each entry.
  std::vector<FactoryType> registered;
  HashTab_Call(ComponentFactoryMgr::mpMgr->mpFactoryTable, CollectFactoryType, &registered);
  int status = 0;
  for (int i = 0; i < Game_nComponentTypes; ++i) {
    const ComponentTypeKept& kept = Game_aComponentTypes[i];
    // 0 stands for not found, so an entry whose factory is missing from the registry skips the
    // schema lookup. If a factory were registered under several ids, the last one collected would
    // be used.
    u32 typeId = 0;
    for (const FactoryType& entry : registered)
      if (entry.factory == kept.factory) typeId = entry.typeId;
    const ComponentSchema* schema = typeId != 0 ? ArchetypeMgr::FindSchema(typeId) : nullptr;
    // Covers two cases with one message: the factory has no type id in the registry, or it has one
    // but no schema is found for it. The loop goes on, so one run reports all such entries.
    if (schema == nullptr) {
      std::printf("%s (not registered)\n", kept.name);
      status = 1;
      continue;
    }
    // Name, type id padded to eight hexadecimal digits, and number of schema entries: id 0x1A2B
    // with 5 entries prints as 0x00001A2B 5.
    std::printf("%s 0x%08X %d\n", kept.name, typeId, schema->numEntries);
  }
  // A factory that the table lacks is made after the table's: its place in
  // the update pass would follow the link order.
  for (int i = 0; i < Component_nPreRegistered; ++i) {
    const ComponentFactory* factory = Component_aPreRegistered[i];
    bool listed = false;
    // Compares addresses, not names. Once a match is found, listed stays true and the remaining
    // comparisons are skipped by the short circuit.
    for (int k = 0; k < Game_nComponentTypes; ++k) listed = listed || Game_aComponentTypes[k].factory == factory;
    if (listed) continue;
    std::printf("%s (not in the table of component types)\n", ClassName(factory).c_str());
    status = 1;
  }
  // Taken down in the reverse order of creation, after the last use of a schema or a factory.
  ComponentFactoryMgr::Destroy();
  ArchetypeMgr::Destroy();
  return status;
}
