/*
 * Draws coloured, textured rectangles for the overlay and lets scripts set their mode and colour.
 * Both kinds pass colour, alpha, mode and texture ids to DrawInMode; the streamed kind also holds
 * TexRomStr entries whose readiness gates its updating, drawing and deletion. Script functions
 * find the element behind the script's this, then write the fields that the next RenderElement
 * reads. GetTalmyrClass ties each kind to its own method table.
 */
#include "ui/textureelement.h"

#include "script/dscriptmgr.h"
#include "script/vm.h"
#include "stream/texromstr.h"
#include "ui/elementclass.h"
#include "ui/scriptargs.h"
#include "ui/texentries.h"

namespace {

using texentries::Ready;
using texentries::Release;
using uiscript::Is;
using uiscript::Num;
using uiscript::Word;

}  // namespace

// ---- TextureElement ----

TextureElement::TextureElement(const Halvoran::Crc32* name, float x, float y, float height, float width, int layer,
                               float alpha, int visible)
    : OverlayElement(name, x, y, height, width, layer, alpha, visible) {}

bool TextureElement::IsTalmyrType(int typeId) { return typeId == kTalmyrTypeId || OverlayElement::IsTalmyrType(typeId); }

void TextureElement::RenderElement() {
  const float rgba[4] = {mRed, mGreen, mBlue, mAlpha};
  DrawInMode(static_cast<int>(mnMode), mNameId, mnSecondTexture, rgba);
}

// ---- TextureStrElement ----

TextureStrElement::TextureStrElement(const Halvoran::Crc32* name, float x, float y, float height, float width,
                                     int layer, float alpha, int visible, UnloadCallback unload)
    : OverlayElement(name, x, y, height, width, layer, alpha, visible), mpfnUnload(unload) {
  mpMain = TexRomStr::Create(mNameId, 0, 0);
}

TextureStrElement::~TextureStrElement() {
  Release(&mpMain);
  Release(&mpSecond);
  // The callback receives an object already being destroyed: both entry pointers are null by now,
  // and only the mode, colour and base fields still hold their values.
  if (mpfnUnload != nullptr) mpfnUnload(this);
}

bool TextureStrElement::IsTalmyrType(int typeId) {
  return typeId == kTalmyrTypeId || OverlayElement::IsTalmyrType(typeId);
}

int TextureStrElement::IsReady() {
  // A null second entry counts as not ready, so in mode 4 or 5 the element stays undrawn until
  // SetSecondTexture has supplied one that has streamed in.
  if (mnMode == 4 || mnMode == 5) return Ready(mpMain) && Ready(mpSecond);
  return Ready(mpMain);
}

int TextureStrElement::IsReadyToDie() {
  // Unlike IsReady, this ignores the mode: a second entry kept from an earlier mode 4 or 5 still
  // delays deletion, while a missing one does not.
  return OverlayElement::IsReadyToDie() && Ready(mpMain) && (mpSecond == nullptr || Ready(mpSecond));
}

void TextureStrElement::Update(Input* input, float dt, int paused) {
  if (IsReady()) OverlayElement::Update(input, dt, paused);
}

void TextureStrElement::RenderElement() {
  if (!IsReady()) return;
  const float rgba[4] = {mRed, mGreen, mBlue, mAlpha};
  DrawInMode(static_cast<int>(mnMode), mNameId, mnSecondTexture, rgba);
}

void TextureStrElement::SetSecondTexture(u32 id) {
  // Release also nulls the pointer. From here until the new entry has streamed in, an element in
  // mode 4 or 5 is neither updated nor drawn.
  Release(&mpSecond);
  mnSecondTexture = id;
  mpSecond = TexRomStr::Create(id, 0, 0);
}

// ---- Script methods ----

namespace {

void DTexSetTextureMode(int n, int) {
  auto* e = static_cast<TextureElement*>(TalmyrObject::GetThis(TextureElement::kTalmyrTypeId));
  VM::Assert(e != nullptr, "TextureElement::DSetTextureMode() : invalid this");
  VM::Assert(Is(n, 1, VM::TYPE_USERDATA),
             "Syntax Error: textureelement:settexturemode - 1st argument (mode) needs to be a Crc32.\n");
  // n counts the element itself, so 3 means a mode and a texture id, and 2 means a mode alone,
  // which takes the default texture below.
  if (n == 3)
    VM::Assert(Is(n, 2, VM::TYPE_USERDATA),
               "Syntax Error: textureelement:settexturemode - 2nd argument (texid) needs to be a Crc32.\n");
  if (e == nullptr) return;
  e->mnMode = static_cast<u32>(OverlayElement::ModeCrc2Enum(Word(n, 1)));
  e->mnSecondTexture = n == 3 ? Word(n, 2) : kDefaultSecondTexture;
}

// setcolor(red, green, blue) of either kind; prefix names the messages.
template <typename T>
void SetColor(int n, const char* invalidThis, const char* prefix) {
  auto* e = static_cast<T*>(TalmyrObject::GetThis(T::kTalmyrTypeId));
  VM::Assert(e != nullptr, invalidThis);
  if (n != 4) VM::Error("Syntax Error: %s:setcolor - Need to have 3 arguments.\n", prefix);
  static const char* const kNames[3] = {"1st argument (red)", "2nd argument (green)", "3rd argument (blue)"};
  for (int i = 0; i < 3; ++i) {
    if (!Is(n, i + 1, VM::TYPE_NUMBER)) VM::Error("Syntax Error: %s:setcolor - %s needs to be a Number.\n", prefix, kNames[i]);
  }
  // Tested again after the assertion, so a null element is never written through even if the
  // checks above return.
  if (e == nullptr) return;
  e->mRed = Num(n, 1);
  e->mGreen = Num(n, 2);
  e->mBlue = Num(n, 3);
}

void DTexSetColor(int n, int) { SetColor<TextureElement>(n, "TextureElement::DSetColor() : invalid this", "textureelement"); }

void DStrSetTextureMode(int n, int) {
  auto* e = static_cast<TextureStrElement*>(TalmyrObject::GetThis(TextureStrElement::kTalmyrTypeId));
  if (e == nullptr) return;
  e->mnMode = static_cast<u32>(OverlayElement::ModeCrc2Enum(Word(n, 1)));
  // Without a second id the entry from an earlier call stays in use; in the other modes an id
  // given here is ignored.
  if ((e->mnMode == 4 || e->mnMode == 5) && n >= 3) e->SetSecondTexture(Word(n, 2));
}

void DStrSetColor(int n, int) {
  SetColor<TextureStrElement>(n, "texturestrelement::DSetColor() : invalid this", "texturestrelement");
}

VM::VMObject* sTextureClass = nullptr;
VM::VMObject* sTextureStrClass = nullptr;
// The 4 counts the element and three colours; settexturemode takes one or two arguments and has
// -1.
const ElementClassMethod kTextureMethods[] = {
    {"settexturemode", nullptr, -1, DTexSetTextureMode},
    {"setcolor", nullptr, 4, DTexSetColor},
};
const ElementClassMethod kTextureStrMethods[] = {
    {"settexturemode", nullptr, -1, DStrSetTextureMode},
    {"setcolor", nullptr, 4, DStrSetColor},
};

}  // namespace

VM::VMObject* TextureElement::GetTalmyrClass() {
  return ElementClass_Get(&sTextureClass, "textureelement", ElementBaseMethods::BEFORE, kTextureMethods);
}

VM::VMObject* TextureStrElement::GetTalmyrClass() {
  return ElementClass_Get(&sTextureStrClass, "texturestrelement", ElementBaseMethods::BEFORE, kTextureStrMethods);
}
