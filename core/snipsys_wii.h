// The console platform layer's start-up and shut-down. The controllers, the
// content manager and the disc layer come with their own work; until then
// start-up brings up what exists (the system layer and the core heaps) and the
// calls that would stop the remote's motor or release the pad have nothing to
// act on.
#pragma once

// Starts the platform layer; b, c and argv are not used. The boot calls it
// with (1, 1, 0, null, 1, 1).
void System_Init(int a, int b, int c, const char** argv, int e, unsigned int maxPlayers);
// Releases the system pad and the content manager.
void System_ShutDown();
// Stops the first remote's rumble motor.
void System_StopRumbling();
