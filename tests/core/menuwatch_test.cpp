// The menus' check as the game runs it: a frame a menu judges, the rows it
// lights and takes, and whether the frame breaks the one rule.
#include <gtest/gtest.h>

#include <vector>

#include "core/input.h"
#include "core/menuwatch.h"

namespace {

constexpr u32 kA = INPUT_BUTTON_A, kB = INPUT_BUTTON_B;
constexpr u32 kMenu = 0x1234u;
constexpr s32 kNoTake = -1;

// A pad as the frame began: its presses, a live pointer, a pointer that
// moved in this reading, the row under it.
MenuWatchPad Pad(u32 pressed, bool live = false, bool moved = false, s32 under = 0) {
  MenuWatchPad p;
  p.pressed = pressed;
  p.pointerLive = live;
  p.pointerMoved = moved;
  p.rowUnder = under;
  return p;
}

TEST(MenuWatch, AFrameBreaksTheRuleOnlyByATakeOrALightTheRuleForbids) {
  struct Case {
    const char* name;
    s32 litAtStart;
    std::vector<MenuWatchPad> pads;
    s32 litAfter;  // what the menu lights in the frame (kNoTake: nothing)
    s32 took;      // kNoTake: nothing
    bool broken;
  } const cases[] = {
      {"A takes the lit row", 2, {Pad(kA)}, kNoTake, 2, false},
      {"A takes another row", 2, {Pad(kA)}, kNoTake, 3, true},
      {"a resting pointer's A takes the row under it", 2, {Pad(kA, false, false, 4)}, kNoTake, 4, true},
      {"a live pointer's click takes the row under it", 2, {Pad(kA, true, false, 4)}, kNoTake, 4, false},
      {"a live pointer's click takes the lit row", 2, {Pad(kA, true, false, 4)}, kNoTake, 2, false},
      {"the other pad's live pointer without A", 2, {Pad(kA), Pad(0, true, false, 4)}, kNoTake, 4, true},
      {"B and A take a row", 2, {Pad(kA | kB)}, kNoTake, 2, true},
      {"B and A go back", 2, {Pad(kA | kB)}, kNoTake, MenuWatch::kBack, false},
      {"the other pad's B and this one's A take a row", 2, {Pad(kA), Pad(kB)}, kNoTake, 2, true},
      {"a moving pointer lights the row under it", 1, {Pad(0, true, true, 3)}, 3, kNoTake, false},
      {"a pointer moving along a row leaves the light elsewhere", 1, {Pad(0, true, true, 3)}, kNoTake, kNoTake,
       true},
      {"a resting pointer on a row lights nothing", 1, {Pad(0, false, false, 3)}, kNoTake, kNoTake, false},
      {"a pointer moving beside the rows", 1, {Pad(0, true, true, 0)}, kNoTake, kNoTake, false},
      {"the light left elsewhere by a frame that took a row", 1, {Pad(kA, true, true, 3)}, kNoTake, 3, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MenuWatch watch;
    watch.Judge(kMenu, c.litAtStart, c.pads.data(), static_cast<int>(c.pads.size()), kA, kB);
    if (c.litAfter != kNoTake) watch.Lit(kMenu, c.litAfter);
    if (c.took != kNoTake) watch.Took(kMenu, c.took);
    watch.EndFrame();
    EXPECT_EQ(watch.Breaches(), c.broken ? 1u : 0u);
  }
}

// Only the frame's judged menu is checked, and only in the frame it judged:
// another menu's light and take, or a take in a frame no menu judged, are
// not its; the first judge of a frame is the menu played.
TEST(MenuWatch, OnlyTheMenuJudgingTheFrameIsChecked) {
  MenuWatch watch;
  const MenuWatchPad a = Pad(kA);
  const MenuWatchPad moving = Pad(0, true, true, 3);
  watch.Took(kMenu, 5);  // no judge this frame
  watch.EndFrame();
  watch.Judge(kMenu, 1, &a, 1, kA, kB);
  watch.Judge(kMenu + 1, 5, &a, 1, kA, kB);  // a second judge: the first stays
  watch.Took(kMenu + 1, 3);
  watch.Lit(kMenu + 1, 3);
  watch.EndFrame();
  watch.Judge(kMenu, 1, &moving, 1, kA, kB);
  watch.Lit(kMenu + 1, 3);  // another menu's light is not this menu's
  watch.EndFrame();
  EXPECT_EQ(watch.Breaches(), 1u);
  EXPECT_EQ(watch.Frame(), 3u);
}

}  // namespace
