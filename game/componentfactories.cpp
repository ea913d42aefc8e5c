#include "game/componentfactories.h"

#include <cxxabi.h>

#include <cstdio>
#include <cstdlib>
#include <typeinfo>

#include "components/healthcomponent.h"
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
    // components
    {"HealthComponentFactory", aHealthComponentStructDesc},
};
const int Game_nComponentTypes = static_cast<int>(sizeof Game_aComponentTypes / sizeof Game_aComponentTypes[0]);

namespace {
const void* volatile sKept = nullptr;
}  // namespace

void Game_KeepComponentFactories() { sKept = Game_aComponentTypes; }

void Game_PrintComponentFactories() {
  for (int i = 0; i < Component_nPreRegistered; ++i) {
    const char* mangled = typeid(*Component_aPreRegistered[i]).name();
    int status = 0;
    char* name = abi::__cxa_demangle(mangled, nullptr, nullptr, &status);
    std::printf("%s\n", status == 0 && name != nullptr ? name : mangled);
    std::free(name);
  }
}
