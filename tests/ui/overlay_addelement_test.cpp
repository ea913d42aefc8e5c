// The element-adding functions of the "overlay" table as scripts call them:
// screen fractions become pixels, each element lands in its layer or list
// with its script table returned, the variable argument lists of addtext and
// addbutton; and the text, texture and button elements they make.
#include <cstring>
#include <limits>
#include <string>

#include "core/input.h"
#include "entity/archetypes.h"
#include "entity/componentcontainer.h"
#include "entity/componentcontainermgr.h"
#include "entity/componentfactory.h"
#include "tests/render/quietlayer.h"
#include "tests/script/scripttest.h"
#include "tests/ui/overlayfixture.h"
#include "ui/barelement.h"
#include "ui/gltextmgr.h"
#include "ui/buttonelement.h"
#include "ui/minimapelement.h"
#include "ui/compcontainerelement.h"
#include "ui/printformat.h"
#include "ui/textelement.h"
#include "ui/textureelement.h"

namespace {

using AddElementTest = OverlayFixture;

TEST_F(AddElementTest, TexturesAndTextsLandInTheirLayersInPixels) {
  StartOverlay();
  Overlay* o = Overlay::mpOverlay;
  ASSERT_TRUE(Load("function go()\n"
                   "  t = overlay:addtexture('frame', 0.5, 0.25, 0.1, 0.2, 2, 0.75, true)\n"
                   "  t:settexturemode('tb') t:setcolor(1, 0.5, 0)\n"
                   "  a = overlay:addusertext(0.1, 0.2, 3, \"plain\", 0.5, 20, 'align_left', 1, 0, 0, 1, true)\n"
                   "  b = overlay:addusertext(0.1, 0.2, 3, \"head\", 0.5, 20, 'align_right', 1, 1, 1, 1, false, 'header')\n"
                   "  c = overlay:addusertext(0, 0, 3, \"@0%.0f left\", 1, 20, 'align_center', 1, 1, 1, 1, true, 'header', 12)\n"
                   "  d = overlay:addusertext(0, 0, 3, \"x\", 1, 20, 'align_center', 1, 1, 1, 1, true, 'oops')\n"
                   "  a:setargs(3, 7, -2, 5000000000000, 9) n = a:getxpos()\n"
                   "end\n"));
  Run("go");
  ASSERT_EQ(o->manLayerCount[2], 1);
  auto* t = static_cast<TextureElement*>(o->mapLayers[2][0]);
  EXPECT_EQ(t->mNameId, Id("frame"));
  EXPECT_EQ(t->mX, 320.0f);
  EXPECT_EQ(t->mY, 120.0f);
  EXPECT_EQ(t->mHeight, 48.0f);
  EXPECT_EQ(t->mWidth, 128.0f);
  EXPECT_EQ(t->mAlpha, 0.75f);
  EXPECT_EQ(t->mnMode, 6u);  // an unknown mode id draws nothing
  EXPECT_EQ(t->mnSecondTexture, kDefaultSecondTexture);
  EXPECT_EQ(t->mGreen, 0.5f);

  ASSERT_EQ(o->manLayerCount[3], 4);
  auto* a = static_cast<TextElement*>(o->mapLayers[3][0]);
  auto* b = static_cast<TextElement*>(o->mapLayers[3][1]);
  auto* c = static_cast<TextElement*>(o->mapLayers[3][2]);
  auto* d = static_cast<TextElement*>(o->mapLayers[3][3]);
  EXPECT_STREQ(a->mText, "plain");
  EXPECT_EQ(a->mX, 64.0f);
  EXPECT_EQ(a->mWidth, 320.0f);
  EXPECT_EQ(a->mHeight, 20.0f);  // the line step is not scaled
  EXPECT_EQ(a->mAlign, 1);
  EXPECT_EQ(a->mFont, 1);
  EXPECT_EQ(b->mFont, 0);  // 13 arguments: the 13th is the font
  EXPECT_EQ(b->mAlign, 2);
  EXPECT_EQ(b->mVisible, 0);
  EXPECT_EQ(c->mFont, 1);  // 14: the 13th is not read, the 14th is a value
  EXPECT_STREQ(c->mText, "12 left");
  EXPECT_EQ(d->mFont, 1);  // an unknown font keeps the in-game one
  EXPECT_EQ(a->mArgCount, 5);
  EXPECT_EQ(a->maArgs[0], 3);
  EXPECT_EQ(a->maArgs[2], 0);                     // negative: 0
  EXPECT_EQ(static_cast<u32>(a->maArgs[3]), 0xFFFFFFFFu);  // too large: the largest
  EXPECT_EQ(Number("n"), 0.1f);
}

// The minimap's ground is drawn in the colour a script sets (the city's night
// darkens it): each channel held to 0 to 1, and what is no number (NaN)
// leaves its channel white.
TEST_F(AddElementTest, TheMinimapsGroundTakesTheColourSetWithinZeroToOne) {
  StartOverlay();
  ASSERT_TRUE(Load("function go()\n"
                   "  m = overlay:addminimap('map', 0.03, 0.05, 0.25, 0.1875, 1, 0.9, true, 150, 150, 300, 'dot')\n"
                   "  m:setcolor(0.4, 1.5, -2)\n"
                   "end\n"
                   "function night() m:setcolor(0 / 0, 0.45, 0.7) end\n"));
  Run("go");
  MinimapElement* map = MinimapElement::mpMinimapElement;
  ASSERT_NE(map, nullptr);
  EXPECT_EQ(map->mRed, 0.4f);
  EXPECT_EQ(map->mGreen, 1.0f);
  EXPECT_EQ(map->mBlue, 0.0f);
  Run("night");
  EXPECT_EQ(map->mRed, 1.0f);
  EXPECT_EQ(map->mGreen, 0.45f);
  EXPECT_EQ(map->mBlue, 0.7f);
}

TEST_F(AddElementTest, TextElementMethodsScaleAndPrintOnlyFormatsThatFitTheirArguments) {
  TextElement e(0, 0, 0, nullptr, 100, 10, 0, 1, 1, 1, 1, 1, 1, 0, nullptr);
  EXPECT_STREQ(e.mText, "");
  StartOverlay();
  auto* t = new TextElement(0, 0, 1, "%d of %d %s", 100, 10, 0, 1, 1, 1, 1, 1, 1, 0, nullptr);
  VM::VarType v;
  VM::SetTable(&v, Overlay::AddElement(t));
  VM::SetVar(Id("t"), &v);
  ASSERT_TRUE(Load("function go() t:setscale(0.5, 2) t:settempscale(2, 2) t:settempscale(2, 2) end\n"
                   "function back() t:restore() t:setargs(3, 7) h = t:getfontheight() end\n"));
  Run("go");
  EXPECT_EQ(t->mScaleX, 2.0f);
  EXPECT_EQ(t->mScaleY, 8.0f);
  Run("back");
  EXPECT_EQ(t->mScaleX, 0.5f);
  EXPECT_EQ(t->mArgCount, 2);
  t->RenderElement();  // "%s" takes no integer: printed as it stands, not formatted

  struct Case {
    const char* format;
    PrintArg kind;
    int args;
    bool ok;
  } const cases[] = {
      {"%d of %d", PrintArg::INTEGER, 2, true},   {"%d of %d", PrintArg::INTEGER, 1, false},
      {"100%% %s", PrintArg::INTEGER, 4, false},  {"100%%", PrintArg::INTEGER, 0, true},
      {"%*d", PrintArg::INTEGER, 2, false},       {"%ld", PrintArg::INTEGER, 1, false},
      {"%05.1f", PrintArg::FLOATING, 1, true},    {"%d", PrintArg::FLOATING, 1, false},
      {"%n", PrintArg::INTEGER, 1, false},        {"x%", PrintArg::INTEGER, 1, false},
      {"%3.0f%3.0f", PrintArg::FLOATING, 1, false},
      // Widths and precisions the printer has room for, and those it has not.
      {"%255d", PrintArg::INTEGER, 1, true},      {"%-255.255f", PrintArg::FLOATING, 1, true},
      {"%256d", PrintArg::INTEGER, 1, false},     {"%669633963o", PrintArg::INTEGER, 1, false},
      {"%.999999999f", PrintArg::FLOATING, 1, false},
      {"x %999999999.0f", PrintArg::FLOATING, 1, false},
      {"%0000000000000000000000000000000000000000000256d", PrintArg::INTEGER, 1, false},
      {"%.99999999999999999999999999d", PrintArg::INTEGER, 1, false},
  };
  for (const Case& c : cases) EXPECT_EQ(PrintFormat_Takes(c.format, c.kind, c.args), c.ok) << c.format;
}

TEST_F(AddElementTest, AFormatWiderThanThePrinterIsPrintedAsItStandsAndSaidOnce) {
  StartOverlay();
  scripttest::LogCapture log;
  TextElement text(0, 0, 0, "%669633963o", 100, 10, 0, 1, 1, 1, 1, 1, 1, 0, nullptr);
  text.mArgCount = 1;
  for (int frame = 0; frame < 3; ++frame) {
    text.RenderElement();
    ASSERT_EQ(glTextMgr::mpMgr->GetNumWrapLines(), 1);
    EXPECT_STREQ(glTextMgr::mpMgr->GetWrapLine(0), "%669633963o");
  }
  EXPECT_EQ(log.Count("TextElement - the format \"%669633963o\" asks for a width or precision over 255"), 1)
      << log.Text();
}

// A length modifier passes only where it keeps the argument the element
// passes: an int ("h", "hh") or a double ("l"). Any other reads a long or a
// long double from where an int or a double lies: refused and said once.
TEST_F(AddElementTest, ALengthModifierForAnotherArgumentSizeIsRefusedAndSaidOnce) {
  using C = PrintFormatCheck;
  const struct {
    const char* format;
    PrintArg kind;
    PrintFormatCheck check;
  } cases[] = {
      {"x %f", PrintArg::FLOATING, C::TAKES},          {"x %lf", PrintArg::FLOATING, C::TAKES},
      {"x %llf", PrintArg::FLOATING, C::ARGUMENT_SIZE}, {"x %lle", PrintArg::FLOATING, C::ARGUMENT_SIZE},
      {"x %llg", PrintArg::FLOATING, C::ARGUMENT_SIZE}, {"x %lla", PrintArg::FLOATING, C::ARGUMENT_SIZE},
      {"x %llF", PrintArg::FLOATING, C::ARGUMENT_SIZE}, {"x %llE", PrintArg::FLOATING, C::ARGUMENT_SIZE},
      {"x %llG", PrintArg::FLOATING, C::ARGUMENT_SIZE}, {"x %llA", PrintArg::FLOATING, C::ARGUMENT_SIZE},
      {"x %lllf", PrintArg::FLOATING, C::ARGUMENT_SIZE}, {"x %Lf", PrintArg::FLOATING, C::ARGUMENT_SIZE},
      {"x %5.1Le", PrintArg::FLOATING, C::ARGUMENT_SIZE}, {"x %hf", PrintArg::FLOATING, C::ARGUMENT_SIZE},
      {"x %d", PrintArg::INTEGER, C::TAKES},           {"x %hd", PrintArg::INTEGER, C::TAKES},
      {"x %hhx", PrintArg::INTEGER, C::TAKES},         {"x %hhhd", PrintArg::INTEGER, C::ARGUMENT_SIZE},
      {"x %ld", PrintArg::INTEGER, C::ARGUMENT_SIZE},  {"x %lld", PrintArg::INTEGER, C::ARGUMENT_SIZE},
      {"x %lc", PrintArg::INTEGER, C::ARGUMENT_SIZE},  {"x %hld", PrintArg::INTEGER, C::ARGUMENT_SIZE},
      {"x %jd", PrintArg::INTEGER, C::ARGUMENT_SIZE},  {"x %zu", PrintArg::INTEGER, C::ARGUMENT_SIZE},
      {"x %td", PrintArg::INTEGER, C::ARGUMENT_SIZE},  {"x %qd", PrintArg::INTEGER, C::ARGUMENT_SIZE},
      {"x %lls", PrintArg::FLOATING, C::NOT_A_FORMAT}, {"x %ll", PrintArg::FLOATING, C::NOT_A_FORMAT},
  };
  for (const auto& c : cases) EXPECT_EQ(PrintFormat_Check(c.format, c.kind, 1), c.check) << c.format;

  StartOverlay();
  StartQuietDrawingLayer();
  scripttest::LogCapture log;
  CounterElement counter(0, nullptr, 0, 0, 10, 10, "x %llf", 0, 0, 0, 1, 1, 1, 1, 1);
  for (int frame = 0; frame < 3; ++frame) counter.RenderElement();
  StopQuietDrawingLayer();
  EXPECT_EQ(log.Count("CounterElement - the format \"x %llf\" reads an argument of another size"), 1) << log.Text();
}

TEST_F(AddElementTest, ButtonsTakeTheirArgumentsByCountAndHaveARoomOfTwenty) {
  StartOverlay();
  Overlay* o = Overlay::mpOverlay;
  ASSERT_TRUE(Load("function go()\n"
                   "  a = overlay:addbutton(0.5, 0.5, 0.25, 0.125)\n"
                   "  b = overlay:addbutton(0, 0, 1, 1, 'hover', nil, 2)\n"
                   "  c = overlay:addbutton(0, 0, 1, 1, 'hover', 'click', 1, 9)\n"
                   "  b:setpos(0.25, 'no') b:setwidth(0.5)\n"
                   "end\n"
                   "function fill() for i = 1, 20 do last = overlay:addbutton(0, 0, 1, 1) end end\n"));
  Run("go");
  ASSERT_EQ(o->mnButtons, 3);
  ButtonElement* a = o->mapButtons[0];
  EXPECT_EQ(a->mX, 320.0f);
  EXPECT_EQ(a->mHeight, 60.0f);
  EXPECT_EQ(a->mnHoverCallback, 0u);
  EXPECT_EQ(a->mnClickCallback, 0u);
  EXPECT_EQ(a->mnClickButton, 0);
  ButtonElement* b = o->mapButtons[1];
  EXPECT_EQ(b->mnHoverCallback, Id("hover"));
  EXPECT_EQ(b->mnClickButton, 2);
  EXPECT_EQ(b->mX, 0.0f);  // setpos with a non-number changes nothing
  EXPECT_EQ(b->mWidth, 320.0f);
  ButtonElement* c = o->mapButtons[2];
  EXPECT_EQ(c->mnHoverCallback, 0u);  // 8 arguments: the rectangle only
  Run("fill");
  EXPECT_EQ(o->mnButtons, Overlay::kMaxButtons);
  EXPECT_EQ(VM::GetVar(Id("last"))->type, VM::TYPE_NIL);
}

// A pointer at a screen position (pixels, y up) pressing some buttons.
Input Pointing(float x, float y, u32 pressed = 0, bool valid = true) {
  Input in{};
  in.pointerValid = valid;
  in.pointerX = x / 320.0f - 1.0f;
  in.pointerY = 1.0f - y / 240.0f;
  in.pressed = pressed;
  return in;
}

// The same, read as a pad reads a pointer that came onto the screen while
// its sensor watched: it moved.
Input Coming(float x, float y, u32 pressed = 0) {
  Input in = Pointing(x, y, pressed);
  in.pointerMove.watched = 1;
  Input_TrackPointer(&in, true);
  return in;
}

// A button is entered by a pointer that moves over it, never by one that
// rests where it comes; a press clicks it only from a pad whose own pointer
// is over it, entered or not.
TEST_F(AddElementTest, ButtonsReportHoverAndClicksToTheirScripts) {
  StartOverlay();
  ASSERT_TRUE(Load("function hover(leaving, data) log = log * 10 + 1 + leaving if data then got = data end end\n"
                   "function click(data) log = log * 10 + 5 if data then got = data end end\n"));
  SetNumber("log", 0);
  ButtonElement b(100, 100, 50, 20, Id("hover"), Id("click"), 2);  // clicks with btn_4
  struct Step {
    float x, y;
    bool moved;
    u32 pressed;
    float log;  // the calls so far, one digit each
  } const steps[] = {
      {120, 110, false, 0, 0},                  // resting where the button came: not entered
      {120, 110, false, INPUT_BUTTON_Z, 5},     // but a press over it clicks it
      {99, 110, true, INPUT_BUTTON_Z, 5},       // outside: nothing (it was never entered: no leave)
      {150, 120, true, 0, 51},                  // the top-right corner, moving: enter (1)
      {150, 120, false, INPUT_BUTTON_A, 51},    // btn_1 is not its click button
      {150, 120, false, INPUT_BUTTON_Z, 515},   // btn_4 clicks
      {151, 120, true, 0, 5152},                // leave (2)
      {120, 110, true, INPUT_BUTTON_Z, 515215},  // entering and clicking at once: hover first
  };
  for (const Step& s : steps) {
    const Input in = Pointing(s.x, s.y, s.pressed);
    const ButtonPointer pointers[2] = {{&in, s.moved}, {}};
    b.Update(pointers, 0.016f);
    EXPECT_EQ(Number("log"), s.log) << s.x;
  }
  // A second pointer inside keeps the button entered; the first pointer's
  // press beside the button clicks nothing, nor does the second's press
  // with its pointer off the screen while the first points at the button.
  SetNumber("log", 0);
  const Input out = Pointing(0, 0, INPUT_BUTTON_Z), inside = Pointing(120, 110);
  const ButtonPointer second[2] = {{&out, true}, {&inside, false}};
  b.Update(second, 0.016f);
  const Input over = Pointing(120, 110), offScreen = Pointing(0, 0, INPUT_BUTTON_Z, false);
  const ButtonPointer other[2] = {{&over, false}, {&offScreen, false}};
  b.Update(other, 0.016f);
  EXPECT_EQ(Number("log"), 0.0f);
  // Disabled: no reaction, and no leave either.
  b.mbEnabled = 0;
  const ButtonPointer gone[2] = {{&out, true}, {}};
  b.Update(gone, 0.016f);
  EXPECT_EQ(Number("log"), 0.0f);
  // User data goes with each call; the click then has it as its only argument.
  b.mbEnabled = 1;
  b.mbHovered = 0;
  VM::VarType data;
  VM::SetNumber(&data, 42);
  b.SetUserData(data);
  const Input click = Pointing(120, 110, INPUT_BUTTON_Z);
  const ButtonPointer clicking[2] = {{&click, true}, {}};
  b.Update(clicking, 0.016f);
  EXPECT_EQ(Number("log"), 15.0f);
  EXPECT_EQ(Number("got"), 42.0f);
}

// Whatever rectangle a script gives a button (past the screen's corner,
// negative, zero, huge, not a number), a pad whose pointer is off or not on
// the screen is over nothing: its A clicks nothing, and a player whose pad
// is missing is no pointer at all. A pointer on the screen that moved clicks
// exactly the rectangles that hold it.
TEST_F(AddElementTest, APadPointingNowhereIsOverNoButtonWhateverItsRectangle) {
  StartOverlay();
  Overlay::SetCursorEnable(0, 1, 0);
  Overlay::SetCursorEnable(1, 1, 0);
  ASSERT_TRUE(Load("function click() clicks = clicks + 1 end\nfunction hover() end\n"));
  struct Rect {
    const char* name;
    float x, y, w, h;
    bool holdsMiddle;
  } const rects[] = {
      {"past the corner", -0.01f, -0.01f, 1.02f, 1.02f, true},
      {"the screen", 0, 0, 1, 1, true},
      {"negative size", 0.9f, 0.9f, -1.0f, -1.0f, false},
      {"negative, past the corner", -2, -2, -1, -1, false},
      {"zero", 0.5f, 0.5f, 0, 0, true},
      {"huge", -1e30f, -1e30f, 1e38f, 1e38f, true},
      {"past the screen", 2, 2, 1, 1, false},
  };
  for (const Rect& r : rects) {
    SCOPED_TRACE(r.name);
    Overlay::RemoveAllElements();
    const std::string make = "function make() overlay:addbutton(" + std::to_string(r.x) + ", " + std::to_string(r.y) +
                             ", " + std::to_string(r.w) + ", " + std::to_string(r.h) + ", 'hover', 'click') end\n";
    ASSERT_TRUE(Load(make.c_str()));
    Run("make");
    ASSERT_EQ(Overlay::mpOverlay->mnButtons, 1);
    SetNumber("clicks", 0);
    Input nowhere = Pointing(0, 0, INPUT_BUTTON_A, false);
    nowhere.connected = 1;
    Overlay::Update(&nowhere, nullptr, 0.016f);
    EXPECT_EQ(Number("clicks"), 0.0f);
    Input middle = Coming(320, 240, INPUT_BUTTON_A);
    Overlay::Update(&middle, nullptr, 0.016f);
    EXPECT_EQ(Number("clicks"), r.holdsMiddle ? 1.0f : 0.0f);
  }
  Overlay::mpOverlay->mapButtons[0]->mX = std::numeric_limits<float>::quiet_NaN();
  Overlay::mpOverlay->mapButtons[0]->mWidth = std::numeric_limits<float>::quiet_NaN();
  SetNumber("clicks", 0);
  Input middle = Coming(320, 240, INPUT_BUTTON_A);
  Overlay::Update(&middle, nullptr, 0.016f);
  EXPECT_EQ(Number("clicks"), 0.0f) << "a rectangle that is not a number holds nothing";
}

// A button's callbacks may remove it, every button or disable it: it lives
// until the overlay's pass is done, takes no click after that, and the other
// buttons still get their turn in the same frame.
TEST_F(AddElementTest, AButtonsCallbackMayRemoveOrDisableItsButton) {
  StartOverlay();
  Overlay* o = Overlay::mpOverlay;
  Overlay::SetCursorEnable(0, 1, 0);
  ASSERT_TRUE(Load("function make() b = overlay:addbutton(0, 0, 1, 1, 'hover', 'click')\n"
                   "  other = overlay:addbutton(0, 0, 1, 1, 'otherhover') end\n"
                   "function click() clicks = clicks + 1 end\n"
                   "function otherhover(leaving) others = others + 1 end\n"
                   "function hover(leaving) hovers = hovers + 1 if leaving == action_on then act() end end\n"));
  struct Case {
    const char* act;  // the body of act()
    float actOn;      // 0: on entering, 1: on leaving
    int buttonsLeft;
    float clicks;
  } const cases[] = {
      {"b:remove()", 0, 1, 0},
      {"overlay:removeallelement()", 0, 0, 0},
      {"b:setenabled(false)", 0, 2, 0},
      {"b:remove()", 1, 1, 1},
  };
  for (const Case& c : cases) {
    const std::string act = std::string("function act() ") + c.act + " end\n";
    ASSERT_TRUE(Load(act.c_str()));
    SetNumber("action_on", c.actOn);
    for (const char* counter : {"clicks", "hovers", "others"}) SetNumber(counter, 0);
    Run("make");
    ASSERT_EQ(o->mnButtons, 2);
    Input press = Coming(320, 240, INPUT_BUTTON_A), away = Pointing(-50, -50);
    Overlay::Update(&press, nullptr, 0.016f);  // enters and presses at once
    Overlay::Update(&away, nullptr, 0.016f);
    EXPECT_EQ(o->mnButtons, c.buttonsLeft) << c.act << " on " << c.actOn;
    EXPECT_EQ(Number("clicks"), c.clicks) << c.act << " on " << c.actOn;
    EXPECT_GE(Number("others"), c.buttonsLeft == 0 ? 0.0f : 1.0f) << "the other button's turn came";
    Overlay::RemoveAllElements();
  }
}

// An unknown archetype makes no container: the element keeps its scales as
// clamped at creation, and as given to setobjectscale, and removes itself at
// its first update.
TEST_F(AddElementTest, ContainerElementsClampScalesAtCreationAndGoWithoutAContainer) {
  StartOverlay();
  Overlay* o = Overlay::mpOverlay;
  CompContainerElement direct(Id("nothing"), 0, 0, 10, 10, 1.5f, -0.2f, 1, 1, 1);
  EXPECT_EQ(direct.mObjectScaleX, 1.0f);
  EXPECT_EQ(direct.mObjectScaleY, 0.0f);
  EXPECT_EQ(direct.GetContainer(), nullptr);
  ASSERT_TRUE(Load("function go() c = overlay:addcompcontainer('nothing', 0.1, 0.1, 0.2, 0.2, 0.001, 0.001, 2, 1, true)\n"
                   "  c:setobjectscale(1.5, -0.2) x = c:getobjectscalex() y = c:getobjectscaley()\n"
                   "  bad = overlay:addcompcontainer(3, 0, 0, 1, 1, 1, 1, 2, 1, true) end\n"));
  Run("go");
  EXPECT_EQ(Number("x"), 1.5f);
  EXPECT_EQ(Number("y"), -0.2f);
  EXPECT_EQ(VM::GetVar(Id("bad"))->type, VM::TYPE_NIL);
  ASSERT_EQ(o->manLayerCount[2], 1);
  auto* e = static_cast<CompContainerElement*>(o->mapLayers[2][0]);
  EXPECT_EQ(e->mWidth, 128.0f);
  Overlay::Update(nullptr, nullptr, 0.016f);
  EXPECT_EQ(o->manLayerCount[2], 0);
}

// A container the element makes from an archetype is the element's: it is
// out of the world from the start and deleted with the element, however the
// element goes. Removed during the overlay's update (by its own effect's
// callback) it goes when the pass ends; removed by the container's own
// update script it goes at the container manager's next step, not under the
// running script.
TEST_F(AddElementTest, AContainerMadeFromAnArchetypeGoesWithItsElement) {
  StartOverlay();
  ArchetypeMgr::Create();
  ComponentFactoryMgr::Create();
  ComponentContainerMgr::Create();
  const std::string archetypes =
      "<archetypes>\n<archetype name=\"shown\"/>\n"
      "<archetype name=\"selfremoving\" updatescript=\"shown_drop\"/>\n</archetypes>\n";
  ASSERT_EQ(ArchetypeMgr::ParseFile(archetypes.data(), static_cast<int>(archetypes.size()), "shown.at"), 2);
  ASSERT_TRUE(Load("function make(kind) c = overlay:addcompcontainer(kind, 0.1, 0.1, 0.2, 0.2, 1, 1, 2, 1, true) end\n"
                   "function make_shown() make('shown') end\n"
                   "function make_selfremoving() make('selfremoving') end\n"
                   "function drop() c:remove() end\n"
                   "function byeffect() c:addanimationeffect(0, 1, 0, 0.01, 'drop') end\n"
                   "function shown_drop(self) if c ~= nil then c:remove() c = nil end end\n"));
  Overlay* o = Overlay::mpOverlay;
  struct Case {
    const char* how;
    const char* make;
    void (*go)();
  };
  const Case cases[] = {
      {"removed by a script", "make_shown", [] { Run("drop"); }},
      {"removed by its effect's callback", "make_shown",
       [] {
         Run("byeffect");
         Overlay::Update(nullptr, nullptr, 0.016f);
       }},
      {"removed with every element", "make_shown", [] { Overlay::RemoveAllElements(); }},
      {"removed by the container's script", "make_selfremoving", [] { ComponentContainerMgr::Update(0.016f); }},
  };
  for (const Case& c : cases) {
    Run(c.make);
    ASSERT_EQ(o->manLayerCount[2], 1) << c.how;
    ComponentContainer* made = static_cast<CompContainerElement*>(o->mapLayers[2][0])->GetContainer();
    ASSERT_NE(made, nullptr) << c.how;
    const u32 handle = made->GetTalmyrHandle();
    EXPECT_EQ(made->mvFlags & CONTAINER_FLAG_RENDER_ENABLED, 0u) << c.how << ": shown in the world";
    c.go();
    EXPECT_EQ(o->manLayerCount[2], 0) << c.how;
    EXPECT_EQ(TalmyrObject::FromTalmyrHandle(handle), nullptr) << c.how << ": the container stayed";
  }
  ComponentContainerMgr::Destroy();
  ComponentFactoryMgr::Destroy();
  ArchetypeMgr::Destroy();
}

}  // namespace
