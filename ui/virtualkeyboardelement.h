// The on-screen keyboard of the overlay, as far as start-up needs it: its
// descriptor type "virtualkeyboardelement", which the game registers with its
// other descriptor types so that the keyboard's record is read with the
// start-up files.
//
// STANDIN for the virtual keyboard element: only its descriptor type and the
// fix-up of its record. The element itself comes with the overlay.
#pragma once

#include <cstddef>

#include "core/descschema.h"
#include "host/bigendian.h"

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
