// The component types that the program can create from data.
//
// Each component type registers its factory from a static object in its own
// source file, and nothing else in the program names most of those files: a
// static linker would leave them (and their factories) out. The game keeps
// every one of them through this table, so that each component type of the
// libraries can be created from archetype data.
#pragma once

struct ComponentStructDescEntry;

struct ComponentTypeKept {
  const char* name;                        // the factory's class
  const ComponentStructDescEntry* schema;  // defined beside the factory
};

extern const ComponentTypeKept Game_aComponentTypes[];
extern const int Game_nComponentTypes;

// Called once at start-up: references the table, so that the linker keeps it
// and every factory it names.
void Game_KeepComponentFactories();

// Makes the component registries as the game does and prints, for every
// component factory in the program, one line to standard output: its class,
// the type id it registers (hexadecimal) and the number of rows of the schema
// its archetype data is read with; "(not registered)" for a factory that
// registered no type. Returns the program's exit status: 1 when a factory
// did not register.
int Game_PrintComponentFactories();
