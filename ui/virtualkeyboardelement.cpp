#include "ui/virtualkeyboardelement.h"

#include <cstring>

#include "core/crc32.h"
#include "core/db.h"
#include "core/descmgr.h"
#include "core/input.h"
#include "core/menurule.h"
#include "core/menuwatch.h"
#include "host/input/pad.h"
#include "host/os.h"
#include "script/interpreter.h"
#include "script/vm.h"
#include "sound/soundmgr.h"
#include "ui/overlay.h"
#include "ui/overlayhooks.h"
#include "ui/uisound.h"

namespace {

using uisound::Play;

constexpr u32 kSoundMove = 0xF47513F4;
constexpr u32 kSoundDelete = 0x12EC365B;
constexpr u32 kSoundShift = 0xFDBD413E;  // also the kana space key
constexpr u32 kSoundCancel = 0x85519DAA;
constexpr u32 kSoundType = 0x4491A767;
constexpr u32 kSoundAccept = 0x98B5B218;
// How long a double click's two presses may lie apart (the desktops' usual
// default is half a second).
constexpr float kDoubleClickSeconds = 0.5f;
// The keyboard's name id for the menus' check ("keyboard"), and a key's row
// there: its place in the layout, from 1.
constexpr u32 kWatchId = Halvoran::Crc32("keyboard").Value();
s32 WatchRow(VKE_Coord at) { return at.row * VirtualKeyboardLayout::kRowStride + at.col + 1; }

// The keyboards alive, so that a filter file's completion reaches only the
// keyboard still waiting for it (by its load token), never a deleted one.
VirtualKeyboardElement* spLive = nullptr;
u32 snLastToken = 0;

}  // namespace

VirtualKeyboardElement::VirtualKeyboardElement(int layer, u32 upperTexture, u32 lowerTexture, float r, float g,
                                               float b, float a, int show, int filtering)
    : OverlayElement(nullptr, 0.0f, 0.0f, 1.0f, 1.0f, layer, a, show),
      mFiltering(filtering != 0 ? 1 : 0),
      mTextColor{r, g, b},
      mUpperTexture(upperTexture),
      mLowerTexture(lowerTexture) {
  mpDesc = static_cast<const VirtualKeyboardElementDesc*>(
      DescMgr::FindID(static_cast<int>(kVirtualKeyboardElementDescTypeId), -1));
  if (mpDesc != nullptr) {
    // The background's "width" gives the element's height and its "height"
    // the width: the descriptor files are written to this mapping.
    mX = 640.0f * mpDesc->backgroundx.get();
    UpdateEffects();
    mY = 480.0f * mpDesc->backgroundy.get();
    UpdateEffects();
    mWidth = 640.0f * mpDesc->backgroundheight.get();
    UpdateEffects();
    mHeight = 480.0f * mpDesc->backgroundwidth.get();
    UpdateEffects();
    mLayout.mbStandardModel = mpDesc->standardmodel.get() != 0;
  } else {
    OSReport("VirtualKeyboardElement: no \"virtualkeyboardelement\" descriptor record; the keyboard has no layout "
             "geometry\n");
  }
  mLayout.SetLanguage(VKE_LANG_LATIN);
  mLayout.mCursor = mLayout.mPrevious = mLayout.GetKeyCoord(VKE_OK);
  if (Overlay* o = Overlay::mpOverlay) o->mbPauseEnabled = 0;
  for (int p = 0; p < 2; ++p) mabCursorState[p] = static_cast<u8>(Overlay::GetCursorEnable(p));
  mpNextLive = spLive;
  spLive = this;
}

VirtualKeyboardElement::~VirtualKeyboardElement() {
  for (VirtualKeyboardElement** at = &spLive; *at != nullptr; at = &(*at)->mpNextLive) {
    if (*at == this) {
      *at = mpNextLive;
      break;
    }
  }
  for (int p = 0; p < 2; ++p)
    if (mabCursorState[p] == 0) Overlay::SetCursorEnable(p, 0, 0);
  if (Overlay* o = Overlay::mpOverlay) {
    o->mnMenuPlayer = 0;
    o->mbPauseEnabled = 1;
  }
  if (mOn) host::Pad_SetTextEntry(false);
  KeyboardFilter_Free(&mFilterTable);
  Overlay::HoldFunction(&mpCallback, nullptr);
}

bool VirtualKeyboardElement::IsTalmyrType(int typeId) {
  return typeId == kTalmyrTypeId || OverlayElement::IsTalmyrType(typeId);
}

// ---- The prompt ----

void VirtualKeyboardElement::PromptInput(u32 maxLength, VM::VMObject* callback, u32 promptTextId, int masked,
                                         u32 player) {
  mLoadToken = 0;
  if (mFiltering) {
    const auto& hooks = Overlay_GetGameHooks();
    const char* name = KeyboardFilter_FileName(hooks.language != nullptr ? hooks.language() : 0);
    mLoadToken = ++snLastToken;
    if (DB_QFile(kFilterGroup, name, GetInputCB, reinterpret_cast<void*>(static_cast<uintptr_t>(mLoadToken))) == 0) {
      // Without its list the keyboard still refuses blank texts.
      OSReport("VirtualKeyboardElement: the word filter \"%s\" could not be queued; no words are filtered\n", name);
      mLoadToken = 0;
      KeyboardFilter_Free(&mFilterTable);
      mVisible = 1;
    }
  } else {
    mVisible = 1;
  }
  // The text holds 63 characters at most.
  mMaxLength = maxLength < kTextSize - 1 ? maxLength : kTextSize - 1;
  Overlay::HoldFunction(&mpCallback, callback);
  mPromptTextId = promptTextId;
  mMasked = masked != 0 ? 1 : 0;
  mText[0] = '\0';
  mOn = 1;
  mPromptAge = 0.0f;
  mbPromptUnheard = Overlay::mpOverlay != nullptr;
  if (mbPromptUnheard) mnPromptUpdate = Overlay::mpOverlay->mnUpdates;
  mShift = 0;
  mFilterResult = 0;
  mLayout.mCursor = mLayout.GetKeyCoord(VKE_OK);
  for (float& t : mHighlight) t = 0.0f;
  mPlayer = player;
  if (Overlay* o = Overlay::mpOverlay) o->mnMenuPlayer = static_cast<s32>(player);
  Overlay::SetCursorEnable(player != 0 ? 1 : 0, 1, 0);
  // The keys came: a pointer resting over them lights none until it moves.
  Overlay::RestPointers();
  host::Pad_SetTextEntry(true);
}

void VirtualKeyboardElement::GetInputCB(Database*, void* data, u32 size, void* token) {
  const auto want = static_cast<u32>(reinterpret_cast<uintptr_t>(token));
  for (VirtualKeyboardElement* e = spLive; e != nullptr; e = e->mpNextLive) {
    if (e->mLoadToken != want) continue;
    e->mLoadToken = 0;
    e->BuildFilterTable(static_cast<const char*>(data), data != nullptr ? size : 0);
    e->mVisible = 1;
    break;
  }
  if (data != nullptr) Mem_Free(data);
}

void VirtualKeyboardElement::BuildFilterTable(const char* data, u32 size) {
  if (!mFiltering) return;
  if (!KeyboardFilter_Build(data, size, &mFilterTable)) {
    OSReport("VirtualKeyboardElement: the word filter file is not a word list (\":number\", \":entries\", \"(\" "
             "and \")\" are needed); no words are filtered\n");
  }
  DB_Flush(kFilterGroup);
}

int VirtualKeyboardElement::SequenceFilter() const {
  if (!mFiltering) return 0;
  return KeyboardFilter_Refuses(&mFilterTable, mText);
}

void VirtualKeyboardElement::SetLanguage(VKE_LANG lang) { mLayout.SetLanguage(lang); }

void VirtualKeyboardElement::EnableCancel(bool on) {
  mLayout.mbCancelOn = on;
  mLayout.EnableCancel(on);
}

void VirtualKeyboardElement::Finish(bool accepted) {
  VM::VMObject* fn = mpCallback;
  mpCallback = nullptr;
  mOn = 0;
  host::Pad_SetTextEntry(false);
  if (fn == nullptr) return;
  if (VM::IsCreated() && VM::CheckObject(fn) != nullptr) {
    const int base = VM::mnSafeStackIndex;
    VM::VMObject* text = accepted ? VM::NewString(mText) : nullptr;
    if (text != nullptr) {
      VM::SetString(&VM::mpStack[base], text);
    } else {
      VM::SetNil(&VM::mpStack[base]);
    }
    VM::Call(fn, base, 1, base);
    VM::UnlockObject(fn);
  }
}

// ---- Editing ----

void VirtualKeyboardElement::AppendByte(char c) {
  const size_t length = std::strlen(mText);
  if (length >= mMaxLength) return;
  mText[length] = c;
  mText[length + 1] = '\0';
}

void VirtualKeyboardElement::DeleteLast() {
  const size_t length = std::strlen(mText);
  if (length > 0) mText[length - 1] = '\0';
  mFilterResult = static_cast<u32>(SequenceFilter());
}

bool VirtualKeyboardElement::Accept() {
  if (mText[0] == '\0') return false;
  mFilterResult = static_cast<u32>(SequenceFilter());
  if (mFilterResult != 0) return false;
  Play(kSoundAccept);
  Finish(true);
  return true;
}

bool VirtualKeyboardElement::CancelFromButton() {
  if (!mVisible || !mLayout.CancelEnabled()) return false;
  Play(kSoundCancel);
  Finish(false);
  return true;
}

bool VirtualKeyboardElement::PressSpecialKey(u16 key) {
  switch (key) {
    case VKE_DELETE:
      Play(kSoundDelete);
      DeleteLast();
      return false;
    case VKE_SHIFT:
      Play(kSoundShift);
      mShift = static_cast<s8>(!mShift);
      return false;
    case VKE_OK: return Accept();
    case VKE_SPACE:
      if (std::strlen(mText) >= mMaxLength) return false;
      AppendByte(' ');
      mShift = 0;
      mFilterResult = static_cast<u32>(SequenceFilter());
      Play(kSoundShift);
      return false;
    case VKE_CANCEL:
      Play(kSoundCancel);
      Finish(false);
      return true;
    case VKE_KANA:
      Play(kSoundType);
      mLayout.SetLanguage(mLayout.mLanguage == VKE_LANG_HIRAGANA ? VKE_LANG_KATAKANA : VKE_LANG_HIRAGANA);
      return false;
    default: return false;
  }
}

bool VirtualKeyboardElement::PressKey() {
  const VKE_Coord at = mLayout.mCursor;
  const u16 cell = mLayout.Cell(at.row, at.col);
  if (cell & VirtualKeyboardLayout::kNoKey) return false;
  // The special row (Latin) or column (kana); the Latin space key is typed.
  const bool specialLine = mLayout.IsKana() ? at.col == mLayout.mColumns - 1 : at.row == mLayout.mRows - 1;
  if (specialLine) return PressSpecialKey(cell);
  if (cell == VKE_CANCEL) {
    Finish(false);
    Play(kSoundCancel);
    return true;
  }
  if (std::strlen(mText) >= mMaxLength) return false;
  const bool shift = mShift && (mLayout.IsKana() || at.row != 0);
  AppendByte(static_cast<char>(mLayout.GetChar(at.col, at.row, shift) & 0xFF));
  mFilterResult = static_cast<u32>(SequenceFilter());
  mShift = 0;
  Play(kSoundType);
  return false;
}

bool VirtualKeyboardElement::TypeCharacter(u32 code) {
  if (code == host::kTypedBackspace) {
    Play(kSoundDelete);
    DeleteLast();
    return false;
  }
  if (code == host::kTypedReturn) return Accept();
  if (code == host::kTypedEscape) return CancelFromButton();
  if (code == ' ') {
    mLayout.mCursor = mLayout.GetKeyCoord(VKE_SPACE);
    return mLayout.IsKana() ? PressSpecialKey(VKE_SPACE) : PressKey();
  }
  // A name's first character may come from another layout than the one
  // shown: the keyboard turns to the layout that has it (a name keeps to
  // one layout, whose bytes alone say which characters they are).
  if (FindKey(code)) return PressKey();
  if (mText[0] != '\0') return false;
  const VKE_LANG shown = mLayout.mLanguage;
  for (VKE_LANG other : {VKE_LANG_LATIN, VKE_LANG_HIRAGANA, VKE_LANG_KATAKANA}) {
    if (other == shown) continue;
    mLayout.SetLanguage(other);
    if (FindKey(code)) return PressKey();
  }
  mLayout.SetLanguage(shown);
  return false;
}

// The key that gives the character, without shift first, then with it: the
// cursor goes there and shift is set as it needs.
bool VirtualKeyboardElement::FindKey(u32 code) {
  for (int shifted = 0; shifted < 2; ++shifted) {
    for (int row = 0; row < mLayout.mRows; ++row) {
      for (int col = 0; col < mLayout.mColumns; ++col) {
        if (mLayout.IsSpecial({static_cast<s8>(row), static_cast<s8>(col)})) continue;
        const bool canShift = mLayout.IsKana() || row != 0;
        if (shifted && !canShift) continue;
        if (mLayout.GetChar(col, row, shifted != 0) != code) continue;
        mLayout.mPrevious = mLayout.GetKeyCoord(VKE_OK);
        mLayout.mCursor = {static_cast<s8>(row), static_cast<s8>(col)};
        mShift = static_cast<s8>(shifted);
        return true;
      }
    }
  }
  return false;
}

// ---- The frame ----

// The remote's presses of a frame: true when an action ended the prompt
// (its callback may have removed the keyboard: nothing of it may be touched
// after).
bool VirtualKeyboardElement::HearPresses(Input* input, float dt) {
  // The keys are a menu's rows: B and A take by the menus' one rule
  // (core/menurule.h), from the key lit as the frame began; a direction
  // and then a pointer that moved onto a key light another after them.
  const u32 pressed = input->pressed;
  float px, py;
  VKE_Coord under{};
  const bool pointing = Input_PointerOnScreen(input, &px, &py);
  const bool overKey = pointing && KeyUnder(px, py, &under);
  MenuPad pad;
  pad.pressed = pressed;
  pad.pointerLive = input->pointerMove.live != 0;
  pad.overRow = overKey;
  // A click of a live pointer this soon after the prompt opened is the
  // second half of a double click on what opened it: it types no key. Any
  // other A (the d-pad's on the lit key, a resting pointer's) is no click
  // and types at once.
  const bool clickTooSoon = pad.pointerLive && mPromptAge < kDoubleClickSeconds;
  mPromptAge += dt;
  // The keys as the menus' check sees them (core/menuwatch.h): each key a row.
  MenuWatch& watch = MenuWatch_Get();
  {
    MenuWatchPad heard;
    heard.pressed = pressed;
    heard.pointerLive = pad.pointerLive;
    heard.pointerMoved = input->pointerMove.moved != 0;
    heard.rowUnder = overKey ? WatchRow(under) : 0;
    watch.Judge(kWatchId, WatchRow(mLayout.mCursor), &heard, 1, INPUT_BUTTON_A, INPUT_BUTTON_B);
  }
  // An action that ends the prompt returns at once: its callback may have
  // removed the keyboard. At most one action a frame, B first.
  switch (MenuRule_TakeResolved(&pad, 1, INPUT_BUTTON_A, INPUT_BUTTON_B)) {
    case MenuTake::kBack:
      watch.Took(kWatchId, MenuWatch::kBack);
      if (CancelFromButton()) return true;
      break;
    case MenuTake::kLit:
      if (clickTooSoon) break;
      watch.Took(kWatchId, WatchRow(mLayout.mCursor));
      if (PressKey()) return true;
      break;
    default:
      if (pressed & INPUT_BUTTON_A) break;  // a click beside the keys
      if (pressed & INPUT_BUTTON_Z) {
        Play(kSoundDelete);
        DeleteLast();
      } else if (pressed & INPUT_BUTTON_C) {
        Play(kSoundShift);
        mShift = static_cast<s8>(!mShift);
      }
      break;
  }

  static constexpr struct {
    u32 bit;
    VKE_Direction direction;
  } kDirections[] = {{INPUT_BUTTON_UP, VKE_Direction::UP},
                     {INPUT_BUTTON_DOWN, VKE_Direction::DOWN},
                     {INPUT_BUTTON_LEFT, VKE_Direction::LEFT},
                     {INPUT_BUTTON_RIGHT, VKE_Direction::RIGHT}};
  for (const auto& d : kDirections) {
    if (pressed & d.bit) {
      Play(kSoundMove);
      mLayout.Move(d.direction);
      break;
    }
  }
  // A pointer lights the key it moves onto; one resting on a key holds no
  // light against the d-pad.
  if (overKey && input->pointerMove.moved) {
    mLayout.mCursor = under;
    mLayout.mPrevious = mLayout.GetKeyCoord(VKE_OK);
  }
  watch.Lit(kWatchId, WatchRow(mLayout.mCursor));
  return false;
}

void VirtualKeyboardElement::Update(Input* input, float dt, int paused) {
  OverlayElement::Update(input, dt, paused);
  if (input == nullptr) return;
  if (Overlay::mpOverlay != nullptr && Overlay::mpOverlay->mnSystemCondition > 0) return;
  if (!mOn) {
    if (mFiltering && mFilterTable.count != 0) KeyboardFilter_Free(&mFilterTable);
    return;
  }
  for (int r = 0; r < mLayout.mRows; ++r) {
    for (int c = 0; c < mLayout.mColumns; ++c) {
      float& t = mHighlight[r * VirtualKeyboardLayout::kRowStride + c];
      if (t > 0.0f) t -= dt;
    }
  }
  input->flags |= INPUT_FLAG_STICK_X_DIR | INPUT_FLAG_STICK_Y_DIR;
  // The update the prompt opened in (a menu's choice opened it): its
  // presses were that menu's, which took them (a direction pressed with the
  // A that took New game would move the light off OK before the keys were
  // seen); what the PC keyboard typed is the keyboard's all the same. A
  // prompt opened outside the overlay's update hears the next one.
  const bool openedInThisUpdate =
      mbPromptUnheard && Overlay::mpOverlay != nullptr && Overlay::mpOverlay->mnUpdates == mnPromptUpdate;
  mbPromptUnheard = false;
  if (openedInThisUpdate) {
    mPromptAge += dt;
  } else if (HearPresses(input, dt)) {
    return;
  }

  // What the PC keyboard typed since the last frame, while the prompt runs;
  // what follows the end of the prompt is dropped.
  u32 typed[host::kMaxTypedPerFrame];
  const int count = host::Pad_ReadTypedText(typed, host::kMaxTypedPerFrame);
  for (int i = 0; i < count; ++i) {
    if (TypeCharacter(typed[i])) return;
  }
}
