/*
 * Creates a component container for a city instance in a fixed order: the entry's record must be
 * there, the registered activity test must pass, and an archetype must be found. Only then is the
 * container manager asked. The one shared state is the static callback, which stays in force until
 * another is registered.
 */
#include "stream/factorymgr.h"

#include "entity/componentcontainermgr.h"
#include "stream/rominstance.h"

FactoryMgr::ActiveCB FactoryMgr::pfActiveCB = nullptr;

void FactoryMgr::RegisterActiveCB(ActiveCB callback) { pfActiveCB = callback; }

u32 FactoryMgr::ArchetypeOfKind(u32 kind, u32 subtype) {
  // These archetype ids exist only as these values.
  switch (kind) {
    case 0: return subtype == 0x0378E7DFu ? 0x6B0B9E0Cu : 0x1708E488u;
    // Unlike kind 0, kind 1 has no default: another subtype gives 0, and CreateObj then makes
    // nothing.
    case 1: return subtype == 0xDDD33117u ? 0x20F1D8CBu : 0;
    case 2: return 0x025179A6u;
    case 5: return 0x7682B23Fu;
    case 7: return 0x52D853D9u;
    default: return 0;
  }
}

ComponentContainer* FactoryMgr::CreateObj(RomInstanceStr* entry, CityGridInstance* gridInstance, u32 extra) {
  const RomInstance* record = entry != nullptr ? entry->RomInstance() : nullptr;
  if (record == nullptr) return nullptr;
  if (pfActiveCB != nullptr && pfActiveCB(record->activityKey) == 0) return nullptr;
  // Stays 0 when the record names an archetype.
  u32 archetype = 0;  // the record's own
  if (record->archetype == 0) {
    archetype = ArchetypeOfKind(record->kind, record->subtype);
    if (archetype == 0) return nullptr;
  }
  return ComponentContainerMgr::CreateContainer(entry, gridInstance, 1, 1, nullptr, extra, archetype);
}
