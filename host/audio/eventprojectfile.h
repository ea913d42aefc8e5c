// The event project: groups of events, each playing layers of sounds from
// the project's own sample bank. Written by the disc writer
// (tools/discwriter/eventproject.txt describes the file); read by the audio
// kit's EventSystem::load. Big-endian, 4-byte aligned.
//
//   EventProjectHeader
//   EventGroupRecord[groupCount]     at groupsOffset
//   EventRecord[eventCount]          at eventsOffset
//   EventLayerRecord[layerCount]     at layersOffset
//   a sample bank                    at bankOffset, bankSize bytes
//
// Every table, the bank's header and its entry table lie in the first
// tablesSize bytes; the kit reads only those when it loads the project and
// reads each sound's data when its group's data loads.
#pragma once

#include <cstddef>

#include "host/bigendian.h"
#include "host/types.h"

namespace audiokit {

constexpr u32 kEventProjectMagic = 0x42564550;  // "BVEP"
constexpr u32 kEventProjectVersion = 1;
constexpr u32 kEventProjectMaxGroups = 1024;
constexpr u32 kEventProjectMaxEvents = 8192;
constexpr u32 kEventProjectMaxLayers = 16384;
constexpr u32 kEventMaxLayers = 8;        // layers of one event
constexpr u32 kEventMaxPlaybacks = 64;    // instances of one event at once
constexpr float kEventMaxVolume = 16.0f;  // volumes above 1 amplify; more is a damaged file

// Event flags.
constexpr u32 kEventFlag3D = 0x1;    // positioned in 3-D
constexpr u32 kEventFlagLoop = 0x2;  // its layers loop until the event is stopped

struct EventProjectHeader {
  be_u32 magic;
  be_u32 version;
  be_u32 tablesSize;
  be_u32 groupCount;
  be_u32 groupsOffset;
  be_u32 eventCount;
  be_u32 eventsOffset;
  be_u32 layerCount;
  be_u32 layersOffset;
  be_u32 bankOffset;
  be_u32 bankSize;
  be_u32 reserved;
};

// A group owns the events [firstEvent, firstEvent + eventCount), which name it.
struct EventGroupRecord {
  be_u32 nameId;
  be_u32 firstEvent;
  be_u32 eventCount;
  be_u32 reserved;
};

// An event, found by its index in the project (its project id).
struct EventRecord {
  be_u32 nameId;
  be_u32 group;
  be_u32 firstLayer;
  be_u32 layerCount;   // 1 to kEventMaxLayers
  be_f32 volume;       // 0 to kEventMaxVolume
  be_f32 minDistance;  // 3-D: full volume up to here (> 0)
  be_f32 maxDistance;  // 3-D: no further fall-off past here (>= minDistance)
  be_u32 flags;
  be_u32 maxPlaybacks; // 1 to kEventMaxPlaybacks
  be_u32 reserved;
};

// One sound of an event: a sound of the project's bank at a volume.
struct EventLayerRecord {
  be_u32 bankSound;
  be_f32 volume;  // 0 to kEventMaxVolume
};

static_assert(sizeof(EventProjectHeader) == 48 && sizeof(EventGroupRecord) == 16 && sizeof(EventRecord) == 40 &&
              sizeof(EventLayerRecord) == 8);
static_assert(offsetof(EventRecord, volume) == 16 && offsetof(EventRecord, maxPlaybacks) == 32);

// Checks a project whose first tableBytes bytes are at `tables` and whose file
// is fileSize bytes long: magic and version, counts within the limits, every
// table and the bank's table inside tablesSize (itself within tableBytes and
// the file), the bank inside the file, groups owning exactly the events that
// name them, layers inside the layer table naming sounds of the bank, and
// finite volumes and distances in their ranges. False with the reason in why
// when it cannot be used.
bool EventProject_Validate(const u8* tables, u32 tableBytes, u32 fileSize, char* why, std::size_t whySize);

}  // namespace audiokit
