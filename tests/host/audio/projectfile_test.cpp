// The event project and sample bank checks: a damaged file is refused before
// any record is used, with the reason.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "host/audio/eventprojectfile.h"
#include "host/audio/samplebankfile.h"
#include "tests/host/audio/kitfixture.h"

namespace {

using audiokit::EventGroupRecord;
using audiokit::EventLayerRecord;
using audiokit::EventProjectHeader;
using audiokit::EventRecord;
using audiokit::SampleBankEntry;
using audiokit::SampleBankHeader;

// Reads the bytes at an offset in place as a T, so a write through the pointer damages the image
// itself. Neither the offset nor the room for a T is checked, and the pointer holds only until the
// vector is resized or reassigned.
template <class T>
T* At(std::vector<u8>& bytes, u32 offset) {
  return reinterpret_cast<T*>(bytes.data() + offset);
}

EventProjectHeader* Header(std::vector<u8>& bytes) { return At<EventProjectHeader>(bytes, 0); }
// Finds the table through the header of the same bytes, so the header's eventsOffset must still be
// good when this is called. The index is not checked against eventCount.
EventRecord* Event(std::vector<u8>& bytes, u32 e) {
  return At<EventRecord>(bytes, Header(bytes)->eventsOffset + e * sizeof(EventRecord));
}

// Hands the validator the vector's real size for both of its size arguments. The text starts as
// zeros, so a reason the validator never wrote reads as an empty string.
bool Valid(const std::vector<u8>& bytes, std::string* why = nullptr) {
  char text[160] = {};
  const bool ok = audiokit::EventProject_Validate(bytes.data(), static_cast<u32>(bytes.size()),
                                                  static_cast<u32>(bytes.size()), text, sizeof text);
  if (why != nullptr) *why = text;
  return ok;
}

TEST(EventProjectFile, WrittenProjectIsValidAndEachDamageIsRefused) {
  const std::vector<u8> good = discwriter::WriteEventProject(SmallProject());
  // Must hold before anything is damaged: if the untouched file were refused, every refusal below
  // would prove nothing.
  ASSERT_TRUE(Valid(good));

  struct Damage {
    const char* what;
    std::function<void(std::vector<u8>&)> apply;
  };
  // Each entry spoils one field and leaves the rest as written, so a refusal can be put down to
  // that field. Several values sit where careless arithmetic would let them through: 50 is not a
  // multiple of 4, and a firstLayer of 0xFFFFFFFE plus two layers wraps round to 0 in 32 bits.
  const Damage damages[] = {
      {"magic", [](std::vector<u8>& b) { Header(b)->magic = 0x12345678u; }},
      {"version", [](std::vector<u8>& b) { Header(b)->version = 2u; }},
      {"tables past the file", [](std::vector<u8>& b) { Header(b)->tablesSize = static_cast<u32>(b.size() + 4); }},
      {"event count", [](std::vector<u8>& b) { Header(b)->eventCount = 0xFFFFFFFFu; }},
      {"groups offset unaligned", [](std::vector<u8>& b) { Header(b)->groupsOffset = 50u; }},
      {"layers past the tables", [](std::vector<u8>& b) { Header(b)->layersOffset = Header(b)->tablesSize - 4u; }},
      {"bank past the file", [](std::vector<u8>& b) { Header(b)->bankSize = static_cast<u32>(b.size()); }},
      {"group range", [](std::vector<u8>& b) {
         // The second group's record, one record past the start of the table.
         At<EventGroupRecord>(b, Header(b)->groupsOffset + sizeof(EventGroupRecord))->eventCount = 5u;
       }},
      {"event in another group", [](std::vector<u8>& b) { Event(b, 0)->group = 1u; }},
      {"no layers", [](std::vector<u8>& b) { Event(b, 1)->layerCount = 0u; }},
      {"layers past the table", [](std::vector<u8>& b) { Event(b, 2)->firstLayer = 0xFFFFFFFEu; }},
      {"volume NaN", [](std::vector<u8>& b) { Event(b, 0)->volume = std::numeric_limits<float>::quiet_NaN(); }},
      {"max below min", [](std::vector<u8>& b) { Event(b, 1)->maxDistance = 1.0f; }},
      {"no instances", [](std::vector<u8>& b) { Event(b, 1)->maxPlaybacks = 0u; }},
      {"layer names no sound", [](std::vector<u8>& b) {
         At<EventLayerRecord>(b, Header(b)->layersOffset)->bankSound = 3u;
       }},
      {"bank sound outside the bank", [](std::vector<u8>& b) {
         // The bank's first entry follows straight after the bank's own header.
         At<SampleBankEntry>(b, Header(b)->bankOffset + sizeof(SampleBankHeader))->dataSize = 0x7FFFFFFFu;
       }},
      {"bank sound inside its table", [](std::vector<u8>& b) {
         At<SampleBankEntry>(b, Header(b)->bankOffset + sizeof(SampleBankHeader))->dataOffset = 4u;
       }},
  };
  for (const Damage& damage : damages) {
    // A fresh copy each time, so that damages do not add up.
    std::vector<u8> bytes = good;
    damage.apply(bytes);
    std::string why;
    EXPECT_FALSE(Valid(bytes, &why)) << damage.what;
    // A refusal without a reason fails too.
    EXPECT_FALSE(why.empty()) << damage.what;
  }
  // Cut short anywhere.
  for (size_t size : {size_t{0}, size_t{47}, good.size() / 2, good.size() - 1}) {
    // The header still gives the full sizes, so only the size passed in shows the cut. The empty
    // cut may also pass a null data pointer.
    const std::vector<u8> cut(good.begin(), good.begin() + static_cast<long>(size));
    EXPECT_FALSE(Valid(cut)) << size;
  }
}

TEST(EventProjectFile, WriterRefusesWhatTheKitWouldRefuse) {
  discwriter::EventProjectDef project = SmallProject();
  // No sound of the small project's bank has this index, and the writer answers with an empty file
  // and a message instead of a damaged image.
  project.groups[0].events[0].layers[0].bankSound = 7;
  testing::internal::CaptureStderr();
  EXPECT_TRUE(discwriter::WriteEventProject(project).empty());
  EXPECT_NE(testing::internal::GetCapturedStderr().find("WriteEventProject"), std::string::npos);
}

class RefusedFileTest : public KitTest {};

// The same kind of damage, now met through the public calls: both files go onto the disc before it
// is mounted, and each load must give an error code, leave its pointer null or unused, and name
// the file in the log.
TEST_F(RefusedFileTest, DamagedProjectAndBankAreRefusedWithTheirNames) {
  std::vector<u8> project = discwriter::WriteEventProject(SmallProject());
  Event(project, 1)->maxPlaybacks = 1000u;
  Write("sound/bad.fev", project);
  std::vector<u8> bank = discwriter::WriteSampleBank({{ToneFile(0.1f), "a", false, false}});
  // The bank was written with one sound, so the header now claims an entry that is not there.
  At<SampleBankHeader>(bank, 0)->soundCount = 2u;
  Write("sound/bad.wii", bank);
  Mount();
  Start();
  testing::internal::CaptureStderr();
  FMOD::EventProject* loaded = nullptr;
  EXPECT_EQ(mEventSystem->load("sound/bad.fev", nullptr, &loaded), FMOD_ERR_FILE_BAD);
  EXPECT_EQ(loaded, nullptr);
  FMOD::Sound* sound = nullptr;
  EXPECT_EQ(mSystem->createSound("sound/bad.wii", FMOD_DEFAULT, nullptr, &sound), FMOD_ERR_FILE_BAD);
  // Reading the captured text ends the capture, so it is taken once, after both loads.
  const std::string log = testing::internal::GetCapturedStderr();
  EXPECT_NE(log.find("sound/bad.fev refused"), std::string::npos) << log;
  EXPECT_NE(log.find("sound/bad.wii refused"), std::string::npos) << log;
}

}  // namespace
