/*
 * Keeps one frame's check at a time: Judge opens it with a snapshot of lit row and pads, Lit and
 * Took report into it, and EndFrame closes it. Reports outside that span, or from a menu other
 * than the judged one, are dropped. A breach is counted and logged, and the game goes on.
 */
#include "core/menuwatch.h"

#include <cstdio>

#include "host/os.h"

void MenuWatch::Judge(u32 menu, s32 litAtStart, const MenuWatchPad* pads, int count, u32 a, u32 b) {
  if (mbJudging) return;
  mbJudging = true;
  mbTook = false;
  mnMenu = menu;
  mnLitAtStart = mnLitNow = litAtStart;
  mnPads = count < 0 ? 0 : count > kMaxPads ? kMaxPads : count;
  // Copied, so Took and EndFrame test the pads as they stood at this call.
  for (int i = 0; i < mnPads; ++i) maPads[i] = pads[i];
  mnA = a;
  mnB = b;
}

void MenuWatch::Lit(u32 menu, s32 row) {
  if (mbJudging && menu == mnMenu) mnLitNow = row;
}

void MenuWatch::Took(u32 menu, s32 row) {
  if (!mbJudging || menu != mnMenu || mbTook) return;
  // Set before the checks, so even a take that breaches skips EndFrame's light check.
  mbTook = true;
  bool back = false;
  for (int i = 0; i < mnPads; ++i) back = back || (maPads[i].pressed & mnB) != 0;
  if (row == kBack) return;
  if (back) {
    Breach(mnMenu, "the row taken (%d) was taken with B pressed (B is over A: it goes back)", row, 0);
    return;
  }
  if (row == mnLitAtStart) return;
  for (int i = 0; i < mnPads; ++i) {
    const MenuWatchPad& p = maPads[i];
    // With row 2 lit at the start and a live pointer pressing A over row 5, taking 5 passes and
    // taking 3 is a breach.
    if ((p.pressed & mnA) && p.pointerLive && p.rowUnder == row) return;
  }
  Breach(mnMenu, "the row taken (%d) is not the row lit as the frame began (%d), nor under a live pointer that clicked",
         row, mnLitAtStart);
}

void MenuWatch::EndFrame() {
  if (mbJudging && !mbTook) {
    for (int i = 0; i < mnPads; ++i) {
      const MenuWatchPad& p = maPads[i];
      if (p.pointerMoved && p.rowUnder != 0 && mnLitNow != p.rowUnder) {
        Breach(mnMenu, "the row lit at the frame's end (%d) is not the row under the moving pointer (%d)", mnLitNow,
               p.rowUnder);
        break;
      }
    }
  }
  mbJudging = false;
  mbTook = false;
  ++mnFrame;
}

void MenuWatch::OpenedUnlit(u32 menu) {
  Breach(menu, "the menu opened with no row lit (%d), not its first (%d)", 0, 1);
}

void MenuWatch::Breach(u32 menu, const char* what, s32 first, s32 second) {
  ++mnBreaches;
  char line[200];
  std::snprintf(line, sizeof line, what, static_cast<int>(first), static_cast<int>(second));
  OSReport("menu rule broken: %s, menu %08X, overlay frame %u\n", line, menu, mnFrame);
}

MenuWatch& MenuWatch_Get() {
  static MenuWatch watch;
  return watch;
}
