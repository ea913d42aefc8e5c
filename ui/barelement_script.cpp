// The script methods of the bar, slider, check-box and counter elements. The
// slider's table carries the bar's class name ("barelement_getscale"), and
// the counter has only a part of the shared methods.
#include <algorithm>

#include "script/dscriptmgr.h"
#include "script/nativeargs.h"
#include "script/vm.h"
#include "ui/barelement.h"
#include "ui/elementclass.h"
#include "ui/scriptargs.h"

namespace {

using uiscript::Is;
using uiscript::Num;

float Clamp01(float v) { return std::clamp(v, 0.0f, 1.0f); }

// The element of the running method when it is of kind T (the slider and
// the check box answer only to the shared type id).
template <typename T>
T* Find(int typeId) {
  // The shared type id can match other kinds of overlay element, so the dynamic cast makes the
  // final choice: a check box reached through a slider method comes back null, as does a missing
  // object.
  return dynamic_cast<T*>(TalmyrObject::GetThis(typeId));
}

// Find for the methods that must tell the script author of a wrong object. It still returns null
// after the report, so each caller has to test the result.
template <typename T>
T* FindOrReport(int typeId, const char* message) {
  T* e = Find<T>(typeId);
  // The message goes through "%s" so that its own text is not read as a format.
  if (e == nullptr) VM::Error("%s", message);
  return e;
}

// getscale, setscale and addscale of a bar or a slider over its fraction.
template <typename T>
void GetScale(int r, int typeId, const char* kind, float T::* field) {
  // Room for the fixed text and the kind's name: with "SliderElement" the message takes 71
  // characters and its end mark. A much longer kind would be cut short by snprintf, not overrun
  // the buffer.
  char message[96];
  std::snprintf(message, sizeof message, "*** %s::DGetScale - Error, could not find Talmyr Object ***\n", kind);
  T* e = FindOrReport<T>(typeId, message);
  if (e == nullptr) {
    VM::ReturnNil(r);
    return;
  }
  // The field is a pointer to member, which lets one body read mScale of a bar and mValue of a
  // slider.
  VM::ReturnNumber(r, e->*field);
}

// The shared body of setscale and addscale: add chooses between replacing the fraction and adding
// to it. A missing object or a value that is not a number is reported and leaves the fraction as
// it was.
template <typename T>
void ChangeScale(int n, int r, int typeId, const char* kind, const char* method, float T::* field, bool add) {
  // The result is set before the checks, so the early returns below need not set it again.
  VM::ReturnNil(r);
  T* e = Find<T>(typeId);
  if (e == nullptr) {
    VM::Error("*** %s::%s - Error, could not find Talmyr Object ***\n", kind, method);
    return;
  }
  if (!Is(n, 1, VM::TYPE_NUMBER)) {
    VM::Error("*** %s::%s - Error, value passed in is not a number ***\n", kind, method);
    return;
  }
  // The sum is clamped, not the step, and what goes past an end is lost: 0.9 plus 0.25 is stored
  // as 1, and adding -0.25 then gives 0.75, not 0.9.
  e->*field = Clamp01(add ? e->*field + Num(n, 1) : Num(n, 1));
}

// ---- Bar ----

constexpr int kBar = BarElement::kTalmyrTypeId;

void DBarGetScale(int, int r) { GetScale<BarElement>(r, kBar, "BarElement", &BarElement::mScale); }
void DBarSetScale(int n, int r) {
  ChangeScale<BarElement>(n, r, kBar, "BarElement", "DSetScale", &BarElement::mScale, false);
}
// Errors from addscale carry the name DModScale, so that is the text to search for in a log.
void DBarAddScale(int n, int r) {
  ChangeScale<BarElement>(n, r, kBar, "BarElement", "DModScale", &BarElement::mScale, true);
}

void DBarSetTextureMode(int n, int) {
  // The helper writes the mode and the second texture straight into the element. Without a bar the
  // call does nothing and reports nothing.
  if (BarElement* e = Find<BarElement>(kBar)) ElementTextureMode(n, &e->mMode, &e->mnSecondTexture);
}

void DSetBarAtFront(int n, int) {
  BarElement* e = Find<BarElement>(kBar);
  VM::Assert(e != nullptr, "barelement:setbaratfront() - invalid pointer");
  VM::Assert(Is(n, 1, VM::TYPE_BOOLEAN),
             "Syntax Error: barelement:setbaratfront - 1st argument (isatfront) needs to be a bool.\n");
  // The pointer is tested again here, so a missing bar is not written to even if the assert
  // returns.
  if (e != nullptr) e->mbBarAtFront = VM::Bool(n, 1);
}

// setflash(on [, red [, green [, blue]]]): off clears the colour; on takes
// the colours given (the others 0); on without a colour changes nothing.
void DSetFlash(int n, int) {
  BarElement* e = Find<BarElement>(kBar);
  VM::Assert(e != nullptr, "barelement:setflash() - invalid pointer");
  VM::Assert(Is(n, 1, VM::TYPE_BOOLEAN),
             "Syntax Error: barelement:setflash - 1st argument (true/false) needs to be a bool.\n");
  static const char* const kColourMessages[3] = {
      "Syntax Error: barelement:setflash - 2nd argument (red value) needs to be a number.\n",
      "Syntax Error: barelement:setflash - 3rd argument (green value) needs to be a number.\n",
      "Syntax Error: barelement:setflash - 4th argument (blue value) needs to be a number.\n"};
  // n counts the object as argument 0, so the colours sit at indexes 2 to 4 and only those passed
  // are checked: setflash(true, 1, 0.5) has n = 4 and checks 2 and 3.
  for (int i = 2; i < n && i <= 4; ++i) VM::Assert(Is(n, i, VM::TYPE_NUMBER), kColourMessages[i - 2]);
  if (e == nullptr || n < 2) return;
  const u32 on = VM::Word(n, 1);
  if (!(Is(n, 1, VM::TYPE_BOOLEAN) && on != 0)) {
    e->mbFlashOn = static_cast<s32>(on);
    e->mFlashRed = e->mFlashGreen = e->mFlashBlue = 0;
    return;
  }
  // With n = 2 there is only the switch, so the flash keeps both its colour and its present on or
  // off state.
  if (n < 3) return;
  e->mFlashRed = Num(n, 2);
  // Missing colours are set to 0 and do not keep their old values: setflash(true, 1) gives red 1,
  // green 0 and blue 0 whatever was there before.
  e->mFlashGreen = n >= 4 ? Num(n, 3) : 0.0f;
  e->mFlashBlue = n >= 5 ? Num(n, 4) : 0.0f;
  e->mbFlashOn = 1;
}

// Also serves the slider and the check box, whose tables list it too. It therefore looks up the
// shared overlay type id; with the bar's own id it would not find those two.
void DBarRemove(int, int) {
  auto* e = static_cast<OverlayElement*>(TalmyrObject::GetThis(OverlayElement::kTalmyrTypeId));
  if (e == nullptr) {
    VM::Error("*** OverlayElement::DRemove - Error, could not find Talmyr Object ***\n");
    return;
  }
  e->Remove();
}

// ---- Slider ----

constexpr int kAny = OverlayElement::kTalmyrTypeId;

// The slider has no lookup id of its own here: it is found by the shared id and then told apart by
// the cast in Find.
void DSliderGetScale(int, int r) { GetScale<SliderElement>(r, kAny, "SliderElement", &SliderElement::mValue); }
void DSliderSetScale(int n, int r) {
  ChangeScale<SliderElement>(n, r, kAny, "SliderElement", "DSetScale", &SliderElement::mValue, false);
}
void DSliderAddScale(int n, int r) {
  ChangeScale<SliderElement>(n, r, kAny, "SliderElement", "DModScale", &SliderElement::mValue, true);
}

// ---- Check box ----

void DCheckBoxIsOn(int, int r) {
  auto* e = FindOrReport<CheckBoxElement>(kAny, "*** CheckBoxElement::DIsOn - Error, could not find Talmyr Object ***\n");
  if (e == nullptr) {
    VM::ReturnNil(r);
    return;
  }
  // The state is a whole number, so any nonzero value is given to the script as true.
  VM::ReturnBool(r, e->mbOn != 0);
}

void DSet(int n, int) {
  auto* e = FindOrReport<CheckBoxElement>(kAny, "*** CheckBoxElement::DSet - Error, could not find Talmyr Object ***\n");
  if (e == nullptr) return;
  // A value of another type is refused, not converted, and the box keeps its state.
  if (!Is(n, 1, VM::TYPE_BOOLEAN)) {
    VM::Error("*** CheckBoxElement::DSet - Error, value passed in is not a bool ***\n");
    return;
  }
  e->mbOn = VM::Bool(n, 1);
}

void DToggle(int, int) {
  auto* e =
      FindOrReport<CheckBoxElement>(kAny, "*** CheckBoxElement::DToggle - Error, could not find Talmyr Object ***\n");
  // The logical not leaves exactly 0 or 1, whatever nonzero value stood for on.
  if (e != nullptr) e->mbOn = !e->mbOn;
}

// ---- Counter ----

constexpr int kCounter = CounterElement::kTalmyrTypeId;

void DGetCounter(int, int r) {
  auto* e = FindOrReport<CounterElement>(
      kCounter, "*** CounterElement::DGetCounter - Error, could not find Talmyr Object ***\n");
  if (e == nullptr) {
    VM::ReturnNil(r);
    return;
  }
  VM::ReturnNumber(r, e->mCounter);
}

void DSetCounter(int n, int) {
  auto* e = FindOrReport<CounterElement>(
      kCounter, "*** CounterElement::DSetCounter - Error, could not find Talmyr Object ***\n");
  if (e == nullptr) return;
  if (!Is(n, 1, VM::TYPE_NUMBER)) {
    VM::Error("*** CounterElement::DSetCounter - Error, value passed in is not a number ***\n");
    return;
  }
  // Unlike a bar's scale, the counter is stored as given, without a range.
  e->mCounter = Num(n, 1);
}

void DIncrCounter(int n, int) {
  auto* e = FindOrReport<CounterElement>(kCounter, "Error: incrcounter() - could not find Talmyr Object ***\n");
  if (e == nullptr) return;
  if (!Is(n, 1, VM::TYPE_NUMBER)) {
    VM::Error("Error: incrcounter() - param 1 is not a number ***\n");
    return;
  }
  // A negative step counts down, and nothing stops it at zero: 5 with a step of -7 becomes -2.
  e->mCounter += Num(n, 1);
}

void DCounterSetTextureMode(int n, int) {
  if (CounterElement* e = Find<CounterElement>(kCounter)) ElementTextureMode(n, &e->mMode, &e->mnSecondTexture);
}

// One class slot for each element type. The slider needs its own although it shares the bar's
// class name, because its method table is different.
VM::VMObject* sBarClass = nullptr;
VM::VMObject* sSliderClass = nullptr;
VM::VMObject* sCheckBoxClass = nullptr;
VM::VMObject* sCounterClass = nullptr;

// The number in each row counts the object itself, so setscale(value) is 2. The rows with -1 take
// optional arguments, and their functions look at n themselves.
const ElementClassMethod kBarMethods[] = {
    {"getscale", nullptr, 1, DBarGetScale},
    {"setscale", nullptr, 2, DBarSetScale},
    {"addscale", nullptr, 2, DBarAddScale},
    {"settexturemode", nullptr, -1, DBarSetTextureMode},
    {"setbaratfront", nullptr, 2, DSetBarAtFront},
    {"setflash", nullptr, -1, DSetFlash},
    {"remove", nullptr, 1, DBarRemove},
};
const ElementClassMethod kSliderMethods[] = {
    {"getscale", nullptr, 1, DSliderGetScale},
    {"setscale", nullptr, 2, DSliderSetScale},
    {"addscale", nullptr, 2, DSliderAddScale},
    {"remove", nullptr, 1, DBarRemove},
};
// The class is named checkboxelement, yet its remove row spells out barelement_remove; the
// function behind it is the bar's as well.
const ElementClassMethod kCheckBoxMethods[] = {
    {"ison", nullptr, 1, DCheckBoxIsOn},
    {"set", nullptr, 2, DSet},
    {"toggle", nullptr, 1, DToggle},
    {"remove", "barelement_remove", 1, DBarRemove},
};
const ElementClassMethod kCounterMethods[] = {
    {"getcounter", nullptr, 1, DGetCounter},
    {"setcounter", nullptr, 2, DSetCounter},
    {"incrcounter", "counterelement_addcounter", 2, DIncrCounter},
    {"settexturemode", nullptr, -1, DCounterSetTextureMode},
};
// The shared methods the counter takes, chosen by name. Its remove comes from here, since
// kCounterMethods has no row for one.
const char* const kCounterBase[] = {"addfadeeffect", "addanimationeffect", "geteffect", "cleareffects", "getname",
                                    "getlayer",      "getalpha",           "setpos",    "setlayer",     "setalpha",
                                    "remove",        "show",               "hide"};

}  // namespace

VM::VMObject* BarElement::GetTalmyrClass() {
  return ElementClass_Get(&sBarClass, "barelement", ElementBaseMethods::BEFORE, kBarMethods);
}

VM::VMObject* SliderElement::GetTalmyrClass() {
  return ElementClass_Get(&sSliderClass, "barelement", ElementBaseMethods::BEFORE, kSliderMethods);
}

VM::VMObject* CheckBoxElement::GetTalmyrClass() {
  return ElementClass_Get(&sCheckBoxClass, "checkboxelement", ElementBaseMethods::BEFORE, kCheckBoxMethods);
}

// The only class here that passes a list of shared methods. Both lengths are computed from the
// arrays, so a row or name can be added without changing this call.
VM::VMObject* CounterElement::GetTalmyrClass() {
  return ElementClass_Get(&sCounterClass, "counterelement", ElementBaseMethods::BEFORE, kCounterMethods,
                          sizeof kCounterMethods / sizeof kCounterMethods[0], kCounterBase,
                          sizeof kCounterBase / sizeof kCounterBase[0]);
}
