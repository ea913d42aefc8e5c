// The factory of a component type in one line, and the parameter block it
// reads from archetype data.
//
// A component type C declares its type id and its parameter block:
//
//   static constexpr u32 kType = Halvoran::Crc32("bounce").Value();
//   static constexpr ComponentParamBlock kParams{sizeof(BounceComponentParams), aBounceComponentStructDesc};
//
// has a constructor C(u32 name, ComponentContainer* owner, const void* params),
// and its header names the factory:
//
//   using BounceComponentFactory = ComponentFactoryOf<BounceComponent, 20>;
//
// Its source file makes the factory object, which pre-registers it:
//
//   template class ComponentFactoryOf<BounceComponent, 20>;
//
// The factory then registers the type id and the schema, makes components
// and updates them at its priority; the components of a type that holds data
// only (ComponentPass::None) are never updated. A factory with lists of its
// own derives from ComponentFactoryOf and declares its own static mFactory.
#pragma once

#include <cstddef>

#include "entity/archetypes.h"
#include "entity/componentfactory.h"
#include "entity/componentparams.h"
#include "host/types.h"

class Component;
class ComponentContainer;

// The parameter block of a component type: its size and the schema that
// archetype and instance data are decoded with.
struct ComponentParamBlock {
  template <std::size_t N>
  constexpr ComponentParamBlock(std::size_t bytes, const ComponentStructDescEntry (&rows)[N])
      : size(static_cast<int>(bytes)), schema(rows), count(static_cast<int>(N)) {}

  // A new component's block: the archetype's block, or zeros without one.
  void Copy(void* block, const void* params) const;
  // Decodes an instance's items into the block of component c (existed: the
  // component came from the archetype; c names it in messages).
  void Load(void* block, Component* c, const ComponentHeader* items, int existed) const;

  int size;
  const ComponentStructDescEntry* schema;
  int count;
};

// Whether the update pass visits a type's components.
enum class ComponentPass { Update, None };

template <class C, int Priority = 0, ComponentPass Pass = ComponentPass::Update>
class ComponentFactoryOf : public ComponentFactory {
 public:
  ComponentFactoryOf() { ComponentFactoryMgr::PreRegister(this); }

  void Create() override {
    ComponentFactory::Create();
    ComponentFactoryMgr::Register(C::kType, this);
    ArchetypeMgr::RegisterComponent(C::kType, C::kParams.size, C::kParams.schema, C::kParams.count);
  }
  Component* CreateComponent(u32 name, ComponentContainer* owner, const void* params) override {
    return new C(name, owner, params);
  }
  int GetPriority() override { return Priority; }
  void Update(float dt, int depth) override {
    if constexpr (Pass == ComponentPass::Update) ComponentFactory::Update(dt, depth);
  }

  // The factory: a program that refers to it links the type in.
  static ComponentFactoryOf mFactory;
};

template <class C, int Priority, ComponentPass Pass>
ComponentFactoryOf<C, Priority, Pass> ComponentFactoryOf<C, Priority, Pass>::mFactory;
