// A menu library for tests of the Home Button Menu wrapper: its frame result
// and choice are set by the test, and every call is counted; sound and overlay
// hooks that count too.
#pragma once

#include "core/hbmlib.h"

struct FakeMenu {
  int calcResult = -1;  // what the next calc returns
  int choice = 0;       // what HBMGetSelectBtnNum returns
  int creates = 0, inits = 0, calcs = 0, draws = 0, deletes = 0;
  int soundsCreated = 0, soundsDeleted = 0, frameCopies = 0, framesBehind = 0, graphicsResets = 0, projections = 0;
  int pauses = 0, resumes = 0, stops = 0;
  int iconLoad = 1;  // what the overlay's icon load answers: 1 loaded, 0 loading, -1 cannot load
  int iconLoadCalls = 0, iconFrees = 0;
  f32 iconAlpha = -1.0f;
  int cursorPads = 0;  // bit per pad whose cursor the overlay shows
  const HBMControllerData* lastControllers = nullptr;

  static FakeMenu& Get() {
    static FakeMenu menu;
    return menu;
  }

  // Installs a fresh fake in all three tables.
  static FakeMenu& Install() {
    Get() = FakeMenu{};
    static const HBMLibrary kLibrary = {
        [](const HBMDataInfo*) { ++Get().creates; },
        [] { ++Get().inits; },
        [](const HBMControllerData c[HBM_CONTROLLERS]) {
          ++Get().calcs;
          Get().lastControllers = c;
          return Get().calcResult;
        },
        [] { ++Get().draws; },
        [] { ++Get().deletes; },
        [](void*, void*, u32) { ++Get().soundsCreated; },
        [] {},
        [] { ++Get().soundsDeleted; },
        [] { return Get().choice; },
        [](int) {},
        [] { ++Get().frameCopies; },
        [] { ++Get().framesBehind; },
        [] { ++Get().graphicsResets; },
        [](f32, f32, f32, f32, f32, f32) { ++Get().projections; },
        false,
    };
    static const HBMSoundHooks kSound = {[] { ++Get().pauses; }, [] { ++Get().resumes; }, [] { ++Get().stops; },
                                         nullptr, nullptr, nullptr};
    static const HBMOverlayHooks kOverlay = {
        [](int pad) { return (Get().cursorPads >> pad) & 1; },
        [](int) {
          ++Get().iconLoadCalls;
          return Get().iconLoad;
        },
        [] { ++Get().iconFrees; },
        [](f32 alpha) { Get().iconAlpha = alpha; },
    };
    HBMSetLibrary(&kLibrary);
    HBMSetSoundHooks(&kSound);
    HBMSetOverlayHooks(&kOverlay);
    return Get();
  }
};
