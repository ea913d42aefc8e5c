// The element base: effect order and its limit, the drawn corners, effect
// updates with pausing and blocking, the script methods, and the text
// fields of ParseString.
#include <cstring>
#include <string>

#include "tests/ui/overlayfixture.h"

namespace {

using ElementTest = OverlayFixture;

TEST_F(ElementTest, EffectsSortByPriorityAndAFifthIsRefused) {
  TestElement e(1, 10, 20, 100, 50, 0);
  auto* low = new OffsetEffect(1, 0, 0);
  auto* high = new OffsetEffect(6, 0, 0);
  auto* mid1 = new OffsetEffect(3, 0, 0);
  auto* mid2 = new OffsetEffect(3, 0, 0);
  for (OffsetEffect* x : {low, high, mid1, mid2}) ASSERT_TRUE(e.AddEffect(x));
  EXPECT_EQ(e.GetEffect(0), high);
  EXPECT_EQ(e.GetEffect(1), mid1);  // equal priorities keep their order
  EXPECT_EQ(e.GetEffect(2), mid2);
  EXPECT_EQ(e.GetEffect(3), low);
  // With four effects held the list is full, and even priority 9, above all the others, pushes
  // none out.
  EXPECT_FALSE(e.AddEffect(new OffsetEffect(9, 0, 0)));
  EXPECT_EQ(e.GetEffectCount(), 4);
  EXPECT_EQ(e.GetEffect(0), high);
}

TEST_F(ElementTest, ANewFadeReplacesTheOldInItsSlot) {
  TestElement e(1, 0, 0, 100, 50, 0);
  e.AddEffect(new OffsetEffect(7, 0, 0));
  e.AddFadeEffect(1, kFadeModeOut, 0);
  e.AddEffect(new OffsetEffect(1, 0, 0));
  ElementEffects* first = e.GetEffect(1);
  EXPECT_EQ(first->GetName(), kFadeEffectId);
  // The new fade takes over index 1, between priorities 7 and 1, so the count stays 3. Its last
  // argument sets mDieWhenDone; the first fade passed 0.
  e.AddFadeEffect(2, kFadeModeIn, 1);
  EXPECT_EQ(e.GetEffectCount(), 3);
  EXPECT_EQ(e.GetEffect(1)->GetName(), kFadeEffectId);
  EXPECT_EQ(e.mDieWhenDone, 1);
}

TEST_F(ElementTest, DrawnCornersAverageTheEffectsAndSkipAnimations) {
  // OffsetEffect works out its corners from a fixed 100 by 50, so the element must have that size
  // for the sums to hold.
  TestElement e(1, 10, 20, 100, 50, 0);
  float x, y;
  e.GetPostEffectPos(3, &x, &y);  // plain rectangle
  EXPECT_EQ(x, 110.0f);
  EXPECT_EQ(y, 70.0f);
  e.AddEffect(new OffsetEffect(6, 40, 40, kAnimationEffectId));
  e.GetPostEffectPos(0, &x, &y);  // an animation alone: still plain
  EXPECT_EQ(x, 10.0f);
  EXPECT_EQ(y, 20.0f);
  e.AddEffect(new OffsetEffect(2, 4, 0));
  e.AddEffect(new OffsetEffect(1, 0, 8));
  // The offsets (4, 0) and (0, 8) average to (2, 4). The animation counts neither in the sum nor
  // in the divisor; with it x would move by 44 / 3.
  e.GetPostEffectPos(1, &x, &y);  // the midpoint of the two, not their sum
  EXPECT_EQ(x, 10 + 100 + 2.0f);
  EXPECT_EQ(y, 20 + 4.0f);
}

TEST_F(ElementTest, UpdatesRemoveFinishedEffectsFreezeWhenPausedAndStopAtABlocker) {
  TestElement e(1, 0, 0, 100, 50, 0);
  auto* blocker = new OffsetEffect(5, 0, 0, 0, 1);
  auto* after = new OffsetEffect(2, 0, 0);
  auto* gone = new OffsetEffect(6, 0, 0);
  gone->mRemove = 1;
  for (OffsetEffect* x : {blocker, after, gone}) e.AddEffect(x);
  // By priority gone comes first and is removed, then blocker gets its own step and stops the
  // walk, so after, at priority 2, gets none.
  e.Update(nullptr, 0.5f, 0);
  EXPECT_EQ(e.GetEffectCount(), 2);
  EXPECT_EQ(blocker->mSteps, std::vector<float>{0.5f});
  EXPECT_TRUE(after->mSteps.empty());
  blocker->mBlocking = 0;
  e.Update(nullptr, 0.5f, 1);  // made during play: frozen while paused
  // A paused effect is still called, with a step of 0; the blocked update before left no entry,
  // hence a single one.
  EXPECT_EQ(after->mSteps, std::vector<float>{0.0f});
}

TEST_F(ElementTest, AnElementMadeDuringAPauseAnimatesThroughIt) {
  StartOverlay();
  // The element settles in its constructor whether to freeze, so the flags must be set before it
  // is made; clearing them later does not change it.
  Overlay::mpOverlay->mnCutsceneFlags = 0x02;  // a paused cutscene
  TestElement during(1, 0, 0, 1, 1, 0);
  Overlay::mpOverlay->mnCutsceneFlags = 0;
  TestElement before(1, 0, 0, 1, 1, 0);
  EXPECT_EQ(during.mFreezeWhenPaused, 0);
  EXPECT_EQ(before.mFreezeWhenPaused, 1);
}

TEST_F(ElementTest, FadesEndAndLetTheElementDie) {
  struct Case {
    float time;
    u32 mode;
    float start, after, end;
  };
  // Half a second into a 1 second fade out leaves 0.5, into a 2 second fade in 0.25. A time of 0
  // ends at once; an unknown mode leaves alpha alone but still finishes, so the element can die.
  for (const Case c : {Case{1, kFadeModeOut, 1, 0.5f, 0}, Case{2, kFadeModeIn, 0, 0.25f, 1},
                       Case{0, kFadeModeOut, 1, 0, 0}, Case{1, 0x1234, 0.5f, 0.5f, 0.5f}}) {
    TestElement e(1, 0, 0, 1, 1, 0);
    e.mAlpha = c.start;
    e.AddFadeEffect(c.time, c.mode, 1);
    e.Update(nullptr, 0.5f, 0);
    EXPECT_EQ(e.mAlpha, c.after) << c.time;
    // Eight more steps make 4.5 seconds in all, well past the longest fade of 2.
    for (int i = 0; i < 8; ++i) e.Update(nullptr, 0.5f, 0);
    EXPECT_EQ(e.mAlpha, c.end) << c.time;
    EXPECT_TRUE(e.IsReadyToDie()) << c.time;
  }
}

TEST_F(ElementTest, ScriptMethodsScaleToTheScreenAndCheckTheirArguments) {
  StartOverlay();
  auto* e = new TestElement(Id("tex"), 64, 48, 128, 96, 1);
  VM::VMObject* table = Overlay::AddElement(e);
  ASSERT_NE(table, nullptr);
  VM::VarType value;
  VM::SetTable(&value, table);
  VM::SetVar(Id("elem"), &value);
  ASSERT_TRUE(Load("function go()\n"
                   "  x = elem:getxpos() h = elem:getheight() name = elem:getname()\n"
                   "  elem:setwidth(0.5) elem:addypos(0.25) elem:setxpos('text')\n"
                   "  elem:setlayer(6) elem:setlayer(3)\n"
                   "  elem:addfadeeffect(1, 0xB9EA6D99)\n"
                   "  first = elem:geteffect(1) none = elem:geteffect(0) past = elem:geteffect(2)\n"
                   "  elem:hide()\n"
                   "end\n"
                   "function gone() elem:remove() after = elem:getxpos() end\n"));
  Run("go");
  // Scripts see fractions of a 640 by 480 screen: 64 / 640 is 0.1 and 96 / 480 is 0.2. The other
  // way, 0.5 gives a width of 320, and 0.25 adds 120 to the y of 48.
  EXPECT_EQ(Number("x"), 0.1f);
  EXPECT_EQ(Number("h"), 0.2f);
  const VM::VarType* name = VM::GetVar(Id("name"));
  ASSERT_NE(name, nullptr);
  EXPECT_EQ(name->value, Id("tex"));
  EXPECT_EQ(e->mWidth, 320.0f);
  EXPECT_EQ(e->mY, 168.0f);
  EXPECT_EQ(e->mX, 64.0f);  // not a number: unchanged
  EXPECT_EQ(e->mLayer, 3);
  EXPECT_EQ(Overlay::mpOverlay->mapLayers[3][0], e);
  EXPECT_EQ(e->GetEffectCount(), 1);
  // geteffect counts from 1, so with one effect both 0 and 2 are out of range.
  EXPECT_EQ(VM::GetVar(Id("none"))->type, VM::TYPE_NIL);
  EXPECT_EQ(VM::GetVar(Id("past"))->type, VM::TYPE_NIL);
  EXPECT_EQ(e->mVisible, 0);
  // This deletes the element, so e must not be read from here on.
  Run("gone");
  EXPECT_EQ(TestElement::sLive, 0);
  EXPECT_EQ(VM::GetVar(Id("after"))->type, VM::TYPE_NIL);  // a stale table finds no element
}

TEST_F(ElementTest, ModeIdsMapToDrawModes) {
  const std::pair<u32, int> cases[] = {{0x32C8975D, 0}, {0x640A6A12, 1}, {0x8369B1E6, 2}, {0x7D41DCD0, 3},
                                       {0x427D1D44, 4}, {0x31E826F0, 5}, {0xDEADBEEF, 6}};
  for (const auto& [id, mode] : cases) EXPECT_EQ(OverlayElement::ModeCrc2Enum(id), mode) << std::hex << id;
}

TEST_F(ElementTest, ParseStringFillsValueFieldsWithinItsBounds) {
  const float values[3] = {12, 3.14159f, 7};
  struct Case {
    const char* in;
    const char* out;
  };
  // A field is @, an index and a printf format. A bad index, such as 9 with three values, or a
  // format that is cut off, doubled or absent writes nothing, and the text around the field stays.
  for (const Case c : {Case{"no fields", "no fields"}, Case{"@0%.0f pts", "12 pts"}, Case{"pi=@1%.2f", "pi=3.14"},
                       Case{"@2%3.f|", "  7|"}, Case{"bad @x%.0f!", "bad !"}, Case{"out @9%.0f.", "out ."},
                       Case{"cut @0%", "cut "}, Case{"two @0%f%f", "two "}, Case{"end @1", "end "}}) {
    char out[64];
    OverlayElement::ParseString(out, sizeof out, c.in, values, 3);
    EXPECT_STREQ(out, std::string(c.out).c_str()) << c.in;
  }
  // Room for five characters and the terminator, so 121212 is cut inside the third value.
  char small[6];
  OverlayElement::ParseString(small, sizeof small, "@0%.0f@0%.0f@0%.0f", values, 3);
  EXPECT_STREQ(small, "12121");
}

}  // namespace
