// The script methods every element kind shares. Each finds its element from
// the table in argument 0; a table without a live element is reported and
// a getter then returns nil. Setters and adders given a non-number report it
// and change nothing.
#include <cstdio>
#include <cstring>

#include "script/dscriptmgr.h"
#include "script/vm.h"
#include "ui/elementeffects.h"
#include "ui/overlay.h"
#include "ui/overlayelement.h"
#include "ui/overlayscreen.h"
#include "ui/scriptargs.h"

namespace {

using overlayscreen::kScreenH;
using overlayscreen::kScreenW;

using uiscript::IsNumber;
using uiscript::Num;
using uiscript::Word;

constexpr u32 kPivotNegative = 0xDEF1561E;

// Returns null after reporting under the given method name, so a caller has only to leave, or to
// return nil first if it is a getter.
OverlayElement* ThisElement(const char* method) {
  auto* e = static_cast<OverlayElement*>(TalmyrObject::GetThis(OverlayElement::kTalmyrTypeId));
  if (e == nullptr) VM::Error("*** OverlayElement::%s - Error, could not find Talmyr Object ***\n", method);
  return e;
}

bool IsNil(int nArgs, int slot) { return VM::ArgIs(nArgs, slot, VM::TYPE_NIL); }

// A getter: the value, or nil without an element.
template <typename Get>
void Getter(int retSlot, const char* method, Get get) {
  OverlayElement* e = ThisElement(method);
  if (e == nullptr) {
    VM::ReturnNil(retSlot);
    return;
  }
  VM::ReturnNumber(retSlot, get(e));
}

// A setter of one number; tell says whether the effects learn of the change.
template <typename Set>
void Setter(int nArgs, const char* method, bool tell, Set set) {
  OverlayElement* e = ThisElement(method);
  if (e == nullptr) return;
  // Slot 0 holds the element's table, so the first value a script passes is in slot 1.
  if (!IsNumber(nArgs, 1)) {
    VM::Error("*** OverlayElement::%s - Error, value passed in is not a number ***\n", method);
    return;
  }
  set(e, Num(nArgs, 1));
  // Runs after set, so the effects are told once the element already holds its new value.
  if (tell) e->UpdateEffects();
}

void DGetName(int, int retSlot) {
  OverlayElement* e = ThisElement("DGetName");
  if (e == nullptr) {
    VM::ReturnNil(retSlot);
    return;
  }
  // The name goes back as userdata holding its id, not as a string. The slot is used directly as
  // an index into the stack, so a negative one must not get this far.
  if (retSlot >= 0) VM::SetUserdata(&VM::maFullStack[retSlot], e->mNameId);
}

// Places and sizes are kept in pixels and given to scripts as fractions of the screen: an mX of
// 160 is returned as 0.25. The setters multiply by the same extents, so a value read back matches
// the one set, up to rounding.
void DGetXPos(int, int r) { Getter(r, "DGetXPos", [](OverlayElement* e) { return e->mX / kScreenW; }); }
void DGetYPos(int, int r) { Getter(r, "DGetYPos", [](OverlayElement* e) { return e->mY / kScreenH; }); }
void DGetHeight(int, int r) { Getter(r, "DGetHeight", [](OverlayElement* e) { return e->mHeight / kScreenH; }); }
void DGetWidth(int, int r) { Getter(r, "DGetWidth", [](OverlayElement* e) { return e->mWidth / kScreenW; }); }
void DGetLayer(int, int r) {
  Getter(r, "DGetLayer", [](OverlayElement* e) { return static_cast<float>(e->mLayer); });
}
void DGetAlpha(int, int r) { Getter(r, "DGetAlpha", [](OverlayElement* e) { return e->mAlpha; }); }

// Both coordinates are stored before the effects are told, so they never learn of a half-made
// move. Fractions of 0.5 and 0.25 put the element at 320, 120 pixels.
void DSetPos(int nArgs, int) {
  auto* e = static_cast<OverlayElement*>(TalmyrObject::GetThis(OverlayElement::kTalmyrTypeId));
  if (e == nullptr) return;
  e->mX = kScreenW * Num(nArgs, 1);
  e->mY = kScreenH * Num(nArgs, 2);
  e->UpdateEffects();
}

void DSetXPos(int n, int) { Setter(n, "DSetXPos", true, [](OverlayElement* e, float v) { e->mX = kScreenW * v; }); }
void DSetYPos(int n, int) { Setter(n, "DSetYPos", true, [](OverlayElement* e, float v) { e->mY = kScreenH * v; }); }
void DSetHeight(int n, int) {
  Setter(n, "DSetHeight", true, [](OverlayElement* e, float v) { e->mHeight = kScreenH * v; });
}
void DSetWidth(int n, int) {
  Setter(n, "DSetWidth", true, [](OverlayElement* e, float v) { e->mWidth = kScreenW * v; });
}
// Layers 0 to 5 only; other values are ignored.
void DSetLayer(int n, int) {
  Setter(n, "DSetLayer", false, [](OverlayElement* e, float v) {
    const int layer = VM::NumberToInt(v);
    if (layer < 0 || layer > 5) return;
    // mLayer still holds the old layer while ChangeLayer runs, and is written only if the move
    // succeeds. A refused move therefore leaves the element's recorded layer as it was.
    if (Overlay::ChangeLayer(e, layer)) e->mLayer = layer;
  });
}
void DSetAlpha(int n, int) { Setter(n, "DSetAlpha", false, [](OverlayElement* e, float v) { e->mAlpha = v; }); }
// The amount is a fraction of the screen, not of the element: 0.1 moves it by 64 pixels, and a
// negative value moves it back.
void DAddXPos(int n, int) { Setter(n, "DAddXPos", true, [](OverlayElement* e, float v) { e->mX += kScreenW * v; }); }
void DAddYPos(int n, int) { Setter(n, "DAddYPos", true, [](OverlayElement* e, float v) { e->mY += kScreenH * v; }); }
void DAddHeight(int n, int) {
  Setter(n, "DAddHeight", false, [](OverlayElement* e, float v) { e->mHeight += kScreenH * v; });
}
void DAddWidth(int n, int) {
  Setter(n, "DAddWidth", false, [](OverlayElement* e, float v) { e->mWidth += kScreenW * v; });
}
// The sum is stored as it is, with no limit applied here, so repeated calls can take alpha below 0
// or above 1.
void DAddAlpha(int n, int) { Setter(n, "DAddAlpha", false, [](OverlayElement* e, float v) { e->mAlpha += v; }); }

void DRemove(int, int) {
  if (OverlayElement* e = ThisElement("DRemove")) e->Remove();
}

void DAddWobbleEffect(int n, int) {
  OverlayElement* e = ThisElement("DAddWobbleEffect");
  if (e == nullptr) return;
  // The new effect is handed straight to AddEffect and no pointer to it is kept here; the other
  // adders do the same.
  e->AddEffect(new WobbleEffect(e, Num(n, 1), Num(n, 2)));
}

void DAddElasticEffect(int n, int) {
  OverlayElement* e = ThisElement("DAddElasticEffect");
  if (e == nullptr) return;
  // The width and height are the element's at the time of the call, so a script that wants another
  // size has to set it before adding the effect.
  e->AddEffect(new ElasticEffect(e, e->mWidth, e->mHeight, Num(n, 1), Num(n, 2), Num(n, 3)));
}

void DAddTimerEffect(int n, int) {
  OverlayElement* e = ThisElement("DAddTimerEffect");
  if (e == nullptr) return;
  e->mDieWhenDone = 1;
  // The effect is given the address of mAlpha rather than its value, which ties it to this
  // element's memory. The third script argument is turned into an integer.
  e->AddEffect(
      new TimerEffect(e->mWidth, e->mHeight, &e->mAlpha, Num(n, 1), Num(n, 2), VM::NumberToInt(Num(n, 3))));
}

// addfadeeffect(time, mode [, remove]): remove is 0 with fewer than three
// arguments, a Boolean's value, else 1 unless nil.
void DAddFadeEffect(int n, int) {
  OverlayElement* e = ThisElement("DAddFadeEffect");
  if (e == nullptr) return;
  const int remove = VM::Bool(n, 3, VM::ArgType(n, 3) != VM::TYPE_NIL) ? 1 : 0;
  e->AddFadeEffect(Num(n, 1), Word(n, 2), remove);
}

// Reports a wrong type but gives the caller no result to branch on, unlike the test in Setter,
// which leaves early.
void CheckNumber(int n, int slot, const char* message) {
  if (!IsNumber(n, slot)) VM::Error("%s", message);
}

void DAddAnimationEffect(int n, int) {
  OverlayElement* e = ThisElement("addanimationeffect");
  if (e == nullptr) return;
  // The count includes the element's table: 5 is the table and four numbers, 6 adds the callback
  // in slot 5.
  if (n != 5 && n != 6) {
    VM::Error("*** OverlayElement::addanimationeffect - Error, Wrong argument number. ***\n");
    return;
  }
  CheckNumber(n, 1, "Syntax Error: overlayelement:addanimationeffect - 1st argument (mode) needs to be a Number.\n");
  CheckNumber(n, 2, "Syntax Error: overlayelement:addanimationeffect - 2nd argument (dest x) needs to be a Number.\n");
  CheckNumber(n, 3, "Syntax Error: overlayelement:addanimationeffect - 3rd argument (dest y) needs to be a Number.\n");
  CheckNumber(n, 4, "Syntax Error: overlayelement:addanimationeffect - 4th argument (time) needs to be a Number.\n");
  u32 callback = 0;
  if (n == 6) {
    if (!VM::ArgIs(n, 5, VM::TYPE_USERDATA))
      VM::Error("Syntax Error: overlayelement:addanimationeffect - 5th argument (callback) needs to be a crc.\n");
    callback = Word(n, 5);
  }
  // The destination is given in fractions like a position and turned into pixels here: 0.5, 0.5
  // becomes 320, 240. The callback stays 0 when only four values were passed.
  e->AddEffect(new AnimationEffect(e, VM::Int(n, 1), kScreenW * Num(n, 2), kScreenH * Num(n, 3),
                                   Num(n, 4), callback));
}

void DAddExpandEffect(int n, int) {
  OverlayElement* e = ThisElement("addexpandeffect");
  if (e == nullptr) return;
  // The table and three numbers make 4; one or two callbacks bring the count to 5 or 6.
  if (n < 4 || n > 6) {
    VM::Error("*** OverlayElement::addexpandeffect - Error, Wrong argument number. ***\n");
    return;
  }
  CheckNumber(n, 1, "Syntax Error: overlayelement:addexpandeffect - 1st argument (magnitude) needs to be a Number.\n");
  CheckNumber(n, 2, "Syntax Error: overlayelement:addexpandeffect - 2nd argument (time1) needs to be a Number.\n");
  CheckNumber(n, 3, "Syntax Error: overlayelement:addexpandeffect - 3rd argument (time2) needs to be a Number.\n");
  u32 cb[2] = {0, 0};
  // Slots 4 and 5 fill cb[0] and cb[1] separately. A nil leaves its entry at 0, so a script can
  // pass nil first and still give the second callback.
  for (int k = 0; k < 2; ++k) {
    const int slot = 4 + k;
    if (IsNil(n, slot)) continue;
    if (!VM::ArgIs(n, slot, VM::TYPE_USERDATA))
      VM::Error("Syntax Error: overlayelement:addexpandeffect - 4th argument (callback) needs to be a crc.\n");
    cb[k] = Word(n, slot);
  }
  e->AddEffect(new ExpandEffect(e, Num(n, 1), Num(n, 2), Num(n, 3), cb[0], cb[1]));
}

// A pivot: a number as it is (pixels), the negative-side name id as minus
// half the extent, anything else plus half of it.
float Pivot(int n, int slot, float extent) {
  // A number is not scaled by the screen or by the extent: 30 means 30 pixels, unlike the
  // fractions that positions take.
  if (IsNumber(n, slot)) return Num(n, slot);
  // With an extent of 200, the matching name id gives -100 and another one gives 100.
  return Word(n, slot) == kPivotNegative ? -0.5f * extent : 0.5f * extent;
}

void DAddRotationEffect(int n, int) {
  OverlayElement* e = ThisElement("DAddRotationEffect");
  if (e == nullptr) return;
  const u32 callback = IsNil(n, 5) ? 0 : Word(n, 5);
  // The x pivot is measured against the width and the y pivot against the height, both as they are
  // now; a later resize does not change the numbers passed.
  e->AddEffect(new RotationEffect(e, Num(n, 1), Num(n, 2), Pivot(n, 3, e->mWidth), Pivot(n, 4, e->mHeight),
                                  callback));
}

// geteffect(index): 1-based, highest priority first; nil outside 1 to count.
void DGetEffect(int n, int retSlot) {
  OverlayElement* e = ThisElement("geteffect");
  if (e == nullptr) {
    VM::ReturnNil(retSlot);
    return;
  }
  if (!IsNumber(n, 1)) VM::Error("Syntax Error: overlayelement:geteffect - 1st argument (index) needs to be a Number.\n");
  const int index = VM::Int(n, 1);
  // Scripts count from 1 and GetEffect from 0, so index 1 asks for entry 0. An index of 0 or less
  // is stopped here and never reaches GetEffect.
  ElementEffects* effect = index >= 1 ? e->GetEffect(index - 1) : nullptr;
  VM::VMObject* table = effect != nullptr ? effect->GetTalmyrTable() : nullptr;
  // No effect, an effect without a table and a negative return slot all end here, so the stack is
  // written below only with a table and a usable index.
  if (table == nullptr || retSlot < 0) {
    VM::ReturnNil(retSlot);
    return;
  }
  VM::SetTable(&VM::maFullStack[retSlot], table);
}

void DClearEffects(int, int) {
  if (OverlayElement* e = ThisElement("DClearEffects")) e->ClearEffects();
}
void DShow(int, int) {
  // Only the flag changes here and in DHide, so a hidden element keeps its place, size and
  // effects.
  if (OverlayElement* e = ThisElement("DShow")) e->mVisible = 1;
}
void DHide(int, int) {
  if (OverlayElement* e = ThisElement("DHide")) e->mVisible = 0;
}

struct Method {
  const char* name;
  // Counts the element's table as well: setpos has 3 for the table, x and y. The rows with -1 are
  // methods whose last arguments may be left out or nil, and these look at the count or the slots
  // themselves.
  int argc;
  VM::NativeFunction fn;
};

const Method kElementMethods[] = {
    {"getname", 1, DGetName},
    {"getxpos", 1, DGetXPos},
    {"getypos", 1, DGetYPos},
    {"getheight", 1, DGetHeight},
    {"getwidth", 1, DGetWidth},
    {"getlayer", 1, DGetLayer},
    {"getalpha", 1, DGetAlpha},
    {"setpos", 3, DSetPos},
    {"setxpos", 2, DSetXPos},
    {"setypos", 2, DSetYPos},
    {"setheight", 2, DSetHeight},
    {"setwidth", 2, DSetWidth},
    {"setlayer", 2, DSetLayer},
    {"setalpha", 2, DSetAlpha},
    {"addxpos", 2, DAddXPos},
    {"addypos", 2, DAddYPos},
    {"addheight", 2, DAddHeight},
    {"addwidth", 2, DAddWidth},
    {"addalpha", 2, DAddAlpha},
    {"remove", 1, DRemove},
    {"addwobbleeffect", 3, DAddWobbleEffect},
    {"addelasticeffect", 4, DAddElasticEffect},
    {"addtimereffect", 4, DAddTimerEffect},
    {"addfadeeffect", -1, DAddFadeEffect},
    {"addanimationeffect", -1, DAddAnimationEffect},
    {"addexpandeffect", -1, DAddExpandEffect},
    {"addrotationeffect", -1, DAddRotationEffect},
    {"geteffect", 2, DGetEffect},
    {"cleareffects", 1, DClearEffects},
    {"show", 1, DShow},
    {"hide", 1, DHide},
};
// Adding or removing a row stops the build until this count is changed with it.
static_assert(sizeof(kElementMethods) / sizeof(kElementMethods[0]) == 31);

}  // namespace

namespace {

// Registers the method under its plain name and passes a joined name too: class "panel" and
// "getname" give "panel_getname". The joined name is cut at 95 characters.
void AddMethod(VM::VMObject* classTable, const char* className, const Method& m) {
  char qualified[96];
  std::snprintf(qualified, sizeof qualified, "%s_%s", className, m.name);
  DScriptMgr::AddClassFunction(classTable, m.name, qualified, m.argc, m.fn, nullptr);
}

}  // namespace

void OverlayElement::AddBaseTalmyrFunctions(VM::VMObject* classTable, const char* className) {
  for (const Method& m : kElementMethods) AddMethod(classTable, className, m);
}

// Registers just the methods named in only, in that order, for a class that wants part of the set.
// Names must match the table exactly, case included; one that matches no row adds nothing and is
// not reported, and one listed twice is registered twice.
void OverlayElement::AddBaseTalmyrFunctions(VM::VMObject* classTable, const char* className, const char* const* only,
                                            int count) {
  for (int i = 0; i < count; ++i) {
    for (const Method& m : kElementMethods) {
      if (std::strcmp(m.name, only[i]) == 0) AddMethod(classTable, className, m);
    }
  }
}
