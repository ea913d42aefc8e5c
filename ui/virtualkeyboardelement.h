// The on-screen keyboard of the overlay: an element with which one player
// types a short text (a save or profile name). The cursor moves over the
// drawn keys with the d-pad or the stick, or the pointer picks a key; A types
// the key under the cursor, Z deletes, C toggles shift, B cancels. The PC
// keyboard types into it directly: a typed character goes to the key that
// gives it, Backspace deletes, Return accepts and Escape cancels. When the
// player accepts or cancels, the script function given to promptinput is
// called once, with the text or with nil, and the prompt turns off; the
// element stays in its layer until the script removes it.
//
// With filtering on, a text that is blank or holds a word of the language's
// word list (ui/keyboardwordfilter.h) cannot be accepted and is drawn in the
// refused colour. The layouts and the cursor's rules are in
// ui/virtualkeyboardlayout.h. Positions are overlay screen units (640 by 480,
// y up); the descriptor's values are fractions of the screen.
#pragma once

#include <cstddef>

#include "core/descschema.h"
#include "host/bigendian.h"
#include "script/vmobject.h"
#include "ui/keyboardwordfilter.h"
#include "ui/overlayelement.h"
#include "ui/virtualkeyboardlayout.h"

struct Fontset;

struct Database;

// Sizes and places are fractions of the screen; the alphas are 0 to 255 in
// the file and 0 to 1 after the fix-up.
struct VirtualKeyboardElementDesc {
  be_f32 x, y, keysize, lineindent, keygap, linegap;
  be_u32 keytexture;
  be_f32 keyalpha, keyselectedalpha;
  be_f32 textscale, highlightscale;
  be_s32 standardmodel;
  be_f32 spacewidth;
  be_u32 spacekeytexture;
  be_f32 specialleftx, specialrightx, specialy, specialwidth;
  be_u32 specialkeytexture;
  be_f32 inputx, inputy, inputwidth, inputheight;
  be_u32 inputtexture;
  be_f32 backgroundx, backgroundy, backgroundwidth, backgroundheight;
  be_f32 prompttextscale, promptx, prompty;
};
static_assert(sizeof(VirtualKeyboardElementDesc) == 124);
static_assert(offsetof(VirtualKeyboardElementDesc, spacekeytexture) == 52);
static_assert(offsetof(VirtualKeyboardElementDesc, prompttextscale) == 112);

constexpr u32 kVirtualKeyboardElementDescTypeId = 0xFD8A0B6E;
extern const DescriptorEntry aVirtualKeyboardElementDescriptor[36];

// Divides the two key alphas by 255 once the record is read.
void VirtualKeyboardElementDesc_Fixup(void* record);
// True when the descriptor manager took the type.
bool VirtualKeyboardElementDesc_Register();

class VirtualKeyboardElement : public OverlayElement {
 public:
  static constexpr int kTalmyrTypeId = static_cast<int>(kVirtualKeyboardElementDescTypeId);
  static constexpr u32 kTextSize = 64;  // 63 characters and the terminator
  static constexpr int kFilterGroup = 100;

  // Made off, in the Latin layout, with the cursor on the OK key. A missing
  // "virtualkeyboardelement" descriptor record is reported and the element
  // keeps a zero-sized background (its keys then sit at the screen's origin).
  VirtualKeyboardElement(int layer, u32 upperTexture, u32 lowerTexture, float r, float g, float b, float a, int show,
                         int filtering);
  // Gives the pointer cursors back as they were, lets pause work again and
  // forgets a filter file still loading.
  ~VirtualKeyboardElement() override;

  bool IsTalmyrType(int typeId) override;
  VM::VMObject* GetTalmyrClass() override;
  void RenderElement() override;
  void Update(Input* input, float dt, int paused) override;

  // Starts a prompt: empty text, the cursor on OK; shown at once, or when the
  // word-filter file has arrived while filtering is on.
  void PromptInput(u32 maxLength, VM::VMObject* callback, u32 promptTextId, int masked, u32 player);
  // The filter file's completion: builds the table and shows the keyboard.
  static void GetInputCB(Database* database, void* data, u32 size, void* token);
  void BuildFilterTable(const char* data, u32 size);
  // 1 when the text cannot be accepted; always 0 with filtering off.
  int SequenceFilter() const;
  void SetLanguage(VKE_LANG lang);
  void EnableCancel(bool on);
  // What the PC keyboard typed: a character goes to the key of the current
  // layout that gives it (with shift when only the shifted key does), which
  // becomes the cursor; the control codes of host/input/pad.h delete, accept
  // and cancel.
  // Characters no key gives are ignored, except that the first character of
  // a name turns the keyboard to the layout that has it. True when this
  // ended the prompt.
  bool TypeCharacter(u32 code);
  bool FindKey(u32 code);

  const VirtualKeyboardElementDesc* mpDesc = nullptr;
  VirtualKeyboardLayout mLayout;
  char mText[kTextSize] = {};
  char mMaskedText[kTextSize] = {};
  s8 mShift = 0;
  s8 mOn = 0;
  s8 mMasked = 0;
  s8 mFiltering;
  u8 mabCursorState[2] = {};
  u32 mMaxLength = 64;
  u32 mPromptTextId = 0;
  VM::VMObject* mpCallback = nullptr;  // locked while stored
  u32 mFilterResult = 0;
  mutable bool mbKanaFontMissingSaid = false;  // the missing kana font is reported once
  // The special keys drawn with their English word for want of a text, each
  // said once in the log.
  static constexpr int kMaxFallbackLabels = 8;
  mutable u32 mavFallbackLabels[kMaxFallbackLabels] = {};
  mutable int mnFallbackLabels = 0;
  float mTextColor[3];
  float mRefusedColor[3] = {1.0f, 0.2f, 0.2f};
  u32 mUpperTexture, mLowerTexture;
  float mPromptAge = 0.0f;  // seconds since the prompt opened
  // The overlay's update count as the prompt opened, until the keyboard's
  // first update since: opened inside that update (by a menu's choice), the
  // update's presses were the menu's.
  u32 mnPromptUpdate = 0;
  bool mbPromptUnheard = false;
  u32 mPlayer = 0;
  float mHighlight[VirtualKeyboardLayout::kRowStride * VirtualKeyboardLayout::kAllocatedRows] = {};
  u32 mDrawMode = 4;
  KeyboardFilterTable mFilterTable;

 private:
  // The prompt ends: the callback (if any) is called once with the text or
  // with nil, and the prompt turns off. The callback may remove (delete) the
  // keyboard, so nothing touches the element after it: the functions that
  // can end the prompt say so by returning true, and their callers return.
  void Finish(bool accepted);
  bool PressKey();
  bool PressSpecialKey(u16 key);
  void AppendByte(char c);
  void DeleteLast();
  bool Accept();
  // Cancelling with B or Escape: only while shown and the cancel key is on.
  bool CancelFromButton();
  // The kana keys and a kana text are drawn in the disc's kana page
  // ("font_kana"); null (the current font) in the Latin layout or without it.
  Fontset* KanaFont() const;
  // A label's or the prompt's text from the strings; a special key's label
  // they lack is drawn as its plain English word, said once in the log.
  const char* Label(u32 id) const;
  // Where each drawn key lies: the drawing and the pointer's hit test read
  // the same places, so a key is lit in the frame's update, never while
  // drawing.
  struct KeyPlace {
    s8 row, col;
    const char* label;  // the label's text; a character key's lies in character
    char character[2];
    u32 texture;
    int align;  // 0 centred, 1 left
    float x, y, w, h;
    bool kanaFont;
  };
  static constexpr int kMaxKeyPlaces = VirtualKeyboardLayout::kRowStride * VirtualKeyboardLayout::kAllocatedRows;
  int PlaceKeys(KeyPlace (&places)[kMaxKeyPlaces]) const;
  // The key under the pointer (overlay screen units), false beside them.
  bool KeyUnder(float x, float y, VKE_Coord* key) const;
  // The remote's presses of a frame; true when an action ended the prompt.
  bool HearPresses(Input* input, float dt);
  void DrawKeys();
  void RenderKey(const KeyPlace& key, Fontset* font);

  u32 mLoadToken = 0;  // of the filter file this prompt waits for; 0 none
  VirtualKeyboardElement* mpNextLive = nullptr;
};
