// The script methods of the on-screen keyboard (class "virtualkeyboardelement").
// Like the original methods of the element they check no argument kinds: a
// wrong kind reads as its value word.
#include "script/dscriptmgr.h"
#include "script/vm.h"
#include "ui/elementclass.h"
#include "ui/scriptargs.h"
#include "ui/virtualkeyboardelement.h"

namespace {

using uiscript::Num;
using uiscript::Word;

// The downcast relies on GetThis being asked for this class's own type id. Each method below tests
// the result for null before using it.
VirtualKeyboardElement* ThisKeyboard() {
  return static_cast<VirtualKeyboardElement*>(TalmyrObject::GetThis(VirtualKeyboardElement::kTalmyrTypeId));
}

// promptinput(max length, callback, prompt text id, masked [, player])
void DPromptInput(int n, int) {
  VirtualKeyboardElement* e = ThisKeyboard();
  if (e == nullptr) return;
  const float length = Num(n, 1);
  VM::VMObject* callback = VM::Function(n, 2);
  // Arguments are read from index 1, so the optional fifth one is present when n is 6. Without it
  // the prompt belongs to player 0.
  const u32 player = n == 6 ? static_cast<u32>(VM::Int(n, 5)) : 0;
  e->PromptInput(VM::NumberToU32(length), callback, Word(n, 3), Word(n, 4) != 0 ? 1 : 0,
                 player);
}

// Gives the text as it stands, whether or not the prompt has ended; an empty text comes back as
// nil, not as an empty string.
void DGetInput(int, int r) {
  VirtualKeyboardElement* e = ThisKeyboard();
  if (e == nullptr || e->mText[0] == '\0') {
    VM::ReturnNil(r);
    return;
  }
  VM::VMObject* text = VM::NewString(e->mText);
  // r indexes the stack below, so a negative one must be turned away before the write.
  if (text == nullptr || r < 0) {
    VM::ReturnNil(r);
    return;
  }
  VM::SetString(&VM::maFullStack[r], text);
}

void DKeyboardIsOn(int, int r) {
  VirtualKeyboardElement* e = ThisKeyboard();
  VM::ReturnBool(r, e != nullptr && e->mOn != 0);
}

// settexturemode(mode [, lower background texture])
void DSetTextureMode(int n, int) {
  VirtualKeyboardElement* e = ThisKeyboard();
  if (e == nullptr) return;
  constexpr u32 kDefaultLowerTexture = 0x427D1D44;
  e->mDrawMode = static_cast<u32>(OverlayElement::ModeCrc2Enum(Word(n, 1)));
  // Leaving out the texture sets the default again; it does not keep the one in use.
  e->mLowerTexture = n >= 3 ? Word(n, 2) : kDefaultLowerTexture;
}

void DEnableCancel(int n, int) {
  if (VirtualKeyboardElement* e = ThisKeyboard()) e->EnableCancel(Word(n, 1) != 0);
}

void DKeyboardSetLanguage(int n, int) {
  VirtualKeyboardElement* e = ThisKeyboard();
  if (e == nullptr) return;
  const int lang = VM::NumberToInt(Num(n, 1));
  // Any number other than 1 or 2 selects Latin.
  e->SetLanguage(lang == 2 ? VKE_LANG_KATAKANA : lang == 1 ? VKE_LANG_HIRAGANA : VKE_LANG_LATIN);
}

VM::VMObject* sKeyboardClass = nullptr;
// The third field is -1 for methods with optional arguments, 2 for those reading one argument and
// 0 for those reading none.
const ElementClassMethod kKeyboardMethods[] = {
    {"promptinput", nullptr, -1, DPromptInput}, {"getinput", nullptr, 0, DGetInput},
    {"ison", nullptr, 0, DKeyboardIsOn},                {"settexturemode", nullptr, -1, DSetTextureMode},
    {"enablecancel", nullptr, 2, DEnableCancel}, {"setlanguage", nullptr, 2, DKeyboardSetLanguage},
};

}  // namespace

VM::VMObject* VirtualKeyboardElement::GetTalmyrClass() {
  return ElementClass_Get(&sKeyboardClass, "virtualkeyboardelement", ElementBaseMethods::BEFORE, kKeyboardMethods);
}
