// Instance records as they lie in datasets and in a city's instance stream
// file: a 108-byte header, then a stream of typed entries. World streaming
// delivers them; component containers are built from them (their component
// parameters and child instances), so the format and its walks live here.
#pragma once

#include <cstddef>

#include "host/bigendian.h"
#include "host/types.h"

struct ComponentHeader;

constexpr u32 ROMINSTANCE_ENTRY_MESH = 0;
constexpr u32 ROMINSTANCE_ENTRY_MESH2 = 1;
constexpr u32 ROMINSTANCE_ENTRY_ICS = 2;
constexpr u32 ROMINSTANCE_ENTRY_LIGHT = 4;      // a light record (render/light.h)
constexpr u32 ROMINSTANCE_ENTRY_COMPONENTS = 14;  // the component parameter items
constexpr u32 ROMINSTANCE_ENTRY_CHILDREN = 20;    // u32 count, then count child instance ids
constexpr u32 ROMINSTANCE_ENTRY_FIRST_TRACK = 21;  // entries 21 to 25: animation tracks
constexpr u32 ROMINSTANCE_NUM_TRACKS = 5;

struct RomInstance {
  be_u32 id;
  be_u32 kind;
  be_u32 subtype;
  be_u32 activityKey;
  be_u32 unused16[2];
  be_u32 archetype;
  be_f32 position[3];
  be_f32 rotation[4];
  // The data of the first entries of types 21 to 25, once resolved (0 when absent).
  be_ref<be_u32> tracks[ROMINSTANCE_NUM_TRACKS];
  be_f32 zonePriority;     // a zone's priority: the smaller value is the stronger zone
  be_f32 boundsMin[3];     // the local bounds of zones, event boxes and flocks
  be_f32 boundsMax[3];
  be_u32 streamWords;  // words of the entry stream that follows
};
static_assert(sizeof(RomInstance) == 108 && offsetof(RomInstance, tracks) == 56 && offsetof(RomInstance, zonePriority) == 76 &&
              offsetof(RomInstance, boundsMin) == 80 &&
              offsetof(RomInstance, streamWords) == 104);

// An entry of the stream: its type, its length in words (these two words
// included), then its data.
struct RomStreamEntry {
  be_u32 type;
  be_u32 words;
};

// Walks the stream in order: visit(entry) for each entry (entry points at its
// type word; the entry lies whole inside the stream) until visit returns
// true, and that entry is the result; null when none is. The walk ends at the
// record's streamWords, and at an entry shorter than its two header words or
// running past the stream (a broken stream).
template <class Visit>
be_u32* RomInstance_WalkStream(const RomInstance* record, Visit visit) {
  if (record->streamWords < 2) return nullptr;
  be_u32* entry = const_cast<be_u32*>(reinterpret_cast<const be_u32*>(record + 1));
  const be_u32* end = entry + record->streamWords.get();
  while (entry + 2 <= end) {
    const u32 words = entry[1];
    if (words < 2 || words > static_cast<u64>(end - entry)) return nullptr;
    if (visit(entry)) return entry;
    entry += words;
  }
  return nullptr;
}

// The data (third word) of the first entry of the type, or null.
be_u32* RomInstance_FindStreamEntry(const RomInstance* record, u32 type);
// The same, with the bytes of data the entry holds.
be_u32* RomInstance_FindStreamEntry(const RomInstance* record, u32 type, u32* dataSize);

// The first item of the instance's component parameter data, and its size in
// bytes; null when the record has no components entry or the entry holds no
// data.
const ComponentHeader* RomInstance_Components(const RomInstance* record, u32* size = nullptr);
// The child list: a count, then count instance ids; null when the record has
// no children entry, or one whose count does not fit it (reported).
const be_u32* RomInstance_Children(const RomInstance* record);

