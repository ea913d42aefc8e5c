// The credits roll: a text of credits scrolling up the screen over a
// darkened background, line by line, its settings from the descriptor
// "scrollcredits" and its text from a ".cre" file of the disc.
//
// The ".cre" text: one credit line per text line (ended by the byte 10).
// Within a line a backslash starts a two-character escape: \h a header line
// (header font and size), \l left-aligned, \r right-aligned (l wins over r),
// \\ a backslash; a backslash and any other character are both dropped.
// An empty line is a blank line of the roll.
#pragma once

#include <cstddef>

#include "core/descschema.h"
#include "core/snipheap.h"
#include "host/bigendian.h"

struct Input;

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

class ScrollCredits : public HeapAllocated {
 public:
  static constexpr int kNumSlots = 27;
  static constexpr int kTextSize = 256;  // 255 characters and the terminator
  static constexpr f32 kTop = 480.0f;
  static constexpr f32 kSpacing = 19.2f;
  enum : u32 { LINE_LEFT = 1, LINE_RIGHT = 2, LINE_HEADER = 4 };

  struct Slot {
    u32 flags;
    char text[kTextSize];
    f32 y;  // screen units, up from the bottom
  };

  static ScrollCredits* mpSC;

  // The singleton, which queues the descriptor's credits file; nothing when
  // it exists.
  static void Create();
  static void Destroy();
  // The ".cre" loader's hand-over: the roll keeps its own copy. 0 (and the
  // text is dropped) without a roll.
  static int LoadCredits(const char* data, u32 size);
  static void Update(Input* unused, f32 dt);
  // True once more than 27 blank lines have followed the text.
  static bool IsDone();
  static void Render();
  static void RenderCB(void* credits);

  void UpdateInternal(f32 dt);
  void RenderInternal();
  // The opacity of a line at height y (screen units).
  f32 AlphaAt(f32 y) const;

  const Slot& GetSlot(int i) const { return maSlots[i]; }
  s32 GetEndCount() const { return mnEndCount; }
  bool HasText() const { return mpText != nullptr; }

 private:
  ScrollCredits();
  ~ScrollCredits();
  // Fills the slot from the next line of the text, or blank past its end.
  void ReadLine(Slot* slot);

  const ScrollCreditsDesc* mpDesc = nullptr;
  char* mpText = nullptr;
  const char* mpRead = nullptr;
  const char* mpEnd = nullptr;
  Slot maSlots[kNumSlots];
  f32 mfTop = kTop;
  f32 mfStepTime = 0.0f;  // seconds a one-unit step takes; 0 when the roll stands
  f32 mfSpacing = kSpacing;
  f32 mfTime = 0.0f;
  s32 mnEndCount = 0;
};
