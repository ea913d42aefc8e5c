// A test program has a component type only when it links the file that
// defines the type's factory object, and the linker takes that file from its
// library only when some code of the program refers to something in it (the
// game refers to every factory through its table of component types). A test
// that makes a type's components from archetype data, and calls nothing of the
// type out of line, names the type's factory here. Taking the factory's
// address is not enough: the optimiser drops a comparison of it with null (an
// object's address never is), and the type is then missing from an optimised
// build only.
#pragma once

template <class... Factories>
void LinkFactories() {
  // Each address goes into a register for an empty statement the optimiser
  // must keep, so the reference stays in the program.
  (..., [](const void* factory) { asm volatile("" : : "r"(factory)); }(&Factories::mFactory));
}
