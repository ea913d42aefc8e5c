// The sound layer's four descriptor types.
//
// "soundsettings" and "sfxeventgroups" are records of the descriptor manager
// read through their schemas (binary descriptor files hold the same
// big-endian images). "sfxbanks" and "sounds" carry no data: their rows are
// read by readers of their own that add banks and sounds to the sound manager
// as the text is read, which creates the manager when it does not exist yet.
#pragma once

#include <cstddef>

#include "core/descschema.h"
#include "core/xmlparse.h"
#include "host/bigendian.h"
#include "host/types.h"

namespace Halvoran::Sound {

constexpr u32 kSoundSettingsTypeId = 0x933FC0C7;   // "soundsettings"
constexpr u32 kSfxBanksTypeId = 0x25CE7FE2;        // "sfxbanks"
constexpr u32 kSoundsTypeId = 0xF12306F1;          // "sounds"
constexpr u32 kSfxEventGroupsTypeId = 0x9B2CC8FC;  // "sfxeventgroups"

constexpr int kSettingsMaxGroups = 10;
constexpr int kSettingsMaxDuckers = 10;
constexpr int kMaxEventGroups = 32;

struct SoundGroupDesc {
  be_u32 name;
  char category[32];  // read, used by nothing
};

struct SoundDuckerDesc {
  char source[64];  // group names between blanks or '|'
  char dest[64];
  be_f32 factor;
  be_f32 attack;
  be_f32 release;
};

struct SoundSettingsDesc {
  be_s32 soundbankmem;  // bank memory budget in bytes
  be_u32 numGroups;
  SoundGroupDesc groups[kSettingsMaxGroups];
  be_u32 numDuckers;
  SoundDuckerDesc duckers[kSettingsMaxDuckers];
};
static_assert(sizeof(SoundGroupDesc) == 36 && sizeof(SoundDuckerDesc) == 140);
static_assert(sizeof(SoundSettingsDesc) == 1772 && offsetof(SoundSettingsDesc, numDuckers) == 368 &&
              offsetof(SoundSettingsDesc, duckers) == 372);

struct SfxEventGroupDesc {
  be_u32 name;
  be_s32 index;     // group index in the event project
  be_s32 isStatic;  // loaded with the project; the others load on request
};

struct SfxEventGroupsDesc {
  SfxEventGroupDesc groups[kMaxEventGroups];
  be_u32 numGroups;
};
static_assert(sizeof(SfxEventGroupDesc) == 12 && sizeof(SfxEventGroupsDesc) == 388 &&
              offsetof(SfxEventGroupsDesc, numGroups) == 384);

extern const DescriptorEntry aSettingsDescriptor[11];
extern const DescriptorEntry aEventGroupsDescriptor[4];

// Registers the four types; true when all were taken.
bool SoundDesc_Register();

// The readers of an "sfxbanks" and a "sounds" block: they return the name id
// of the block's name, the record's id.
int SfxBankDesc_ParseXML(XML* xml, void* record);
int SoundDesc_ParseXML(XML* xml, void* record);

// The last function of the custom types' registration; does nothing.
void DummyFunc(void* record);

// The records the manager reads: the "soundsettings" and "sfxeventgroups"
// records named like their types; null when not loaded.
const SoundSettingsDesc* SoundDesc_FindSettings();
const SfxEventGroupsDesc* SoundDesc_FindEventGroups();

}  // namespace Halvoran::Sound
