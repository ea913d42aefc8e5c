/*
 * Tests the descriptor manager from loading to lookup. Text and binary files are turned into
 * big-endian records, which are found by name id and type, replaced, flushed by group and fixed
 * up. The fixture creates a fresh manager and registers the test types; the tests then load a file
 * from memory, look at the records and often at the captured messages. Several tests compare whole
 * record images, so defaults count as much as the values given. Others feed broken files, full
 * tables or failing allocations and check that the manager keeps what it had.
 */
#include "core/descmgr.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "core/crc32.h"
#include "core/descfile.h"
#include "core/snipheap.h"
#include "tests/core/desc_test_types.h"
#include "tools/discwriter/descwriter.h"

namespace {

// The id ignores case, so a lower-case name here matches "SFX" in a text.
u32 Id(const char* name) { return Halvoran::Crc32(name).Value(); }

class DescMgrTest : public ::testing::Test {
 protected:
  // The order matters: the manager needs the core heaps, and the types need the manager. A failed
  // ASSERT here keeps the test body from running.
  void SetUp() override {
    Mem_InitCoreHeaps();
    DescMgr::Create(DescMgr::kGameHeapSize);
    ASSERT_NE(DescMgr::mpMgr, nullptr);
    ASSERT_TRUE(DescTestTypes_Register());
  }
  // Records and registered types go with the manager, so each test starts with no records and just
  // the types from SetUp.
  void TearDown() override { DescMgr::Destroy(); }

  // Files are handed over in buffers of their exact size, without terminator.
  static int AddText(const std::string& text, int group = 0) {
    // With no spare byte behind the text, a memory checker can catch a read past the end. The
    // buffer dies on return, so a record that pointed into it would not survive the call.
    std::vector<char> buffer(text.begin(), text.end());
    return DescMgr::AddXML(buffer.data(), static_cast<int>(buffer.size()), group, "test.ddf");
  }
  // No group is passed, because a binary file carries a group number with each of its records.
  static int AddBinary(const std::vector<u8>& bytes) {
    std::vector<char> buffer(bytes.begin(), bytes.end());
    return DescMgr::LoadFile(buffer.data(), static_cast<int>(buffer.size()), "test.ddf");
  }
  template <class Record>
  static const Record* Find(const char* name, u32 type) {
    return static_cast<const Record*>(DescMgr::FindName(name, static_cast<int>(type)));
  }
  // Compares bytes, so untouched fields and the space behind short strings must match too. The
  // ASSERT leaves only this helper on null; the calling test goes on.
  template <class Record>
  static void ExpectSameImage(const Record* loaded, const Record& expected) {
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(std::memcmp(loaded, &expected, sizeof expected), 0);
  }
  // Loads a text and a binary form of the same records in turn; each must give
  // the expected image.
  template <class Record>
  static void ExpectTextAndBinaryGive(const std::string& text, const char* name, const char* typeName, u32 type,
                                      const Record& expected) {
    // Both forms are loaded as group 1. The flush between them must remove the text's record, or
    // the second comparison could pass without the binary file having been read.
    ASSERT_EQ(AddText(text, 1), 1);
    ExpectSameImage(Find<Record>(name, type), expected);
    DescMgr::Flush(1);
    ASSERT_EQ(Find<Record>(name, type), nullptr);
    discwriter::DescFileWriter writer;
    writer.Add(name, typeName, 1, expected);
    ASSERT_EQ(AddBinary(writer.Bytes()), 1);
    ExpectSameImage(Find<Record>(name, type), expected);
  }
};

// Spells out the defaults of the WiiInput schema. They have to follow that schema when it changes,
// since whole images are compared against them.
WiiInputDesc DefaultWiiInput() {
  WiiInputDesc d{};
  for (WiiInputAxisDesc* axis : {&d.accel, &d.cursor, &d.horizon, &d.distance}) {
    axis->play_radius = 0.0f;
    axis->sensitivity = 1.0f;
    axis->mode = 0;
  }
  d.emitter_distance = 0.05f;
  return d;
}

TEST_F(DescMgrTest, WiiInputFromTextAndFromBinaryGiveTheSameRecord) {
  WiiInputDesc expected = DefaultWiiInput();
  // The three values are play_radius, sensitivity and mode. The rows that follow set single
  // attributes, so the other fields of their axis stay at the defaults.
  expected.accel = {0.1f, 0.9f, 1};
  expected.cursor.play_radius = 0.2f;
  expected.distance.sensitivity = 0.5f;
  expected.emitter_distance = 0.1f;
  ExpectTextAndBinaryGive(R"(<descriptors>
  <WiiInput name="wiiinput">
    <accel play_radius="0.1" sensitivity="0.9" mode="1"/>
    <cursor play_radius="0.2"/>
    <!-- horizon keeps its defaults -->
    <distance sensitivity="0.5"/>
    <misc emitter_distance="0.1"/>
  </WiiInput>
</descriptors>
)",
                          "wiiinput", "WiiInput", kWiiInputTypeId, expected);
  // A type of -1 matches records of any type, and the name is found whatever its case.
  const auto* found = static_cast<const WiiInputDesc*>(DescMgr::FindName("WiiInput", -1));
  ASSERT_NE(found, nullptr);
  EXPECT_FLOAT_EQ(found->accel.sensitivity, 0.9f);
  EXPECT_FLOAT_EQ(found->horizon.sensitivity, 1.0f);
}

SoundSettingsDesc DefaultSoundSettings() {
  SoundSettingsDesc d{};
  d.soundbankmem = 512000;
  // All ten duckers get their defaults, including those beyond numDuckers, because the loader
  // fills the unused elements as well.
  for (SoundDuckerDesc& ducker : d.duckers) {
    ducker.factor = 0.5f;
    ducker.attack = 0.2f;
    ducker.release = 1.0f;
  }
  return d;
}

TEST_F(DescMgrTest, SoundSettingsFromTextAndFromBinaryGiveTheSameRecord) {
  SoundSettingsDesc expected = DefaultSoundSettings();
  expected.soundbankmem = 1024000;
  // The text has no count attribute: the numbers of groups and duckers come from the rows read.
  expected.numGroups = 2;
  expected.groups[0].name = Id("sfx");
  std::strcpy(expected.groups[0].category, "Effects");
  expected.groups[1].name = Id("music");
  expected.numDuckers = 1;
  std::strcpy(expected.duckers[0].source, "dialog");
  std::strcpy(expected.duckers[0].dest, "sfx|music");
  expected.duckers[0].factor = 0.25f;
  ExpectTextAndBinaryGive(R"(<soundsettings name="soundsettings">
  <banks soundbankmem="1024000"/>
  <group name="SFX" category="Effects"/>
  <group name="music"/>
  <ducker source="dialog" dest="sfx|music" factor="0.25"/>
</soundsettings>)",
                          "soundsettings", "soundsettings", kSoundSettingsTypeId, expected);
  // The sound manager finds its record with the type's id as the record id.
  EXPECT_EQ(kSoundSettingsTypeId, 0x933FC0C7u);
  EXPECT_NE(DescMgr::FindID(static_cast<int>(0x933FC0C7u), static_cast<int>(0x933FC0C7u)), nullptr);
}

TEST_F(DescMgrTest, EveryFieldCodeReadsFromTextAndKeepsItsDefault) {
  ASSERT_EQ(AddText(R"(<testtuning name="set">
  <main angle="90" cone="60" halfcone="120" offset="4 5" enabled="TRUE" loose="7.5" mesh="Rock"
        label="abcdef" colour="255 0 300 -5" shape="Capsule" sides="a|c" custom="hello"/>
  <slot name="right" weight="2"/>
  <slot name="middle" flag="yes"/>
</testtuning>
<testtuning name="defaults"></testtuning>)"),
            1);
  const auto* set = Find<TestTuningDesc>("set", kTestTuningTypeId);
  ASSERT_NE(set, nullptr);
  // The text gives 90 degrees and the record holds radians, here pi / 2 rounded to a float.
  EXPECT_EQ(set->angle, 1.5707964f);
  EXPECT_NEAR(set->cone, 0.5f, 1e-6f);
  EXPECT_NEAR(set->halfCone, 0.5f, 1e-6f);
  EXPECT_EQ(set->offset[0], 4.0f);
  EXPECT_EQ(set->offset[1], 5.0f);
  EXPECT_EQ(set->offset[2], 0.0f);  // a number missing at the end reads as 0
  EXPECT_EQ(set->enabled, 1);
  EXPECT_EQ(set->loose, 7.5f);
  // A mesh list takes one name and fills its three ids from it: the name itself, then the name
  // with "_lod1" and "_lod2" added.
  EXPECT_EQ(set->mesh[0], Id("rock"));
  EXPECT_EQ(set->mesh[1], Id("rock_lod1"));
  EXPECT_EQ(set->mesh[2], Id("rock_lod2"));
  // The field has four bytes, so "abcdef" is cut to three letters and the terminator.
  EXPECT_STREQ(set->label, "abc");
  // Components are divided by 255 and clamped to 0..1: 300 becomes 1 and -5 becomes 0.
  const float clampedColour[4] = {1.0f, 0.0f, 1.0f, 0.0f};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(set->colour[i], clampedColour[i]) << i;
  // "Capsule" is index 2 in the list of shapes, and "a|c" sets bits 1 and 4.
  EXPECT_EQ(set->shape, 2);
  EXPECT_EQ(set->sides, 5);
  EXPECT_EQ(set->custom, 5);
  // "left" has no row and keeps its default weight. The other rows land at the index of their
  // name, not in the order written: "right" comes first in the text but fills slot 2.
  EXPECT_EQ(set->slots[0].weight, 0.5f);
  EXPECT_EQ(set->slots[1].flag, 1);
  EXPECT_EQ(set->slots[2].weight, 2.0f);

  const auto* defaults = Find<TestTuningDesc>("defaults", kTestTuningTypeId);
  ASSERT_NE(defaults, nullptr);
  EXPECT_EQ(defaults->angle, 0.25f);  // angle defaults are radians already
  // Cone defaults are given in degrees, so they go through the same cosine as text does.
  EXPECT_NEAR(defaults->cone, 0.5f, 1e-6f);
  EXPECT_NEAR(defaults->halfCone, 0.5f, 1e-6f);
  EXPECT_EQ(defaults->offset[2], 3.0f);
  EXPECT_EQ(defaults->enabled, 1);
  EXPECT_EQ(defaults->loose, 0.0f);
  EXPECT_EQ(defaults->mesh[0], 0u);
  EXPECT_STREQ(defaults->label, "");
  // The default colour is 0xFF808080: its lower three bytes are 0x80 = 128, and the top byte 0xFF
  // becomes the fourth component, 1.
  const float grey = 128.0f / 255.0f;
  EXPECT_EQ(defaults->colour[0], grey);
  EXPECT_EQ(defaults->colour[1], grey);
  EXPECT_EQ(defaults->colour[2], grey);
  EXPECT_EQ(defaults->colour[3], 1.0f);
  EXPECT_EQ(defaults->shape, 1);
  EXPECT_EQ(defaults->sides, 2);
  EXPECT_EQ(defaults->custom, -1);
}

// A value that is none of an enumeration's names (a slip, or damage to the
// file) leaves the field at its default and says so, naming the record.
TEST_F(DescMgrTest, AnEnumerationValueOutsideItsListIsNamedAndKeepsTheDefault) {
  // Messages go to stderr, which is captured around the load and read back before the checks.
  testing::internal::CaptureStderr();
  ASSERT_EQ(AddText(R"(<testtuning name="slip">
  <main shape="Cpasule"/>
</testtuning>)"),
            1);
  const std::string log = testing::internal::GetCapturedStderr();
  const auto* slip = Find<TestTuningDesc>("slip", kTestTuningTypeId);
  ASSERT_NE(slip, nullptr);
  EXPECT_EQ(slip->shape, 1);
  EXPECT_NE(log.find("record \"slip\""), std::string::npos) << log;
  // The message quotes the value in lower case, though the text wrote it with a capital.
  EXPECT_NE(log.find("shape \"cpasule\" is none of its values"), std::string::npos) << log;
}

// A name id is the CRC-32 of its text, except for "0x" and exactly eight
// hexadecimal digits: a value known only by its id, which stands as written.
TEST_F(DescMgrTest, ANameIdWrittenAsEightHexDigitsIsTheIdItself) {
  ASSERT_EQ(AddText(R"(<soundsettings name="ids">
  <group name="0x45A78000"/>
  <group name="0x45a7800"/>
  <group name="0x45A7800G"/>
  <group name="sfx"/>
</soundsettings>)"),
            1);
  const auto* ids = Find<SoundSettingsDesc>("ids", kSoundSettingsTypeId);
  ASSERT_NE(ids, nullptr);
  EXPECT_EQ(ids->groups[0].name, 0x45A78000u);
  EXPECT_EQ(ids->groups[1].name, Id("0x45a7800")) << "seven digits are a name";
  EXPECT_EQ(ids->groups[2].name, Id("0x45A7800G")) << "a letter beyond f makes a name";
  EXPECT_EQ(ids->groups[3].name, Id("sfx"));
}

// Rows that name no element, or find their group full, were once read over the
// record's first fields; they are ignored.
TEST_F(DescMgrTest, ElementRowsThatFitNoElementAreIgnored) {
  std::string settings = "<soundsettings name=\"full\">\n";
  // Eleven rows, g0 to g10, meet a group of ten: g9 fills the last element and g10 is dropped.
  for (int i = 0; i < 11; ++i) settings += "<group name=\"g" + std::to_string(i) + "\"/>\n";
  settings += "</soundsettings>\n<testtuning name=\"slots\"><slot name=\"nowhere\" weight=\"9\"/></testtuning>";
  testing::internal::CaptureStderr();
  ASSERT_EQ(AddText(settings), 1);
  const std::string messages = testing::internal::GetCapturedStderr();
  const auto* full = Find<SoundSettingsDesc>("full", kSoundSettingsTypeId);
  ASSERT_NE(full, nullptr);
  EXPECT_EQ(full->numGroups, 10u);
  EXPECT_EQ(full->groups[9].name, Id("g9"));
  // The record's first field must still hold its default, which shows that the surplus row was not
  // written over the start.
  EXPECT_EQ(full->soundbankmem, 512000);
  const auto* slots = Find<TestTuningDesc>("slots", kTestTuningTypeId);
  ASSERT_NE(slots, nullptr);
  EXPECT_EQ(slots->angle, 0.25f);
  EXPECT_NE(messages.find("nowhere"), std::string::npos);
}

TEST_F(DescMgrTest, RecordsAreFoundByNameIdAndType) {
  ASSERT_EQ(AddText("<WiiInput name=\"a\"></WiiInput><testtuning name=\"b\"></testtuning>"
                    "<testtuning name=\"c\"/>"),
            1);
  const int wii = static_cast<int>(kWiiInputTypeId);
  const int tuning = static_cast<int>(kTestTuningTypeId);
  // The lookup with -1 and the one with the right type succeed; the same id under another type
  // gives null, and so does the id 0.
  EXPECT_NE(DescMgr::FindID(static_cast<int>(Id("a")), -1), nullptr);
  EXPECT_NE(DescMgr::FindID(static_cast<int>(Id("a")), wii), nullptr);
  EXPECT_EQ(DescMgr::FindID(static_cast<int>(Id("a")), tuning), nullptr);
  EXPECT_EQ(DescMgr::FindID(0, wii), nullptr);
  EXPECT_NE(DescMgr::FindName("A", wii), nullptr);
  EXPECT_EQ(DescMgr::CountByType(tuning), 2);
  EXPECT_EQ(DescMgr::CountByType(-1), 3);
  void* found[4] = {};
  // The last argument is the room in the array. With room for one, just one of the two records is
  // written and counted.
  EXPECT_EQ(DescMgr::FindAllByType(tuning, found, 1), 1);
  EXPECT_EQ(DescMgr::FindAllByType(tuning, found, 4), 2);
  EXPECT_NE(found[1], nullptr);
}

TEST_F(DescMgrTest, BinaryRecordsKeepTheirGroupsAndFlushGoesByGroup) {
  discwriter::DescFileWriter writer;
  writer.Add("first", "WiiInput", 3, DefaultWiiInput());
  writer.Add("second", "WiiInput", 4, DefaultWiiInput());
  ASSERT_EQ(AddBinary(writer.Bytes()), 1);
  // Text records take their group from the call, so "third" joins the binary "first" in group 3.
  // One flush must then remove both and leave group 4 alone.
  ASSERT_EQ(AddText("<WiiInput name=\"third\"></WiiInput>", 3), 1);
  EXPECT_EQ(DescMgr::CountByType(-1), 3);
  DescMgr::Flush(3);
  EXPECT_EQ(DescMgr::FindName("first", -1), nullptr);
  EXPECT_EQ(DescMgr::FindName("third", -1), nullptr);
  EXPECT_NE(DescMgr::FindName("second", -1), nullptr);
}

// A record replaced under its name id is freed, so reloading a file forever
// neither leaks the heap nor exhausts the 1000 records.
TEST_F(DescMgrTest, ReplacedRecordsAreFreed) {
  const std::string text = "<WiiInput name=\"x\"></WiiInput><soundsettings name=\"y\"></soundsettings>";
  ASSERT_EQ(AddText(text), 1);
  // Measured after the first load, so the loop below compares against a heap that already holds
  // both records.
  const u32 used = DescMgr::mpMgr->GetHeap()->used;
  for (int i = 0; i < 1200; ++i) ASSERT_EQ(AddText(text), 1) << i;  // 2.2 MB through a 272 KB heap
  // Only the alignment padding of the blocks may differ.
  EXPECT_NEAR(static_cast<double>(DescMgr::mpMgr->GetHeap()->used), static_cast<double>(used), 16.0);
  // Loading the same two names again replaces the records, so the count stays at two after 1200
  // rounds.
  EXPECT_EQ(DescMgr::mpMgr->GetNumRecords(), 2);

  ASSERT_EQ(AddText("<testtuning name=\"x\"></testtuning>"), 1);  // whatever the type
  // The name id alone decides what is replaced: the testtuning record takes the place of the
  // WiiInput one, and the count does not grow.
  EXPECT_EQ(DescMgr::FindName("x", static_cast<int>(kWiiInputTypeId)), nullptr);
  EXPECT_NE(DescMgr::FindName("x", static_cast<int>(kTestTuningTypeId)), nullptr);
  EXPECT_EQ(DescMgr::mpMgr->GetNumRecords(), 2);
}

TEST_F(DescMgrTest, SelfClosingRecordRowsHaveDefaultsAndEndThere) {
  ASSERT_EQ(AddText("<WiiInput name=\"a\"/>\n<WiiInput name=\"b\"><misc emitter_distance=\"0.2\"/></WiiInput>"), 1);
  // The row of "a" must end its record at once. If it stayed open, the rows behind it would be
  // read as part of "a".
  ExpectSameImage(Find<WiiInputDesc>("a", kWiiInputTypeId), DefaultWiiInput());
  const auto* b = Find<WiiInputDesc>("b", kWiiInputTypeId);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->emitter_distance, 0.2f);
}

TEST_F(DescMgrTest, UnknownTypesAreSkippedWithAMessage) {
  testing::internal::CaptureStderr();
  // The unknown record is skipped up to its closing tag, with the accel row inside it, and the
  // load still counts as a success.
  ASSERT_EQ(AddText("<descriptors><Mystery name=\"m\"><accel/></Mystery>"
                    "<WiiInput name=\"ok\"></WiiInput></descriptors>"),
            1);
  const std::string messages = testing::internal::GetCapturedStderr();
  EXPECT_NE(DescMgr::FindName("ok", -1), nullptr);
  EXPECT_EQ(DescMgr::FindName("m", -1), nullptr);
  EXPECT_NE(messages.find("test.ddf"), std::string::npos);
  EXPECT_NE(messages.find("Mystery"), std::string::npos);
}

// A text cut short between records still loads what it holds, with a message
// naming it, also when a record read by its own parser takes the rest.
TEST_F(DescMgrTest, TextCutShortInsideASectionLoadsWithAMessage) {
  ASSERT_EQ(DescMgr::RegisterType(
                static_cast<int>(Id("banks")), "banks",
                [](XML* xml, void*) {
                  while (!xml->end && std::strcmp(xml->tag, "/banks") != 0) XML_GetRow(xml, nullptr);
                  return static_cast<int>(Id("bank"));
                },
                nullptr, 1, nullptr, 0, nullptr),
            1);
  const std::string whole = "<descriptors><WiiInput name=\"a\"></WiiInput></descriptors>\n";
  // The first text stops just before its closing tag. The second holds a whole section and then
  // one that breaks off inside a record read by its own parser.
  for (const std::string& text : {whole.substr(0, whole.find("</descriptors>")),
                                  whole + "<descriptors><banks name=\"b\">\n<bank/>\n"}) {
    testing::internal::CaptureStderr();
    EXPECT_EQ(AddText(text), 1) << text;
    const std::string messages = testing::internal::GetCapturedStderr();
    EXPECT_NE(messages.find("test.ddf: the text ends inside a <descriptors> section"), std::string::npos) << messages;
    EXPECT_NE(DescMgr::FindName("a", -1), nullptr);
  }
  // Two complete sections in one text are fine and must give no message at all.
  testing::internal::CaptureStderr();
  EXPECT_EQ(AddText("<descriptors><WiiInput name=\"c\"/></descriptors>\n<descriptors></descriptors>"), 1);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << "whole sections";
}

// A file that does not read cleanly is refused whole, with a message naming
// it; records loaded before it stay as they were.
TEST_F(DescMgrTest, MalformedTextFilesAreRefusedWhole) {
  // A good record stands in front of the bad one in each case, so a loader that stored records as
  // it read them would leave "other" behind.
  const std::string after = "<WiiInput name=\"other\"></WiiInput>";
  const struct {
    const char* what;
    std::string text;
  } cases[] = {
      {"oversized row", after + "<WiiInput name=\"bad\" x=\"" + std::string(5000, 'x') + "\"/>"},
      {"oversized value", after + "<WiiInput name=\"" + std::string(2000, 'n') + "\"></WiiInput>"},
      {"record not closed", after + "<WiiInput name=\"bad\">\n<accel play_radius=\"1\"/>\n"},
      {"truncated row", after + "<WiiInput name=\"bad\"><misc emitter_distance=\"0."},
  };
  ASSERT_EQ(AddText("<WiiInput name=\"keep\"><misc emitter_distance=\"0.3\"/></WiiInput>"), 1);
  for (const auto& c : cases) {
    testing::internal::CaptureStderr();
    EXPECT_EQ(AddText(c.text), 0) << c.what;
    const std::string messages = testing::internal::GetCapturedStderr();
    EXPECT_NE(messages.find("test.ddf refused"), std::string::npos) << c.what;
    EXPECT_EQ(DescMgr::FindName("other", -1), nullptr) << c.what;
    // The one record left is "keep", loaded before the broken files, and its value must be
    // unchanged.
    EXPECT_EQ(DescMgr::mpMgr->GetNumRecords(), 1) << c.what;
    const auto* keep = Find<WiiInputDesc>("keep", kWiiInputTypeId);
    ASSERT_NE(keep, nullptr) << c.what;
    EXPECT_EQ(keep->emitter_distance, 0.3f) << c.what;
  }
}

// Numbers that do not fit their field never reach the record: the field
// keeps its default (the loader applies no range of its own) and the file and
// line are reported.
TEST_F(DescMgrTest, TextNumbersThatDoNotFitTheirFieldKeepTheDefault) {
  testing::internal::CaptureStderr();
  ASSERT_EQ(AddText("<WiiInput name=\"tuning\">\n"
                    "<accel play_radius=\"nan\" sensitivity=\"inf\" mode=\"-99999999999\"/>\n"
                    "<cursor play_radius=\"3.5\" sensitivity=\"1e39\" mode=\"7\"/>\n"
                    "</WiiInput>"),
            1);
  const std::string messages = testing::internal::GetCapturedStderr();
  WiiInputDesc expected = DefaultWiiInput();
  expected.cursor.play_radius = 3.5f;  // in the schema's range for editors, which the loader does not apply
  expected.cursor.mode = 7;
  ExpectSameImage(Find<WiiInputDesc>("tuning", kWiiInputTypeId), expected);
  EXPECT_NE(messages.find("test.ddf: line 2: the number of play_radius does not fit its field"), std::string::npos)
      << messages;
}

// Builds a file of one good WiiInput record followed by a soundsettings record assembled by hand.
// The edit function may change header and data separately, so the two can be made to disagree.
// With an edit that does nothing the file is valid.
std::vector<u8> BinaryWith(void (*edit)(DescFileRecordHeader&, std::vector<u8>&)) {
  discwriter::DescFileWriter writer;
  writer.Add("good", "WiiInput", 0, DefaultWiiInput());
  std::vector<u8> bytes = writer.Bytes();
  DescFileRecordHeader header{};
  header.nameId = Id("bad");
  header.typeId = kSoundSettingsTypeId;
  header.dataSize = sizeof(SoundSettingsDesc);
  SoundSettingsDesc record = DefaultSoundSettings();
  std::vector<u8> data(sizeof record);
  std::memcpy(data.data(), &record, sizeof record);
  edit(header, data);
  const size_t at = bytes.size();
  bytes.resize(at + sizeof header);
  // Header and data are appended as raw bytes behind the writer's output, which lets a case hold
  // values that the writer itself never sees.
  std::memcpy(bytes.data() + at, &header, sizeof header);
  bytes.insert(bytes.end(), data.begin(), data.end());
  return bytes;
}

TEST_F(DescMgrTest, MalformedBinaryFilesAreRefusedWhole) {
  const struct {
    const char* what;
    std::vector<u8> bytes;
  } cases[] = {
      {"no magic", {0x12, 0x34, 0x56, 0x78, 0, 0, 0, 0}},
      {"magic cut short", {0x1B, 0xAD, 0xBA}},
      {"data missing", BinaryWith([](DescFileRecordHeader&, std::vector<u8>& data) { data.clear(); })},
      {"header cut short inside",
       [] {
         auto bytes = BinaryWith([](DescFileRecordHeader&, std::vector<u8>&) {});
         // Keeps the magic (4), the first header (24) and its data (52), then only 10 bytes of the
         // second header.
         bytes.resize(4 + 24 + 52 + 10);
         return bytes;
       }()},
      {"data past the end",
       BinaryWith([](DescFileRecordHeader&, std::vector<u8>& data) { data.resize(100); })},
      {"size past 4 GB", BinaryWith([](DescFileRecordHeader& h, std::vector<u8>&) { h.dataSize = 0xFFFFFFF0u; })},
      {"unknown type", BinaryWith([](DescFileRecordHeader& h, std::vector<u8>&) { h.typeId = 0x12345678u; })},
      {"wrong size for the type",
       BinaryWith([](DescFileRecordHeader& h, std::vector<u8>& data) {
         // Header and data agree on 1000 bytes, so the refusal must come from the size registered
         // for the type, 1772.
         h.dataSize = 1000;
         data.resize(1000);
       })},
      {"group count too large",
       BinaryWith([](DescFileRecordHeader&, std::vector<u8>& data) {
         // The group has room for ten elements, so a count of 11 would lead readers past its end.
         reinterpret_cast<SoundSettingsDesc*>(data.data())->numGroups = 11;
       })},
      {"negative group count",
       BinaryWith([](DescFileRecordHeader&, std::vector<u8>& data) {
         // As a signed number this count is -1, which a signed comparison with the upper limit
         // alone would let through.
         reinterpret_cast<SoundSettingsDesc*>(data.data())->numDuckers = 0xFFFFFFFFu;
       })},
      {"a float that is not finite",
       BinaryWith([](DescFileRecordHeader&, std::vector<u8>& data) {
         auto* record = reinterpret_cast<SoundSettingsDesc*>(data.data());
         // The bad float sits in the second of two counted duckers, so checking just the first
         // element would miss it.
         record->numDuckers = 2;
         record->duckers[1].attack = std::numeric_limits<float>::quiet_NaN();
       })},
  };
  for (const auto& c : cases) {
    testing::internal::CaptureStderr();
    EXPECT_EQ(AddBinary(c.bytes), 0) << c.what;
    const std::string messages = testing::internal::GetCapturedStderr();
    EXPECT_NE(messages.find("test.ddf refused"), std::string::npos) << c.what;
    EXPECT_EQ(DescMgr::mpMgr->GetNumRecords(), 0) << c.what;  // not even the good first record
  }
  // The same file with a sound record in order loads both records; a file of
  // the magic alone loads nothing and is no error.
  EXPECT_EQ(AddBinary(BinaryWith([](DescFileRecordHeader&, std::vector<u8>&) {})), 1);
  // These are "good" and "bad", loaded now that the second record is left as built.
  EXPECT_EQ(DescMgr::mpMgr->GetNumRecords(), 2);
  // The four bytes are the file's magic, with no record after it.
  EXPECT_EQ(AddBinary({0x1B, 0xAD, 0xBA, 0xBE}), 1);
  EXPECT_EQ(DescMgr::mpMgr->GetNumRecords(), 2);
}

TEST_F(DescMgrTest, RecordsPastTheTablesAreRefused) {
  discwriter::DescFileWriter writer;
  for (int i = 0; i < DescMgr::kMaxRecords; ++i) {
    writer.Add(("r" + std::to_string(i)).c_str(), "WiiInput", 0, DefaultWiiInput());
  }
  // Taken before one more record is added, so this file fills the table exactly while the next one
  // has a record too many.
  std::vector<u8> full = writer.Bytes();
  writer.Add("one too many", "WiiInput", 0, DefaultWiiInput());
  testing::internal::CaptureStderr();
  EXPECT_EQ(AddBinary(writer.Bytes()), 0);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("more than 1000 records"), std::string::npos);
  // Loading exactly the maximum works only if the refused file has left no record behind.
  ASSERT_EQ(AddBinary(full), 1);
  EXPECT_EQ(DescMgr::mpMgr->GetNumRecords(), DescMgr::kMaxRecords);
  testing::internal::CaptureStderr();
  // A new name finds no free place now, so the text is refused as well and the count stays at the
  // maximum.
  EXPECT_EQ(AddText("<WiiInput name=\"more\"></WiiInput>"), 0);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("more records than the manager holds"), std::string::npos);
  EXPECT_EQ(DescMgr::mpMgr->GetNumRecords(), DescMgr::kMaxRecords);
}

TEST_F(DescMgrTest, AFullHeapRefusesTheFileAndKeepsTheManagerUsable) {
  // The fixture's manager has the usual heap, so it is replaced by one with a small heap. The
  // types went with the old manager and must be registered again.
  DescMgr::Destroy();
  DescMgr::Create(0xA000);  // room for the tables and a few large records
  ASSERT_NE(DescMgr::mpMgr, nullptr);
  ASSERT_TRUE(DescTestTypes_Register());
  std::string text;
  // Twenty records of 1772 bytes take 35440 of the heap's 40960, which is too much beside the
  // manager's tables.
  for (int i = 0; i < 20; ++i) text += "<soundsettings name=\"s" + std::to_string(i) + "\"></soundsettings>";
  testing::internal::CaptureStderr();
  EXPECT_EQ(AddText(text), 0);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("heap is full"), std::string::npos);
  EXPECT_EQ(DescMgr::mpMgr->GetNumRecords(), 0);
  // One record fits again, so the refused load must have given back the memory of those it had
  // read.
  EXPECT_EQ(AddText("<soundsettings name=\"one\"></soundsettings>"), 1);

  // Any allocation failing on the way refuses cleanly too.
  for (u32 n = 1; n <= 3; ++n) {
    testing::internal::CaptureStderr();
    // Makes the nth allocation from here fail. This load makes two, so n = 1 and 2 refuse the
    // text, while 3 is never reached and the load succeeds.
    Mem_FailAllocation(n);
    EXPECT_EQ(AddText("<WiiInput name=\"w\"></WiiInput>"), n == 3 ? 1 : 0) << n;
    // Switches the failure off again before the next round.
    Mem_FailAllocation(0);
    testing::internal::GetCapturedStderr();
  }
}

// A type with a row reader of its own needs no schema, so a reader that does nothing is enough to
// fill the type table.
int Noop(XML*, void*) { return 0; }

TEST_F(DescMgrTest, TypeRegistrationIsBounded) {
  // Names and their storage are static, so the pointers passed to the manager stay valid after the
  // test has returned.
  static const char* names[DescMgr::kMaxTypes];
  static std::string storage[DescMgr::kMaxTypes];
  testing::internal::CaptureStderr();
  // Starts at 3 because SetUp has already registered three types.
  for (int i = 3; i < DescMgr::kMaxTypes; ++i) {
    storage[i] = "type" + std::to_string(i);
    names[i] = storage[i].c_str();
    ASSERT_EQ(DescMgr::RegisterType(static_cast<int>(Id(names[i])), names[i], Noop, nullptr, 4, nullptr, 0, nullptr),
              1);
  }
  EXPECT_EQ(DescMgr::RegisterType(1, "sixtyfifth", Noop, nullptr, 4, nullptr, 0, nullptr), 0);
  const std::string messages = testing::internal::GetCapturedStderr();
  EXPECT_NE(messages.find("sixtyfifth"), std::string::npos);
}

TEST_F(DescMgrTest, SchemasThatDoNotFitTheirRecordAreRefused) {
  // The float covers bytes 8 to 11, but the record registered below has only 8.
  static const DescriptorEntry tooFar[] = {DescGroup("main"), DescFloat("f", 8, 0.0f)};
  // Four elements of 8 bytes from offset 4 end at 36, past a record of 32.
  static const DescriptorEntry groupTooLarge[] = {DescAppendedGroup("g", 4, 4, 0, 8), DescInt("i", 0, 0)};
  // The group itself fits, ending at 4 + 4 = 8, but the integer covers bytes 2 to 5 of an element
  // that has 4.
  static const DescriptorEntry fieldOutsideElement[] = {DescAppendedGroup("g", 4, 1, 0, 4), DescInt("i", 2, 0)};
  testing::internal::CaptureStderr();
  EXPECT_EQ(DescMgr::RegisterType(1, "toofar", nullptr, nullptr, 8, tooFar, 2, nullptr), 0);
  EXPECT_EQ(DescMgr::RegisterType(2, "grouptoolarge", nullptr, nullptr, 32, groupTooLarge, 2, nullptr), 0);
  EXPECT_EQ(DescMgr::RegisterType(3, "outside", nullptr, nullptr, 8, fieldOutsideElement, 2, nullptr), 0);
  // A full heap refuses a good schema too, and leaves nothing behind.
  static const DescriptorEntry fits[] = {DescGroup("main"), DescFloat("f", 4, 0.0f)};
  const u32 used = DescMgr::mpMgr->GetHeap()->used;
  for (u32 n = 1; n <= 3; ++n) {
    Mem_FailAllocation(n);
    EXPECT_EQ(DescMgr::RegisterType(4, "fits", nullptr, nullptr, 8, fits, 2, nullptr), 0) << n;
    Mem_FailAllocation(0);
    // Whichever of the three allocations fails, the memory taken before it must be given back.
    EXPECT_EQ(DescMgr::mpMgr->GetHeap()->used, used) << n;
  }
  testing::internal::GetCapturedStderr();
  // The same id is accepted now, although an id already registered would be refused, so the failed
  // attempts left no type behind.
  EXPECT_EQ(DescMgr::RegisterType(4, "fits", nullptr, nullptr, 8, fits, 2, nullptr), 1);
  EXPECT_EQ(AddText("<fits name=\"f\"><main f=\"2\"/></fits>"), 1);
}

// The fix-up functions have no captures, so they report through this list.
std::vector<std::string> gFixups;

TEST_F(DescMgrTest, FixupRunsPerTypeInRegistrationOrder) {
  gFixups.clear();  // what a run of this case before left in it
  static const DescriptorEntry schema[] = {DescGroup("main"), DescInt("v", 0, 0)};
  ASSERT_EQ(DescMgr::RegisterType(static_cast<int>(Id("late")), "late", nullptr,
                                  [](void*) { gFixups.push_back("late"); }, 4, schema, 2, nullptr),
            1);
  ASSERT_EQ(DescMgr::RegisterType(static_cast<int>(Id("later")), "later", nullptr,
                                  [](void* r) { gFixups.push_back("later" + std::to_string(*static_cast<u8*>(r))); },
                                  4, schema, 2, nullptr),
            1);
  // A "later" record comes first in the text, yet "late" must be fixed first because its type was
  // registered first. The WiiInput record adds nothing to the list.
  ASSERT_EQ(AddText("<later name=\"b\"><main v=\"0\"/></later><late name=\"a\"/><later name=\"c\"/>"
                    "<WiiInput name=\"w\"/>"),
            1);
  DescMgr::Fixup();
  ASSERT_EQ(gFixups.size(), 3u);
  EXPECT_EQ(gFixups[0], "late");
  EXPECT_EQ(gFixups[1], "later0");  // the record is a big-endian image: v = 0 is all zero bytes
  EXPECT_EQ(gFixups[2], "later0");

  // After the next load only its records are fixed up: a fix-up runs once
  // on a record, however often the game asks after loading files.
  gFixups.clear();
  ASSERT_EQ(AddText("<late name=\"d\"/>"), 1);
  DescMgr::Fixup();
  // The second call finds no new record and must add nothing.
  DescMgr::Fixup();
  EXPECT_EQ(gFixups, std::vector<std::string>{"late"});

  // A second type of an id already registered is refused: its fix-up would
  // run over the first one's records too.
  testing::internal::CaptureStderr();
  EXPECT_EQ(DescMgr::RegisterType(static_cast<int>(Id("late")), "late", nullptr,
                                  [](void*) { gFixups.push_back("again"); }, 4, schema, 2, nullptr),
            0);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("type late refused"), std::string::npos);
  ASSERT_EQ(AddText("<late name=\"e\"/>"), 1);
  gFixups.clear();
  DescMgr::Fixup();
  // One entry shows that the refused type's function was not attached and that "d", fixed before,
  // was not run again.
  EXPECT_EQ(gFixups, std::vector<std::string>{"late"});
}

// Set by the row reader below, which is passed as a plain function pointer and so can't capture a
// local variable.
Heap* gParserHeap;

// A type with a reader of its own runs it with the caller's heap current; the
// reader returns the record's name id.
TEST_F(DescMgrTest, OwnRowParsersRunWithTheCallersHeap) {
  ASSERT_EQ(DescMgr::RegisterType(
                static_cast<int>(Id("banks")), "banks",
                [](XML* xml, void* record) {
                  gParserHeap = Mem_GetHeap();
                  char name[64];
                  // The reader starts on the record's opening row, so the name has to be read
                  // before the next row is fetched.
                  XML_Tag1z(xml, "name", name, true);
                  while (!xml->end) {
                    XML_GetRow(xml, nullptr);
                    // The closing tag is tested before counting, so the byte holds just the rows
                    // inside: two for the text below.
                    if (std::strcmp(xml->tag, "/banks") == 0) break;
                    ++*static_cast<u8*>(record);
                  }
                  return static_cast<int>(Id(name));
                },
                nullptr, 1, nullptr, 0, nullptr),
            1);
  Heap* caller = Mem_GetHeap();
  // The record after the parsed one shows that loading goes on right behind the closing tag where
  // the reader stopped.
  ASSERT_EQ(AddText("<banks name=\"Bank\"><bank/><bank/></banks><WiiInput name=\"after\"/>"), 1);
  EXPECT_EQ(gParserHeap, caller);
  EXPECT_NE(gParserHeap, DescMgr::mpMgr->GetHeap());
  // The caller's heap must be current again after the load, even though the records themselves are
  // kept in the manager's heap.
  EXPECT_EQ(Mem_GetHeap(), caller);
  const auto* bank = static_cast<const u8*>(DescMgr::FindName("bank", static_cast<int>(Id("banks"))));
  ASSERT_NE(bank, nullptr);
  EXPECT_EQ(*bank, 2);
  EXPECT_NE(DescMgr::FindName("after", -1), nullptr);
}

// The disc builder's path: text files read by the manager, written out as a
// binary file, read back to the same records.
TEST_F(DescMgrTest, LoadedRecordsWrittenAsBinaryReadBackTheSame) {
  ASSERT_EQ(AddText("<WiiInput name=\"w\"><accel mode=\"1\"/></WiiInput>"
                    "<soundsettings name=\"s\"><group name=\"sfx\"/></soundsettings>"
                    "<testtuning name=\"t\"><main angle=\"45\" label=\"hi\"/></testtuning>",
                    2),
            1);
  // Copies, not pointers: the flush below frees the loaded records before they are compared.
  const WiiInputDesc w = *Find<WiiInputDesc>("w", kWiiInputTypeId);
  const SoundSettingsDesc s = *Find<SoundSettingsDesc>("s", kSoundSettingsTypeId);
  const TestTuningDesc t = *Find<TestTuningDesc>("t", kTestTuningTypeId);
  discwriter::DescFileWriter writer;
  // The 5 is the group written into the file. The records were loaded as group 2, so flushing 2
  // removes the originals and whatever is found afterwards came from the binary file.
  EXPECT_EQ(writer.AddLoadedRecords(5), 3);
  DescMgr::Flush(2);
  ASSERT_EQ(AddBinary(writer.Bytes()), 1);
  ExpectSameImage(Find<WiiInputDesc>("w", kWiiInputTypeId), w);
  ExpectSameImage(Find<SoundSettingsDesc>("s", kSoundSettingsTypeId), s);
  ExpectSameImage(Find<TestTuningDesc>("t", kTestTuningTypeId), t);
  // Flushing group 5 must empty the manager, which shows that the three records came back with the
  // group given to the writer.
  DescMgr::Flush(5);
  EXPECT_EQ(DescMgr::mpMgr->GetNumRecords(), 0);
}

}  // namespace
