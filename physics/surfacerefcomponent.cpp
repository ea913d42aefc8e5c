/*
 * Stores the archetype id of a shared container and looks that container up on request.
 */
#include "physics/surfacerefcomponent.h"

#include "entity/archetypes.h"
#include "entity/componentcontainer.h"
#include "entity/componentcontainermgr.h"

static_assert(SurfaceRefComponent::kType == 0xB83F0EA7u);

// The offset is 0 because LoadParams passes mvRefId itself as the whole parameter block.
const ComponentStructDescEntry aSurfaceRefComponentStructDesc[1] = {
    ComponentStructDescEntry{0x7DEF7410, FieldWord, 0, 0, nullptr, 0},
};

SurfaceRefComponent::SurfaceRefComponent(u32 name, ComponentContainer* owner, const void* params)
    : Component(name, owner), mvRefId(params != nullptr ? host::ReadBig<u32>(params) : 0u) {}

void SurfaceRefComponent::LoadParams(const ComponentHeader* items, int existed) {
  Component_InitStruct(&mvRefId, items, 1, aSurfaceRefComponentStructDesc, static_cast<int>(GetName()),
                       GetOwner() ? static_cast<int>(GetOwner()->mvId) : 0, existed);
}

ComponentContainer* SurfaceRefComponent::GetSharedContainer() const {
  // Looked up on each call and not cached, so the result follows the container as it comes and
  // goes.
  return ComponentContainerMgr::GetSingleInstance(GetRefId());
}

template class ComponentFactoryOf<SurfaceRefComponent, 0, ComponentPass::None>;
