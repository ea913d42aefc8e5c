// The interface's descriptor types: effect names both ways, and records read
// from text with their defaults and the overlay's fix-up.
#include "tests/ui/overlayfixture.h"

#include <cstdio>

#include "core/descfile.h"
#include "tools/discwriter/descwriter.h"

namespace {

using OverlayDescTest = OverlayFixture;

TEST_F(OverlayDescTest, EffectNamesTranslateBothWays) {
  for (int id = 1; id <= kNumEffectNames; ++id) {
    // EffectIDToName is given no buffer size, so these 16 characters must hold the longest name
    // and its terminator.
    char name[16];
    EffectIDToName(id, name);
    EXPECT_EQ(EffectNameToID(name), id) << name;
  }
  // The lookup compares the whole name exactly: a capital letter or a trailing blank is enough to
  // miss, and a miss gives -1.
  for (const char* unknown : {"Mono", "glow", "", "mono "}) EXPECT_EQ(EffectNameToID(unknown), -1) << unknown;
  for (int id : {0, -1, 8, 1000}) {
    // Filled beforehand so that the check below shows an unknown id writing an empty string
    // instead of leaving the buffer as it was; 8 is the first id past the seven names.
    char name[16] = "x";
    EffectIDToName(id, name);
    EXPECT_STREQ(name, "") << id;
  }
}

TEST_F(OverlayDescTest, RecordsHoldTheirDefaultsAndTheFixedUpPrompt) {
  EXPECT_EQ(DescMgr::TypeSize(kOverlayDescTypeId), 256);
  EXPECT_EQ(DescMgr::TypeSize(kEffectDescTypeId), 44);
  EXPECT_EQ(DescMgr::TypeSize(kGammaRampDescTypeId), 24);
  LoadDescriptors("<loadicon x=\"0.5\" texture=\"spinner\"/><titlecentertexture name=\"logo_a\"/>"
                  "<titlecentertexture name=\"logo_b\"/>");
  std::string text =
      "<descriptors><effect name=\"odd\"><type type=\"sparkle\"/><strength strength=\"2\"/></effect>"
      "<gammaramp name=\"night\"><params contrast=\"0.5\"/></gammaramp></descriptors>\n";
  // AddXML takes a writable buffer and its length, hence the copy. Unlike LoadDescriptors, the
  // test makes no Fixup call after this load.
  std::vector<char> buffer(text.begin(), text.end());
  ASSERT_EQ(DescMgr::AddXML(buffer.data(), static_cast<int>(buffer.size()), 1, "more.ddf"), 1);
  // The record bears the same name as its type, so one number serves as both id and type.
  const auto* overlay =
      static_cast<const OverlayDesc*>(DescMgr::FindID(static_cast<int>(kOverlayDescTypeId), static_cast<int>(kOverlayDescTypeId)));
  ASSERT_NE(overlay, nullptr);
  EXPECT_EQ(overlay->inrate.get(), 2.0f);
  EXPECT_EQ(overlay->outrate.get(), -2.0f);
  EXPECT_EQ(overlay->camswitchfadingtime.get(), 0.4f);
  EXPECT_EQ(overlay->loadiconx.get(), 0.5f);
  EXPECT_EQ(overlay->loadicontexture.get(), Id("spinner"));
  EXPECT_EQ(overlay->enabletitlebackground.get(), 1);
  // Each titlecentertexture row takes the next place in the array, so the second lands at index 1
  // and the count is 2.
  EXPECT_EQ(overlay->titlecentercount.get(), 2);
  EXPECT_EQ(overlay->titlecenter[1].get(), Id("logo_b"));
  // 255 in the file, 1 after the fix-up.
  for (const be_f32& c : overlay->promptcolor) EXPECT_EQ(c.get(), 1.0f);
  EXPECT_EQ(overlay->promptalpha.get(), 1.0f);
  const auto* mono = static_cast<const EffectDesc*>(DescMgr::FindName("mono", static_cast<int>(kEffectDescTypeId)));
  ASSERT_NE(mono, nullptr);
  EXPECT_EQ(mono->type.get(), 1);
  const auto* odd = static_cast<const EffectDesc*>(DescMgr::FindName("odd", static_cast<int>(kEffectDescTypeId)));
  ASSERT_NE(odd, nullptr);
  // A name missing from the effect list turns into -1 but does not cost the record: its strength
  // is still taken.
  EXPECT_EQ(odd->type.get(), -1);
  EXPECT_EQ(odd->strength.get(), 2.0f);
  const auto* night = static_cast<const GammaRampDesc*>(DescMgr::FindName("night", static_cast<int>(kGammaRampDescTypeId)));
  ASSERT_NE(night, nullptr);
  EXPECT_EQ(night->contrast.get(), 0.5f);
  EXPECT_EQ(night->gamma.get(), 1.0f);
}

// A position or size far past any screen (1e30 wide, 5000 pixels off) is not
// taken: from text the field keeps its default, a binary file holding one is
// refused; each is reported with the file, the record and the field. Values
// past the editors' ranges but on a screen or two are layouts like any other.
TEST_F(OverlayDescTest, APositionOrSizePastItsLimitIsNotTaken) {
  testing::internal::CaptureStderr();
  LoadDescriptors("<loadicon x=\"2.5\" width=\"1e30\" height=\"0.2\"/>\n<cursor xoffset=\"-5000\" yoffset=\"40\"/>");
  std::string log = testing::internal::GetCapturedStderr();
  const auto* overlay =
      static_cast<const OverlayDesc*>(DescMgr::FindID(static_cast<int>(kOverlayDescTypeId), static_cast<int>(kOverlayDescTypeId)));
  ASSERT_NE(overlay, nullptr);
  EXPECT_EQ(overlay->loadiconx.get(), 2.5f);
  // Refusal is per field: the width falls back to 0 while the height from the same element is
  // kept.
  EXPECT_EQ(overlay->loadiconwidth.get(), 0.0f);
  EXPECT_EQ(overlay->loadiconheight.get(), 0.2f);
  EXPECT_EQ(overlay->cursorxoffset.get(), 0.0f);
  EXPECT_EQ(overlay->cursoryoffset.get(), 40.0f);
  for (const char* field : {"loadicon width 1e+30", "cursor xoffset -5000"}) {
    const size_t at = log.find(std::string(": ") + field + " lies past its limit of 1000; it keeps its default\n");
    ASSERT_NE(at, std::string::npos) << log;
    // When the report is the log's first line, rfind gives npos and adding 1 wraps to 0, the start
    // of the log.
    const size_t start = log.rfind('\n', at) + 1;
    // The 55 characters are the whole prefix; the line number that follows is left unchecked.
    EXPECT_EQ(log.compare(start, 55, "DescMgr: overlay.ddf: record \"overlay\" (overlay), line "), 0) << log;
  }
  EXPECT_EQ(log.find("loadicon x"), std::string::npos) << log;

  // Changing a copy leaves the stored record with width 0, so the last check can show that the
  // refused file did not replace it.
  OverlayDesc wide = *overlay;
  wide.loadiconwidth = 1e30f;
  discwriter::DescFileWriter writer;
  writer.Add("overlay", "overlay", 2, wide);
  testing::internal::CaptureStderr();
  EXPECT_EQ(DescMgr::LoadFile(reinterpret_cast<const char*>(writer.Bytes().data()),
                              static_cast<int>(writer.Bytes().size()), "wide.ddf"),
            0);
  log = testing::internal::GetCapturedStderr();
  char line[160];
  // With no text line to point to, the report on a binary file names the record by id and offset.
  std::snprintf(line, sizeof line,
                "DescMgr: wide.ddf: record 0x%08x at offset 4 (type overlay): loadicon width 1e+30 lies past its limit "
                "of 1000\n",
                Id("overlay"));
  EXPECT_NE(log.find(line), std::string::npos) << log;
  EXPECT_EQ(static_cast<const OverlayDesc*>(DescMgr::FindName("overlay", static_cast<int>(kOverlayDescTypeId)))
                ->loadiconwidth.get(),
            0.0f);
}

}  // namespace
