/*
 * Carries the calls that component containers make about city instances to the running city
 * manager. The constructor sets the one pointer through which destroy and dynamic-state calls find
 * that manager; locks go straight to the instance. With no manager, a destroy falls back to the
 * grid's own call and a state change is dropped.
 */
#include "stream/citymgrpub.h"

#include "entity/containercity.h"
#include "stream/citygrid.h"
#include "stream/citymgr.h"

namespace {

CityMgrPub* sCityMgrPub = nullptr;

}  // namespace

CityMgrPub::CityMgrPub(GridDefinition* grid) : mpMgr(new CityMgr(grid)) { sCityMgrPub = this; }

CityMgrPub::~CityMgrPub() {
  delete mpMgr;
  // If a second CityMgrPub has taken over, deleting the first leaves the second in place.
  if (sCityMgrPub == this) sCityMgrPub = nullptr;
}

CityMgr* CityMgrPub_GetCityMgr() { return sCityMgrPub != nullptr ? sCityMgrPub->GetCityMgr() : nullptr; }

void CityMgrPub::LockObject(CityGridInstance* inst) {
  if (inst != nullptr) CityGridInstance_CreateInstanceA(inst);
}

void CityMgrPub::UnlockObject(CityGridInstance* inst) {
  if (inst != nullptr) CityGridInstance_ReleaseInstanceA(inst);
}

void CityMgrPub::DestroyCityInstance(CityGridInstance* inst) {
  if (inst == nullptr) return;
  CityMgr* mgr = CityMgrPub_GetCityMgr();
  if (mgr != nullptr) {
    mgr->DestroyCityInstance(inst);
  } else {
    CityGridInstance_DestroyInstanceA(inst, nullptr);
  }
}

void CityMgrPub::SetObjectDynamicState(CityGridInstance* inst, int dynamic) {
  CityMgr* mgr = CityMgrPub_GetCityMgr();
  if (inst != nullptr && mgr != nullptr) mgr->SetObjectDynamicState(inst, dynamic);
}

namespace {

u32 LockCount(const CityGridInstance* inst) { return inst != nullptr ? inst->refCount.get() : 0; }

}  // namespace

void CityMgrPub_InstallContainerHooks() {
  // Static because only the table's address is handed over.
  static const ContainerCityHooks hooks = {CityMgrPub::LockObject, CityMgrPub::UnlockObject,
                                           CityMgrPub::DestroyCityInstance, CityMgrPub::SetObjectDynamicState, LockCount};
  ContainerCity_SetHooks(&hooks);
}
