#include "stream/citymgrpub.h"

#include "entity/componentcontainer.h"
#include "entity/containercity.h"
#include "stream/rominstance.h"

void CityMgrPub::LockObject(CityGridInstance* inst) {
  if (inst != nullptr && inst->lockCount < 0xFFFF) ++inst->lockCount;
}

void CityMgrPub::UnlockObject(CityGridInstance* inst) {
  if (inst != nullptr && inst->lockCount > 0) --inst->lockCount;
}

void CityMgrPub::DestroyCityInstance(CityGridInstance* inst) {
  if (inst == nullptr) return;
  inst->dynamic = 0;
  if (ComponentContainer* c = inst->container) {
    inst->container = nullptr;
    c->UnlockByCityMgrNoDelete();
  }
  if (RomInstanceStr* entry = inst->instance) {
    inst->instance = nullptr;
    entry->Delete(0);
  }
}

void CityMgrPub::SetObjectDynamicState(CityGridInstance* inst, int dynamic) {
  if (inst != nullptr) inst->dynamic = dynamic ? 1 : 0;
}

namespace {

u32 LockCount(const CityGridInstance* inst) { return inst != nullptr ? inst->lockCount : 0; }

}  // namespace

void CityMgrPub_InstallContainerHooks() {
  static const ContainerCityHooks hooks = {CityMgrPub::LockObject, CityMgrPub::UnlockObject,
                                           CityMgrPub::DestroyCityInstance, CityMgrPub::SetObjectDynamicState, LockCount};
  ContainerCity_SetHooks(&hooks);
}
