// The credits roll: the escapes of a ".cre" text, its lines' scrolling and
// recycling, the end of the roll and the fading of lines near the edges.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/descmgr.h"
#include "tests/ui/overlayfixture.h"
#include "ui/scrollcredits.h"

namespace {

class ScrollCreditsTest : public OverlayFixture {
 protected:
  void SetUp() override {
    OverlayFixture::SetUp();
    ASSERT_TRUE(ScrollCreditsDesc_Register());
  }
  void TearDown() override {
    ScrollCredits::Destroy();
    OverlayFixture::TearDown();
  }

  // A roll with its record (the rows given, after the defaults).
  static void MakeRoll(const std::string& rows = "") {
    const std::string text =
        "<descriptors>\n<scrollcredits name=\"scrollcredits\">" + rows + "</scrollcredits>\n</descriptors>\n";
    std::vector<char> buffer(text.begin(), text.end());
    ASSERT_EQ(DescMgr::AddXML(buffer.data(), static_cast<int>(buffer.size()), 1, "credits.ddf"), 1);
    DescMgr::Fixup();
    ScrollCredits::Create();
    ASSERT_NE(ScrollCredits::mpSC, nullptr);
  }
  static void Feed(const std::string& text) {
    ASSERT_EQ(ScrollCredits::LoadCredits(text.data(), static_cast<u32>(text.size())), 1);
  }
  // Scrolls by about `units` screen units, a step or two an update (96
  // units a second at the default rate).
  static void Scroll(float units) {
    for (float moved = 0; moved < units; moved += 1.01f) ScrollCredits::Update(nullptr, 1.01f / 96.0f);
  }
  static const ScrollCredits::Slot& Slot(int i) { return ScrollCredits::mpSC->GetSlot(i); }
};

TEST_F(ScrollCreditsTest, EscapesChooseTheFontAndAlignmentOfALine) {
  MakeRoll();
  const struct {
    const char* line;
    u32 flags;
    const char* text;
  } lines[] = {
      {"\\hThe Team", ScrollCredits::LINE_HEADER, "The Team"},
      {"\\lLeft", ScrollCredits::LINE_LEFT, "Left"},
      {"Centred", 0, "Centred"},
      {"\\r", ScrollCredits::LINE_RIGHT, ""},  // only an escape: a blank line with its flag
      {"Both\\l\\r", ScrollCredits::LINE_LEFT | ScrollCredits::LINE_RIGHT, "Both"},
      {"a\\\\b", 0, "a\\b"},
      {"x\\qy", 0, "xy"},  // an unknown escape goes with its backslash
      {"", 0, ""},
      {"ends\\", 0, "ends"},  // a backslash with nothing after it is dropped
      {"\\h\\rHeader right", ScrollCredits::LINE_HEADER | ScrollCredits::LINE_RIGHT, "Header right"},
  };
  std::string text;
  for (const auto& l : lines) text += std::string(l.line) + "\n";
  text += std::string(300, 'w');  // the last line without its line end, cut at 255
  Feed(text);
  Scroll(10.5f * ScrollCredits::kSpacing);  // slot k is read once it has risen 19.2 k
  for (size_t i = 0; i < std::size(lines); ++i) {
    SCOPED_TRACE(lines[i].line);
    EXPECT_EQ(Slot(static_cast<int>(i)).flags, lines[i].flags);
    EXPECT_STREQ(Slot(static_cast<int>(i)).text, lines[i].text);
  }
  EXPECT_EQ(std::string(Slot(10).text), std::string(255, 'w'));
  EXPECT_EQ(ScrollCredits::mpSC->GetEndCount(), 0);
  Scroll(ScrollCredits::kSpacing);
  EXPECT_STREQ(Slot(11).text, " ");  // past the end: blank lines
  EXPECT_EQ(ScrollCredits::mpSC->GetEndCount(), 1);
}

// Lines enter at the bottom, one spacing under the line before, and rise one
// unit a step; the roll is done once more than 27 blank lines have entered.
TEST_F(ScrollCreditsTest, LinesRiseAndTheRollEndsAfterTwentySevenBlankLines) {
  MakeRoll();
  Scroll(100);
  EXPECT_FLOAT_EQ(Slot(0).y, 480.0f);  // nothing moves before the text is in
  Feed("Only line\n");
  Scroll(1);
  EXPECT_STREQ(Slot(0).text, "Only line");
  for (int i = 2; i < ScrollCredits::kNumSlots; ++i) EXPECT_NEAR(Slot(i).y, Slot(i - 1).y - ScrollCredits::kSpacing, 1e-3f);
  // Slot 0 went under slot 26 as it was before this update's step.
  const float under = Slot(26).y - Slot(0).y;
  EXPECT_GE(under, ScrollCredits::kSpacing + 0.99f);
  EXPECT_LE(under, ScrollCredits::kSpacing + 2.01f);
  while (ScrollCredits::mpSC->GetEndCount() < ScrollCredits::kNumSlots) ScrollCredits::Update(nullptr, 1.0f / 96.0f);
  EXPECT_FALSE(ScrollCredits::IsDone());
  while (ScrollCredits::mpSC->GetEndCount() == ScrollCredits::kNumSlots)
    ScrollCredits::Update(nullptr, 1.0f / 96.0f);
  EXPECT_TRUE(ScrollCredits::IsDone());
}

TEST_F(ScrollCreditsTest, LinesFadeInAtTheBottomAndOutAtTheTop) {
  MakeRoll("<fading fadeinstarty=\"0.1\" fadeinendy=\"0.2\" fadeoutstarty=\"0.8\" fadeoutendy=\"0.9\"/>");
  const struct {
    float y, alpha;
  } cases[] = {{-20, 0}, {48, 0}, {72, 0.5f}, {96, 1}, {240, 1}, {384, 1}, {408, 0.5f}, {432, 0}, {470, 0}};
  for (const auto& c : cases) EXPECT_NEAR(ScrollCredits::mpSC->AlphaAt(c.y), c.alpha, 1e-5f) << c.y;
}

TEST_F(ScrollCreditsTest, ARollOfNoSpeedOrWithoutARollStandsStill) {
  EXPECT_EQ(ScrollCredits::LoadCredits("x\n", 2), 0);  // nobody to take it
  MakeRoll("<settings scrollrate=\"0\"/>");
  Feed("x\n");
  Scroll(100);
  EXPECT_FLOAT_EQ(Slot(0).y, 480.0f);
  EXPECT_FALSE(ScrollCredits::IsDone());
}

}  // namespace
