// The Home Button Menu library as the wrapper (core/wii_hbm.h) calls it, and
// the other services the wrapper needs of higher layers, each a small table
// of functions that the layer providing it installs at start-up:
// - the menu library and the graphics calls around it (the frame copy behind
//   the menu, the layer's state afterwards): the drawing layer
//   (render/homemenu.h, HomeMenu_Install);
// - pausing, resuming and stopping all sounds, and the menu's own cues: the
//   sound layer;
// - the pointer cursor and the not-available icon: the interface overlay.
// A table not installed does nothing: without a menu library the menu cannot
// open; without the overlay the icon is taken as loaded and shows nowhere.
#pragma once

#include "host/input/kpad.h"
#include "host/types.h"

// The library's start-up record, filled by the wrapper from the menu's files.
struct HBMDataInfo {
  void* layoutBuf;     // the layout archive of the console language
  void* spkSeBuf;      // the remote speaker's sounds
  void* msgBuf;        // the message table
  void* configBuf;     // the configuration text
  void* mem;           // work memory
  void* soundCallback;
  int backFlag;
  int region;          // the console language
  int cursor;
  int messageFlag;
  u32 configBufSize;   // the icon texture's size (as the wrapper fills it)
  u32 memSize;
  f32 frameDelta;
  f32 adjustX, adjustY;
  void* allocator;
  // Sizes of the buffers above, for a library that reads them.
  u32 layoutSize, spkSeSize, msgSize, configSize;
};

// What the library reads of one controller each frame.
struct HBMControllerData {
  KPADStatus* kpad;  // the newest samples first; null: no controller
  f32 x, y;
  int flag;
};
constexpr int HBM_CONTROLLERS = 4;

// HBMGetSelectBtnNum's choices.
constexpr int HBM_SELECT_SYSTEM_MENU = 1;
constexpr int HBM_SELECT_RESET = 2;

struct HBMLibrary {
  void (*create)(const HBMDataInfo* info);
  void (*init)();
  // Negative while the menu runs, 0 or more once it has finished.
  int (*calc)(const HBMControllerData controllers[HBM_CONTROLLERS]);
  void (*draw)();
  void (*destroy)();
  void (*createSound)(void* archive, void* buffer, u32 size);
  void (*updateSound)();
  void (*deleteSound)();
  int (*selectBtnNum)();
  void (*setAdjustFlag)(int on);
  // The graphics layer's part: copy the frame on screen, draw that copy
  // behind the menu, and restore the layer's own state afterwards.
  void (*copyFrame)();
  void (*drawFrameBehind)();
  void (*resetGraphics)();
  // The orthographic projection the menu draws with (top, bottom, left,
  // right, near, far).
  void (*setOrthoProjection)(f32 top, f32 bottom, f32 left, f32 right, f32 nearZ, f32 farZ);
  // The menu draws itself and reads none of the disc's menu files: their
  // absence is nothing to report.
  bool drawsWithoutFiles;
};

struct HBMSoundHooks {
  void (*pauseAll)();
  void (*resumeAll)();
  void (*stopAll)();
  // The menu's own cues, for a menu library that plays its sounds through the
  // sound layer: made ready when the menu's sound starts, one started, and
  // moved on each frame the menu runs (the game's frame, and with it the
  // sound manager's, stands meanwhile).
  void (*loadCues)();
  void (*playCue)(int cue);
  void (*updateCues)();
};
// The cues of playCue.
constexpr int HBM_CUE_FOCUS = 0;   // a button gets the focus
constexpr int HBM_CUE_CHOOSE = 1;  // a choice is made

struct HBMOverlayHooks {
  int (*getCursorEnable)(int pad);
  // 1 once the icon is loaded, 0 while it loads, -1 when it cannot load (no
  // file holds it, or its record was refused).
  int (*loadBanIcon)(int textureId);
  void (*freeBanIcon)();
  void (*setBanIconAlpha)(f32 alpha);
};

// Installs a table (null: none). The tables are copied.
void HBMSetLibrary(const HBMLibrary* library);
void HBMSetSoundHooks(const HBMSoundHooks* hooks);
void HBMSetOverlayHooks(const HBMOverlayHooks* hooks);
bool HBMHasLibrary();
// True when the installed menu reads the disc's menu files (or none is installed).
bool HBMReadsFiles();

// The library's calls as the wrapper makes them.
void HBMCreate(const HBMDataInfo* info);
void HBMInit();
int HBMCalc(const HBMControllerData controllers[HBM_CONTROLLERS]);
void HBMDraw();
void HBMDelete();
void HBMCreateSound(void* archive, void* buffer, u32 size);
void HBMUpdateSound();
void HBMDeleteSound();
int HBMGetSelectBtnNum();
void HBMSetAdjustFlag(int on);
void HBMCopyFrame();
void HBMDrawFrameBehind();
void HBMResetGraphics();
void HBMSetOrthoProjection(f32 top, f32 bottom, f32 left, f32 right, f32 nearZ, f32 farZ);

void HBMPauseAllSounds();
void HBMResumeAllSounds();
void HBMStopAllSounds();
void HBMLoadMenuCues();
void HBMPlayMenuCue(int cue);
void HBMUpdateMenuCues();

int HBMGetCursorEnable(int pad);
int HBMLoadBanIcon(int textureId);
void HBMFreeBanIcon();
void HBMSetBanIconAlpha(f32 alpha);
