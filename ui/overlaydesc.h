// The interface's descriptor types: "overlay" (one record named "overlay":
// fades, the interaction prompt, subtitles, the loading icon, the continue
// prompt, the title screen and the cursors), "effect" (one record per
// frame-buffer effect, named after the effect) and "gammaramp" (colour
// corrections that missions look up). The game root registers all three
// before it reads descriptor files.
#pragma once

#include <cstddef>

#include "core/descschema.h"
#include "host/bigendian.h"

constexpr u32 kEffectDescTypeId = 0xB66091F2;     // name id of "effect"
constexpr u32 kGammaRampDescTypeId = 0x30669A6C;  // name id of "gammaramp"
constexpr u32 kOverlayDescTypeId = 0xB9FF3CBE;    // name id of "overlay" (also the record's name)

// One frame-buffer effect; its strength glides toward the destination at
// strengthdelta per second.
struct EffectDesc {
  be_s32 type;  // 1 to 7 (EffectNameToID), -1 for an unknown name, 0 none
  be_s32 technique;
  be_f32 strength;
  be_f32 strengthdelta;
  be_f32 strengthdest;
  be_f32 r, g, b;
  be_f32 fader, fadeg, fadeb;
};
static_assert(sizeof(EffectDesc) == 44);
static_assert(offsetof(EffectDesc, strengthdest) == 16 && offsetof(EffectDesc, fader) == 32);

struct GammaRampDesc {
  be_f32 contrast, brightness, gamma, red, green, blue;
};
static_assert(sizeof(GammaRampDesc) == 24);

// Fractions of the screen (x, y, width, height, size) are multiplied by 640
// or 480 where they are used.
struct OverlayDesc {
  be_f32 inrate, outrate, fulltime;                 // 0
  be_f32 fadered, fadegreen, fadeblue;              // 12
  be_f32 interactx, interacty, interactsize;        // 24
  be_u32 interacttex;                               // 36
  be_f32 interactwidth, interactheight;             // 40
  be_f32 subtitley, subtitlespacing, subtitlescale; // 48
  be_f32 loadiconx, loadicony, loadiconwidth, loadiconheight;  // 60
  be_u32 loadicontexture;                           // 76
  be_f32 promptx, prompty, promptwidth, promptheight;  // 80 (width and height are also the text scale)
  be_u32 prompttexture_ps2;                         // 96
  be_u32 prompttexture_wii;                         // 100
  be_u32 prompttext, promptfont;                    // 104
  be_f32 promptcolor[3];                            // 112, 0 to 1 after the fix-up
  be_f32 promptalpha;                               // 124, 0 to 1 after the fix-up
  be_f32 promptstaytime, promptfadetime;            // 128
  be_u32 titletop, titlebottom;                     // 136
  be_s32 titlecentercount;                          // 144
  be_u32 titlecenter[11];                           // 148
  be_s32 enabletitlebackground, enabletitlecenter;  // 192
  be_u32 gameovertop, gameoverbottom;               // 200
  be_f32 centerscalewidth, centerscaleheight;       // 208
  be_u32 p1tex1, p1tex2, p2tex1, p2tex2;            // 216
  be_f32 cursorsize, cursorxoffset, cursoryoffset;  // 232
  be_f32 safeframex, safeframey;                    // 244
  be_f32 camswitchfadingtime;                       // 252
};
static_assert(sizeof(OverlayDesc) == 256);
static_assert(offsetof(OverlayDesc, promptcolor) == 112 && offsetof(OverlayDesc, titlecenter) == 148);
static_assert(offsetof(OverlayDesc, enabletitlebackground) == 192 && offsetof(OverlayDesc, p1tex1) == 216);

constexpr int kNumEffectNames = 7;
// "mono", "blur", "contrast", "depth_blur", "gel", "bloom", "strobe".
extern const char* const apzEffectNameList[kNumEffectNames];

// 1 to 7 for the names above (compared case-sensitively), -1 for any other.
int EffectNameToID(const char* name);
// Copies the name of id 1 to 7 into out (at least 11 bytes); any other id
// gives an empty name.
void EffectIDToName(int id, char* out);

// Registers "effect", then "gammaramp"; true when both were taken.
bool EffectDesc_Register();
// Registers "overlay"; true when taken.
bool OverlayDesc_Register();
// Brings the continue prompt's colour and alpha from 0..255 to 0..1.
void OverlayDesc_Fixup(void* record);
