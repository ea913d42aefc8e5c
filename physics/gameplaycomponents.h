// The gameplay component types of the physics layer (explosions, attract and
// bounce, ray casts and impulses, collision listeners, chains and hinges).
// Each registers its factory from a static object in its own source file.
#pragma once

// The game calls this once at start-up: it references every one of those
// object files, so that the static linker keeps them (and their factories)
// although nothing else in the program names them.
void Physics_KeepGameplayComponents();
