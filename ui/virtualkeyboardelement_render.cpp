// Drawing the on-screen keyboard: the background, the prompt, the keys (with
// the cursor key grown and a key the cursor left shrinking back over 0.3 s)
// and the input box with the typed text.
#include <cstring>

#include "core/db.h"
#include "host/gx/gxenum.h"
#include "host/os.h"
#include "render/gl/gl.h"
#include "ui/fixedstringids.h"
#include "ui/gltextmgr.h"
#include "ui/virtualkeyboardelement.h"

namespace {

constexpr u32 kCentred = 0;
constexpr u32 kLeftEdge = 1;

using FixedStringId::kKeyboardCancel;
using FixedStringId::kKeyboardDelete;
using FixedStringId::kKeyboardKana;
using FixedStringId::kKeyboardOk;
using FixedStringId::kKeyboardShift;
using FixedStringId::kKeyboardSpace;

// Overlay units added on each side of the cursor key. The shrinking steps in RenderKey are 4.8,
// 3.2 and 1.6, three, two and one quarters of this, so they change together with it.
constexpr float kCursorGrowth = 6.4f;
// Seconds loaded into a key's timer while the cursor is on it. RenderKey's steps are 0.075 wide, a
// quarter of this value.
constexpr float kCursorHighlight = 0.3f;

// A disc whose strings lack one of the special keys' labels gets a plain
// English word rather than a blank key.
const char* FallbackLabel(u32 id) {
  static constexpr struct {
    u32 id;
    const char* text;
  } kFallbacks[] = {{kKeyboardDelete, "Delete"}, {kKeyboardOk, "OK"},       {kKeyboardShift, "Shift"},
                    {kKeyboardCancel, "Cancel"}, {kKeyboardSpace, "Space"}, {kKeyboardKana, "Kana"}};
  for (const auto& f : kFallbacks) {
    if (f.id == id) return f.text;
  }
  // An id without an English word gives an empty string, which Label passes on without a log line.
  return "";
}

// Draws an upright quad from its lower left corner (x, y). The corners go lower left, lower right,
// upper left, upper right, as a two-triangle strip needs, and the texture's v runs from 1 at the
// bottom to 0 at the top because y points up here.
void KeyQuad(u32 texture, float x, float y, float w, float h, float alpha) {
  glColor4f(1, 1, 1, alpha);
  glBindTexture(GL_TEXTURE_2D, texture);
  glBegin(GX_TRIANGLESTRIP);
  glTexCoord2f(0, 1);
  glVertex3f(x, y, 0);
  glTexCoord2f(1, 1);
  glVertex3f(x + w, y, 0);
  glTexCoord2f(0, 0);
  glVertex3f(x, y + h, 0);
  glTexCoord2f(1, 0);
  glVertex3f(x + w, y + h, 0);
  glEnd();
}

}  // namespace

// The result is never null: it is either a non-empty string from the database or a literal, so
// callers may hand it straight to a text call.
const char* VirtualKeyboardElement::Label(u32 id) const {
  const char* text = DB_GetString(id);  // one the strings lack is said in the log by its id
  if (text != nullptr && text[0] != '\0') return text;
  const char* fallback = FallbackLabel(id);
  bool said = false;
  // PlaceKeys asks for these labels at every drawing and every hit test, so without this list a
  // missing text would be logged again each time.
  for (int i = 0; i < mnFallbackLabels; ++i) said = said || mavFallbackLabels[i] == id;
  // Only an id with an English word is recorded, and there are six of those, so the eight slots
  // are enough. Were the list full, the word would still be returned, just not logged.
  if (fallback[0] != '\0' && !said && mnFallbackLabels < kMaxFallbackLabels) {
    mavFallbackLabels[mnFallbackLabels++] = id;
    OSReport("VirtualKeyboardElement: the disc has no text for the key \"%s\" (0x%08x); it shows the English word\n",
             fallback, static_cast<unsigned>(id));
  }
  return fallback;
}

// Looks the font up at each call. Both reasons for a null result, the Latin layout and a missing
// font, lead to the same drawing in the default font.
Fontset* VirtualKeyboardElement::KanaFont() const {
  if (!mLayout.IsKana()) return nullptr;
  Fontset* kana = DB_GetFont("font_kana");
  if (kana == nullptr && !mbKanaFontMissingSaid) {
    mbKanaFontMissingSaid = true;
    OSReport("VirtualKeyboardElement: the disc has no font \"font_kana\"; kana are drawn with the in-game font\n");
  }
  return kana;
}

// Expects the text scale to be the descriptor's textscale on entry and leaves it so on return.
// RenderElement sets it before the first key.
void VirtualKeyboardElement::RenderKey(const KeyPlace& key, Fontset* font) {
  const auto& d = *mpDesc;
  const float x = key.x, y = key.y, w = key.w, h = key.h;
  glEnable(GL_BLEND);
  glEnable(GL_TEXTURE_2D);
  const float keyAlpha = d.keyalpha.get(), selectedAlpha = d.keyselectedalpha.get();
  // A reference, so the value written for the cursor key below lasts into later frames. Here the
  // timer is only reloaded, never counted down.
  float& timer = mHighlight[key.row * VirtualKeyboardLayout::kRowStride + key.col];
  const bool cursor = mLayout.mCursor == VKE_Coord{key.row, key.col};
  float grow = 0.0f, alpha = keyAlpha;
  if (cursor) {
    grow = kCursorGrowth;
    alpha = selectedAlpha;
    timer = kCursorHighlight;
  } else if (timer >= 0.225f && timer < 0.3f) {
    grow = 4.8f, alpha = keyAlpha + 0.75f * (selectedAlpha - keyAlpha);
  } else if (timer >= 0.15f && timer < 0.225f) {
    // A timer of 0.2 falls here: half of the cursor's growth, and with key alphas of 0.4 and 0.8
    // an alpha of 0.6.
    grow = 3.2f, alpha = keyAlpha + 0.5f * (selectedAlpha - keyAlpha);
  } else if (timer >= 0.075f && timer < 0.15f) {
    grow = 1.6f, alpha = keyAlpha + 0.25f * (selectedAlpha - keyAlpha);
  }
  // The origin moves back by grow and the size gains twice that, so the key swells about its
  // centre: at the cursor's 6.4 a key 32 wide is drawn 44.8 wide.
  KeyQuad(key.texture, x - grow, y - grow, w + 2 * grow, h + 2 * grow, alpha);
  // A null label marks a character key, whose one-character string lies inside the KeyPlace itself
  // and lives only as long as that does.
  const char* label = key.label != nullptr ? key.label : key.character;
  // Leaving here is possible because the scale has not been touched yet.
  if (label[0] == '\0') return;
  // The anchor is taken from the resting size, so the text stays put while the quad grows around
  // it.
  const float anchorX = key.align == 0 ? x + 0.5f * w : x + 0.1f * w;
  if (cursor) glTextMgr::SetScale(d.highlightscale.get(), d.highlightscale.get());
  glTextMgr::printNowIn(font, anchorX, y + 0.5f * h, mTextColor[0], mTextColor[1], mTextColor[2], mAlpha,
                        key.align == 0 ? kCentred : kLeftEdge, label);
  // Put back after every key, since a key without the cursor sets no scale of its own.
  glTextMgr::SetScale(d.textscale.get(), d.textscale.get());
}

// Fills the array from the front, character keys first, and returns how many entries are valid;
// those after the count are left unset. Without a descriptor there are no keys to draw or hit.
int VirtualKeyboardElement::PlaceKeys(KeyPlace (&places)[kMaxKeyPlaces]) const {
  if (mpDesc == nullptr) return 0;
  const auto& d = *mpDesc;
  int n = 0;
  auto place = [&](VKE_Coord at, const char* label, u32 texture, int align, float x, float y, float w, float h,
                   bool kanaFont, char character = '\0') {
    if (n >= kMaxKeyPlaces) return;
    places[n++] = KeyPlace{at.row, at.col, label, {character, '\0'}, texture, align, x, y, w, h, kanaFont};
  };
  // Key size and gap are fractions of the width but the line gap is one of the height. A keysize
  // of 0.05 and a linegap of 0.0125 give K = 32, L = 6 and a row step S of 38.
  const float K = 640.0f * d.keysize.get(), G = 640.0f * d.keygap.get(), L = 480.0f * d.linegap.get();
  const float I = 640.0f * d.lineindent.get(), S = K + L;
  const float x0 = 640.0f * d.x.get(), y0 = 480.0f * d.y.get();
  const bool kana = mLayout.IsKana();
  const u32 keyTexture = d.keytexture.get(), specialTexture = d.specialkeytexture.get();

  // Row starts: Latin rows step right by the indent (the non-standard model
  // by 0, 1 and 3 indents); kana rows centre twelve keys and eleven gaps.
  float starts[5];
  for (int r = 0; r < 5; ++r) {
    if (kana) {
      // With K = 32 and G = 8 a row is 88 + 384 = 472 wide and starts at 84.
      starts[r] = 0.5f * (640.0f - (11.0f * G + 12.0f * K));
    } else if (mLayout.mbStandardModel) {
      starts[r] = x0 + static_cast<float>(r) * I;
    } else {
      // The fifth entry is the start of the space key, which gets the same indent as the bottom
      // letter row.
      static constexpr float kIndents[5] = {0, 0, 1, 3, 3};
      starts[r] = x0 + kIndents[r] * I;
    }
  }
  for (int r = 0; r < 4; ++r) {
    float x = starts[r];
    const float y = y0 - static_cast<float>(r) * S;
    for (int c = 0; c < mLayout.mColumns; ++c) {
      const VKE_Coord at{static_cast<s8>(r), static_cast<s8>(c)};
      // Special keys sit in the same grid but have their own sizes and places, so they are left to
      // the code after this loop.
      if ((mLayout.Cell(r, c) & VirtualKeyboardLayout::kNoKey) || mLayout.IsSpecial(at)) continue;
      const bool shift = mShift && (kana || r != 0);
      // Only the low byte of the code is kept: hiragana 0x3042 becomes 0x42 and its katakana
      // 0x30A2 becomes 0xA2, so the two stay distinct. The true marks the key for the kana font,
      // in which DrawKeys draws these bytes.
      place(at, nullptr, keyTexture, 0, x, y, K, K, true, static_cast<char>(mLayout.GetChar(c, r, shift) & 0xFF));
      x += K + G;
    }
  }

  const float spaceY = y0 - 4.0f * S;
  if (!kana) {
    place(mLayout.GetKeyCoord(VKE_SPACE), Label(kKeyboardSpace), d.spacekeytexture.get(), 0, starts[4], spaceY,
          640.0f * d.spacewidth.get(), K, false);
    const float w = 640.0f * d.specialwidth.get();
    const float left = 640.0f * d.specialleftx.get(), right = 640.0f * d.specialrightx.get();
    const float top = 480.0f * d.specialy.get();
    auto special = [&](VKE_Key key, u32 label, float x, float y) {
      place(mLayout.GetKeyCoord(key), Label(label), specialTexture, 1, x, y, w, K, false);
    };
    special(VKE_DELETE, kKeyboardDelete, left, top);
    special(VKE_OK, kKeyboardOk, right, top);
    special(VKE_SHIFT, kKeyboardShift, left, top - S);
    // A cancel key that is off gets no place at all, so it is neither drawn nor found by the
    // pointer.
    if (mLayout.CancelEnabled()) special(VKE_CANCEL, kKeyboardCancel, right, top - S);
    return n;
  }
  // Kana: shift, space and delete on the space line; the kana switch, OK and
  // cancel a key and a gap below it.
  auto key = [&](VKE_Key k, u32 label, float x, float y, float w, u32 texture) {
    place(mLayout.GetKeyCoord(k), Label(label), texture, 0, x, y, w, K, false);
  };
  float x = starts[4];
  // A key spanning several columns covers their inner gaps too. Shift, space and delete take 3, 5
  // and 4 columns, twelve in all, so the line ends flush with the character rows.
  key(VKE_SHIFT, kKeyboardShift, x, spaceY, 3 * K + 2 * G, d.spacekeytexture.get());
  x += 3 * K + 2 * G + G;
  key(VKE_SPACE, kKeyboardSpace, x, spaceY, 5 * K + 4 * G, d.spacekeytexture.get());
  x += 5 * K + 4 * G + G;
  key(VKE_DELETE, kKeyboardDelete, x, spaceY, 4 * K + 3 * G, d.spacekeytexture.get());
  const float lastY = spaceY - (K + G);
  // Three keys of four columns again make up the twelve.
  const float wide = 4 * K + 3 * G;
  x = starts[4];
  key(VKE_KANA, kKeyboardKana, x, lastY, wide, specialTexture);
  x += wide + G;
  key(VKE_OK, kKeyboardOk, x, lastY, wide, specialTexture);
  x += wide + G;
  if (mLayout.CancelEnabled()) key(VKE_CANCEL, kKeyboardCancel, x, lastY, wide, specialTexture);
  return n;
}

bool VirtualKeyboardElement::KeyUnder(float x, float y, VKE_Coord* key) const {
  KeyPlace places[kMaxKeyPlaces];
  const int n = PlaceKeys(places);
  for (int i = 0; i < n; ++i) {
    const KeyPlace& k = places[i];
    // Tests the resting size, not the grown one, with the borders included. Where two keys touch,
    // the one placed first wins; with no hit, *key is left unchanged.
    if (x >= k.x && x <= k.x + k.w && y >= k.y && y <= k.y + k.h) {
      *key = VKE_Coord{k.row, k.col};
      return true;
    }
  }
  return false;
}

void VirtualKeyboardElement::DrawKeys() {
  KeyPlace places[kMaxKeyPlaces];
  const int n = PlaceKeys(places);
  // Looked up once for the whole pass. Special keys get null instead, as their labels are ordinary
  // text.
  Fontset* const keyFont = KanaFont();
  for (int i = 0; i < n; ++i) RenderKey(places[i], places[i].kanaFont ? keyFont : nullptr);
}

void VirtualKeyboardElement::RenderElement() {
  if (!mOn || mpDesc == nullptr) return;
  const auto& d = *mpDesc;
  glEnable(GL_BLEND);
  glEnable(GL_TEXTURE_2D);
  const float white[4] = {1, 1, 1, mAlpha};
  DrawInMode(static_cast<int>(mDrawMode), mUpperTexture, mLowerTexture, white);

  if (mPromptTextId != 0) {
    glTextMgr::SetScale(d.prompttextscale.get(), d.prompttextscale.get());
    glTextMgr::printNow(640.0f * d.promptx.get(), 480.0f * d.prompty.get(), mTextColor[0], mTextColor[1],
                        mTextColor[2], mAlpha, kCentred, "%s", Label(mPromptTextId));
  }
  // RenderKey relies on this scale, and the typed text further down uses it as well.
  glTextMgr::SetScale(d.textscale.get(), d.textscale.get());
  DrawKeys();

  glEnable(GL_BLEND);
  glEnable(GL_TEXTURE_2D);
  const float boxX = 640.0f * d.inputx.get(), boxY = 480.0f * d.inputy.get();
  const float boxW = 640.0f * d.inputwidth.get(), boxH = 480.0f * d.inputheight.get();
  KeyQuad(d.inputtexture.get(), boxX, boxY, boxW, boxH, 1.0f);
  if (mText[0] != '\0') {
    // A masked text keeps the normal colour even when the filter refuses it.
    const float* colour = mFilterResult != 0 && !mMasked ? mRefusedColor : mTextColor;
    const char* shown = mText;
    // The stars are ordinary characters, so the masked text is drawn without the kana font. Both
    // buffers hold kTextSize bytes, so a terminated mText leaves room for the stars and their
    // terminator.
    if (mMasked) {
      const size_t length = std::strlen(mText);
      std::memset(mMaskedText, '*', length);
      mMaskedText[length] = '\0';
      shown = mMaskedText;
    }
    // Drawn at once like the labels: queued, the text would go under the box.
    glTextMgr::printNowIn(mMasked ? nullptr : KanaFont(), boxX + 0.5f * boxW, boxY + 0.5f * boxH, colour[0],
                          colour[1], colour[2], mAlpha, kCentred, shown);
  }
  glDisable(GL_TEXTURE_2D);
  glDisable(GL_BLEND);
  // The scale is shared by all text drawing, so it goes back to 1 for whatever is drawn next.
  glTextMgr::SetScale(1.0f, 1.0f);
}
