// The owners the effect component targets hang their components on: two
// containers of an empty archetype, one static and one movable, made once
// with the managers they need.
#pragma once

#include "core/snipheap.h"
#include "core/snipmath.h"
#include "entity/archetypes.h"
#include "entity/componentcontainer.h"
#include "entity/componentcontainermgr.h"
#include "entity/componentfactory.h"

inline ComponentContainer* EffectOwner(bool movable) {
  static ComponentContainer* owners[2] = {};
  if (owners[0] == nullptr) {
    Mem_InitCoreHeaps();
    ArchetypeMgr::Create();
    ComponentFactoryMgr::Create();
    ComponentContainerMgr::Create();
    const char text[] = "<archetypes><archetype name='host'></archetype></archetypes>";
    ArchetypeMgr::ParseFile(text, static_cast<int>(sizeof text - 1), "fuzz.at");
    Mtx_t at;
    Mtx_EulerY(&at, 0.3f);
    for (int k = 0; k < 2; ++k)
      owners[k] = ComponentContainerMgr::CreateContainer(&at, Halvoran::Crc32("host").Value(), 0, 1 + k, 0, nullptr);
    if (owners[1] != nullptr) owners[1]->EnableMovable();
  }
  return owners[movable ? 1 : 0];
}
