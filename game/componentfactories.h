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

// Prints the class of every component factory registered in the program, one
// a line, to standard output.
void Game_PrintComponentFactories();
