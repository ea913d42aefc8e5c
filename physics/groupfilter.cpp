// The collision layers, their matrix and the group filter.
#include <cstdlib>

#include "core/crc32.h"
#include "physics/havokphysics.h"

// A name's position is its layer number, and kLayerMatrix is indexed by the same number, so the
// two tables must keep the same order. Inserting a name in the middle shifts every later layer and
// breaks numbers written elsewhere, such as 11 and 48 in ExplosionComponent. Changing a name
// changes the CRC by which Crc32ToCollisionLayer finds it.
const char* const HavokPhysics::mapzLayers[kNumLayers] = {
    "layer_none",                 // 0
    "layer_static",               // 1
    "layer_static_ncc",           // 2
    "layer_static_nlc",           // 3
    "layer_static_nvlc",          // 4
    "layer_dynamic",              // 5
    "layer_dynamic_chain",        // 6
    "layer_dynamic_ncc",          // 7
    "layer_dynamic_nvlc",         // 8
    "layer_dynamic_pushbox",      // 9
    "layer_pressure_plate",       // 10
    "layer_debris",               // 11
    "layer_ragdoll",              // 12
    "layer_ragdoll_finish",       // 13
    "layer_magic",                // 14
    "layer_magic_target",         // 15
    "layer_grapple",              // 16
    "layer_grappletarget",        // 17
    "layer_pushbox_ray",          // 18
    "layer_projectile",           // 19
    "layer_player",               // 20
    "layer_ai",                   // 21
    "layer_car",                  // 22
    "layer_car_ncc",              // 23
    "layer_airplane",             // 24
    "layer_airplane_ncc",         // 25
    "layer_temptation",           // 26
    "layer_trigger_player",       // 27
    "layer_trigger_ai",           // 28
    "layer_zone",                 // 29
    "layer_eventbox_player",      // 30
    "layer_eventbox_ai",          // 31
    "layer_wall_car",             // 32
    "layer_wall_camera",          // 33
    "layer_wall_player",          // 34
    "layer_wall_playercar",       // 35
    "layer_wall_person",          // 36
    "layer_wall_personcar",       // 37
    "layer_wall_personcamera",    // 38
    "layer_wall_vision",          // 39
    "layer_wall_ragdoll_finish",  // 40
    "layer_wall_bullet",          // 41
    "layer_wall_airplane",        // 42
    "layer_bullet",               // 43
    "layer_camera",               // 44
    "layer_vision",               // 45
    "layer_lockon",               // 46
    "layer_wheel",                // 47
    "layer_explosion",            // 48
};

namespace {

// Row i lists the layers that layer i interacts with; a range a-b includes
// both ends. The rows state the matrix from both sides, so it is symmetric.
// Layers 49 to 63 have no name and meet only layer 0.
const char* const kLayerMatrix[HavokPhysics::kNumLayers] = {
    "0-63",                                               // layer_none
    "0-12, 14, 16, 18-26, 43-48",                         // layer_static
    "0, 1, 3, 5-9, 11, 12, 14, 16, 18-26, 43, 45-48",     // layer_static_ncc
    "0-12, 14, 16, 18-26, 43-45, 47, 48",                 // layer_static_nlc
    "0, 1, 3, 5-9, 11, 12, 14, 16, 18-26, 43, 44, 47, 48",  // layer_static_nvlc
    "0-5, 7-12, 14, 16, 18-26, 43-47",                    // layer_dynamic
    "0-4, 6, 10-12, 14, 16, 18-26, 43-48",                // layer_dynamic_chain
    "0-5, 7-12, 14, 16, 18, 19, 21-26, 43, 45-47",        // layer_dynamic_ncc
    "0-5, 7-12, 14, 16, 18-26, 43, 44, 47",               // layer_dynamic_nvlc
    "0-5, 7-9, 11, 12, 16, 19-26, 43-48",                 // layer_dynamic_pushbox
    "0, 1, 3, 5-8, 11, 12, 14, 16, 18-26, 43-48",         // layer_pressure_plate
    "0-10, 12, 14, 19",                                   // layer_debris
    "0-12, 14, 16, 18, 19, 22-26, 43, 46, 47",            // layer_ragdoll
    "0, 40",                                              // layer_ragdoll_finish
    "0-8, 10-12, 14-16, 18-26, 43-47",                    // layer_magic
    "0, 14",                                              // layer_magic_target
    "0-10, 12, 14, 17, 19",                               // layer_grapple
    "0, 16",                                              // layer_grappletarget
    "0-8, 10, 12, 14, 19",                                // layer_pushbox_ray
    "0-12, 14, 16, 18, 21-26, 43, 45-47",                 // layer_projectile
    "0-6, 8-10, 14, 20-26, 34-38",                        // layer_player
    "0-10, 14, 19-26, 36-38",                             // layer_ai
    "0-10, 12, 14, 19-23, 32, 35, 37, 43, 44",            // layer_car
    "0-10, 12, 14, 19-23, 32, 35, 37, 43",                // layer_car_ncc
    "0-10, 12, 14, 19-21, 24, 25, 42, 44",                // layer_airplane
    "0-10, 12, 14, 19-21, 24, 25, 42",                    // layer_airplane_ncc
    "0-10, 12, 14, 19-21",                                // layer_temptation
    "0, 29, 30",                                          // layer_trigger_player
    "0, 29, 31",                                          // layer_trigger_ai
    "0, 27, 28",                                          // layer_zone
    "0, 27",                                              // layer_eventbox_player
    "0, 28",                                              // layer_eventbox_ai
    "0, 22, 23",                                          // layer_wall_car
    "0, 44",                                              // layer_wall_camera
    "0, 20",                                              // layer_wall_player
    "0, 20, 22, 23",                                      // layer_wall_playercar
    "0, 20, 21",                                          // layer_wall_person
    "0, 20-23",                                           // layer_wall_personcar
    "0, 20, 21, 44",                                      // layer_wall_personcamera
    "0, 45",                                              // layer_wall_vision
    "0, 13",                                              // layer_wall_ragdoll_finish
    "0, 43",                                              // layer_wall_bullet
    "0, 24, 25",                                          // layer_wall_airplane
    "0-10, 12, 14, 19, 22, 23, 41, 43",                   // layer_bullet
    "0, 1, 3-6, 8-10, 14, 22, 24, 33, 38",                // layer_camera
    "0-3, 5-7, 9, 10, 14, 19, 39",                        // layer_vision
    "0-2, 5-7, 9, 10, 12, 14, 19",                        // layer_lockon
    "0-10, 12, 14, 19",                                   // layer_wheel
    "0-4, 6, 9, 10",                                      // layer_explosion
};

// The bit set of a row's list of layers and ranges.
u64 LayerSet(const char* list) {
  // Bit n stands for layer n. The row "0-10, 12, 14, 19" gives 0x7FF for the range, then 0x1000,
  // 0x4000 and 0x80000, together 0x857FF.
  u64 set = 0;
  const char* p = list;
  // Each pass reads one number or range and the separators after it. Rows may hold only digits,
  // dashes, commas and spaces: at any other character strtol consumes nothing and the loop would
  // not advance.
  while (*p != '\0') {
    char* end;
    const long first = std::strtol(p, &end, 10);
    // A single number is treated as a range of one, so the loop that sets the bits serves both
    // forms.
    long last = first;
    p = end;
    if (*p == '-') {
      // The dash is skipped before parsing, since strtol would take it as a minus sign and read
      // "-12" as minus twelve.
      last = std::strtol(p + 1, &end, 10);
      p = end;
    }
    // The one is 64 bits wide because layers go past 31, where shifting a plain int would be
    // undefined. Layer numbers must stay below 64, and a range must be written low to high: "9-5"
    // would set nothing.
    for (long layer = first; layer <= last; ++layer) set |= u64{1} << layer;
    while (*p == ',' || *p == ' ') ++p;
  }
  return set;
}

}  // namespace

// Groups are counted from 0 by a pre-increment, so the first one handed out is 1 and 0 stays free
// to mean no group.
HavokPhysics::MyGroupFilter::MyGroupFilter() : mNextGroup(0) {
  // Until InitGroupFilter fills in the matrix, each layer's mask has all 64 bits set. Create calls
  // it right after constructing the filter and before giving the filter to the world.
  for (u64& mask : mLayerMasks) mask = ~u64{0};
}

// Turns the text matrix into one 64-bit mask per layer: bit j of mask i is set when row i lists
// layer j. It works on the current mpGroupFilter, so Create must assign that first; without a
// filter the call does nothing.
void HavokPhysics::InitGroupFilter() {
  if (mpGroupFilter == nullptr) return;
  // The loop covers all 64 masks, but the matrix has rows only for the named layers, so the index
  // is checked before the row is read. The rest get just bit 0, which matches the "0-63" row of
  // layer_none and keeps the matrix symmetric.
  for (int layer = 0; layer < 64; ++layer)
    mpGroupFilter->mLayerMasks[layer] = layer < kNumLayers ? LayerSet(kLayerMatrix[layer]) : u64{1};
}

// The filter word keeps 16 bits of group, so only the first 65,535 groups of
// one world are distinct.
unsigned HavokPhysics::GetNewCollisionGroup() {
  // Without a filter, before Create or after Destroy, the answer is 0, the same as no group.
  if (mpGroupFilter == nullptr) return 0;
  // The counter lives in the filter, which Create makes anew for each world, so numbering starts
  // again at 1. A group number kept from an earlier world can therefore equal one handed out in
  // the new world.
  return ++mpGroupFilter->mNextGroup;
}

// Searches the names in order and hashes each one again on every call, up to 49 hashes for an id
// that matches late or not at all. A caller that needs the layer often does better to keep the
// result.
unsigned HavokPhysics::Crc32ToCollisionLayer(unsigned crc) {
  for (int layer = 0; layer < kNumLayers; ++layer)
    if (Halvoran::Crc32(mapzLayers[layer]).Value() == crc) return static_cast<unsigned>(layer);
  // An unknown id gives the same answer as layer_none, whose row meets every layer, and the caller
  // cannot tell the two cases apart.
  return 0;
}

// Layers past the named ones have no name, so no name id (0).
unsigned HavokPhysics::CollisionLayerToCrc32(unsigned layer) {
  // The comparison is unsigned, so a negative number converted by the caller becomes a huge one
  // and is caught here too, before it can index the table.
  if (layer >= static_cast<unsigned>(kNumLayers)) return 0;
  // For a named layer this is the inverse of Crc32ToCollisionLayer, as long as no two names share
  // a CRC: 11 gives the CRC of "layer_debris", which leads back to 11.
  return Halvoran::Crc32(mapzLayers[layer]).Value();
}
