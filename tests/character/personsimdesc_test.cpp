/*
 * Loads person and hair descriptors into the descriptor manager, as XML text or as a binary file,
 * and checks the resulting records field by field. Each test starts with a freshly created
 * manager, adds its data through one of the two load helpers, then looks records up by name and
 * type. The text tests cover defaults, keyword groups, unit conversion and list limits. The last
 * one takes a text-built record through the binary writer and back, comparing whole records byte
 * for byte.
 */
#include "character/personsimdesc.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "core/crc32.h"
#include "core/descmgr.h"
#include "core/snipheap.h"
#include "tests/core/nameid.h"
#include "tools/discwriter/descwriter.h"

namespace {

using testnames::Id;

class PersonSimDescTest : public ::testing::Test {
 protected:
  // The order matters: the heaps come first, then the manager, then the registration of the person
  // types with it. A failed registration is fatal, so the test body does not run on an incomplete
  // setup.
  void SetUp() override {
    Mem_InitCoreHeaps();
    DescMgr::Create(DescMgr::kGameHeapSize);
    ASSERT_TRUE(PersonSimDesc_Register());
  }
  void TearDown() override { DescMgr::Destroy(); }

  // Files come in buffers of their exact size, without terminator.
  static int AddText(const std::string& text) {
    // This copy is freed when the helper returns, so the records the tests look up afterwards must
    // not depend on the source buffer.
    std::vector<char> buffer(text.begin(), text.end());
    return DescMgr::AddXML(buffer.data(), static_cast<int>(buffer.size()), 0, "person.ddf");
  }
  static int AddBinary(const std::vector<u8>& bytes) {
    std::vector<char> buffer(bytes.begin(), bytes.end());
    return DescMgr::LoadFile(buffer.data(), static_cast<int>(buffer.size()), "person.ddf");
  }
  // The cast is unchecked; only the type id passed to the lookup ties the result to this struct. A
  // missing name gives null, which callers assert on before reading fields.
  static const PersonSimDesc* Person(const char* name) {
    return static_cast<const PersonSimDesc*>(DescMgr::FindName(name, static_cast<int>(kPersonSimDescTypeId)));
  }
  static const PersonSimHairDesc* Hair(const char* name) {
    return static_cast<const PersonSimHairDesc*>(DescMgr::FindName(name, static_cast<int>(kPersonSimHairDescTypeId)));
  }
};

TEST_F(PersonSimDescTest, ARecordThatSetsNothingHasTheDefaults) {
  // Two top-level records stand side by side without a common root element, one of them
  // self-closed. Both must load, yet the result is 1, so it is not a count of records.
  ASSERT_EQ(AddText("<person name=\"plain\"></person>\n<personhair name=\"bald\"/>"), 1);
  const PersonSimDesc* d = Person("plain");
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->raytestbigcapsule.get(), 1);
  EXPECT_EQ(d->rigidbody.get(), 0);
  EXPECT_FLOAT_EQ(d->proxyradius.get(), 0.4f);
  EXPECT_FLOAT_EQ(d->speedMax.get(), 4.0f);
  EXPECT_FLOAT_EQ(d->TurnSpeed.get(), 9.43f);
  EXPECT_FLOAT_EQ(d->airExtraGravity.get(), 1.0f);
  EXPECT_FLOAT_EQ(d->groundExtraGravity.get(), -5.0f);
  EXPECT_FLOAT_EQ(d->maxgrounddist.get(), 1.5f);
  // These three angles are kept as cosines: 0.7071 is cos 45° and 0.8660 is cos 30°. The throw
  // angle limit below stays a plain 60.
  EXPECT_NEAR(d->strafeangle.get(), 0.70710677f, 1e-6f);
  EXPECT_NEAR(d->groundthreshold.get(), 0.70710677f, 1e-6f);
  EXPECT_NEAR(d->grabangle.get(), 0.8660254f, 1e-6f);
  EXPECT_EQ(d->mode.get(), kPersonMoveModeNormal);
  EXPECT_EQ(d->mode.get(), Id("normal"));
  EXPECT_EQ(d->shadowTexture.get(), 0x0B282F9Fu);
  EXPECT_EQ(d->archetype.get(), 0x935FADFCu);
  // 0x10000000 is bit 28 alone, so an unset group is not an empty mask.
  EXPECT_EQ(d->triggerGroup.get(), 0x10000000u);
  EXPECT_EQ(d->meleeAffectedGroup.get(), 0x10000000u);
  EXPECT_EQ(d->faceplayer.get(), 1);
  EXPECT_EQ(d->analogmovespd.get(), 1);
  EXPECT_FLOAT_EQ(d->poi_listener_radius.get(), 10.0f);
  EXPECT_FLOAT_EQ(d->throwanglelimit.get(), 60.0f);
  EXPECT_EQ(d->hairdesc.get(), 0u);
  EXPECT_EQ(d->numBoneManipulators.get(), 0u);
  EXPECT_EQ(d->numInterestLists.get(), 0u);
  // The list entries hold their rows' defaults even while unused.
  EXPECT_EQ(d->boneManipulators[0].forward_axis.get(), Id("z"));
  EXPECT_FLOAT_EQ(d->boneManipulators[0].max_horiz_angle.get(), 1.5708f);
  // No keyword fills the dizzy voice tag; a new record reads 0 there.
  EXPECT_EQ(d->dizzyVoTag.get(), 0u);
  for (const be_u32& word : d->unused416) EXPECT_EQ(word.get(), 0u);

  const PersonSimHairDesc* hair = Hair("bald");
  ASSERT_NE(hair, nullptr);
  EXPECT_EQ(hair->hairchardesc.get(), 0u);
  EXPECT_EQ(hair->numAnimXRefs.get(), 0u);
}

// The group row decides which field a keyword fills, so the two
// "extragravity" and the two "ishitsubstate" rows stay apart.
TEST_F(PersonSimDescTest, TextRowsFillTheFieldsOfTheirGroup) {
  ASSERT_EQ(AddText(R"(<person name="guard">
  <object rigidbody="true" proxylength="1.2"/>
  <speed max="6" strafeangle="60" TurnSpeed="3"/>
  <air extragravity="2.5"/>
  <ground extragravity="-7" groundthreshold="45"/>
  <ledge grabangle="30"/>
  <health ishitsubstate="1" attackableflags="attack_melee|ATTACK_AOE|unknown"/>
  <melee ishitsubstate="0" affectedgroup="player|enemies"/>
  <triggers group="person,neutral"/>
  <movementmode mode="spline" spline="Path01"/>
  <hair hairdesc="LongHair"/>
</person>)"),
            1);
  const PersonSimDesc* d = Person("guard");
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->rigidbody.get(), 1);
  EXPECT_FLOAT_EQ(d->proxylength.get(), 1.2f);
  EXPECT_FLOAT_EQ(d->speedMax.get(), 6.0f);
  EXPECT_FLOAT_EQ(d->TurnSpeed.get(), 3.0f);
  // The text gives 60 degrees and the record holds its cosine, 0.5.
  EXPECT_NEAR(d->strafeangle.get(), 0.5f, 1e-6f);
  EXPECT_NEAR(d->groundthreshold.get(), std::cos(45.0 * M_PI / 180.0), 1e-6);
  EXPECT_NEAR(d->grabangle.get(), std::cos(30.0 * M_PI / 180.0), 1e-6);
  EXPECT_FLOAT_EQ(d->airExtraGravity.get(), 2.5f);
  EXPECT_FLOAT_EQ(d->groundExtraGravity.get(), -7.0f);
  EXPECT_EQ(d->healthIsHitSubState.get(), 1);
  EXPECT_EQ(d->meleeIsHitSubState.get(), 0);
  // Three words are given but two bits result, 1 | 8 = 9: the unknown word adds nothing and does
  // not fail the load, and the upper-case word is still recognised.
  EXPECT_EQ(d->attackableflags.get(), 1u | 8u);
  EXPECT_EQ(d->meleeAffectedGroup.get(), (1u << 30) | (1u << 27));
  // This list is separated by a comma, the others by a bar; both forms must combine their words
  // into one mask.
  EXPECT_EQ(d->triggerGroup.get(), (1u << 0) | (1u << 28));
  EXPECT_EQ(d->mode.get(), kPersonMoveModeSpline);
  // The text spells this name with a capital, so the stored id must equal that of the lower-case
  // spelling.
  EXPECT_EQ(d->spline.get(), Id("path01"));
  EXPECT_EQ(d->hairdesc.get(), Id("longhair"));
}

// Lists hold as many entries as they have room for; rows beyond are dropped.
TEST_F(PersonSimDescTest, ListRowsFillTheirEntriesUpToTheirRoom) {
  std::string text = R"(<person name="looker">
  <bone_manipulator bonename="Head" forward_axis="x" max_horiz_angle="1" interest_list_name="faces"/>
  <bone_manipulator bonename="Neck"/>
  <interest_list name="faces" interest_type="face"/>
  <interest_list name="doors"/>
  <interest_list name="third"/>
</person>
<personhair name="ponytail">
  <hair hairchardesc="ponytail_char" hairanimdesc="ponytail_anims"/>
)";
  // The rows run from 0 to 48, one more than the 48 entries available, so body47 is the last one
  // kept and body48 is dropped.
  for (int i = 0; i < 49; ++i) {
    text += "  <animationxref characteranim=\"body" + std::to_string(i) + "\" hairanim=\"hair" + std::to_string(i) +
            "\"/>\n";
  }
  text += "</personhair>\n";
  // Capturing has to start before the load, because the dropped second manipulator is reported
  // while the text is read. The load itself still returns 1.
  testing::internal::CaptureStderr();
  ASSERT_EQ(AddText(text), 1);
  const std::string messages = testing::internal::GetCapturedStderr();
  EXPECT_NE(messages.find("bone_manipulator"), std::string::npos) << messages;

  const PersonSimDesc* d = Person("looker");
  ASSERT_NE(d, nullptr);
  ASSERT_EQ(d->numBoneManipulators.get(), 1u);
  EXPECT_STREQ(d->boneManipulators[0].bonename, "Head");
  EXPECT_EQ(d->boneManipulators[0].forward_axis.get(), Id("x"));
  EXPECT_FLOAT_EQ(d->boneManipulators[0].max_horiz_angle.get(), 1.0f);
  // The row leaves this keyword out, so the entry keeps its default beside the values that were
  // set.
  EXPECT_FLOAT_EQ(d->boneManipulators[0].max_vert_angle.get(), 1.5708f);
  EXPECT_FLOAT_EQ(d->boneManipulators[0].turnspeed.get(), 1.0f);
  EXPECT_EQ(d->boneManipulators[0].interest_list_name.get(), Id("faces"));
  ASSERT_EQ(d->numInterestLists.get(), 2u);
  EXPECT_EQ(d->interestLists[0].interest_type.get(), Id("face"));
  EXPECT_EQ(d->interestLists[1].name.get(), Id("doors"));

  const PersonSimHairDesc* hair = Hair("ponytail");
  ASSERT_NE(hair, nullptr);
  EXPECT_EQ(hair->hairchardesc.get(), Id("ponytail_char"));
  EXPECT_EQ(hair->hairanimdesc.get(), Id("ponytail_anims"));
  ASSERT_EQ(hair->numAnimXRefs.get(), 48u);
  EXPECT_EQ(hair->animationxref[47].characteranim.get(), Id("body47"));
  EXPECT_EQ(hair->animationxref[47].hairanim.get(), Id("hair47"));
}

// A binary record is the same image as the text's, and carries the bytes no
// keyword fills (the dizzy voice tag) as they stand.
TEST_F(PersonSimDescTest, BinaryRecordsAreTheTextImageAndKeepUnnamedBytes) {
  ASSERT_EQ(AddText(R"(<person name="runner"><speed max="7" strafeangle="30"/><ledge hangtime="0.5"/>
<interest_list name="a" interest_type="b"/></person>)"),
            1);
  const PersonSimDesc* fromText = Person("runner");
  ASSERT_NE(fromText, nullptr);
  PersonSimDesc image;
  // The record is copied out because the flush below removes it from the manager. The null lookup
  // after the flush proves that the later one can only find the binary record.
  std::memcpy(&image, fromText, sizeof image);
  image.dizzyVoTag = Id("dizzy_vo");
  DescMgr::Flush(0);
  ASSERT_EQ(Person("runner"), nullptr);

  PersonSimHairDesc hair{};
  // The comparison at the end covers the 47 unused list entries too, so the record is cleared and
  // given its defaults before the single entry is filled.
  PersonSimHairDesc_SetDefaults(&hair);
  hair.hairchardesc = Id("bob");
  hair.numAnimXRefs = 1;
  hair.animationxref[0].characteranim = Id("walk");
  hair.animationxref[0].hairanim = Id("hair_walk");

  discwriter::DescFileWriter writer;
  writer.Add("runner", "person", 0, image);
  writer.Add("bob", "personhair", 0, hair);
  ASSERT_EQ(AddBinary(writer.Bytes()), 1);
  const PersonSimDesc* fromBinary = Person("runner");
  ASSERT_NE(fromBinary, nullptr);
  EXPECT_EQ(std::memcmp(fromBinary, &image, sizeof image), 0);
  EXPECT_FLOAT_EQ(fromBinary->speedMax.get(), 7.0f);
  // The image already holds the cosine of 30 degrees, so loading a binary record must not convert
  // the angle a second time.
  EXPECT_NEAR(fromBinary->strafeangle.get(), 0.8660254f, 1e-6f);
  EXPECT_EQ(fromBinary->dizzyVoTag.get(), Id("dizzy_vo"));
  const PersonSimHairDesc* bob = Hair("bob");
  ASSERT_NE(bob, nullptr);
  EXPECT_EQ(std::memcmp(bob, &hair, sizeof hair), 0);
}

}  // namespace
