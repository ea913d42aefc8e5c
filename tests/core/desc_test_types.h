// Descriptor types for tests and fuzzers: the remote tuning record "WiiInput"
// (the game's own type, core/wiiinputdesc.h), the sound layer's
// "soundsettings" record, and "testtuning", which uses every field code the
// schemas know. Their records are big-endian structs, so fixtures written with
// the disc writer and records read from text can be compared field by field.
#pragma once

#include <cstddef>

#include "core/wiiinputdesc.h"
#include "host/bigendian.h"

struct SoundGroupDesc {
  be_u32 name;
  char category[32];
};

struct SoundDuckerDesc {
  char source[64];
  char dest[64];
  be_f32 factor;
  be_f32 attack;
  be_f32 release;
};

struct SoundSettingsDesc {
  be_s32 soundbankmem;
  be_u32 numGroups;
  SoundGroupDesc groups[10];
  be_u32 numDuckers;
  SoundDuckerDesc duckers[10];
};
static_assert(sizeof(SoundGroupDesc) == 36 && sizeof(SoundDuckerDesc) == 140);
static_assert(sizeof(SoundSettingsDesc) == 1772 && offsetof(SoundSettingsDesc, numDuckers) == 368 &&
              offsetof(SoundSettingsDesc, duckers) == 372);

// One element of testtuning's selected group, chosen by its "slot" name.
struct TestSlotDesc {
  be_f32 weight;
  be_s32 flag;
};

struct TestTuningDesc {
  be_f32 angle;        // DESC_ANGLE
  be_f32 cone;         // DESC_COS
  be_f32 halfCone;     // DESC_COSHALF
  be_f32 offset[3];    // DESC_VECTOR
  be_s32 enabled;      // DESC_BOOL
  be_f32 loose;        // DESC_FLOAT_NODEFAULT
  be_u32 mesh[3];      // DESC_CRC32_LIST of 3
  char label[4];       // DESC_STRING of 4
  be_f32 colour[4];    // DESC_COLOUR
  be_s32 shape;        // DESC_ENUM
  be_s32 sides;        // DESC_BITFIELD
  be_s32 custom;       // DESC_CUSTOM: the text's length
  TestSlotDesc slots[3];  // selected by "slot": "left", "middle", "right"
};
static_assert(sizeof(TestTuningDesc) == 100);

// Registers the three types with the descriptor manager; true when all were taken.
bool DescTestTypes_Register();

// Type ids (folded CRC-32 of the type names).
extern const u32 kWiiInputTypeId;
extern const u32 kSoundSettingsTypeId;
extern const u32 kTestTuningTypeId;
