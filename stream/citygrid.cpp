/*
 * Looks up a city's grid instances and counts their holders, making an instance's object on the
 * first reference. Dropping the last reference leaves the object in place until DestroyInstanceA
 * detaches it, so an instance referenced again before that keeps its object.
 */
#include "stream/citygrid.h"

#include "core/hashfixed.h"
#include "entity/componentcontainer.h"
#include "stream/factorymgr.h"
#include "stream/rominstance.h"
#include "stream/streammgr.h"

CityGridInstance* GridDefinition_FindInstanceIndex(const GridDefinition* grid, u32 id) {
  if (grid == nullptr) return nullptr;
  CityGridInstance* instances = grid->instances.get();
  for (u32 i = 0; i < grid->numInstances; ++i) {
    if (instances[i].instanceId == id) return &instances[i];
  }
  return nullptr;
}

CityGridInstance* GridDefinition_Instance(const GridDefinition* grid, u32 i) {
  return grid != nullptr && i < grid->numInstances ? &grid->instances.get()[i] : nullptr;
}

int CityGridInstance_CreateInstanceA(CityGridInstance* instance) {
  const u16 count = instance->refCount;
  // Stops at 65535, since wrapping to 0 would make the next call look like a first reference.
  if (count < 0xFFFF) instance->refCount = static_cast<u16>(count + 1);
  // Tests the value before the increment: 0 goes on and returns 1, even when no object results; 3
  // becomes 4 and returns 0.
  if (count > 0) return 0;
  if (!instance->object) {
    if (RomInstanceStr* entry = RomInstanceStr::Create(instance->instanceId, 0, 0)) {
      ComponentContainer* object = FactoryMgr::CreateObj(entry, instance, 2);
      if (object != nullptr) {
        instance->object.set(object);
      } else {
        entry->Delete(0);
      }
    }
  }
  return 1;
}

void CityGridInstance_ReleaseInstanceA(CityGridInstance* instance) {
  if (instance->refCount > 0) instance->refCount = static_cast<u16>(instance->refCount - 1);
}

void CityGridInstance_DestroyInstanceA(CityGridInstance* instance, HashFixed* dynamicObjects) {
  if (dynamicObjects != nullptr) HashFixed_RemoveSpecific(dynamicObjects, instance->instanceId, instance);
  ComponentContainer* object = instance->object.get();
  if (object == nullptr) return;
  object->UnlockByCityMgrNoDelete();
  // With the pointer cleared, a second call returns at the null test and doesn't give the entry's
  // reference back twice.
  instance->object.set(nullptr);
  if (StreamDataEntry* entry = StreamMgr::FindEntry(instance->instanceId, STREAM_TYPE_INSTANCE)) entry->Delete(0);
}
