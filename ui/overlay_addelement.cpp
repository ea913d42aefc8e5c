/*
 * Turns script calls such as overlay:addtexture into interface elements: each add function reads
 * its arguments by position, scales screen positions and sizes, builds the element on the heap and
 * hands it to the overlay, which then owns it. Elements take one of three routes: straight into a
 * layer, onto the pending list until they report ready, or into the button array. The script gets
 * back the new element's table, or nil when the overlay refused it. Without an overlay the
 * functions leave at once, before reading arguments or setting a result.
 */
#include "ui/overlay_addelement.h"

#include "core/crc32.h"
#include "core/db.h"
#include "entity/componentcontainer.h"
#include "script/dscriptmgr.h"
#include "script/vm.h"
#include "ui/barelement.h"
#include "ui/buttonelement.h"
#include "ui/circularelement.h"
#include "ui/compcontainerelement.h"
#include "ui/minimapelement.h"
#include "ui/musicbarelement.h"
#include "ui/overlay.h"
#include "ui/overlaycheck.h"
#include "ui/overlayscreen.h"
#include "ui/textelement.h"
#include "ui/textureelement.h"
#include "ui/virtualkeyboardelement.h"

namespace {

using overlayscreen::kScreenH;
using overlayscreen::kScreenW;

using overlaycheck::OverlayExists;

// The index is the argument position itself, which is why the table starts with an entry for 0.
// Positions 0 to 17 have their own word and the rest share "nth", as the fifth user parameter of a
// text does at position 18.
const char* Ordinal(int i) {
  static const char* const kOrdinals[] = {"0th",  "1st",  "2nd",  "3rd",  "4th",  "5th",  "6th",  "7th",  "8th",
                                          "9th",  "10th", "11th", "12th", "13th", "14th", "15th", "16th", "17th"};
  return i >= 0 && i < static_cast<int>(sizeof kOrdinals / sizeof kOrdinals[0]) ? kOrdinals[i] : "nth";
}

// The arguments of one function, read by position (1 is the first after the
// overlay table). A wrong kind is reported in the common pattern and read as
// nativeargs.h reads it (a number that is none as 0).
class Args {
 public:
  Args(int nArgs, const char* function) : n(nArgs), mFunction(function) {}

  // The scale turns a fraction of the screen into the overlay's own units: with kScreenW, an
  // argument of 0.5 becomes half of kScreenW. Left at 1, the number passes unchanged, as for
  // alphas and degrees.
  float Number(int i, const char* name, float scale = 1.0f) const {
    Expect(i, VM::TYPE_NUMBER, name, "Number");
    return scale * Raw(i);
  }
  // A colour or alpha, 0 to 1 (not clamped).
  float Unit(int i, const char* name) const {
    // Only the kind is tested, not the range the message mentions: 1.5 passes without a report.
    if (!Is(i, VM::TYPE_NUMBER))
      VM::Error("Syntax Error: overlay:%s - %s argument (%s) needs to be a Number from 0-1.\n", mFunction, Ordinal(i),
                name);
    return Raw(i);
  }
  int Int(int i, const char* name) const { return VM::NumberToInt(Number(i, name)); }
  // Ids reach native code as userdata whose word is the hash itself, so no string is hashed here.
  u32 Crc(int i, const char* name) const {
    Expect(i, VM::TYPE_USERDATA, name, "Crc32");
    return Word(i);
  }
  int Bool(int i, const char* name) const {
    Expect(i, VM::TYPE_BOOLEAN, name, "Boolean");
    return Word(i) != 0 ? 1 : 0;
  }
  const char* String(int i, const char* name) const {
    // Tests the returned pointer instead of the argument's type, so the message appears whenever
    // the VM yields no string, and the caller then receives null.
    const char* text = VM::String(n, i);
    if (text == nullptr)
      VM::Error("Syntax Error: overlay:%s - %s argument (%s) needs to be a Unicode String.\n", mFunction, Ordinal(i),
                name);
    return text;
  }
  bool Is(int i, int type) const { return VM::ArgIs(n, i, type); }
  float Raw(int i) const { return VM::Number(n, i); }
  u32 Word(int i) const { return VM::Word(n, i); }

  // Counts the overlay table as well, so the script's own arguments number n - 1: a call with 12
  // of them arrives with n = 13. Functions with optional arguments compare n - 1, not n.
  int n;

 private:
  void Expect(int i, int type, const char* name, const char* kind) const {
    if (!Is(i, type))
      VM::Error("Syntax Error: overlay:%s - %s argument (%s) needs to be a %s.\n", mFunction, Ordinal(i), name, kind);
  }
  // Only the pointer is kept, so the name must outlive the reader; the callers here pass string
  // literals.
  const char* mFunction;
};

// The one place that turns "refused" into a script value: a null table becomes nil. A negative r
// means there is no result slot, and the stack must not be indexed with it.
void ReturnTable(int r, VM::VMObject* table) {
  if (r < 0) return;
  if (table == nullptr) {
    VM::ReturnNil(r);
    return;
  }
  VM::SetTable(&VM::maFullStack[r], table);
}

// AddElement deletes an element it refuses, so e must not be used after this call; only the
// returned table tells whether it lives.
void Place(OverlayElement* e, int r) { ReturnTable(r, Overlay::AddElement(e)); }

// Same ownership rule as for Place, but the pending list reports with a bool. The table may be
// fetched only on true, because on false the element is already deleted.
void PlacePending(OverlayElement* e, int r) {
  ReturnTable(r, Overlay::AddPendingElement(e) ? e->GetTalmyrTable() : nullptr);
}

// addtexture and addtexturestr: path, xpos, ypos, height, width, layer, alpha, show.
struct TextureArgs {
  Halvoran::Crc32 path;
  float x, y, height, width;
  int layer;
  float alpha;
  int show;
};

// Reads arguments 1 to 8, height before width. A function that shares this layout numbers its own
// arguments from 9, so adding a field here would shift them.
TextureArgs ReadTexture(const Args& a) {
  TextureArgs t;
  t.path = Halvoran::Crc32::FromValue(a.Crc(1, "texture path"));
  t.x = a.Number(2, "xpos", kScreenW);
  t.y = a.Number(3, "ypos", kScreenH);
  t.height = a.Number(4, "height", kScreenH);
  t.width = a.Number(5, "width", kScreenW);
  t.layer = a.Int(6, "layer");
  t.alpha = a.Number(7, "alpha");
  t.show = a.Bool(8, "show");
  return t;
}

// addtext and addusertext after the text itself.
void AddText(const Args& a, const char* text, int r) {
  // Position 4 is skipped because the caller has already read the text from it. The text is
  // therefore checked first, and a bad 4th argument is reported before a bad 1st.
  const float x = a.Number(1, "x", kScreenW);
  const float y = a.Number(2, "y", kScreenH);
  const int layer = a.Int(3, "layer");
  const float width = a.Number(5, "width", kScreenW);
  const float height = a.Number(6, "height");
  const u32 align = a.Crc(7, "alignment");
  const float red = a.Unit(8, "r"), green = a.Unit(9, "g"), blue = a.Unit(10, "b"), alpha = a.Unit(11, "alpha");
  const int show = a.Bool(12, "show");
  // The optional tail depends on this count: up to 12 arguments bring no extras, exactly 13 bring
  // a font, and more than 13 bring user parameters.
  const int args = a.n - 1;
  int font = 1;
  if (args == 13) {
    // Font 0 is "header" and 1 is "ingame". An unknown id is reported and leaves the default of 1.
    const u32 fontId = a.Crc(13, "font");
    if (fontId == Halvoran::Crc32("header").Value())
      font = 0;
    else if (fontId != Halvoran::Crc32("ingame").Value())
      VM::Error("Error, the font set should be either ingame or header.\n");
  }
  float values[5] = {};
  int count = 0;
  if (args > 13) {
    // User parameters start at position 14. With 16 arguments, 14 to 16 fill three values; with 19
    // there would be six, so the message appears and the first five are kept. The bound on count
    // is what keeps the loop inside the array.
    if (args - 13 > 5) VM::Error("Added more than 5 user parameters\n");
    for (int i = 14; i <= args && count < 5; ++i) values[count++] = a.Number(i, "user parameter");
  }
  Place(new TextElement(x, y, layer, text, width, height, align, red, green, blue, alpha, show, font, count, values),
        r);
}

Halvoran::Crc32 Name(u32 id) { return Halvoran::Crc32::FromValue(id); }

// addcounter and addcountersimple share their first ten arguments.
struct CounterArgs {
  int layer;
  Halvoran::Crc32 image;
  float x, y, width, height;
  const char* format;
  float textX, textY;
  u32 align;
};

// The simple flag changes only the argument names used in messages; positions and scaling are the
// same for both counters.
CounterArgs ReadCounter(const Args& a, bool simple) {
  CounterArgs c;
  c.layer = a.Int(1, simple ? "lyr" : "layer");
  c.image = Name(a.Crc(2, simple ? "imgname" : "image name"));
  c.x = a.Number(3, "imgx", kScreenW);
  c.y = a.Number(4, "imgy", kScreenH);
  c.width = a.Number(5, "imgwd", kScreenW);
  c.height = a.Number(6, "imght", kScreenH);
  // The argument is a string id, so the script names a text in the string table and the counter
  // gets that text as its format.
  c.format = DB_GetString(a.Crc(7, simple ? "strname" : "display text"));
  c.textX = a.Number(8, "txtx", kScreenW);
  c.textY = a.Number(9, "txty", kScreenH);
  c.align = a.Crc(10, "align");
  return c;
}

}  // namespace

namespace OverlayAdd {

void DAddCounter(int n, int r) {
  if (!OverlayExists()) return;
  const Args a(n, "addcounter");
  const CounterArgs c = ReadCounter(a, false);
  // The colour is read into locals before the constructor call because C++ leaves the order of
  // evaluating call arguments open. With one read left inside the call, messages come in argument
  // order.
  const float red = a.Unit(11, "r"), green = a.Unit(12, "g"), blue = a.Unit(13, "b"), alpha = a.Unit(14, "alpha");
  Place(new CounterElement(c.layer, &c.image, c.x, c.y, c.width, c.height, c.format, c.textX, c.textY, c.align, red,
                           green, blue, alpha, a.Bool(15, "show")),
        r);
}

// White, transparent and hidden until the script shows it.
void DAddCounterSimple(int n, int r) {
  if (!OverlayExists()) return;
  // Passing true selects the message names of addcountersimple, whose calls end at the 10th
  // argument; colour, alpha and visibility are fixed below.
  const CounterArgs c = ReadCounter(Args(n, "addcountersimple"), true);
  Place(new CounterElement(c.layer, &c.image, c.x, c.y, c.width, c.height, c.format, c.textX, c.textY, c.align, 1, 1,
                           1, 0, 0),
        r);
}

void DAddBar(int n, int r) {
  if (!OverlayExists()) return;
  const Args a(n, "addbar");
  const Halvoran::Crc32 background = Name(a.Crc(1, "bg img id"));
  const float x = a.Number(2, "bg x", kScreenW), y = a.Number(3, "bg y", kScreenH);
  // The background gives height before width, while the bar at positions 12 and 13 gives width
  // before height. Swapping a pair would also apply the wrong screen scale.
  const float height = a.Number(4, "bg height", kScreenH), width = a.Number(5, "bg width", kScreenW);
  const int layer = a.Int(6, "layer");
  const Halvoran::Crc32 bar = Name(a.Crc(7, "bar img id"));
  const float scale = a.Number(8, "meter progress");
  const u32 direction = a.Crc(9, "direction");
  const float barX = a.Number(10, "bar img x", kScreenW), barY = a.Number(11, "bar img y", kScreenH);
  const float barWidth = a.Number(12, "bar width", kScreenW), barHeight = a.Number(13, "bar height", kScreenH);
  const float alpha = a.Number(14, "alpha");
  // Goes through the pending list, so the bar joins its layer only once it reports ready. The
  // callback is the overlay's own handler for streamed elements.
  PlacePending(new BarElement(&background, x, y, height, width, layer, &bar, barX, barY, barWidth, barHeight, scale,
                              direction, alpha, a.Bool(15, "show"), Overlay::UnloadedStreamCB),
               r);
}

void DAddCheckBox(int n, int r) {
  if (!OverlayExists()) return;
  const Args a(n, "addcheckbox");
  const Halvoran::Crc32 box = Name(a.Crc(1, "checkbox id"));
  const float x = a.Number(2, "x", kScreenW), y = a.Number(3, "y", kScreenH);
  const float height = a.Number(4, "width", kScreenH), width = a.Number(5, "height", kScreenW);
  const int layer = a.Int(6, "layer");
  const Halvoran::Crc32 check = Name(a.Crc(7, "path"));
  const int on = a.Bool(8, "ison");
  const float alpha = a.Number(9, "alpha");
  Place(new CheckBoxElement(&box, x, y, height, width, layer, &check, on, alpha, a.Bool(10, "show")), r);
}

void DAddSlider(int n, int r) {
  if (!OverlayExists()) return;
  const Args a(n, "addslider");
  const Halvoran::Crc32 track = Name(a.Crc(1, "texture path"));
  const float x = a.Number(2, "x", kScreenW), y = a.Number(3, "y", kScreenH);
  const float height = a.Number(4, "height", kScreenH), width = a.Number(5, "width", kScreenW);
  const int layer = a.Int(6, "layer");
  const Halvoran::Crc32 knob = Name(a.Crc(7, "slider texture path"));
  // Neither number is scaled to the screen: the element receives them exactly as the script wrote
  // them.
  const float value = a.Number(8, "scale"), thickness = a.Number(9, "thickness");
  const float alpha = a.Number(10, "alpha");
  Place(new SliderElement(&track, x, y, height, width, layer, &knob, value, thickness, alpha, a.Bool(11, "show")),
        r);
}

void DAddCircularElement(int n, int r) {
  if (!OverlayExists()) return;
  const Args a(n, "addcircularelement");
  // Pi divided by 180. Scripts give degrees and the element takes radians, so a starting degree of
  // 90 is passed as about 1.5708.
  constexpr float kRadiansPerDegree = 0.017453292f;
  const Halvoran::Crc32 frame = Name(a.Crc(1, "frame texture path"));
  const Halvoran::Crc32 inside = Name(a.Crc(2, "inside texture path"));
  const Halvoran::Crc32 background = Name(a.Crc(3, "background texture path"));
  const float x = a.Number(4, "xpos", kScreenW), y = a.Number(5, "ypos", kScreenH);
  // The radii stay unscaled, unlike the centre, so they are not fractions of the screen width or
  // height.
  const float inner = a.Number(6, "inner radius"), outer = a.Number(7, "outer radius");
  const float start = a.Number(8, "starting degree") * kRadiansPerDegree;
  const float end = a.Number(9, "ending degree") * kRadiansPerDegree;
  const int layer = a.Int(10, "layer");
  const float alpha = a.Number(11, "alpha");
  Place(new CircularElement(&frame, &inside, &background, x, y, inner, outer, start, end, layer, alpha,
                            a.Bool(12, "show")),
        r);
}

void DAddTexture(int n, int r) {
  if (!OverlayExists()) return;
  const TextureArgs t = ReadTexture(Args(n, "addtexture"));
  // The path is passed as the address of a local that ends with this function, so the element must
  // copy the id and not keep the pointer. The same holds for the other ids passed by address in
  // these functions.
  Place(new TextureElement(&t.path, t.x, t.y, t.height, t.width, t.layer, t.alpha, t.show), r);
}

void DAddTextureStr(int n, int r) {
  if (!OverlayExists()) return;
  const TextureArgs t = ReadTexture(Args(n, "addtexturestr"));
  // Takes the same arguments as addtexture but waits on the pending list, so the script holds its
  // table before the element is in a layer.
  PlacePending(new TextureStrElement(&t.path, t.x, t.y, t.height, t.width, t.layer, t.alpha, t.show,
                                     Overlay::UnloadedStreamCB),
               r);
}

// addmusicbar(bg, frame, x, y, width, height, bar, hold, flash, speed, scale,
//             layer, alpha, visible [, callback]): the callback only with
//             exactly 15 arguments.
void DAddMusicBar(int n, int r) {
  if (!OverlayExists()) return;
  const Args a(n, "addmusicbar");
  const Halvoran::Crc32 background = Halvoran::Crc32::FromValue(a.Crc(1, "bg id"));
  const Halvoran::Crc32 frame = Halvoran::Crc32::FromValue(a.Crc(2, "frame id"));
  const float x = a.Number(3, "x", kScreenW), y = a.Number(4, "y", kScreenH);
  const float width = a.Number(5, "width", kScreenW), height = a.Number(6, "height", kScreenH);
  const Halvoran::Crc32 bar = Halvoran::Crc32::FromValue(a.Crc(7, "bar id"));
  const Halvoran::Crc32 hold = Halvoran::Crc32::FromValue(a.Crc(8, "hold id"));
  const Halvoran::Crc32 flash = Halvoran::Crc32::FromValue(a.Crc(9, "flash id"));
  const float speed = a.Number(10, "speed"), scale = a.Number(11, "scale");
  const int layer = a.Int(12, "layer");
  const float alpha = a.Number(13, "alpha");
  // Read as a number, unlike the boolean "show" of the other elements: a script passes 1 or 0
  // here, and true would be reported as a wrong kind.
  const int visible = a.Int(14, "is visible");
  // n counts the overlay table, so this is true for n = 16. With any other count the callback
  // stays null, even if there are more arguments.
  VM::VMObject* callback = n - 1 == 15 ? VM::Function(n, 15) : nullptr;
  PlacePending(new MusicBarElement(&background, &frame, x, y, width, height, &bar, &hold, &flash, speed, scale, layer,
                                   alpha, visible, callback, Overlay::UnloadedStreamCB),
               r);
}

// addminimap(background, xpos, ypos, height, width, layer, alpha, show,
//            worldx, worldz, worldsize [, player icon])
void DAddMinimap(int n, int r) {
  if (!OverlayExists()) return;
  const Args a(n, "addminimap");
  // The first eight arguments are those of addtexture, so the map's own begin at 9.
  const TextureArgs t = ReadTexture(a);
  const float worldX = a.Number(9, "worldx"), worldZ = a.Number(10, "worldz");
  const float worldSize = a.Number(11, "worldsize");
  // Written as a negated comparison so that NaN is reported too; a test for worldSize <= 0 would
  // let it through.
  if (!(worldSize > 0.0f)) VM::Error("Syntax Error: overlay:addminimap - 11th argument (worldsize) must be above 0.\n");
  // The icon is optional, so a missing argument or another kind gives 0 without a message.
  const u32 player = a.Is(12, VM::TYPE_USERDATA) ? a.Word(12) : 0;
  PlacePending(new MinimapElement(&t.path, t.x, t.y, t.height, t.width, t.layer, t.alpha, t.show, worldX, worldZ,
                                  worldSize, player, Overlay::UnloadedStreamCB),
               r);
}

void DAddText(int n, int r) {
  if (!OverlayExists()) return;
  const Args a(n, "addtext");
  AddText(a, DB_GetString(a.Crc(4, "string id")), r);
}

void DAddUserText(int n, int r) {
  if (!OverlayExists()) return;
  const Args a(n, "addusertext");
  AddText(a, a.String(4, "string"), r);
}

// addbutton(x, y, width, height [, hover callback [, click callback [, click button]]])
void DAddButton(int n, int r) {
  if (!OverlayExists()) return;
  const Args a(n, "addbutton");
  const int args = n - 1;
  if (args < 4 || args > 7) VM::Error("Syntax Error: overlay:addbutton - Wrong argument number.\n");
  bool rectangle = true;
  // The four kinds are gathered into one flag so that several wrong ones give a single message.
  for (int i = 1; i <= 4; ++i) rectangle = rectangle && a.Is(i, VM::TYPE_NUMBER);
  if (!rectangle) VM::Error("Syntax Error: overlay:addbutton - param 1 , 2, 3, and 4 must be a Number.\n");
  u32 callbacks[2] = {0, 0};
  for (int k = 0; k < 2; ++k) {
    const int i = 5 + k;
    // Stops at the first callback the script left out. A call with more than seven arguments,
    // already reported above, takes no callbacks at all.
    if (args < i || args > 7) break;
    // Nil is accepted silently and leaves 0, which lets a script skip the hover callback and still
    // give a click callback: the 5th is nil and the 6th an id.
    if (a.Is(i, VM::TYPE_USERDATA))
      callbacks[k] = a.Word(i);
    else if (!a.Is(i, VM::TYPE_NIL))
      VM::Error(k == 0 ? "Syntax Error: overlay:addbutton - param 5 must be a Crc32 or nil.\n"
                       : "Syntax Error: overlay:addbutton - param 6 must be a Crc32 or nil.\n");
  }
  int clickButton = 0;
  if (args == 7) {
    if (!a.Is(7, VM::TYPE_NUMBER)) VM::Error("Syntax Error: overlay:addbutton - param 7 must be a int.\n");
    clickButton = VM::NumberToInt(a.Raw(7));
  }
  auto* button = new ButtonElement(kScreenW * a.Raw(1), kScreenH * a.Raw(2), kScreenW * a.Raw(3), kScreenH * a.Raw(4), callbacks[0],
                                   callbacks[1], clickButton);
  // The limit is tested here, before AddButtonElement, because that call deletes a button it
  // refuses and the table is read from the button afterwards. Past this test the button is stored
  // and the pointer stays valid. On the full path nobody has taken the button over, so it is
  // deleted here.
  if (Overlay::mpOverlay->mnButtons >= Overlay::kMaxButtons) {
    VM::Error("overlay:addbutton - Too many button elements!!");
    delete button;
    VM::ReturnNil(r);
    return;
  }
  Overlay::AddButtonElement(button);
  ReturnTable(r, button->GetTalmyrTable());
}

// addcompcontainer(archetype or container table, x, y, width, height,
// objectscalex, objectscaley, layer, alpha, show)
void DAddCompContainer(int n, int r) {
  if (!OverlayExists()) return;
  const Args a(n, "addcompcontainer");
  // Arguments 2 to 10 are the same for both forms of the call, so they are read before the first
  // one decides which constructor runs.
  const float x = a.Number(2, "x", kScreenW), y = a.Number(3, "y", kScreenH);
  const float width = a.Number(4, "width", kScreenW), height = a.Number(5, "height", kScreenH);
  const float scaleX = a.Number(6, "objectscalex", kScreenW), scaleY = a.Number(7, "objectscaley", kScreenH);
  const int layer = a.Int(8, "layer");
  const float alpha = a.Number(9, "alpha");
  const int show = a.Bool(10, "show");
  // A userdata is an archetype id, and the element receives the id itself rather than a container.
  if (a.Is(1, VM::TYPE_USERDATA)) {
    Place(new CompContainerElement(a.Word(1), x, y, width, height, scaleX, scaleY, layer, alpha, show), r);
    return;
  }
  if (a.Is(1, VM::TYPE_TABLE)) {
    // A table stands for an existing container; GetThis finds the native object behind it, with
    // the type id naming the class that the cast relies on.
    auto* container =
        static_cast<ComponentContainer*>(TalmyrObject::GetThis(VM::Arg(n, 1), ComponentContainer::kTalmyrTypeId));
    Place(new CompContainerElement(container, x, y, width, height, scaleX, scaleY, layer, alpha, show), r);
    return;
  }
  VM::Error("Syntax Error: overlay:addcompcontainer - 1st argument (archetype) needs to be a Crc32 or a table.\n");
  VM::ReturnNil(r);
}

// addkeyboard(layer, bg upper, bg lower, r, g, b, a, show [, filtering])
void DAddKeyboard(int n, int r) {
  if (!OverlayExists()) return;
  const Args a(n, "addkeyboard");
  const int args = n - 1;
  if (args != 8 && args != 9) VM::Error("addkeyboard () : 8 or 9 parameters expected");
  const int layer = a.Int(1, "layer");
  const u32 upper = a.Crc(2, "bg upper"), lower = a.Crc(3, "bg lower");
  const float red = a.Number(4, "r"), green = a.Number(5, "g"), blue = a.Number(6, "b"), alpha = a.Number(7, "a");
  const int show = a.Bool(8, "show");
  // Filtering is on unless a 9th argument says otherwise, so calls with eight arguments get 1.
  int filtering = 1;
  if (args >= 9) {
    if (!a.Is(9, VM::TYPE_BOOLEAN)) VM::Error("addkeyboard() : param 9 (filtering) boolean expected");
    filtering = a.Word(9) != 0 ? 1 : 0;
  }
  // Calls AddElement directly instead of Place because the null result is needed for a message of
  // its own. The script then gets nil as with the other elements.
  VM::VMObject* table =
      Overlay::AddElement(new VirtualKeyboardElement(layer, upper, lower, red, green, blue, alpha, show, filtering));
  if (table == nullptr) VM::Error("addkeyboard() - add element failed\n");
  ReturnTable(r, table);
}

}  // namespace OverlayAdd
