/*
 * Describes the test record types to the descriptor manager. Each schema lists a record's fields
 * with their names, offsets, defaults and limits, and DescTestTypes_Register hands the schemas
 * over together with the record sizes, after the game's own WiiInput type. Offsets come from the
 * structs in the header, so a changed struct needs its schema entry checked as well.
 */
#include "tests/core/desc_test_types.h"

#include <cstring>
#include <iterator>

#include "core/crc32.h"
#include "core/descmgr.h"

const u32 kWiiInputTypeId = Halvoran::Crc32("wiiinput").Value();
const u32 kSoundSettingsTypeId = Halvoran::Crc32("soundsettings").Value();
const u32 kTestTuningTypeId = Halvoran::Crc32("testtuning").Value();

namespace {

// Entries after an appended group describe one element, and their offsets count from the element's
// start. The second group's name therefore lands at 8 + 36 + 0 = 44 in the record. The 10 is the
// group's capacity, and the count is kept in numGroups or numDuckers.
const DescriptorEntry aSettingsDescriptor[] = {
    DescGroup("banks"),
    DescInt("soundbankmem", offsetof(SoundSettingsDesc, soundbankmem), 512000, 0, 10485760, 1),
    DescAppendedGroup("group", offsetof(SoundSettingsDesc, groups), 10, offsetof(SoundSettingsDesc, numGroups),
                      sizeof(SoundGroupDesc)),
    DescCrc32("name", offsetof(SoundGroupDesc, name)),
    DescString("category", offsetof(SoundGroupDesc, category), 32),
    DescAppendedGroup("ducker", offsetof(SoundSettingsDesc, duckers), 10, offsetof(SoundSettingsDesc, numDuckers),
                      sizeof(SoundDuckerDesc)),
    DescString("source", offsetof(SoundDuckerDesc, source), 64),
    DescString("dest", offsetof(SoundDuckerDesc, dest), 64),
    DescFloat("factor", offsetof(SoundDuckerDesc, factor), 0.5f, 0.0f, 1.0f, 0.002f),
    DescFloat("attack", offsetof(SoundDuckerDesc, attack), 0.2f, 0.0f, 10.0f, 0.02f),
    DescFloat("release", offsetof(SoundDuckerDesc, release), 1.0f, 0.0f, 10.0f, 0.02f),
};
static_assert(sizeof aSettingsDescriptor / sizeof aSettingsDescriptor[0] == 11);

// An enumeration stores the index of the name, so the default 1 below is "sphere". A bit field
// gives the name at index i the bit 1 << i: "a|c" is 1 + 4 = 5, and the default 2 is "b".
const char* aShapeNames[] = {"box", "sphere", "capsule"};
const char* aSideNames[] = {"a", "b", "c"};
const char* aSlotNames[] = {"left", "middle", "right"};

// Reader for the custom field: "hello" stores 5. The default of -1 can't be a length, so it shows
// that no text was read.
int TextLength(const char* text) { return static_cast<int>(std::strlen(text)); }

// Units differ between the angle fields. The default of angle is in radians although its text is
// in degrees, while cone and halfcone take degrees in both: 60 stores cos 60 = 0.5, and 120 stores
// the cosine of its half, again 0.5.
const DescriptorEntry aTestTuningDescriptor[] = {
    DescGroup("main"),
    DescAngle("angle", offsetof(TestTuningDesc, angle), 0.25f),
    DescCos("cone", offsetof(TestTuningDesc, cone), 60.0f),
    DescCosHalf("halfcone", offsetof(TestTuningDesc, halfCone), 120.0f),
    DescVector("offset", offsetof(TestTuningDesc, offset), 1.0f, 2.0f, 3.0f),
    DescBool("enabled", offsetof(TestTuningDesc, enabled), true),
    DescFloatNoDefault("loose", offsetof(TestTuningDesc, loose)),
    DescCrc32List("mesh", offsetof(TestTuningDesc, mesh), 3),
    DescString("label", offsetof(TestTuningDesc, label), 4),
    DescColour("colour", offsetof(TestTuningDesc, colour), 0xFF808080u),
    DescEnum("shape", offsetof(TestTuningDesc, shape), aShapeNames, 3, 1),
    DescBitField("sides", offsetof(TestTuningDesc, sides), aSideNames, 3, 2),
    DescCustom("custom", offsetof(TestTuningDesc, custom), TextLength, -1),
    DescSelectedGroup("slot", offsetof(TestTuningDesc, slots), "name", aSlotNames, 3, sizeof(TestSlotDesc)),
    DescScreenFloat("weight", offsetof(TestSlotDesc, weight), 0.5f),  // a field with a limit
    DescBool("flag", offsetof(TestSlotDesc, flag), false),
};

constexpr int Count(const DescriptorEntry* begin, const DescriptorEntry* end) { return static_cast<int>(end - begin); }

}  // namespace

bool DescTestTypes_Register() {
  // The results are joined with &=, which does not stop early, so the later types are registered
  // even when an earlier one is refused.
  bool ok = WiiInputDesc_Register();
  ok &= DescMgr::RegisterType(static_cast<int>(kSoundSettingsTypeId), "soundsettings", nullptr, nullptr,
                              sizeof(SoundSettingsDesc), aSettingsDescriptor,
                              Count(std::begin(aSettingsDescriptor), std::end(aSettingsDescriptor)), nullptr) != 0;
  ok &= DescMgr::RegisterType(static_cast<int>(kTestTuningTypeId), "testtuning", nullptr, nullptr,
                              sizeof(TestTuningDesc), aTestTuningDescriptor,
                              Count(std::begin(aTestTuningDescriptor), std::end(aTestTuningDescriptor)), nullptr) != 0;
  return ok;
}
