// The light manager's life as the game world root drives it: created with
// the game managers, only flushed when they go.
//
// STANDIN for the light manager: until it is built these calls only record
// themselves (core/standincalls.h); the light manager installs its own with
// LightMgrSeam_Install.
#pragma once

struct LightMgrSeamCalls {
  void (*create)();
  void (*flush)();
};

// Null restores the recording calls.
void LightMgrSeam_Install(const LightMgrSeamCalls* calls);
void LightMgrSeam_Create();
void LightMgrSeam_Flush();
