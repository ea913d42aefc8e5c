/*
 * Runs the Home Button Menu for the game, from loading its files to reporting the player's choice.
 * Create makes the single manager, WiiHomeMenuInit queues the files, and the callback of the last
 * one creates the library. After that WiiHomeMenuUpdate, called once per pass, watches the pads
 * for the home button and either opens the menu or, where it is disabled, plays a short
 * not-available icon sequence. The open and banActive fields keep the two apart: no press starts
 * anything while either is set.
 */
#include "core/wii_hbm.h"

#include <cstdint>
#include <initializer_list>
#include <iterator>

#include "core/database.h"
#include "core/db.h"
#include "core/filedev.h"
#include "core/hbmlib.h"
#include "core/snipsys_wii.h"
#include "host/dvd.h"
#include "host/input/wpad.h"
#include "host/os.h"
#include "host/sc.h"

HBMmgr* HBMmgr::mpMgr = nullptr;

namespace {

struct MenuFile {
  int context;
  const char* path;  // null: the layout of the console language
};
// The context number goes through the file queue as a pointer-sized value and tells HBMLoadFileCB
// which field the file belongs in.
constexpr MenuFile kFiles[HBM_FILES] = {
    {HBM_FILE_LAYOUT, nullptr},
    {HBM_FILE_SOUND, "global/hbm/HomeButtonSe.arc"},
    {HBM_FILE_SPEAKER, "global/hbm/SpeakerSe.arc"},
    {HBM_FILE_CONFIG, "global/hbm/config.txt"},
    {HBM_FILE_ICON, "global/hbm/homeBtnIcon.tpl"},
    {HBM_FILE_MESSAGES, "global/hbm/home.csv"},
};

// Indexed by the console language number, so the order of the names matters.
constexpr const char* kLayouts[] = {
    "global/hbm/homeBtn.arc",     "global/hbm/homeBtn_ENG.arc", "global/hbm/homeBtn_GER.arc",
    "global/hbm/homeBtn_FRA.arc", "global/hbm/homeBtn_SPA.arc", "global/hbm/homeBtn_ITA.arc",
    "global/hbm/homeBtn_NED.arc",
};

// A path that cannot be remapped counts as absent, just like one without an entry number.
bool OnDisc(const char* path) {
  char remapped[FILEDEV_MAX_PATH];
  return FileDev_Remap(path, remapped, sizeof remapped) && DVDConvertPathToEntrynum(remapped) >= 0;
}

// The unsigned subtraction stays right when the tick counter wraps: from 0xFFFFFF00 to 0x100 is
// 0x200 ticks. It holds only for spans shorter than one full turn of the counter.
u32 MillisecondsSince(u32 tick) { return (OSGetTick() - tick) / (OS_TIMER_CLOCK / 1000); }

}  // namespace

// A language outside the table falls back to English, and region is changed with it, so that the
// library is told the language of the layout it really gets.
const char* HBM_LayoutFile(int* region) {
  if (*region < 0 || *region >= static_cast<int>(std::size(kLayouts))) {
    *region = SC_LANG_ENGLISH;
    return kLayouts[SC_LANG_ENGLISH];
  }
  return kLayouts[*region];
}

void HBMmgr::Create() {
  if (mpMgr != nullptr) return;
  mpMgr = new HBMmgr;
  if (mpMgr == nullptr) OSReport("HBMmgr::Create: no memory for the Home Button Menu\n");
}

void HBMmgr::Destroy() {
  if (mpMgr == nullptr) return;
  // The library works in dataInfo.mem, so it has to be deleted before that memory is freed.
  if (mpMgr->created) HBMDelete();
  Mem_Free(mpMgr->dataInfo.mem);
  Mem_Free(mpMgr->soundBuffer);
  delete mpMgr;
  mpMgr = nullptr;
}

void HBMmgr::WiiHomeMenuInit(int messageFlag) {
  HBMmgr* mgr = mpMgr;
  // Queued or created once: a second call would create the library again
  // over the first one's work memory.
  if (mgr == nullptr || mgr->expectedCount != 0 || mgr->created != 0) return;
  for (HBMControllerData& c : mgr->controllers) {
    c.x = c.y = 0.0f;
    c.flag = 0;
  }
  int region = SCGetLanguage();
  const char* layout = HBM_LayoutFile(&region);
  mgr->dataInfo.region = region;
  mgr->dataInfo.messageFlag = messageFlag != 0 ? 3 : 0;

  // A file the disc does not hold would never be delivered: only the files
  // present are queued, and the library is created when they are all in.
  int missing = 0;
  for (const MenuFile& file : kFiles) {
    const char* path = file.path != nullptr ? file.path : layout;
    if (!OnDisc(path)) {
      ++missing;
      continue;
    }
    ++mgr->expectedCount;
    DB_QFile(DB_GROUP_PERMANENT, path, HBMLoadFileCB,
             reinterpret_cast<void*>(static_cast<intptr_t>(file.context)));
  }
  if (missing > 0 && HBMReadsFiles())
    OSReport("Home Button Menu: %d of its %d files are not on the disc\n", missing, HBM_FILES);
  // With nothing queued no callback will ever come, so the library is created here.
  if (mgr->expectedCount == 0) mgr->CreateLibrary();
}

// Stores the pointers without copying, so the loaded files have to stay in memory as long as the
// menu can be opened. The manager may have been destroyed while a file was still loading, hence
// the null test.
void HBMmgr::HBMLoadFileCB(Database*, void* data, unsigned int size, void* context) {
  HBMmgr* mgr = mpMgr;
  if (mgr == nullptr) return;
  HBMDataInfo& info = mgr->dataInfo;
  switch (static_cast<int>(reinterpret_cast<intptr_t>(context))) {
    case HBM_FILE_LAYOUT:
      info.layoutBuf = data;
      info.layoutSize = size;
      break;
    case HBM_FILE_SOUND:
      mgr->soundArchive = data;
      break;
    case HBM_FILE_SPEAKER:
      info.spkSeBuf = data;
      info.spkSeSize = size;
      break;
    case HBM_FILE_CONFIG:
      info.configBuf = data;
      info.configSize = size;
      break;
    case HBM_FILE_ICON:
      // The texture is bound where it is drawn; its size goes to the record.
      mgr->iconTexture = data;
      info.configBufSize = size;
      break;
    case HBM_FILE_MESSAGES:
      info.msgBuf = data;
      info.msgSize = size;
      break;
    default:
      // An unknown context returns before the count below, which must include only the queued
      // files.
      return;
  }
  if (++mgr->loadedCount == mgr->expectedCount) mgr->CreateLibrary();
}

// Runs once the files are in. If the work memory cannot be had, created stays 0 and
// WiiHomeMenuUpdate never opens the menu; the not-available icon does not depend on it.
void HBMmgr::CreateLibrary() {
  dataInfo.soundCallback = nullptr;
  dataInfo.backFlag = 0;
  dataInfo.cursor = 0;
  dataInfo.frameDelta = 1.0f;
  dataInfo.adjustX = dataInfo.adjustY = 1.0f;
  dataInfo.allocator = nullptr;
  dataInfo.mem = _Mem2_Alloc(HBM_WORK_MEMORY);
  if (dataInfo.mem == nullptr) {
    OSReport("Home Button Menu: no memory for its %u bytes of work memory; the menu is not available\n",
             HBM_WORK_MEMORY);
    return;
  }
  dataInfo.memSize = HBM_WORK_MEMORY;
  HBMCreate(&dataInfo);
  created = 1;
}

// Switches pointing on or off for the remotes, leaving out channels 0 and 1 while the game's own
// interface shows a cursor there, since closing the menu would otherwise take that cursor's
// pointer away.
void HBMmgr::SetPointers(bool on) {
  for (s32 chan = 0; chan < HBM_CONTROLLERS; ++chan) {
    if (chan < 2 && HBMGetCursorEnable(chan)) continue;  // the interface keeps its cursor
    if (on) {
      KPADEnableDPD(chan);
    } else {
      KPADDisableDPD(chan);
    }
  }
}

void HBMmgr::Open() {
  SetPointers(true);
  HBMCopyFrame();
  System_StopRumbling();
  for (s32 chan = 1; chan < HBM_CONTROLLERS; ++chan) WPADControlMotor(chan, WPAD_MOTOR_STOP);
  // The library made at load time, or for the last opening, is replaced by a fresh one from the
  // same dataInfo and work memory, so each opening starts anew.
  HBMDelete();
  HBMCreate(&dataInfo);
  HBMInit();
  HBMSetAdjustFlag(1);
  HBMPauseAllSounds();
  // The view is centred on zero, 608 units wide and 456 high.
  HBMSetOrthoProjection(228.0f, -228.0f, -304.0f, 304.0f, 0.0f, 500.0f);
  open = 1;
  ++openCount;
  OSReport("Home Button Menu: open\n");
  // Sound memory is held only while the menu is open. A null buffer is allowed, and RunOpenMenu
  // tests it before each sound call.
  soundBuffer = _Mem2_AllocAlign(HBM_SOUND_MEMORY, ALIGN_32);
  if (soundBuffer != nullptr) {
    HBMCreateSound(soundArchive, soundBuffer, HBM_SOUND_MEMORY);
  } else {
    OSReport("Home Button Menu: no memory for its sounds; the menu is silent\n");
  }
}

// Runs one pass of the open menu and closes it when the player has chosen. The result is written
// only for the system menu (2) and reset (1); a return to the game leaves the caller's 0.
void HBMmgr::RunOpenMenu(int* result) {
  HBMDrawFrameBehind();
  const int r = HBMCalc(controllers);
  HBMDraw();
  if (soundBuffer != nullptr) HBMUpdateSound();
  // A negative value means the menu is still running.
  if (r < 0) return;

  // The menu has finished.
  SetPointers(false);
  open = 0;
  HBMResumeAllSounds();
  HBMResetGraphics();
  // The sound system uses the buffer, so it is shut down before the buffer is freed.
  if (soundBuffer != nullptr) HBMDeleteSound();
  Mem_Free(soundBuffer);
  soundBuffer = nullptr;
  switch (HBMGetSelectBtnNum()) {
    case HBM_SELECT_SYSTEM_MENU:
      OSReport("Home Button Menu: the system menu\n");
      // The game's sounds were resumed above; on this path and on reset they are stopped for good,
      // as the game does not go on.
      HBMStopAllSounds();
      *result = 2;
      break;
    case HBM_SELECT_RESET:
      OSReport("Home Button Menu: reset\n");
      HBMStopAllSounds();
      *result = 1;
      break;
    default:
      OSReport("Home Button Menu: back to the game\n");
      break;
  }
}

// Plays the icon sequence one pass at a time: step 0 waits for the picture, 1 fades it in, 2 holds
// it and 3 fades it out. Each change of step restarts the clock, so t counts from the start of the
// current step. Halfway through either fade the alpha is 0.5.
void HBMmgr::UpdateBanIcon() {
  const u32 t = MillisecondsSince(banStartTick);
  auto next = [this](u8 step) {
    banStep = step;
    banStartTick = OSGetTick();
  };
  switch (banStep) {
    case 0: {
      // Asked again each pass until the picture is in (positive), cannot be used (negative) or the
      // time limit is reached.
      const int loaded = HBMLoadBanIcon(iconArg);
      if (loaded > 0) {
        next(1);
      } else if (loaded < 0 || t >= HBM_BAN_LOAD_MS) {
        // Worded as a note, not a failure: the sample disc holds no such icon,
        // and its sequence ending without a picture is what the player should get.
        OSReportDetail("Home Button Menu: the not-available icon %08X %s; the sequence ends without its picture\n",
                       static_cast<unsigned>(iconArg),
                       loaded < 0 ? "is not among the disc's usable pictures" : "is still loading");
        EndBanIcon();
      }
      break;
    }
    case 1:
      HBMSetBanIconAlpha(static_cast<f32>(t) / HBM_BAN_FADE_MS);
      if (t >= HBM_BAN_FADE_MS) next(2);
      break;
    case 2:
      HBMSetBanIconAlpha(1.0f);
      if (t >= HBM_BAN_HOLD_MS) next(3);
      break;
    default:
      HBMSetBanIconAlpha(1.0f - static_cast<f32>(t) / HBM_BAN_FADE_MS);
      if (t >= HBM_BAN_FADE_MS) EndBanIcon();
      break;
  }
}

void HBMmgr::EndBanIcon() {
  // From here on a home press is noticed again.
  banActive = 0;
  HBMSetBanIconAlpha(0.0f);
  HBMFreeBanIcon();
}

int HBMmgr::WiiHomeMenuUpdate() {
  HBMmgr* mgr = mpMgr;
  if (mgr == nullptr) return 0;
  // Each remote plays the menu on its own channel's samples, so that a
  // second player who opens it can close it: the system pad on channel 0,
  // the second remote (when it has a pad of its own) on channel 1.
  mgr->controllers[0].kpad = Sys_Inputs != nullptr && Sys_Inputs->connected ? Wii_ControllerStatus[0] : nullptr;
  const bool second = Sys_Input2 != nullptr && Sys_Input2 != Sys_Inputs && Sys_Input2->connected;
  mgr->controllers[1].kpad = second ? Wii_ControllerStatus[1] : nullptr;
  for (int i = 2; i < HBM_CONTROLLERS; ++i) mgr->controllers[i].kpad = nullptr;

  // The tests are repeated for each pad, so the first press that opens the menu or starts the icon
  // makes the rest of the loop pass by. This also covers two of these pointers naming the same
  // pad.
  for (Input* pad : {Sys_Inputs, Sys_Input1, Sys_Input2, Sys_Input3}) {
    if (pad == nullptr || mgr->open || mgr->banActive || !(pad->pressed & INPUT_BUTTON_HOME)) continue;
    if (mgr->disabled) {
      OSReportDetail("Home Button Menu: home pressed where the menu may not open\n");
      ++mgr->refusedCount;
      mgr->banActive = 1;
      mgr->banStep = 0;
      mgr->banStartTick = OSGetTick();
    } else if (mgr->created && HBMHasLibrary()) {
      mgr->Open();
    }
  }

  int result = 0;
  // A menu opened just above gets its first pass at once.
  if (mgr->open) mgr->RunOpenMenu(&result);
  if (result != 0) return result;
  if (mgr->banActive) mgr->UpdateBanIcon();
  return 0;
}

int HBMmgr::IsHomeMenuStart() { return mpMgr != nullptr && mpMgr->open; }

// Tells whether a home press is about to be acted on. It has to be asked before WiiHomeMenuUpdate
// in the same pass, because that call sets open or banActive. The disabled flag is not looked at,
// so a press that will only bring up the icon counts too.
int HBMmgr::MayOpenThisPass() {
  const HBMmgr* mgr = mpMgr;
  if (mgr == nullptr || mgr->open || mgr->banActive) return 0;
  for (const Input* pad : {Sys_Inputs, Sys_Input1, Sys_Input2, Sys_Input3})
    if (pad != nullptr && (pad->pressed & INPUT_BUTTON_HOME)) return 1;
  return 0;
}

int HBMmgr::IsStartUpReady() { return mpMgr != nullptr && mpMgr->startUpReady; }

// Takes effect at the next home press; a menu already open stays open.
void HBMmgr::SetHomeMenuEnable(int enable) {
  if (mpMgr != nullptr) mpMgr->disabled = !enable;
}

void HBMmgr::SetHomeMenuReady(int ready, int iconArg) {
  if (mpMgr == nullptr) return;
  mpMgr->startUpReady = static_cast<u8>(ready);
  // UpdateBanIcon reads this while it loads the picture, so it should be set before a press can be
  // refused.
  mpMgr->iconArg = iconArg;
}
