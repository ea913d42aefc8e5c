/*
 * Ties three descriptor records to their text form. Each table entry links a keyword to a field's
 * offset, default, range and step, and the two register functions hand the tables to DescMgr with
 * the record size and entry count. Effect types are written as names and stored as numbers, which
 * EffectNameToID and EffectIDToName convert through one shared list. The overlay record also gets
 * a fix-up that rescales the prompt's colour and alpha. A field added to a struct needs an entry
 * here and a new count both in the table and in its registration.
 */
#include "ui/overlaydesc.h"

#include <cstring>

#include "core/descmgr.h"

// The order fixes the ids: an id is the index plus one, so inserting a name in the middle would
// renumber all names after it.
const char* const apzEffectNameList[kNumEffectNames] = {"mono", "blur", "contrast", "depth_blur", "gel", "bloom",
                                                        "strobe"};

int EffectNameToID(const char* name) {
  // strcmp must not be given null, so a missing name counts as unknown.
  if (name == nullptr) return -1;
  for (int i = 0; i < kNumEffectNames; ++i) {
    // Adding one keeps 0 free for "no effect": "blur" at index 1 gives 2.
    if (std::strcmp(name, apzEffectNameList[i]) == 0) return i + 1;
  }
  return -1;
}

void EffectIDToName(int id, char* out) {
  // The check comes first because both paths below write to out.
  if (out == nullptr) return;
  // An id outside the list has no name: the text stays empty.
  if (id < 1 || id > kNumEffectNames) {
    out[0] = '\0';
    return;
  }
  // The copy is unbounded, so the caller's buffer must fit the longest name: id 4 picks index 3,
  // "depth_blur", which takes 10 characters and the terminator.
  std::strcpy(out, apzEffectNameList[id - 1]);
}

namespace {

using E = EffectDesc;
using G = GammaRampDesc;
using O = OverlayDesc;

// The 15 entries are 4 group headings and 11 fields, and headings count toward the number given at
// registration. The keywords r, g and b occur under two groups and are told apart by offset. Float
// steps are a five-hundredth of the range: 20 / 500 = 0.04.
const DescriptorEntry aEffectDescriptor[15] = {
    DescGroup("type"),
    DescCustom("type", offsetof(E, type), EffectNameToID, 0),
    DescInt("technique", offsetof(E, technique), 0, 0, 5, 1),
    DescGroup("strength"),
    DescFloat("strength", offsetof(E, strength), 0, 0, 20, 0.04f),
    DescFloat("strengthdest", offsetof(E, strengthdest), 0, 0, 20, 0.04f),
    DescFloat("strengthdelta", offsetof(E, strengthdelta), 0, 0, 0, 0),
    DescGroup("color"),
    DescFloat("r", offsetof(E, r), 0, 0, 1, 0.002f),
    DescFloat("g", offsetof(E, g), 0, 0, 1, 0.002f),
    DescFloat("b", offsetof(E, b), 0, 0, 1, 0.002f),
    DescGroup("fadecolor"),
    DescFloat("r", offsetof(E, fader), 0, 0, 1, 0.002f),
    DescFloat("g", offsetof(E, fadeg), 0, 0, 1, 0.002f),
    DescFloat("b", offsetof(E, fadeb), 0, 0, 1, 0.002f),
};

// Gamma alone defaults to 1, the middle of its range from 0.1 to 1.9, with a step of 1.8 / 500 =
// 0.0036; the others are centred on 0.
const DescriptorEntry aGammaRampDescriptor[7] = {
    DescGroup("params"),
    DescFloat("contrast", offsetof(G, contrast), 0, -1, 1, 0.004f),
    DescFloat("brightness", offsetof(G, brightness), 0, -1, 1, 0.004f),
    DescFloat("gamma", offsetof(G, gamma), 1, 0.1f, 1.9f, 0.0036f),
    DescFloat("red", offsetof(G, red), 0, -1, 1, 0.004f),
    DescFloat("green", offsetof(G, green), 0, -1, 1, 0.004f),
    DescFloat("blue", offsetof(G, blue), 0, -1, 1, 0.004f),
};

// Positions and sizes on the screen.
constexpr DescriptorEntry Fraction(const char* keyword, u32 offset, float def = 0) {
  // The value stays a fraction in the record: a width of 0.2 means 128 of 640 pixels once it is
  // used.
  return DescScreenFloat(keyword, offset, def, 0, 1, 0.002f);
}
// The range is given from 1 down to 0, which makes the step negative: (0 - 1) / 500 = -0.002.
constexpr DescriptorEntry Colour(const char* keyword, u32 offset) {
  return DescFloat(keyword, offset, 0, 1, 0, -0.002f);
}
constexpr DescriptorEntry Seconds(const char* keyword, u32 offset) {
  return DescFloat(keyword, offset, 0, 0, 100, 0.2f);
}

// The 11 and the 4 must match titlecenter, an array of eleven 4-byte ids; the number in use goes
// to titlecentercount.
DescriptorEntry TitleCentreArray() {
  return DescAppendedGroup("titlecentertexture", offsetof(O, titlecenter), 11, offsetof(O, titlecentercount), 4);
}

// Entries follow the groups of the text form, not the struct's layout: the camera switch time is
// eighth here but sits at offset 252. Only the offsets decide where a value lands.
const DescriptorEntry aOverlayDescriptor[60] = {
    DescGroup("fading"),
    DescFloat("inrate", offsetof(O, inrate), 2, 0, 100, 0.2f),
    DescFloat("outrate", offsetof(O, outrate), -2, -100, 0, 0.2f),
    DescFloat("fulltime", offsetof(O, fulltime), 0.5f, 0, 100, 0.2f),
    Colour("red", offsetof(O, fadered)),
    Colour("green", offsetof(O, fadegreen)),
    Colour("blue", offsetof(O, fadeblue)),
    DescFloat("camswtichfadingtime", offsetof(O, camswitchfadingtime), 0.4f, 1, 0, -0.002f),
    DescGroup("interacttext"),
    Fraction("x", offsetof(O, interactx)),
    Fraction("y", offsetof(O, interacty)),
    DescScreenFloat("size", offsetof(O, interactsize), 1, 0, 10, 0.02f),
    DescCrc32("tex", offsetof(O, interacttex)),
    Fraction("width", offsetof(O, interactwidth), 0.2f),
    Fraction("height", offsetof(O, interactheight), 0.1f),
    DescGroup("subtitles"),
    Fraction("y", offsetof(O, subtitley), 0.24f),
    Fraction("spacing", offsetof(O, subtitlespacing), 0.04f),
    Fraction("scale", offsetof(O, subtitlescale), 1),
    DescGroup("loadicon"),
    Fraction("x", offsetof(O, loadiconx)),
    Fraction("y", offsetof(O, loadicony)),
    Fraction("width", offsetof(O, loadiconwidth)),
    Fraction("height", offsetof(O, loadiconheight)),
    DescCrc32("texture", offsetof(O, loadicontexture)),
    DescGroup("continueprompt"),
    Fraction("x", offsetof(O, promptx)),
    Fraction("y", offsetof(O, prompty)),
    Fraction("width", offsetof(O, promptwidth)),
    Fraction("height", offsetof(O, promptheight)),
    DescCrc32("texture_wii", offsetof(O, prompttexture_wii)),
    DescCrc32("texture_ps2", offsetof(O, prompttexture_ps2)),
    DescCrc32("text", offsetof(O, prompttext)),
    DescCrc32("font", offsetof(O, promptfont)),
    [] {
      // DescVector takes just the defaults here, so the range and step are set on the finished
      // entry; the lambda allows that inside the initialiser. Values are on the 0 to 255 scale
      // until the fix-up runs.
      DescriptorEntry colour = DescVector("color", offsetof(O, promptcolor), 255, 255, 255);
      colour.minimum = 0;
      colour.maximum = 255;
      colour.step = 0.51f;
      return colour;
    }(),
    DescFloat("alpha", offsetof(O, promptalpha), 255, 0, 255, 0.51f),
    Seconds("staytime", offsetof(O, promptstaytime)),
    Seconds("fadetime", offsetof(O, promptfadetime)),
    DescGroup("titletextures"),
    DescCrc32("top", offsetof(O, titletop)),
    DescCrc32("bottom", offsetof(O, titlebottom)),
    DescField(DESC_BOOL, "enabletitlebackground", offsetof(O, enabletitlebackground), 0, 1, 0, 0, 1),
    DescField(DESC_BOOL, "enabletitlecenter", offsetof(O, enabletitlecenter), 0, 1, 0, 0, 1),
    Fraction("centerscalewidth", offsetof(O, centerscalewidth), 1),
    Fraction("centerscaleheight", offsetof(O, centerscaleheight), 1),
    DescGroup("gameovertextures"),
    DescCrc32("top", offsetof(O, gameovertop)),
    DescCrc32("bottom", offsetof(O, gameoverbottom)),
    DescGroup("cursor"),
    DescCrc32("p1tex1", offsetof(O, p1tex1)),
    DescCrc32("p1tex2", offsetof(O, p1tex2)),
    DescCrc32("p2tex1", offsetof(O, p2tex1)),
    DescCrc32("p2tex2", offsetof(O, p2tex2)),
    Fraction("size", offsetof(O, cursorsize), 0.05f),
    DescScreenFloat("xoffset", offsetof(O, cursorxoffset), 0, -50, 50, 0.2f),
    DescScreenFloat("yoffset", offsetof(O, cursoryoffset), 0, -50, 50, 0.2f),
    Fraction("safeframex", offsetof(O, safeframex), 0.1f),
    Fraction("safeframey", offsetof(O, safeframey), 0.1f),
    TitleCentreArray(),
    DescCrc32("name", 0),
};

}  // namespace

bool EffectDesc_Register() {
  // Both results are stored before they are combined, so a failure of "effect" does not keep
  // "gammaramp" from being registered.
  const bool effect = DescMgr::RegisterType(static_cast<int>(kEffectDescTypeId), "effect", nullptr, nullptr,
                                            sizeof(EffectDesc), aEffectDescriptor, 15, nullptr) != 0;
  const bool gamma = DescMgr::RegisterType(static_cast<int>(kGammaRampDescTypeId), "gammaramp", nullptr, nullptr,
                                           sizeof(GammaRampDesc), aGammaRampDescriptor, 7, nullptr) != 0;
  return effect && gamma;
}

bool OverlayDesc_Register() {
  // Of the three types this is the one with a fix-up, because its prompt colour and alpha are
  // written as 0 to 255.
  return DescMgr::RegisterType(static_cast<int>(kOverlayDescTypeId), "overlay", nullptr, OverlayDesc_Fixup,
                               sizeof(OverlayDesc), aOverlayDescriptor, 60, nullptr) != 0;
}

// Works in place and leaves no mark, so it must run once per record: a second pass would turn 255,
// by then 1, into about 0.004.
void OverlayDesc_Fixup(void* record) {
  constexpr float kByteToUnit = 0.003921569f;  // 1 / 255
  auto* desc = static_cast<OverlayDesc*>(record);
  // get() yields the native value from big-endian storage and the assignment stores it back that
  // way; 128 becomes about 0.502.
  for (be_f32& c : desc->promptcolor) c = c.get() * kByteToUnit;
  desc->promptalpha = desc->promptalpha.get() * kByteToUnit;
}
