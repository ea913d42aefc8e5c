// The script side of the character frame: the overlay function
// addcharacterframe and the methods of the class characterframeelement.
#include "character/personsim.h"
#include "core/crc32.h"
#include "script/dscriptmgr.h"
#include "script/nativeargs.h"
#include "script/talmyrobject.h"
#include "script/vm.h"
#include "ui/characterframeelement.h"
#include "ui/elementclass.h"
#include "ui/overlay.h"
#include "ui/scriptargs.h"

namespace {

using uiscript::Is;
using uiscript::Num;

// Passed by address to ElementClass_Get together with kFrameMethods, so all frames share the one
// class object.
VM::VMObject* sFrameClass = nullptr;

// The cast gives null when the object the script called on is no character frame, so a caller must
// test the result before using it.
CharacterFrameElement* ThisFrame() {
  return dynamic_cast<CharacterFrameElement*>(TalmyrObject::GetThis(CharacterFrameElement::kTalmyrTypeId));
}

// Checks that arguments first..last are numbers, each with its message.
bool Numbers(int n, int first, const char* const* messages, int count) {
  // Goes on past a bad argument so that one call reports all of them; the result is true only if
  // every one is a number. With first 3 and count 4 it looks at arguments 3 to 6, and messages[0]
  // belongs to argument 3.
  bool ok = true;
  for (int i = 0; i < count; ++i) {
    const bool number = Is(n, first + i, VM::TYPE_NUMBER);
    VM::Assert(number, messages[i]);
    ok = ok && number;
  }
  return ok;
}

// The second argument is a count, not a flag: with a CharacterPreview, 2 plays the animation twice
// and then returns to animation 1, while 0 loops it.
void DPlayAnim(int n, int) {
  VM::Assert(Is(n, 1, VM::TYPE_USERDATA), "playanim() : param 1 (anim) must be a Crc");
  VM::Assert(Is(n, 2, VM::TYPE_NUMBER), "playanim() : param 2 (looping) must be a Number");
  CharacterFrameElement* e = ThisFrame();
  // A frame whose character descriptor was not found has no preview, and there is nothing to play
  // the animation on.
  if (e != nullptr && e->mpPreview != nullptr)
    e->mpPreview->PlayAnim(static_cast<int>(VM::Word(n, 1)), VM::Int(n, 2));
}

void DSetCharacterPos(int n, int) {
  static const char* const kMessages[] = {"setdistance() : param 1 (x) must be a number",
                                          "setdistance() : param 2 (y) must be a number",
                                          "setdistance() : param 3 (z) must be a number"};
  Numbers(n, 1, kMessages, 3);
  if (CharacterFrameElement* e = ThisFrame()) e->SetCharacterPos(V_t{Num(n, 1), Num(n, 2), Num(n, 3)});
}

void DSetCharacterRotation(int n, int) {
  VM::Assert(Is(n, 1, VM::TYPE_NUMBER), "setcharacterrotation() : param 1 (angle) must be a number");
  // Scripts give degrees, the element keeps radians: 90 is stored as about 1.571.
  if (CharacterFrameElement* e = ThisFrame()) e->mfBaseRotation = Num(n, 1) * 3.14159265f / 180.0f;
}

void DSetCharacterRotationRate(int n, int) {
  VM::Assert(Is(n, 1, VM::TYPE_NUMBER), "setcharacterrotationrate() : param 1 (rate) must be a number");
  // Converted from degrees like the base rotation, so the two can be combined without a further
  // factor.
  if (CharacterFrameElement* e = ThisFrame()) e->mfRotationRate = Num(n, 1) * 3.14159265f / 180.0f;
}

void DEnableUserRotation(int n, int) {
  VM::Assert(Is(n, 1, VM::TYPE_BOOLEAN), "enableuserrotation() : param 1 (enable) must be a boolean");
  // Stores exactly 0 or 1, whatever non-zero word the boolean is held as.
  if (CharacterFrameElement* e = ThisFrame()) e->mbUserRotation = VM::Word(n, 1) != 0 ? 1 : 0;
}

// Checks all five arguments before it looks for the frame, so a script sees every complaint from
// one call. The zoom itself starts only if the checks gathered in ok hold.
void DSetZoom(int n, int) {
  static const char* const kMessages[] = {"setzoom() : param 1 (zoomx) must be a number",
                                          "setzoom() : param 2 (zoomy) must be a number",
                                          "setzoom() : param 3 (zoomz) must be a number"};
  bool ok = Numbers(n, 1, kMessages, 3);
  const bool number = Is(n, 4, VM::TYPE_NUMBER);
  // The type is tested first, so Num is not asked for a value that is no number.
  VM::Assert(number && Num(n, 4) >= 1.0f, "setzoom() : param 4 (zoomfactor) must be a number");
  // A factor below 1 widens the view: reported above, and still made. At 0.5
  // or below the field of view would reach a half turn and the projection
  // fold over; such a zoom is not made.
  const bool factor = number && Num(n, 4) > 0.5f;
  const bool time = Is(n, 5, VM::TYPE_NUMBER);
  VM::Assert(time, "setzoom() : param 5 (time) must be a number");
  // Passes when the time is no number, since the line before has reported that already.
  VM::Assert(!time || Num(n, 5) >= 0.0f, "setzoom() : param 5 (time) must be a positive number");
  // A factor of 0.8 comes through here after its report and still zooms; 0.5 does not, because the
  // test for it is strict. An argument that is no number stops the zoom as well.
  ok = ok && factor && time;
  if (CharacterFrameElement* e = ThisFrame(); e != nullptr && ok)
    e->SetZoom(V_t{Num(n, 1), Num(n, 2), Num(n, 3)}, Num(n, 4), Num(n, 5));
}

void DUnzoom(int, int) {
  if (CharacterFrameElement* e = ThisFrame()) e->Unzoom();
}

void DSetAspect(int n, int) {
  // Zero and negative aspects are refused along with values that are no number, and the frame then
  // keeps the aspect it had.
  const bool ok = Is(n, 1, VM::TYPE_NUMBER) && Num(n, 1) > 0.0f;
  VM::Assert(ok, "characterframe:setaspect() : param 1 (aspect) must be a float number");
  if (CharacterFrameElement* e = ThisFrame(); e != nullptr && ok) e->mfAspect = Num(n, 1);
}

void DSetLight(int n, int) {
  // The message is built anew for each argument to carry its number; with a single digit it has 67
  // characters and fits the buffer.
  for (int i = 1; i <= 6; ++i) {
    char message[80];
    std::snprintf(message, sizeof message, "characterframe:setlight() : param %d (aspect) must be a float number", i);
    VM::Assert(Is(n, i, VM::TYPE_NUMBER), message);
  }
  CharacterFrameElement* e = ThisFrame();
  if (e == nullptr) return;
  // Arguments 1 to 3 are the position and 4 to 6 the colour, so the last pass reads 3 and 6. The
  // fourth component of both arrays is not the script's to set and stays as it was.
  for (int i = 0; i < 3; ++i) {
    e->mafLightPos[i] = Num(n, 1 + i);
    e->mafLightColour[i] = Num(n, 4 + i);
  }
}

// The number in a row is one more than the count of arguments its function reads, as these are
// numbered from 1: setlight reads six and has 7, unzoom reads none and has 1. Change it along with
// the function's arguments.
const ElementClassMethod kFrameMethods[] = {
    {"playanim", nullptr, 3, DPlayAnim},
    {"setcharacterpos", nullptr, 4, DSetCharacterPos},
    {"setcharacterrotation", nullptr, 2, DSetCharacterRotation},
    {"setcharacterrotationrate", nullptr, 2, DSetCharacterRotationRate},
    {"enableuserrotation", nullptr, 2, DEnableUserRotation},
    {"setzoom", nullptr, 6, DSetZoom},
    {"unzoom", nullptr, 1, DUnzoom},
    {"setaspect", nullptr, 2, DSetAspect},
    {"setlight", nullptr, 7, DSetLight},
};

}  // namespace

// Falls back to the base, so a frame also answers to the types an overlay element answers to.
bool CharacterFrameElement::IsTalmyrType(int typeId) {
  return typeId == kTalmyrTypeId || OverlayElement::IsTalmyrType(typeId);
}

VM::VMObject* CharacterFrameElement::GetTalmyrClass() {
  return ElementClass_Get(&sFrameClass, "characterframeelement", ElementBaseMethods::AFTER, kFrameMethods);
}

// The flag takes the result of the registration, so a failed one is tried again at the next call
// and a successful one is not repeated.
void CharFrameReg::Instance() {
  static bool registered = false;
  if (registered) return;
  registered = DeferredOverlayRegisterDFun::Instance().RegisterDFun("addcharacterframe", "overlay_addcharacterframe",
                                                                   -1, DAddCharacterFrame, nullptr);
}

// Builds the frame from up to 14 script arguments and leaves its script table, or nil, in stack
// slot r. It needs a live overlay: without one it stops before anything is created.
void CharFrameReg::DAddCharacterFrame(int n, int r) {
  if (Overlay::mpOverlay == nullptr) {
    VM::Error("Overlay::DAddCharacterFrame() - bad Overlay pointer");
    return;
  }
  VM::Assert(Is(n, 1, VM::TYPE_USERDATA), "addcharacterframe():param 1  'frame id 1' must be a Crc32");
  VM::Assert(Is(n, 2, VM::TYPE_USERDATA), "addcharacterframe():param 2  'frame id 2' must be a Crc32");
  static const char* const kFrame[] = {"addcharacterframe():param 3  'frame x' must be a (Number)",
                                       "addcharacterframe():param 4  'frame y' must be a (Number)",
                                       "addcharacterframe():param 5  'frame wd' must be a (Number)",
                                       "addcharacterframe():param 6  'frame ht' must be a (Number)"};
  Numbers(n, 3, kFrame, 4);
  VM::Assert(Is(n, 7, VM::TYPE_USERDATA), "addcharacterframe():param 7  'bg id' must be a (Crc32)");
  static const char* const kBackground[] = {"addcharacterframe():param 8  'bgoffx' must be a (Number)",
                                            "addcharacterframe():param 9  'bgoffy' must be a (Number)",
                                            "addcharacterframe():param 10  'bgwd' must be a (Number)",
                                            "addcharacterframe():param 11  'bghgt' must be a (Number)"};
  Numbers(n, 8, kBackground, 4);
  PersonSim* person = nullptr;
  // The type of argument 12 decides what is shown: a Crc names a character descriptor, anything
  // else is looked up as a person of the game.
  const bool byId = Is(n, 12, VM::TYPE_USERDATA);
  // Argument 12 is there only if n is at least 13, as arguments are numbered from 1.
  if (!byId && n > 12)
    person = dynamic_cast<PersonSim*>(TalmyrObject::GetThis(VM::Arg(n, 12), static_cast<int>(Halvoran::Crc32("personsim").Value())));
  VM::Assert(byId || person != nullptr,
             "addcharacterframe():param 12 'charname' must be a (Crc32) or a PersonSim table (player:person())");
  VM::Assert(Is(n, 13, VM::TYPE_NUMBER), "addcharacterframe():param 13 'layer' must be a (Number)");
  // A character descriptor's frame may name the skin its character wears
  // (0 the first); without one it is chosen at random.
  int skin = -1;
  // The upper bound is exclusive and the fraction is cut off, so 127.9 gives skin 127, while 128
  // and -0.5 are reported and leave the random choice of -1 in place.
  if (byId && n > 14) {
    const bool number = Is(n, 14, VM::TYPE_NUMBER) && Num(n, 14) >= 0.0f && Num(n, 14) < 128.0f;
    VM::Assert(number, "addcharacterframe():param 14 'skin' must be a (Number) from 0 to 127");
    if (number) skin = static_cast<int>(Num(n, 14));
  }
  const auto word = [&](int i) { return static_cast<int>(VM::Word(n, i)); };
  const int layer = VM::Int(n, 13);
  // The two constructors differ in what stands before the layer, a descriptor id or a person; only
  // the first takes a skin.
  CharacterFrameElement* e =
      byId ? new CharacterFrameElement(word(1), word(2), Num(n, 3), Num(n, 4), Num(n, 5), Num(n, 6), word(7), Num(n, 8),
                                       Num(n, 9), Num(n, 10), Num(n, 11), word(12), layer, skin)
           : new CharacterFrameElement(word(1), word(2), Num(n, 3), Num(n, 4), Num(n, 5), Num(n, 6), word(7), Num(n, 8),
                                       Num(n, 9), Num(n, 10), Num(n, 11), person, layer);
  VM::VMObject* table = Overlay::AddElement(e);
  // An r of -1 means that the caller wants no result, and there is no stack slot to write. The
  // element has been added by then all the same.
  if (r == -1) return;
  if (table == nullptr)
    VM::ReturnNil(r);
  else
    VM::SetTable(&VM::maFullStack[r], table);
}
