/*
 * Fills a component's parameter block, either from archetype data or zeros, or by decoding an
 * instance's own items against the schema.
 */
#include "entity/componentfactoryof.h"

#include <cstring>

#include "entity/component.h"
#include "entity/componentcontainer.h"

void ComponentParamBlock::Copy(void* block, const void* params) const {
  if (params != nullptr) {
    std::memcpy(block, params, static_cast<std::size_t>(size));
  } else {
    std::memset(block, 0, static_cast<std::size_t>(size));
  }
}

void ComponentParamBlock::Load(void* block, Component* c, const ComponentHeader* items, int existed) const {
  // A component without an owner passes 0 as the container id.
  Component_InitStruct(block, items, static_cast<unsigned>(count), schema, static_cast<int>(c->GetName()),
                       c->GetOwner() ? static_cast<int>(c->GetOwner()->mvId) : 0, existed);
}
