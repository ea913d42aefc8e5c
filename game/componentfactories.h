// The component types that the program can create from data, in order.
//
// Each component type registers its factory from a static object in its own
// source file, and nothing else in the program names most of those files: a
// static linker would leave them (and their factories) out, and the order of
// the static constructors follows the link. The game names every factory in
// one table: the linker keeps them all, and the registry creates them in the
// table's order, which is the order of the update pass among factories of
// equal priority, the same on every build.
#pragma once

class ComponentFactory;

struct ComponentTypeKept {
  const char* name;           // the factory's class
  ComponentFactory* factory;   // its static object
};

extern const ComponentTypeKept Game_aComponentTypes[];
extern const int Game_nComponentTypes;

// Called once at start-up: hands the table's order to the registry
// (ComponentFactoryMgr::SetOrder).
void Game_InstallComponentOrder();

// Makes the component registries as the game does and prints, in the table's
// order, one line for every component factory to standard output: its class,
// the type id it registers (hexadecimal) and the number of rows of the schema
// its archetype data is read with; "(not registered)" for a factory that
// registered no type, and "(not in the table of component types)" for a
// factory of the program that the table lacks. Returns the program's exit
// status: 1 when a factory did not register or is not in the table.
int Game_PrintComponentFactories();
