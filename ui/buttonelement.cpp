#include "ui/buttonelement.h"

#include "core/input.h"
#include "script/dscriptmgr.h"
#include "script/vm.h"
#include "ui/elementclass.h"
#include "ui/overlay.h"
#include "ui/scriptargs.h"

ButtonElement::ButtonElement(float x, float y, float width, float height, u32 hoverCallback, u32 clickCallback,
                             int clickButton)
    : mX(x),
      mY(y),
      mWidth(width),
      mHeight(height),
      mnHoverCallback(hoverCallback),
      mnClickCallback(clickCallback),
      mnClickButton(clickButton) {}

ButtonElement::~ButtonElement() { SetUserData(VM::VarType{}); }

void ButtonElement::SetUserData(const VM::VarType& value) {
  if (VM::IsCreated()) {
    if (VM::VMObject* old = VM::GetObject(&mUserData)) VM::UnlockObject(old);
    if (VM::VMObject* held = VM::GetObject(&value)) VM::LockObject(held);
  }
  mUserData = value;
}

bool ButtonElement::IsTalmyrType(int typeId) { return typeId == kTalmyrTypeId || TalmyrObject::IsTalmyrType(typeId); }

u32 ButtonElement::ClickBit() const {
  static const u32 kBits[4] = {INPUT_BUTTON_A, INPUT_BUTTON_B, INPUT_BUTTON_Z, INPUT_BUTTON_C};
  return mnClickButton >= 0 && mnClickButton < 4 ? kBits[mnClickButton] : 0;
}

namespace {

using uiscript::Is;
using uiscript::Num;

// Calls a global by name id with the given leading number (when hasNumber)
// and the user data (when not nil).
void CallBack(u32 callback, bool hasNumber, float number, const VM::VarType& userData) {
  if (callback == 0) return;
  const int base = VM::mnSafeStackIndex;
  int n = 0;
  if (hasNumber) VM::SetNumber(&VM::mpStack[base + n++], number);
  if (userData.type != VM::TYPE_NIL) VM::mpStack[base + n++] = userData;
  DScriptMgr::Call(callback, n, n > 0 ? base : -1);
}

}  // namespace

void ButtonElement::Update(const ButtonPointer (&pointers)[2], float) {
  if (!mbEnabled) return;
  bool over[2] = {};
  bool lighting = false;
  for (int i = 0; i < 2; ++i) {
    // A pad whose pointer is off, or not on the screen, is over nothing,
    // whatever a script's rectangle holds (one reaching past the corner the
    // pointer's (-1, -1) stands for too); a rectangle that is not a number
    // holds nothing.
    float px, py;
    if (!Input_PointerOnScreen(pointers[i].in, &px, &py)) continue;
    over[i] = px >= mX && px <= mX + mWidth && py >= mY && py <= mY + mHeight;
    lighting = lighting || (over[i] && pointers[i].moved);
  }
  if (!over[0] && !over[1]) {
    if (mbHovered) {
      mbHovered = 0;
      CallBack(mnHoverCallback, true, 1.0f, mUserData);
    }
    return;
  }
  // A pointer that moves lights the row under it, whatever lit the light
  // since it came onto the button (the d-pad, another pad): so every move
  // over it calls back, not only the one that entered it.
  if (lighting) {
    mbHovered = 1;
    CallBack(mnHoverCallback, true, 0.0f, mUserData);
    // The hover callback may have disabled or removed the button (its memory
    // lives to the end of the overlay's pass): then it takes no click.
    if (!mbEnabled) return;
  }
  const u32 bit = ClickBit();
  bool pressed = false;
  for (int i = 0; i < 2; ++i) pressed = pressed || (bit != 0 && over[i] && (pointers[i].in->pressed & bit));
  if (pressed) CallBack(mnClickCallback, false, 0.0f, mUserData);
}

// ---- Script methods ----

namespace {

ButtonElement* ThisButton(const char* method) {
  auto* b = static_cast<ButtonElement*>(TalmyrObject::GetThis(ButtonElement::kTalmyrTypeId));
  if (b == nullptr) VM::Error("*** ButtonElement::%s - Error, could not find Talmyr Object ***\n", method);
  return b;
}

// A setter of one screen-scaled number.
template <typename Set>
void Setter(int n, const char* method, Set set) {
  ButtonElement* b = ThisButton(method);
  if (b == nullptr) return;
  if (!Is(n, 1, VM::TYPE_NUMBER)) {
    VM::Error("*** ButtonElement::%s - Error, value passed in is not a number ***\n", method);
    return;
  }
  set(b, Num(n, 1));
}

void DSetEnabled(int n, int r) {
  ButtonElement* b = ThisButton("DSetEnabled");
  if (b != nullptr) {
    if (Is(n, 1, VM::TYPE_BOOLEAN)) {
      b->mbHovered = 0;
      b->mbEnabled = VM::Bool(n, 1);
    } else {
      VM::Error("*** ButtonElement::DSetEnabled - Error, value passed in is not a bool ***\n");
    }
  }
  VM::ReturnNil(r);
}

void DButtonRemove(int, int r) {
  if (ButtonElement* b = ThisButton("DRemove")) {
    b->mbEnabled = 0;
    Overlay::RemoveButtonElement(b);
  }
  VM::ReturnNil(r);
}

void DButtonSetPos(int n, int) {
  ButtonElement* b = ThisButton("DSetXPos");
  if (b == nullptr) return;
  if (!Is(n, 1, VM::TYPE_NUMBER) || !Is(n, 2, VM::TYPE_NUMBER)) {
    VM::Error("*** ButtonElement::DSetXPos - Error, value passed in is not a number ***\n");
    return;
  }
  b->mX = 640.0f * Num(n, 1);
  b->mY = 480.0f * Num(n, 2);
}

void DButtonSetXPos(int n, int) { Setter(n, "DSetXPos", [](ButtonElement* b, float v) { b->mX = 640.0f * v; }); }
void DButtonSetYPos(int n, int) { Setter(n, "DSetYPos", [](ButtonElement* b, float v) { b->mY = 480.0f * v; }); }
void DButtonSetHeight(int n, int) { Setter(n, "DSetHeight", [](ButtonElement* b, float v) { b->mHeight = 480.0f * v; }); }
void DButtonSetWidth(int n, int) { Setter(n, "DSetWidth", [](ButtonElement* b, float v) { b->mWidth = 640.0f * v; }); }

void DSetUserData(int n, int) {
  auto* b = static_cast<ButtonElement*>(TalmyrObject::GetThis(ButtonElement::kTalmyrTypeId));
  if (b == nullptr) return;
  const VM::VarType* data = VM::Arg(n, 1);
  b->SetUserData(data != nullptr ? *data : VM::VarType{});
}

void DSetCallbacks(int n, int) {
  auto* b = static_cast<ButtonElement*>(TalmyrObject::GetThis(ButtonElement::kTalmyrTypeId));
  VM::Assert(b != nullptr, "fail");
  VM::Assert(n == 3, "Syntax Error: buttonelement:settexturemode - wants 2 params.\n");
  VM::Assert(Is(n, 1, VM::TYPE_USERDATA) || Is(n, 1, VM::TYPE_NIL),
             "Syntax Error: buttonelement:setcallbacks - 1st argument (mouseovercb) needs to be a Crc32 or Nil.\n");
  VM::Assert(Is(n, 2, VM::TYPE_USERDATA) || Is(n, 2, VM::TYPE_NIL),
             "Syntax Error: buttonelement:setcallbacks - 2nd argument (clickycb) needs to be a Crc32 or Nil.\n");
  if (b == nullptr) return;
  if (Is(n, 1, VM::TYPE_USERDATA)) b->mnHoverCallback = VM::Userdata(n, 1);
  if (Is(n, 2, VM::TYPE_USERDATA)) b->mnClickCallback = VM::Userdata(n, 2);
}

// button:setmenurow(menu, row): the menu's row the button stands for.
void DSetMenuRow(int n, int r) {
  VM::ReturnNil(r);
  ButtonElement* b = ThisButton("DSetMenuRow");
  if (b == nullptr) return;
  if (!Is(n, 1, VM::TYPE_USERDATA) || !Is(n, 2, VM::TYPE_NUMBER)) {
    VM::Error("Syntax Error: buttonelement:setmenurow - wants a menu's name id and a row number.\n");
    return;
  }
  const float row = Num(n, 2);
  if (!(row >= 0.0f && row <= 64.0f)) {
    VM::Error("Syntax Error: buttonelement:setmenurow - the row is outside 0 to 64.\n");
    return;
  }
  b->mnMenuId = VM::Userdata(n, 1);
  b->mnMenuRow = static_cast<s32>(row);
}

VM::VMObject* sButtonClass = nullptr;
const ElementClassMethod kButtonMethods[] = {
    {"setenabled", nullptr, 2, DSetEnabled}, {"remove", nullptr, 1, DButtonRemove},
    {"setpos", nullptr, 3, DButtonSetPos},         {"setxpos", nullptr, 2, DButtonSetXPos},
    {"setypos", nullptr, 2, DButtonSetYPos},       {"setheight", nullptr, 2, DButtonSetHeight},
    {"setwidth", nullptr, 2, DButtonSetWidth},     {"setuserdata", nullptr, -1, DSetUserData},
    {"setcallbacks", nullptr, 3, DSetCallbacks},   {"setmenurow", nullptr, 3, DSetMenuRow},
};

}  // namespace

VM::VMObject* ButtonElement::GetTalmyrClass() {
  return ElementClass_Get(&sButtonClass, "buttonelement", ElementBaseMethods::NONE, kButtonMethods);
}
