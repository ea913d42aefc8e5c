/*
 * Stores the address of each component type's parameter table in one volatile pointer, so this
 * object file refers at link time to every source file that defines such a table.
 */
#include "physics/gameplaycomponents.h"

#include "physics/attractcomponent.h"
#include "physics/bouncecomponent.h"
#include "physics/collisionlistenercomponent.h"
#include "physics/explosioncomponent.h"
#include "physics/impulsecomponent.h"
#include "physics/physicalchaincomponent.h"
#include "physics/physicalhingecomponent.h"
#include "physics/raycastcomponent.h"

namespace {

// The pointer itself is volatile, not what it points to: each store counts as a side effect, so
// the optimizer must keep all eight although nothing reads the value.
const void* volatile sKept = nullptr;

}  // namespace

void Physics_KeepGameplayComponents() {
  for (const void* schema : {static_cast<const void*>(aExplosionComponentStructDesc),
                             static_cast<const void*>(aAttractComponentStructDesc),
                             static_cast<const void*>(aBounceComponentStructDesc),
                             static_cast<const void*>(aRayCastComponentStructDesc),
                             static_cast<const void*>(aImpulseComponentStructDesc),
                             static_cast<const void*>(aCollisionListenerComponentStructDesc),
                             static_cast<const void*>(aPhysicalChainComponentStructDesc),
                             static_cast<const void*>(aPhysicalHingeComponentStructDesc)})
    sKept = schema;
}
