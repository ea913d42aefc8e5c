// The script methods of the music bar (class "musicbarelement").
#include "core/crc32.h"
#include "script/dscriptmgr.h"
#include "script/vm.h"
#include "ui/elementclass.h"
#include "ui/musicbarelement.h"
#include "ui/overlay.h"

namespace {

// Connects scripts to a music bar element. The method table ties each script name to a static
// handler, which looks up the bar the script called it on, checks the arguments from the script
// stack and hands plain values to the bar or the overlay. The handlers keep no state of their own;
// queued prompts, valid buttons and the callback go to the bar.
VM::VMObject* sMusicBarClass = nullptr;

// A prompt description's fields, known by their name ids.
constexpr u32 kTimeField = 0x6F949845u;    // "time": the gap before it, seconds
constexpr u32 kButtonField = 0x3A06AC3Du;  // "button": its kind
constexpr u32 kHoldField = 0x1FCA0D07u;    // "hold": seconds held

// Null when the script's object is missing or not a music bar, so every handler tests the result
// before using it.
MusicBarElement* ThisMusicBar() { return dynamic_cast<MusicBarElement*>(TalmyrObject::GetThis(MusicBarElement::kTalmyrTypeId)); }

// A missing or non-number field reads as 0, the same as a stored 0; only found tells them apart.
float NumberField(VM::VMObject* table, u32 key, bool* found) {
  const VM::VarType* v = VM::GetTableVar(table, key);
  *found = v != nullptr && v->type == VM::TYPE_NUMBER;
  return *found ? v->GetNumber() : 0.0f;
}

// The counts include the element itself, so 2 means one script argument. With -1 the handler
// checks the count: addvalidbutton takes two or three.
const ElementClassMethod kMusicBarMethods[] = {
    {"setbuttonsequence", nullptr, 2, MusicBarElement::DSetButtonSequence},
    {"addvalidbutton", nullptr, -1, MusicBarElement::DAddValidButton},
    {"setcb", nullptr, 2, MusicBarElement::DSetCallback},
    {"remove", nullptr, 1, MusicBarElement::DRemove},
};

}  // namespace

bool MusicBarElement::IsTalmyrType(int typeId) {
  return typeId == kTalmyrTypeId || OverlayElement::IsTalmyrType(typeId);
}

VM::VMObject* MusicBarElement::GetTalmyrClass() {
  return ElementClass_Get(&sMusicBarClass, "musicbarelement", ElementBaseMethods::BEFORE, kMusicBarMethods);
}

// setbuttonsequence({time = gap, button = kind, hold = seconds}): a prompt
// without its button is reported and not queued.
void MusicBarElement::DSetButtonSequence(int n, int) {
  MusicBarElement* bar = ThisMusicBar();
  VM::VMObject* table = VM::Table(n, 1);
  if (bar == nullptr || table == nullptr) {
    VM::Error("musicbarelement:setbuttonsequence() : a table {time, button, hold} expected\n");
    return;
  }
  bool found = false;
  const float gap = NumberField(table, kTimeField, &found);
  // This overwrites the found result of the time field, so a missing time just means a gap of 0,
  // while a missing button rejects the prompt.
  const float kind = NumberField(table, kButtonField, &found);
  if (!found) {
    VM::Error("musicbarelement:setbuttonsequence() : the prompt has no button\n");
    return;
  }
  bool held = false;
  const float hold = NumberField(table, kHoldField, &held);
  bar->QueuePrompt(gap, VM::NumberToInt(kind), hold);
}

void MusicBarElement::DAddValidButton(int n, int r) {
  VM::ReturnNil(r);
  // n counts the element too: a call with a button and one crc32 has n = 3, giving args = 2 and
  // the default sound.
  const int args = n - 1;
  if (args != 2 && args != 3) {
    VM::Error("MusicBarElement::DAddValidButton function takes 2 or 3 parameters\n");
    return;
  }
  VM::Assert(VM::IsNumber(n, 1), "ERROR: First argument for MusicBarElement:DAddValidButton is number\n");
  VM::Assert(VM::ArgIs(n, 2, VM::TYPE_USERDATA), "ERROR: Second argument for MusicBarElement:DAddValidButton is crc32\n");
  u32 sound = kDefaultSound;
  if (args == 3) {
    VM::Assert(VM::ArgIs(n, 3, VM::TYPE_USERDATA), "ERROR: Third argument for MusicBarElement:DAddValidButton is crc32\n");
    sound = VM::Word(n, 3);
  }
  if (MusicBarElement* bar = ThisMusicBar()) bar->AddValidButton(VM::Int(n, 1), VM::Word(n, 2), sound);
}

void MusicBarElement::DSetCallback(int n, int r) {
  VM::ReturnNil(r);
  VM::VMObject* fn = VM::Function(n, 1);
  // nil clears the callback: a script may stop the calls it no longer wants.
  const bool clears = n > 1 && VM::ArgIs(n, 1, VM::TYPE_NIL);
  VM::Assert(fn != nullptr || clears, "ERROR: Argument for MusicBarElement:DSetCallback is a function\n");
  // A call with no argument is not a clear and leaves the callback alone; an explicit nil passes
  // null on.
  if (MusicBarElement* bar = ThisMusicBar(); bar != nullptr && (fn != nullptr || clears)) bar->SetCallback(fn);
}

void MusicBarElement::DRemove(int, int) {
  // The overlay keeps the elements in its layers, so removal goes through it instead of deleting
  // the bar here.
  if (MusicBarElement* bar = ThisMusicBar()) Overlay::RemoveElement(bar);
}
