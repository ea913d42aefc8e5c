// The remote tuning descriptor "WiiInput": the play radius and sensitivity of
// the acceleration, pointer, horizon and distance filters and the sensor bar's
// emitter distance. The game registers the type with its descriptor types and
// hands the record named "wiiinput" to System_DescriptorReady.
#pragma once

#include <cstddef>

#include "core/descschema.h"
#include "host/bigendian.h"

struct WiiInputAxisDesc {
  be_f32 play_radius;
  be_f32 sensitivity;
  be_s32 mode;
};

struct WiiInputDesc {
  WiiInputAxisDesc accel;
  WiiInputAxisDesc cursor;
  WiiInputAxisDesc horizon;
  WiiInputAxisDesc distance;
  be_f32 emitter_distance;
};
static_assert(sizeof(WiiInputDesc) == 52 && offsetof(WiiInputDesc, emitter_distance) == 48);

// The folded name id of "wiiinput", the type's id.
extern const u32 kWiiInputDescTypeId;
extern const DescriptorEntry aWiiInputDescriptor[];
extern const int kWiiInputDescriptorEntries;

// Registers the type with the descriptor manager; true when it was taken.
bool WiiInputDesc_Register();
