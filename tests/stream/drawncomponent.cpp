/*
 * Makes the drawn component type available through one static factory. Constructing the factory
 * pre-registers it, its Create enters the type with the factory and archetype managers, and
 * CreateComponent then builds the instances.
 */
#include "tests/stream/drawncomponent.h"

#include "entity/archetypes.h"
#include "entity/component.h"
#include "entity/componentfactory.h"

namespace {

class DrawnComponent : public Component {
 public:
  DrawnComponent(u32 name, ComponentContainer* owner) : Component(name, owner) {}
  u32 GetType() override { return kDrawnComponentType; }
  int Render(int) override { return 1; }
};

class DrawnComponentFactory : public ComponentFactory {
 public:
  DrawnComponentFactory() { ComponentFactoryMgr::PreRegister(this); }
  void Create() override {
    ComponentFactory::Create();
    ComponentFactoryMgr::Register(kDrawnComponentType, this);
    ArchetypeMgr::RegisterComponent(kDrawnComponentType, 0, nullptr, 0);
  }
  // Allocates a new component for each call; the data argument is ignored.
  Component* CreateComponent(u32 name, ComponentContainer* owner, const void*) override {
    return new DrawnComponent(name, owner);
  }
};

DrawnComponentFactory sDrawnComponentFactory;

}  // namespace
