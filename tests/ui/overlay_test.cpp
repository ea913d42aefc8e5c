// The overlay's states, element lists, fades, game lock, menus and profile
// reload, driven natively and through the script table "overlay".
#include <algorithm>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "core/input.h"
#include "render/underwatereffect.h"
#include "stream/citygrid.h"
#include "stream/stream_mem_alloc.h"
#include "stream/streammgr.h"
#include "tests/ui/overlayfixture.h"
#include "ui/buttonelement.h"
#include "ui/overlayhooks.h"

// Steps the overlay by hand: a test loads small script functions, runs them by name, calls
// Overlay::Update with chosen time steps and then reads the overlay's members or the script's
// globals. Fades, menus, locks and reloads move on in Update, so what a script asks for is
// finished only after further updates. sLive counts the TestElements alive, which shows whether
// the overlay deleted an element that it held or refused. The game hooks are shared state, so the
// test that replaces them puts the old ones back.
int TestElement::sLive = 0;
VM::VMObject* TestElement::sClass = nullptr;

namespace {

// The answer LockCheck gives to the overlay: 0 holds a game lock back, 1 lets it go on.
// GameLockTest::SetUp puts it back to 0, so a test has to allow the lock itself.
int sCheck = 0;
int LockCheck() { return sCheck; }

using OverlayTest = OverlayFixture;

TEST_F(OverlayTest, StaysInItsStartStateUntilTheDescriptorsAreThere) {
  Overlay::Create(nullptr);
  Overlay* o = Overlay::mpOverlay;
  for (int i = 0; i < 3; ++i) Overlay::Update(nullptr, nullptr, 0.5f);
  EXPECT_EQ(o->mnState, Overlay::STATE_START);
  EXPECT_EQ(o->mfTimer, 1.5f);  // the tail still runs
  // The style is -1 until the descriptor has been taken up; the first update after LoadDescriptors
  // makes it 0.
  EXPECT_EQ(o->mnCursorStyle, -1);
  LoadDescriptors();
  // This update takes up the descriptor, the effect records and the cursor settings. Reaching
  // STATE_NORMAL takes one more.
  Overlay::Update(nullptr, nullptr, 0);
  EXPECT_NE(o->mpDesc, nullptr);
  EXPECT_EQ(o->mnEffectRecords, 7);
  EXPECT_EQ(o->mnCursorStyle, 0);
  EXPECT_EQ(o->mfCursorSize, 0.05f);
  Overlay::Update(nullptr, nullptr, 0);
  EXPECT_EQ(o->mnState, Overlay::STATE_NORMAL);
}

TEST_F(OverlayTest, ASystemConditionIsNeverLoweredBelowNothing) {
  StartOverlay();
  Overlay* o = Overlay::mpOverlay;
  Overlay::SetSystemCondition(0);  // an extra lowering
  EXPECT_EQ(o->mnSystemCondition, 0);
  // Fades still run, as they would not with a negative count.
  o->mfFadeRate = 1;
  Overlay::Update(nullptr, nullptr, 0.25f);
  EXPECT_EQ(o->mfFadeAmount, 0.25f);
  // Had the extra lowering been counted, this raise would only bring -1 back to 0 and the fade
  // would run on. The count is 1, so the next update holds it.
  Overlay::SetSystemCondition(1);
  Overlay::Update(nullptr, nullptr, 0.25f);
  EXPECT_EQ(o->mfFadeAmount, 0.25f);  // held while raised
  Overlay::SetSystemCondition(0);
  Overlay::Update(nullptr, nullptr, 0.25f);
  // 0.25 from before the hold and 0.25 from this update; the time that passed during the hold is
  // not made up.
  EXPECT_EQ(o->mfFadeAmount, 0.5f);
}

// ---- Element lists ----

TEST_F(OverlayTest, AFullLayerAndABadLayerRefuseAndDeleteTheNewElement) {
  StartOverlay();
  for (int i = 0; i < Overlay::kLayerSize; ++i) ASSERT_NE(Overlay::AddElement(new TestElement(1, 0, 0, 1, 1, 3)), nullptr);
  // The overlay takes the element over with the call, so a refusal has to delete it: the test
  // keeps no pointer to do so. The live count below would be higher if one were left.
  EXPECT_EQ(Overlay::AddElement(new TestElement(1, 0, 0, 1, 1, 3)), nullptr);
  for (int layer : {-1, 8, 40000}) EXPECT_EQ(Overlay::AddElement(new TestElement(1, 0, 0, 1, 1, layer)), nullptr);
  EXPECT_EQ(TestElement::sLive, Overlay::kLayerSize);
  EXPECT_EQ(Overlay::mpOverlay->manLayerCount[3], Overlay::kLayerSize);
}

TEST_F(OverlayTest, RemovingAndMovingElementsKeepEveryListWhole) {
  StartOverlay();
  Overlay* o = Overlay::mpOverlay;
  auto* a = new TestElement(1, 0, 0, 1, 1, 0);
  auto* b = new TestElement(1, 0, 0, 1, 1, 0);
  auto* c = new TestElement(1, 0, 0, 1, 1, 0);
  for (TestElement* e : {a, b, c}) Overlay::AddElement(e);
  Overlay::RemoveElement(a);  // the last moves into its slot
  // Removing a turns the list a, b, c into c, b. The slots stay without gaps, but the order within
  // a layer is not kept.
  EXPECT_EQ(o->mapLayers[0][0], c);
  EXPECT_EQ(o->mapLayers[0][1], b);
  // An element in no layer is neither removed nor deleted.
  auto* loose = new TestElement(1, 0, 0, 1, 1, 0);
  Overlay::RemoveElement(loose);
  EXPECT_EQ(TestElement::sLive, 3);
  delete loose;
  // A move into a full layer is refused: the element stays where it was.
  for (int i = 0; i < Overlay::kLayerSize; ++i) Overlay::AddElement(new TestElement(1, 0, 0, 1, 1, 2));
  EXPECT_FALSE(Overlay::ChangeLayer(b, 2));
  // b is still counted next to c, so the full target layer has to be noticed before b leaves its
  // own.
  EXPECT_EQ(o->manLayerCount[0], 2);
  EXPECT_TRUE(Overlay::ChangeLayer(b, 4));
  EXPECT_EQ(o->manLayerCount[0], 1);
  EXPECT_EQ(o->mapLayers[4][0], b);
}

TEST_F(OverlayTest, TwoElementsDyingInOneUpdateAreBothRemoved) {
  StartOverlay();
  Overlay* o = Overlay::mpOverlay;
  TestElement* e[4];
  // The assignment inside the call keeps a pointer to each element, in the order of slots 0 to 3.
  for (auto*& x : e) Overlay::AddElement(x = new TestElement(1, 0, 0, 1, 1, 1));
  e[0]->mDie = 1;
  e[3]->mDie = 1;  // moved into slot 0 by the first removal, and looked at again
  Overlay::Update(nullptr, nullptr, 0.1f);
  // Going straight on to slot 1 after the first removal would have missed e[3], which had just
  // moved into slot 0. What is left is e[1] and e[2].
  EXPECT_EQ(o->manLayerCount[1], 2);
  EXPECT_EQ(TestElement::sLive, 2);
}

TEST_F(OverlayTest, PendingElementsArriveInTheirLayersWhenReady) {
  StartOverlay();
  Overlay* o = Overlay::mpOverlay;
  ASSERT_TRUE(Load("function ready(e) arrived = arrived + 1 end\n"
                   "function listen() arrived = 0 overlay:registertexturestrreadycb(ready) end\n"));
  // Has to run before an element is added: it zeroes the counter and registers the callback.
  Run("listen");
  auto* slow = new TestElement(1, 0, 0, 1, 1, 2);
  auto* quick = new TestElement(1, 0, 0, 1, 1, 2);
  slow->mReady = 0;
  ASSERT_TRUE(Overlay::AddPendingElement(slow));
  ASSERT_TRUE(Overlay::AddPendingElement(quick));
  // quick was ready, so it went to its layer and called back without waiting for an update. slow
  // alone keeps the preload unfinished.
  EXPECT_FALSE(Overlay::IsPreloadFinished());
  EXPECT_EQ(o->manLayerCount[2], 1);
  EXPECT_EQ(o->mnStreamed, 1);
  EXPECT_EQ(Number("arrived"), 1.0f);
  // Removing all elements leaves the pending one pending; it still arrives.
  Overlay::RemoveAllElements();
  EXPECT_EQ(o->mnStreamed, 0);
  EXPECT_EQ(o->mnPending, 1);
  slow->mReady = 1;
  Overlay::Update(nullptr, nullptr, 0);
  // The layer was emptied in between, so the late element gets slot 0.
  EXPECT_EQ(o->mapLayers[2][0], slow);
  EXPECT_EQ(Number("arrived"), 2.0f);
  EXPECT_TRUE(Overlay::IsPreloadFinished());
}

// A button that reports back to its test: it counts its updates and keeps the input it was given
// for player 2. The count of deletions lies in the test, because the button itself is gone by the
// time it is read.
class CountingButton : public ButtonElement {
 public:
  explicit CountingButton(int* deleted) : ButtonElement(0, 0, 10, 10, 0, 0, 0), mDeleted(deleted) {}
  ~CountingButton() override { ++*mDeleted; }
  void Update(const ButtonPointer (&pointers)[2], float) override {
    ++mUpdates;
    mSecondPointer = pointers[1].in;
  }
  int* mDeleted;
  int mUpdates = 0;
  const Input* mSecondPointer = nullptr;
};

// Buttons update while either player's cursor is on, with the pointers of
// the players whose cursors are on.
TEST_F(OverlayTest, ButtonsUpdateOnlyWhileACursorIsOnAndAreBounded) {
  StartOverlay();
  int deleted = 0;
  auto* button = new CountingButton(&deleted);
  ASSERT_TRUE(Overlay::AddButtonElement(button));
  // Starts at 1 because the button added above already takes one of the kMaxButtons places.
  for (int i = 1; i < Overlay::kMaxButtons; ++i) ASSERT_TRUE(Overlay::AddButtonElement(new CountingButton(&deleted)));
  EXPECT_FALSE(Overlay::AddButtonElement(new CountingButton(&deleted)));
  // The refused button is deleted by the overlay, as an element refused by a full layer is.
  EXPECT_EQ(deleted, 1);
  Overlay::Update(nullptr, nullptr, 0.1f);
  EXPECT_EQ(button->mUpdates, 0);
  Overlay::SetCursorEnable(0, 1, 0);
  Input second{};
  Overlay::Update(nullptr, &second, 0.1f);
  EXPECT_EQ(button->mUpdates, 1);
  EXPECT_EQ(button->mSecondPointer, nullptr) << "player 2's cursor is off";
  // The cursors change places: player 1's goes off and player 2's comes on, so the next update has
  // to pass the second input along.
  Overlay::SetCursorEnable(0, 0, 0);
  Overlay::SetCursorEnable(1, 1, 0);
  Overlay::Update(nullptr, &second, 0.1f);
  EXPECT_EQ(button->mUpdates, 2);
  EXPECT_EQ(button->mSecondPointer, &second);
  Overlay::SetCursorEnable(1, 0, 0);
  Overlay::RemoveAllElements();
  // The one refused earlier and the kMaxButtons that were held: RemoveAllElements deletes buttons
  // as well as elements.
  EXPECT_EQ(deleted, 1 + Overlay::kMaxButtons);
}

// ---- Fades ----

TEST_F(OverlayTest, ScriptFadesCompleteOnceWithTheirCallbacks) {
  StartOverlay();
  Overlay* o = Overlay::mpOverlay;
  ASSERT_TRUE(Load("function outdone() outs = outs + 1 end\n"
                   "function indone() ins = ins + 1 end\n"
                   "function fadeout(t, hold) outs = 0 overlay:fadeout(t, outdone, hold) end\n"
                   "function fadein(t) ins = 0 overlay:fadein(t, indone) end\n"
                   "function again() overlay:fadeout(5) end\n"));
  // Call takes its arguments from the bottom of the VM stack, so they are written there first: a
  // time of 1 and a hold of 0.5.
  VM::mpStack[0].type = VM::TYPE_NUMBER;
  VM::SetNumber(&VM::mpStack[0], 1.0f);
  VM::SetNumber(&VM::mpStack[1], 0.5f);
  DScriptMgr::Call(Id("fadeout"), 2, -1);
  // The rate is one over the time: 1 / 1 = 1.
  EXPECT_EQ(o->mfFadeRate, 1.0f);
  Run("again");  // refused while a fade runs
  // Had the second fade been taken, its time of 5 would have made the rate 0.2.
  EXPECT_EQ(o->mfFadeRate, 1.0f);
  Overlay::Update(nullptr, nullptr, 0.6f);
  Overlay::Update(nullptr, nullptr, 0.6f);  // covered; hold 0.5 - 0.6 is over
  // Two steps of 0.6 would make 1.2; the amount stops at full cover.
  EXPECT_EQ(o->mfFadeAmount, 1.0f);
  EXPECT_EQ(Number("outs"), 1.0f);
  Overlay::Update(nullptr, nullptr, 0.6f);
  // The fade is over, so a further update must not call back again.
  EXPECT_EQ(Number("outs"), 1.0f);
  // A fade-in from 0 completes in its first step; from cover it takes its time.
  VM::SetNumber(&VM::mpStack[0], 0.5f);
  DScriptMgr::Call(Id("fadein"), 1, -1);
  Overlay::Update(nullptr, nullptr, 0.25f);
  // A time of 0.5 gives a rate of 2, so 0.25 seconds take 0.5 off the full cover. The next 0.3
  // seconds would lead to -0.1, and the amount stops at 0.
  EXPECT_EQ(o->mfFadeAmount, 0.5f);
  Overlay::Update(nullptr, nullptr, 0.3f);
  EXPECT_EQ(o->mfFadeAmount, 0.0f);
  EXPECT_EQ(Number("ins"), 1.0f);
  // The callback is let go once it has been called, so a later fade cannot set it off again.
  EXPECT_EQ(o->mpFadeInCB, nullptr);
}

TEST_F(OverlayTest, FadeOutArgumentsChooseCallbackHoldAndColour) {
  StartOverlay();
  Overlay* o = Overlay::mpOverlay;
  ASSERT_TRUE(Load("function f() end\n"
                   "function a() overlay:fadeout(2, 3) end\n"
                   "function b() overlay:fadeout(2, 0.5, 0.25, 1) end\n"
                   "function c() overlay:fadeout(2, f, 0.5, 0.25, 1) end\n"
                   "function d() overlay:fadeout(2, 0.5, 0.25, 1, 4) end\n"
                   "function z() overlay:fadeout(0) end\n"));
  // What follows the time is told apart by number and type. One number is the hold, three numbers
  // are the colour, a function in front of them is the callback, and a number behind the colour is
  // the hold.
  struct Case {
    const char* fn;
    float hold, r, g, b;
    bool callback;
  };
  for (const Case& c : {Case{"a", 3, 0, 0, 0, false}, Case{"b", 0, 0.5f, 0.25f, 1, false},
                        Case{"c", 0, 0.5f, 0.25f, 1, true}, Case{"d", 4, 0.5f, 0.25f, 1, false}}) {
    // A running fade would refuse the next one, so it is ended by hand. The hold is cleared
    // because b and c name none, and the 3 from a would still be there.
    o->mbFading = 0;
    o->mfFadeHold = 0;
    Run(c.fn);
    // The time is 2 in each form, so the rate is 1 / 2.
    EXPECT_EQ(o->mfFadeRate, 0.5f) << c.fn;
    EXPECT_EQ(o->mfFadeHold, c.hold) << c.fn;
    EXPECT_EQ(o->mfFadeRed, c.r) << c.fn;
    EXPECT_EQ(o->mfFadeGreen, c.g) << c.fn;
    EXPECT_EQ(o->mfFadeBlue, c.b) << c.fn;
    // d comes right after c, so it also shows that a fade without a function drops the callback of
    // the one before.
    EXPECT_EQ(o->mpFadeOutCB != nullptr, c.callback) << c.fn;
  }
  // No time: covered at the next step, not a division by zero.
  o->mbFading = 0;
  o->mfFadeAmount = 0;
  o->mfFadeHold = 0;
  Run("z");
  Overlay::Update(nullptr, nullptr, 1.0f / 60);
  EXPECT_EQ(o->mfFadeAmount, 1.0f);
  // With no hold to wait for, the fade ends in the same step that covers the screen.
  EXPECT_EQ(o->mbFading, 0);
}

TEST_F(OverlayTest, EffectStrengthsGlideToTheirDestination) {
  StartOverlay();
  ASSERT_TRUE(Load("function go() overlay:setblureffect(4, 2) overlay:setmonoeffect(3, 0)"
                   " overlay:setmonoeffectcolor(255, 0, 51) end\n"));
  Run("go");
  EffectDesc* blur = Overlay::FindEffect("blur");
  EffectDesc* mono = Overlay::FindEffect("mono");
  ASSERT_NE(blur, nullptr);
  EXPECT_EQ(blur->strengthdelta.get(), 2.0f);
  // A second argument of 0 sets the strength at once, without an update.
  EXPECT_EQ(mono->strength.get(), 3.0f);
  // Scripts give colours from 0 to 255, the record holds fractions: 51 / 255 = 0.2.
  EXPECT_FLOAT_EQ(mono->b.get(), 0.2f);
  // At 2 a second, three updates of one second could add 6, more than the way to 4 needs, so the
  // strength has to be stopped there.
  for (int i = 0; i < 3; ++i) Overlay::Update(nullptr, nullptr, 1.0f);
  EXPECT_EQ(blur->strength.get(), 4.0f);  // stops at the destination
  Overlay::ClearFrameBufferEffects();
  EXPECT_EQ(blur->strength.get(), 0.0f);
  EXPECT_EQ(blur->type.get(), 2);  // the type stays
}

// The effect records are descriptors: replaced by newer ones of their names,
// or flushed with their group, they are let go and the overlay works with
// what there is now (nothing of the old ones is read again).
TEST_F(OverlayTest, EffectRecordsThatLeaveTheDescriptorsAreLetGo) {
  StartOverlay();
  Overlay* o = Overlay::mpOverlay;
  ASSERT_EQ(o->mnEffectRecords, 7);
  std::string text = "<descriptors>\n";
  // Makes a new record for each name in the overlay's list, so that all seven old ones are
  // replaced.
  for (const char* name : apzEffectNameList) {
    text += std::string("<effect name=\"") + name + "\"><type type=\"" + name + "\"/></effect>\n";
  }
  text += "</descriptors>\n";
  std::vector<char> buffer(text.begin(), text.end());
  // The 2 is the group that Flush names below, which takes these records out again.
  ASSERT_EQ(DescMgr::AddXML(buffer.data(), static_cast<int>(buffer.size()), 2, "effects.ddf"), 1);
  DescMgr::Fixup();
  ASSERT_TRUE(Load("function go() overlay:setblureffect(4, 2) end\n"));
  Run("go");
  Overlay::Update(nullptr, nullptr, 1.0f);
  Overlay::ClearFrameBufferEffects();
  EXPECT_EQ(o->mnEffectRecords, 7);
  for (const char* name : apzEffectNameList) {
    const EffectDesc* now = Overlay::FindEffect(name);
    ASSERT_NE(now, nullptr) << name;
    // The array has to hold the record that a search by name finds now, not the one it replaced.
    // Its place in the array does not matter.
    EXPECT_NE(std::find(std::begin(o->mapEffectRecords), std::end(o->mapEffectRecords), now),
              std::end(o->mapEffectRecords))
        << name;
  }
  DescMgr::Flush(2);
  Overlay::Update(nullptr, nullptr, 1.0f);
  Overlay::ClearFrameBufferEffects();
  // The flush leaves nothing to fall back on: the count drops to 0 and each pointer is cleared, so
  // the update and the clearing above had no old record to follow.
  EXPECT_EQ(o->mnEffectRecords, 0);
  for (const EffectDesc* record : o->mapEffectRecords) EXPECT_EQ(record, nullptr);
}

// The script switches the underwater effect; the overlay then advances it
// every update, and a switch that is not a Boolean is a script error.
TEST_F(OverlayTest, TheScriptSwitchesTheUnderwaterEffectAndTheOverlayAdvancesIt) {
  StartOverlay();
  ASSERT_TRUE(Load("function on() overlay:underwatereffect(true) end\n"
                   "function off() overlay:underwatereffect(false) end\n"
                   "function bad() overlay:underwatereffect(1) end\n"));
  Overlay* o = Overlay::mpOverlay;
  Run("on");
  ASSERT_NE(o->mpUnderwaterEffect, nullptr);
  EXPECT_EQ(o->mpUnderwaterEffect, UnderwaterEffect::Get());
  Run("on");
  EXPECT_EQ(o->mpUnderwaterEffect, UnderwaterEffect::Get()) << "one effect";
  Overlay::Update(nullptr, nullptr, 0.25f);
  Overlay::Update(nullptr, nullptr, 0.25f);
  // Two updates of 0.25 seconds make 0.5: the second "on" neither restarted the effect nor made it
  // run twice as fast.
  EXPECT_EQ(o->mpUnderwaterEffect->Time(), 0.5f);
  Run("bad");
  // The 1 is a number, so the call is refused and the effect stays as it was, which is on.
  EXPECT_NE(o->mpUnderwaterEffect, nullptr);
  Run("off");
  EXPECT_EQ(o->mpUnderwaterEffect, nullptr);
  EXPECT_EQ(UnderwaterEffect::Get(), nullptr);
  Run("on");  // left on: the overlay's end takes it
}

// Records of another type named "mono" and "gel" (smaller than an effect
// record) are not effects: nothing is written into them or past them.
TEST_F(OverlayTest, ColourSettersSkipAMissingRecord) {
  // There is no effect record here at all, and gamma ramps carry two of the names, so a search
  // that went by name alone would come back with a record of the wrong type.
  std::string text =
      "<descriptors><overlay name=\"overlay\"></overlay>\n"
      "<gammaramp name=\"gel\"><params gamma=\"0.75\" blue=\"0.5\"/></gammaramp>\n"
      "<gammaramp name=\"mono\"><params blue=\"0.5\"/></gammaramp></descriptors>\n";
  std::vector<char> buffer(text.begin(), text.end());
  ASSERT_EQ(DescMgr::AddXML(buffer.data(), static_cast<int>(buffer.size()), 1, "overlay.ddf"), 1);
  const auto* gel = static_cast<const GammaRampDesc*>(DescMgr::FindName("gel", static_cast<int>(kGammaRampDescTypeId)));
  const auto* mono = static_cast<const GammaRampDesc*>(DescMgr::FindName("mono", static_cast<int>(kGammaRampDescTypeId)));
  ASSERT_NE(gel, nullptr);
  ASSERT_NE(mono, nullptr);
  // Checked before the setters run, so that the same values further down mean "left alone" and not
  // "never loaded".
  ASSERT_EQ(gel->blue.get(), 0.5f);
  Overlay::Create(nullptr);
  ASSERT_TRUE(Load("function go() overlay:setmonoeffectcolor(1, 2, 3) overlay:setgeleffectcolor(1, 2, 3, 4, 5, 6)"
                   " overlay:setgeleffect(1, 0) done = true end\n"));
  Run("go");
  // done is set in the last statement, so all three setters have returned to the script.
  EXPECT_TRUE(True("done"));
  EXPECT_EQ(gel->gamma.get(), 0.75f);
  EXPECT_EQ(gel->blue.get(), 0.5f);
  EXPECT_EQ(mono->blue.get(), 0.5f);
}

// ---- Menus ----

TEST_F(OverlayTest, ARunUserMenuRunsItsTopFunctionUntilTheStackEmpties) {
  StartOverlay();
  Overlay* o = Overlay::mpOverlay;
  ASSERT_TRUE(Load("function bottom(pad, dt) bottoms = bottoms + 1 end\n"
                   "function top(pad, dt) tops = tops + 1 time = dt if tops == 2 then overlay:popfunction() end end\n"
                   "function open() bottoms = 0 tops = 0 overlay:pushfunction(bottom) overlay:pushfunction(top) end\n"
                   "function start() overlay:runuser(open, true, false) paused = overlay:ispaused() end\n"
                   "function nine() for i = 1, 9 do overlay:pushfunction(bottom) end end\n"
                   "function close() overlay:clearfunctions() overlay:popfunction() end\n"));
  // runuser calls open at once, without waiting for an update. open zeroes the counters and pushes
  // bottom, then top, and the line after it already finds the game paused.
  Run("start");
  EXPECT_EQ(o->mnState, Overlay::STATE_MENU);
  EXPECT_TRUE(True("paused"));
  EXPECT_EQ(o->mbPauseSound, 0);
  Run("start");  // a menu is open: nothing more is called
  // Had open been called a second time, there would be four functions on the stack.
  EXPECT_EQ(o->mnFunctions, 2);
  // top runs in the first two updates and pops itself in the second; bottom, now on top, runs in
  // the third and fourth.
  for (int i = 0; i < 4; ++i) Overlay::Update(nullptr, nullptr, 0.125f);
  EXPECT_EQ(Number("tops"), 2.0f);
  EXPECT_EQ(Number("bottoms"), 2.0f);
  EXPECT_EQ(Number("time"), 0.125f);
  // A ninth function is refused; clearing, then popping an empty stack, is safe.
  Run("nine");
  // bottom is still on the stack, so the nine pushes start from one entry, and those that go past
  // kMaxFunctions are dropped.
  EXPECT_EQ(o->mnFunctions, Overlay::kMaxFunctions);
  Run("close");
  EXPECT_EQ(o->mnFunctions, 0);
  Overlay::Update(nullptr, nullptr, 0.1f);  // empty stack: the menu closes
  Overlay::Update(nullptr, nullptr, 0.1f);
  EXPECT_EQ(o->mnState, Overlay::STATE_NORMAL);
  EXPECT_EQ(o->mbPauseGame, 0);
}

TEST_F(OverlayTest, RunUserRefusesAWrongArgumentCountAndABadPlayer) {
  StartOverlay();
  Overlay* o = Overlay::mpOverlay;
  ASSERT_TRUE(Load("function open() opened = true end\n"
                   "function many() overlay:runuser(open, true, true, 1, 5) end\n"
                   "function bad() overlay:runuser(open, true, true, 7) end\n"));
  Run("many");
  EXPECT_EQ(o->mnState, Overlay::STATE_NORMAL);
  // Five arguments after the table are one too many: the call is refused before open is run or the
  // state changes.
  EXPECT_FALSE(True("opened"));
  Run("bad");
  // A player out of range does not stop the menu. It opens for player 0 instead.
  EXPECT_EQ(o->mnState, Overlay::STATE_MENU);
  EXPECT_EQ(o->mnMenuPlayer, 0);
}

// ---- Game lock ----

class GameLockTest : public OverlayFixture {
 protected:
  // The lock check starts out saying no, so that a test decides when a lock may go on. The stream
  // memory is made without city pools; a test that wants memory to lend calls CityMemory.
  void SetUp() override {
    OverlayFixture::SetUp();
    sCheck = 0;
    static const StreamMgr::DataTypeInfo kInfo[STREAM_NUM_DATA_TYPES] = {
        {64, 36}, {64, 40}, {64, 104}, {64, 36}, {64, 40}, {64, 36}, {64, 64}, {64, 36}};
    StreamMgr::Create(4096, 3072, kInfo);
    ASSERT_NE(StreamMgr::GetMemory(), nullptr);
  }
  // The overlay goes first: if a test stops in the middle of a lock, it may still hold a heap that
  // lies in the stream memory.
  void TearDown() override {
    Overlay::Destroy();
    StreamMgr::Destroy();
    OverlayFixture::TearDown();
  }
  // Adds one size class, so that there is city memory to lend. Needs the stream memory from SetUp,
  // and has to come before the lock is asked for; without it the lock is refused, which
  // ARefusedCityMemoryLockIsReportedAndEndsTheLock relies on.
  static void CityMemory() {
    GridSizeClassRow row{};
    row.elementSize = 1024;
    row.count = 8;
    StreamMgr::GetMemory()->InitMemPools(&row, 1, 1);
    ASSERT_GT(StreamMgr::GetMemory()->GetPoolBlockSize(), 0u);
  }
  // The script counts its own progress. run pushes work, work pops itself in its third frame, and
  // done marks the end. lock zeroes the counters before it makes the request.
  static constexpr const char* kLockScript =
      "function work(pad, dt) frames = frames + 1 if frames == 3 then overlay:popfunction() end end\n"
      "function run(pad, dt) runs = runs + 1 overlay:pushfunction(work) end\n"
      "function done() dones = dones + 1 end\n"
      "function lock(bytes) runs = 0 frames = 0 dones = 0 overlay:entergamelock(run, done, bytes, false, 0) end\n";
  // The size is a float because script numbers are, which also lets a test pass a negative one.
  static void Lock(float bytes) {
    VM::SetNumber(&VM::mpStack[0], bytes);
    DScriptMgr::Call(Id("lock"), 1, -1);
  }
};

// A size no unsigned number holds is 0, not the bits of a cast.
TEST_F(GameLockTest, ANegativeSizeIsNoSize) {
  StartOverlay(LockCheck);
  ASSERT_TRUE(Load(kLockScript));
  Lock(-4096);
  EXPECT_EQ(Overlay::mpOverlay->mnLockMemory, 0u);
}

TEST_F(GameLockTest, LendsCityMemoryRunsTheScriptAndResumesStreaming) {
  CityMemory();
  StartOverlay(LockCheck);
  Overlay* o = Overlay::mpOverlay;
  ASSERT_TRUE(Load(kLockScript));
  Lock(65536);
  EXPECT_EQ(o->mnState, Overlay::STATE_NORMAL);  // requested for the next update
  for (int i = 0; i < 3; ++i) Overlay::Update(nullptr, nullptr, 0.1f);
  EXPECT_EQ(o->mnState, Overlay::STATE_GAME_LOCK);
  // The game is already paused while the check still says no: the stop comes first, the lending
  // later.
  EXPECT_TRUE(Overlay::IsPaused());
  EXPECT_EQ(o->mnLockCheckFailures, 3);  // the check said no every frame
  sCheck = 1;
  bool sawHeap = false;
  for (int i = 0; i < 12 && o->mnGameLockStep < 5; ++i) {
    Overlay::Update(nullptr, nullptr, 0.1f);
    // The heap is there for only a part of the lock, so it is looked for after each update and not
    // once at the end.
    if (o->mpLockHeap != nullptr) {
      sawHeap = true;
      EXPECT_TRUE(StreamMgr::GetMemory()->IsLocked());
    }
  }
  EXPECT_TRUE(sawHeap);
  EXPECT_EQ(Number("runs"), 1.0f);
  EXPECT_EQ(Number("frames"), 3.0f);
  // Giving the memory back and going on with streaming takes further updates. The limit of 40
  // keeps a lock that never ends from hanging the test.
  for (int i = 0; i < 40 && o->mnState == Overlay::STATE_GAME_LOCK; ++i) Overlay::Update(nullptr, nullptr, 0.1f);
  EXPECT_EQ(o->mnState, Overlay::STATE_NORMAL);
  EXPECT_FALSE(StreamMgr::GetMemory()->IsLocked());
  EXPECT_EQ(StreamMgr::GetMemory()->GetStreamIntoLockedMemory(), 1);
  EXPECT_EQ(Number("dones"), 1.0f);
  EXPECT_EQ(o->mpLockDoneFn, nullptr);
}

TEST_F(GameLockTest, ARefusedCityMemoryLockIsReportedAndEndsTheLock) {
  // No city pools: nothing can be lent.
  StartOverlay(LockCheck);
  Overlay* o = Overlay::mpOverlay;
  sCheck = 1;
  ASSERT_TRUE(Load(kLockScript));
  Lock(65536);
  for (int i = 0; i < 6; ++i) Overlay::Update(nullptr, nullptr, 0.1f);
  EXPECT_EQ(o->mnState, Overlay::STATE_NORMAL);
  EXPECT_EQ(o->mnGameLockStep, 0);
  EXPECT_EQ(o->mpLockHeap, nullptr);
  // Without memory the run function is not called, but the done function is, so a script that
  // waits for the end of the lock can go on.
  EXPECT_EQ(Number("runs"), 0.0f);
  EXPECT_EQ(Number("dones"), 1.0f);
}

TEST_F(GameLockTest, StoredLockFunctionsOutliveTheScriptsReferences) {
  CityMemory();
  StartOverlay(LockCheck);
  sCheck = 1;
  // The functions are made, handed over and forgotten by the script.
  ASSERT_TRUE(Load(kLockScript));
  // tmprun and tmpdone are set to nil right after the request, so from then on only the overlay's
  // own hold on them keeps the functions alive.
  ASSERT_TRUE(Load("function tmprun(pad, dt) runs = runs + 1 end\n"
                   "function tmpdone() dones = dones + 1 end\n"
                   "function lockanon() runs = 0 dones = 0\n"
                   "  overlay:entergamelock(tmprun, tmpdone, 4096, false, 0) tmprun = nil tmpdone = nil end\n"));
  Run("lockanon");
  // Collects once before the lock begins and again after each update, so a function that the
  // overlay did not keep alive would be gone before its turn.
  VM::CollectGarbage();
  // The lock starts with the next update, so the state is still normal when the loop is entered; i
  // < 2 carries it past that point.
  for (int i = 0; i < 60 && (Overlay::mpOverlay->mnState == Overlay::STATE_GAME_LOCK || i < 2); ++i) {
    Overlay::Update(nullptr, nullptr, 0.1f);
    VM::CollectGarbage();
  }
  // tmprun pushes no function, so after its one call there is nothing left to run and the lock
  // ends.
  EXPECT_EQ(Number("runs"), 1.0f);
  EXPECT_EQ(Number("dones"), 1.0f);
}

// ---- A whole scripted sequence ----

// overlay:addtestelement(x, y, w, h, layer): a test element in screen
// fractions, registered the way other subsystems add overlay functions.
void DAddTestElement(int nArgs, int retSlot) {
  // An argument that was not passed reads as 0, and the stack is not looked at beyond nArgs.
  auto arg = [&](int i) { return i < nArgs ? VM::mpStack[i].GetNumber() : 0.0f; };
  // Argument 0 is the overlay table itself, since the script calls with a colon, so x is argument
  // 1. Positions are fractions of 640 by 480: 0.1 and 0.1 become 64 and 48.
  auto* e = new TestElement(1, 640 * arg(1), 480 * arg(2), 640 * arg(3), 480 * arg(4), static_cast<int>(arg(5)));
  VM::VMObject* table = Overlay::AddElement(e);
  // A null table means that the element was refused and has been deleted, so e must not be used
  // any more. A negative retSlot must not be used as an index into maFullStack.
  if (table == nullptr || retSlot < 0) {
    VM::ReturnNil(retSlot);
    return;
  }
  VM::SetTable(&VM::maFullStack[retSlot], table);
}

// Each stage starts the next one from its own callback: the second menu page closes the menu and
// fades out, the end of that fade asks for the lock, the end of the lock fades in, and the end of
// that reloads the profiles. seq goes up by one at each stage, so the stored values 1 to 4 prove
// the order and not only that each stage was reached.
constexpr char kScenario[] = R"(
function menupage(pad, dt)
  pages = pages + 1
  if pages == 2 then
    seq = seq + 1 menuclosed = seq
    overlay:popfunction()
    overlay:fadeout(0.5, fadedout)
  end
end
function menu() overlay:pushfunction(menupage) end
function fadedout()
  seq = seq + 1 fadeddown = seq
  overlay:entergamelock(lockrun, lockdone, 65536, false, 0)
end
function lockwork(pad, dt)
  lockframes = lockframes + 1
  if lockframes == 2 then overlay:clearfunctions() end
end
function lockrun(pad, dt) overlay:pushfunction(lockwork) end
function lockdone()
  seq = seq + 1 locked = seq
  overlay:fadein(0.5, fadedin)
end
function fadedin()
  seq = seq + 1 fadedup = seq
  overlay:reloadprofiles()
end
function start()
  seq = 0 pages = 0 lockframes = 0
  low = overlay:addtestelement(0.1, 0.1, 0.3, 0.3, 0)
  high = overlay:addtestelement(0.2, 0.2, 0.3, 0.3, 3)
  high:setlayer(2)
  overlay:runuser(menu)
end
)";

TEST_F(GameLockTest, AScriptedMenuFadeGameLockAndProfileReloadRunInTurn) {
  CityMemory();
  // Has to come before StartOverlay, which takes the waiting registrations over into the script
  // table. The 6 matches the arguments 0 to 5 that DAddTestElement reads.
  DeferredOverlayRegisterDFun::Instance().RegisterDFun("addtestelement", "overlay_addtestelement", 6,
                                                       DAddTestElement, nullptr);
  StartOverlay(LockCheck);
  sCheck = 1;
  Overlay* o = Overlay::mpOverlay;
  ASSERT_TRUE(Load(kScenario));
  Run("start");
  EXPECT_EQ(o->mnState, Overlay::STATE_MENU);
  EXPECT_EQ(o->manLayerCount[0], 1);
  EXPECT_EQ(o->manLayerCount[2], 1);
  // high was added to layer 3, and setlayer moved it to 2 without leaving an entry behind.
  EXPECT_EQ(o->manLayerCount[3], 0);
  bool lent = false, profile = false;
  // A fixed number of updates and not a wait for STATE_NORMAL, which can also be seen between two
  // stages. The heap and the profile state last for only some of the frames, so both are
  // remembered once seen.
  for (int frame = 0; frame < 200; ++frame) {
    Overlay::Update(nullptr, nullptr, 0.1f);
    lent = lent || o->mpLockHeap != nullptr;
    profile = profile || o->mnState == Overlay::STATE_PROFILE;
  }
  EXPECT_EQ(Number("pages"), 2.0f);
  // lockwork clears the function stack in its second frame, and that ends the scripted part of the
  // lock.
  EXPECT_EQ(Number("lockframes"), 2.0f);
  EXPECT_EQ(Number("menuclosed"), 1.0f);
  EXPECT_EQ(Number("fadeddown"), 2.0f);
  EXPECT_EQ(Number("locked"), 3.0f);
  EXPECT_EQ(Number("fadedup"), 4.0f);
  EXPECT_TRUE(lent);
  EXPECT_TRUE(profile);
  EXPECT_EQ(o->mnState, Overlay::STATE_NORMAL);
  EXPECT_EQ(o->mfFadeAmount, 0.0f);
  EXPECT_FALSE(StreamMgr::GetMemory()->IsLocked());
}

// ---- Profile reload ----

int sLoadingStatus = 0, sNewGameStatus = 0, sGlobalLoads = 0, sCancels = 0;

TEST_F(OverlayTest, AProfileReloadWaitsForItsStatusThenReturnsToTheStateBefore) {
  StartOverlay();
  Overlay* o = Overlay::mpOverlay;
  OverlayGameHooks hooks = Overlay_GetGameHooks();
  // Kept to be put back at the end, or later tests would run with the hooks of this one.
  const OverlayGameHooks saved = hooks;
  hooks.mcStatusLoading = [] { return sLoadingStatus; };
  hooks.mcStatusNewGame = [] { return sNewGameStatus; };
  // Answers with the new count, which is 1 for the first load and so never 0.
  hooks.mcLoadGlobal = [](int) { return ++sGlobalLoads; };
  hooks.cancelGlobal = [] { ++sCancels; };
  Overlay_SetGameHooks(hooks);
  ASSERT_TRUE(Load("function reload() overlay:reloadprofiles() end\n"
                   "function reloadloading() overlay:reloadprofiles(0x576038B4) end\n"));
  // The argument decides which status is waited for: without one it is mcStatusNewGame, with the
  // number in reloadloading it is mcStatusLoading. The other status stays 0, so a wait for the
  // wrong one would not end.
  struct Case {
    const char* fn;
    int* status;
  };
  for (const Case c : {Case{"reload", &sNewGameStatus}, Case{"reloadloading", &sLoadingStatus}}) {
    sLoadingStatus = sNewGameStatus = sGlobalLoads = sCancels = 0;
    Run(c.fn);
    EXPECT_EQ(o->mnState, Overlay::STATE_PROFILE) << c.fn;
    // As long as the status is 0, updates do not move the reload past step 0.
    for (int i = 0; i < 3; ++i) Overlay::Update(nullptr, nullptr, 0.1f);
    EXPECT_EQ(o->mnProfileStep, 0) << c.fn;
    *c.status = 1;
    for (int i = 0; i < 4; ++i) Overlay::Update(nullptr, nullptr, 0.1f);
    EXPECT_EQ(o->mnState, Overlay::STATE_NORMAL) << c.fn;
    // Four updates follow the change of status, yet there is one load and one cancel: no step is
    // repeated while the reload finishes.
    EXPECT_EQ(sGlobalLoads, 1) << c.fn;
    EXPECT_EQ(sCancels, 1) << c.fn;
  }
  Overlay_SetGameHooks(saved);
}

// ---- Switches ----

TEST_F(OverlayTest, SwitchesOfTheScriptTable) {
  StartOverlay();
  Overlay* o = Overlay::mpOverlay;
  ASSERT_TRUE(Load("function go()\n"
                   "  overlay:enableuserbit(3) overlay:enableuserbit(40) overlay:enableuserbit(5)"
                   "  overlay:enableuserbit(5, false)\n"
                   "  three = overlay:isuserbitset(3) five = overlay:isuserbitset(5)\n"
                   "  overlay:enabledarkenframe()\n"
                   "  overlay:setcursorenable(2, true) overlay:setcursorenable(9)\n"
                   "  overlay:setsystemcondition(true) overlay:setsystemcondition(false) overlay:setsystemcondition(false)\n"
                   "end\n"));
  Run("go");
  // Bit 5 was set and cleared again. Bit 40 left no mark, and in particular not on bit 8, where a
  // shift taken modulo 32 would have put it.
  EXPECT_EQ(o->mvUserBits, 1u << 3);
  EXPECT_TRUE(True("three"));
  EXPECT_FALSE(True("five"));
  EXPECT_EQ(o->mbDarkenFrame, 1);
  // enabledarkenframe was called without an alpha, so this is the default.
  EXPECT_EQ(o->mfDarkenAlpha, 0.5f);
  // Scripts count players from 1, so player 2 is index 1. The call for player 9 changes neither
  // entry.
  EXPECT_EQ(o->mabCursorOn[1], 1);
  EXPECT_EQ(o->mabCursorOn[0], 0);
  // Raised once and lowered twice: the script's way in stops at 0 as the native one does.
  EXPECT_EQ(o->mnSystemCondition, 0);
}

TEST_F(OverlayTest, TheCursorFollowsThePointerAndFadesOffScreen) {
  StartOverlay();
  Overlay* o = Overlay::mpOverlay;
  Input pad{};
  pad.pointerValid = 1;
  pad.pointerX = 0.5f;
  pad.pointerY = 0.5f;
  Overlay::SetCursorEnable(0, 1, 0);
  // Starts halfway, so that a rise can be seen before the alpha reaches its limit.
  o->mafCursorAlpha[0] = 0.5f;
  Overlay::Update(&pad, nullptr, 0.25f);
  // The values fit a pointer that runs from -1 to 1 with y upwards, on a screen of 640 by 480 with
  // y downwards: (0.5 + 1) / 2 * 640 = 480 and (1 - 0.5) / 2 * 480 = 120.
  EXPECT_EQ(o->mafPointerX[0], 480.0f);
  EXPECT_EQ(o->mafPointerY[0], 120.0f);
  EXPECT_EQ(o->mafCursorAlpha[0], 0.75f);
  pad.pointerValid = 0;
  for (int i = 0; i < 4; ++i) Overlay::Update(&pad, nullptr, 0.25f);
  // The four updates give a full second for a fall of 0.75, and the alpha ends at 0 and not below
  // it.
  EXPECT_EQ(o->mafCursorAlpha[0], 0.0f);
  // No input for player 2: unknown position, alpha left alone.
  EXPECT_EQ(o->mafPointerX[1], -1.0f);
  EXPECT_EQ(o->mafCursorAlpha[1], 1.0f);
}

TEST_F(OverlayTest, TheIrisClosesOpensFromTheSameCoverageAndCallsBackOnce) {
  StartOverlay();
  OverlayIris& iris = Overlay::mpOverlay->mIris;
  ASSERT_TRUE(Load("function closed() closes = closes + 1 end\n"
                   "function opened() opens = opens + 1 end\n"
                   "function close() closes = 0 overlay:irisclose(2, 'iris', closed) end\n"
                   "function open() opens = 0 overlay:irisopen(2, 'iris', opened) end\n"
                   "function again() overlay:irisclose(9, 'other') end\n"
                   "function instant() overlay:irisclose(0, 'iris') end\n"));
  Run("close");
  EXPECT_EQ(iris.state, OverlayIris::CLOSING);
  EXPECT_EQ(iris.texture, Id("iris"));
  Overlay::Update(nullptr, nullptr, 0.1f);
  const float progress = iris.progress;
  EXPECT_GT(progress, 0.0f);
  Run("again");  // closing already: nothing changes
  // The rate is one over the duration, here 1 / 2. The refused call would have made it 1 / 9 and
  // changed the texture to 'other'.
  EXPECT_EQ(iris.rate, 0.5f);
  EXPECT_EQ(iris.texture, Id("iris"));
  // Opening midway continues from the same coverage; the close's callback
  // is queued, not lost.
  Run("open");
  EXPECT_EQ(iris.state, OverlayIris::OPENING);
  // Progress counts along the move that is running, so turning round takes what is left of 1: a
  // close that is 0.05 along becomes an opening that is 0.95 along. Starting the opening from 0
  // would make the picture jump.
  EXPECT_FLOAT_EQ(iris.progress, 1.0f - progress);
  DScriptMgr::ExecuteDelayedCalls();
  EXPECT_EQ(Number("closes"), 1.0f);
  // A whole opening takes 2 seconds, which is 20 of these updates, so 40 is more than enough.
  for (int i = 0; i < 40 && iris.state != OverlayIris::IDLE; ++i) Overlay::Update(nullptr, nullptr, 0.1f);
  EXPECT_EQ(iris.state, OverlayIris::IDLE);
  DScriptMgr::ExecuteDelayedCalls();
  EXPECT_EQ(Number("opens"), 1.0f);
  // No duration: closed at the next update.
  Run("instant");
  // The step is 0 seconds, so a rate multiplied by the time would get nowhere: a duration of 0 has
  // to close the iris by itself.
  Overlay::Update(nullptr, nullptr, 0.0f);
  EXPECT_EQ(iris.state, OverlayIris::CLOSED);
}

// Fills registrations; the test looks only for the entry in the script table and does not call it.
void Nop(int, int) {}

TEST_F(OverlayTest, DeferredRegistrationsWaitForTheOverlayAndAreBounded) {
  auto& registrar = DeferredOverlayRegisterDFun::Instance();
  // The same name is taken each time, so the limit is on entries and not on different names.
  for (int i = 0; i < DeferredOverlayRegisterDFun::kMaxEntries; ++i)
    EXPECT_TRUE(registrar.RegisterDFun("addframe", "overlay_addframe", 2, Nop, nullptr));
  EXPECT_FALSE(registrar.RegisterDFun("addframe", "overlay_addframe", 2, Nop, nullptr));
  StartOverlay();
  // Starting the overlay empties the registrar. Instance is shared between tests, so entries left
  // here would use up places in the next one.
  EXPECT_EQ(registrar.Count(), 0);
  ASSERT_TRUE(Load("function has() found = overlay.addframe ~= nil end\n"));
  Run("has");
  EXPECT_TRUE(True("found"));
}

}  // namespace
