// The interface's descriptor types: effect names both ways, and records read
// from text with their defaults and the overlay's fix-up.
#include "tests/ui/overlayfixture.h"

namespace {

using OverlayDescTest = OverlayFixture;

TEST_F(OverlayDescTest, EffectNamesTranslateBothWays) {
  for (int id = 1; id <= kNumEffectNames; ++id) {
    char name[16];
    EffectIDToName(id, name);
    EXPECT_EQ(EffectNameToID(name), id) << name;
  }
  for (const char* unknown : {"Mono", "glow", "", "mono "}) EXPECT_EQ(EffectNameToID(unknown), -1) << unknown;
  for (int id : {0, -1, 8, 1000}) {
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
  std::vector<char> buffer(text.begin(), text.end());
  ASSERT_EQ(DescMgr::AddXML(buffer.data(), static_cast<int>(buffer.size()), 1, "more.ddf"), 1);
  const auto* overlay =
      static_cast<const OverlayDesc*>(DescMgr::FindID(static_cast<int>(kOverlayDescTypeId), static_cast<int>(kOverlayDescTypeId)));
  ASSERT_NE(overlay, nullptr);
  EXPECT_EQ(overlay->inrate.get(), 2.0f);
  EXPECT_EQ(overlay->outrate.get(), -2.0f);
  EXPECT_EQ(overlay->camswitchfadingtime.get(), 0.4f);
  EXPECT_EQ(overlay->loadiconx.get(), 0.5f);
  EXPECT_EQ(overlay->loadicontexture.get(), Id("spinner"));
  EXPECT_EQ(overlay->enabletitlebackground.get(), 1);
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
  EXPECT_EQ(odd->type.get(), -1);
  EXPECT_EQ(odd->strength.get(), 2.0f);
  const auto* night = static_cast<const GammaRampDesc*>(DescMgr::FindName("night", static_cast<int>(kGammaRampDescTypeId)));
  ASSERT_NE(night, nullptr);
  EXPECT_EQ(night->contrast.get(), 0.5f);
  EXPECT_EQ(night->gamma.get(), 1.0f);
}

}  // namespace
