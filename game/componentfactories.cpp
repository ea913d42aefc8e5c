#include "game/componentfactories.h"

#include <cxxabi.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <typeinfo>
#include <vector>

#include "components/healthcomponent.h"
#include "components/soundcomponent.h"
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
#include "render/components/lightcomponent.h"

// A new component type goes here too; the program's test of its factories
// finds one that is missing.
const ComponentTypeKept Game_aComponentTypes[] = {
    // entity
    {"MessageInterpreterComponentFactory", aMessageInterpreterComponentStructDesc},
    {"MessagerComponentFactory", aMessagerComponentStructDesc},
    {"Messager2ComponentFactory", aMessager2ComponentStructDesc},
    {"RandomCreationComponentFactory", aRandomCreationComponentStructDesc},
    {"StateCtrlComponentFactory", aStateCtrlComponentStructDesc},
    {"TalmyrCallerComponentFactory", aTalmyrCallerComponentStructDesc},
    {"TimedStateControlComponentFactory", aTimedStateControlComponentStructDesc},
    {"TimerComponentFactory", aTimerComponentStructDesc},
    // physics
    {"AttractComponentFactory", aAttractComponentStructDesc},
    {"BounceComponentFactory", aBounceComponentStructDesc},
    {"CollisionListenerComponentFactory", aCollisionListenerComponentStructDesc},
    {"ExplosionComponentFactory", aExplosionComponentStructDesc},
    {"ImpulseComponentFactory", aImpulseComponentStructDesc},
    {"MaterialPropertiesComponentFactory", aMaterialPropertiesComponentStructDesc},
    {"PhysicalChainComponentFactory", aPhysicalChainComponentStructDesc},
    {"PhysicalComponentFactory", aPhysicalComponentStructDesc},
    {"PhysicalDynamicComponentFactory", aPhysicalDynamicComponentStructDesc},
    {"PhysicalHingeComponentFactory", aPhysicalHingeComponentStructDesc},
    {"RayCastComponentFactory", aRayCastComponentStructDesc},
    {"SurfacePropertiesComponentFactory", aSurfacePropertiesComponentStructDesc},
    {"SurfaceRefComponentFactory", aSurfaceRefComponentStructDesc},
    {"TriggerComponentFactory", aTriggerComponentStructDesc},
    // render
    {"LightComponentFactory", aLightComponentStructDesc},
    // components
    {"HealthComponentFactory", aHealthComponentStructDesc},
    {"SoundComponentFactory", aSoundComponentStructDesc},
};
const int Game_nComponentTypes = static_cast<int>(sizeof Game_aComponentTypes / sizeof Game_aComponentTypes[0]);

namespace {
const void* volatile sKept = nullptr;
}  // namespace

void Game_KeepComponentFactories() { sKept = Game_aComponentTypes; }

namespace {

struct FactoryType {
  const ComponentFactory* factory;
  u32 typeId;
};

void CollectFactoryType(HashTab*, u32 typeId, void* factory, void* user) {
  auto* found = static_cast<std::vector<FactoryType>*>(user);
  found->push_back({static_cast<const ComponentFactory*>(factory), typeId});
}

std::string ClassName(const ComponentFactory* factory) {
  const char* mangled = typeid(*factory).name();
  int status = 0;
  char* name = abi::__cxa_demangle(mangled, nullptr, nullptr, &status);
  std::string out = status == 0 && name != nullptr ? name : mangled;
  std::free(name);
  return out;
}

}  // namespace

int Game_PrintComponentFactories() {
  // The registries as the game world root makes them: each factory registers
  // its type id and the schema its archetype data is read with.
  Mem_InitCoreHeaps();
  ArchetypeMgr::Create();
  ComponentFactoryMgr::Create();
  if (ComponentFactoryMgr::mpMgr == nullptr) {
    std::fprintf(stderr, "brisvane: no memory for the component factories\n");
    return 1;
  }
  std::vector<FactoryType> registered;
  HashTab_Call(ComponentFactoryMgr::mpMgr->mpFactoryTable, CollectFactoryType, &registered);
  int status = 0;
  for (int i = 0; i < Component_nPreRegistered; ++i) {
    const ComponentFactory* factory = Component_aPreRegistered[i];
    u32 typeId = 0;
    for (const FactoryType& entry : registered)
      if (entry.factory == factory) typeId = entry.typeId;
    const ComponentSchema* schema = typeId != 0 ? ArchetypeMgr::FindSchema(typeId) : nullptr;
    if (schema == nullptr) {
      std::printf("%s (not registered)\n", ClassName(factory).c_str());
      status = 1;
      continue;
    }
    std::printf("%s 0x%08X %d\n", ClassName(factory).c_str(), typeId, schema->numEntries);
  }
  ComponentFactoryMgr::Destroy();
  ArchetypeMgr::Destroy();
  return status;
}
