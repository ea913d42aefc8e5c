// The credits roll, as far as start-up needs it: its descriptor type
// "scrollcredits", registered with the game's other descriptor types.
//
// STANDIN for the scrolling credits: only the descriptor type and the fix-up
// of its record. The roll itself, and the ".cre" text it shows, come with
// the interface.
#pragma once

#include <cstddef>

#include "core/descschema.h"
#include "host/bigendian.h"

// Colours are 0 to 255 in the file and 0 to 1 after the fix-up; heights and
// x positions are fractions of the screen.
struct ScrollCreditsDesc {
  be_f32 textcolor[3];
  be_f32 bgcolor[3];
  be_f32 bgalpha;
  char filename[64];
  be_f32 scrollrate;  // screen heights per second
  be_f32 leftalignx, rightalignx;
  be_f32 fadeinstarty, fadeinendy, fadeoutstarty, fadeoutendy;
  be_u32 normal;  // font set ids
  be_f32 normalsizex, normalsizey;
  be_u32 header;
  be_f32 headersizex, headersizey;
};
static_assert(sizeof(ScrollCreditsDesc) == 144 && offsetof(ScrollCreditsDesc, scrollrate) == 92);

extern const u32 kScrollCreditsDescTypeId;
extern const DescriptorEntry aScrollCreditsDescriptor[20];

// Scales both colours to 0 to 1 once the record is read.
void ScrollCreditsDesc_Fixup(void* record);
bool ScrollCreditsDesc_Register();
