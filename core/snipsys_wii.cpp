#include "core/snipsys_wii.h"

#include <cmath>

#include "core/camctrl.h"
#include "core/cdvd.h"
#include "core/contentmgr.h"
#include "core/debugcamkeys.h"
#include "core/sifstreamer_ee_stream.h"
#include "core/snipheap.h"
#include "core/snipmath.h"
#include "core/sniptime.h"
#include "core/wiiinputdesc.h"
#include "host/input/pad.h"
#include "host/input/padsource.h"
#include "host/input/wpad.h"
#include "host/os.h"

Input* Sys_Inputs = nullptr;
Input* Sys_Input1 = nullptr;
Input* Sys_Input2 = nullptr;
Input* Sys_Input3 = nullptr;
Input* Sys_Input4 = nullptr;
Input* Sys_Mouse = nullptr;
Keyboard* Sys_Keyboard = nullptr;
KPADStatus Wii_ControllerStatus[KPAD_MAX_CHANNELS][KPAD_MAX_SAMPLES];
int mConnection[KPAD_MAX_CHANNELS] = {};
u8 mMaxPlayers = 1;
u32 gTransferErrorCount = 0;
u32 mInvalidCount = 0;
u32 mCorruptCount = 0;
u32 m_noReadCount = 0;
u32 mPrevInputType = 0;
u32 mNunchukReconnectFrames = 0;
RealClock Sys_RealTime;

namespace {

constexpr u16 kDevTypeUnknown = WPAD_DEV_NONE;
constexpr u32 kInvalidFramesTolerated = 10;
constexpr u32 kCorruptSamplesKeepingType = 2;
constexpr u32 kEmptyReadsTolerated = 9;
constexpr u32 kNunchukGraceFrames = 30;

bool sClockStarted = false;
u32 sLastCounter = 0;

// The remote's hold mask and the button word, bit by bit.
struct ButtonBit {
  u32 kpad;
  u32 input;
};
constexpr ButtonBit kButtonBits[] = {
    {KPAD_BUTTON_LEFT, INPUT_BUTTON_LEFT},   {KPAD_BUTTON_UP, INPUT_BUTTON_UP},
    {KPAD_BUTTON_RIGHT, INPUT_BUTTON_RIGHT}, {KPAD_BUTTON_DOWN, INPUT_BUTTON_DOWN},
    {KPAD_BUTTON_1, INPUT_BUTTON_1},         {KPAD_BUTTON_2, INPUT_BUTTON_2},
    {KPAD_BUTTON_B, INPUT_BUTTON_B},         {KPAD_BUTTON_Z, INPUT_BUTTON_Z},
    {KPAD_BUTTON_A, INPUT_BUTTON_A},         {KPAD_BUTTON_C, INPUT_BUTTON_C},
    {KPAD_BUTTON_PLUS, INPUT_BUTTON_PLUS},   {KPAD_BUTTON_MINUS, INPUT_BUTTON_MINUS},
    {KPAD_BUTTON_HOME, INPUT_BUTTON_HOME},
};

u32 TranslateButtons(u32 hold) {
  u32 buttons = 0;
  for (const ButtonBit& bit : kButtonBits) {
    if (hold & bit.kpad) buttons |= bit.input;
  }
  return buttons;
}

// What one frame's reading makes of the remote.
struct PadReading {
  int connected = 0;
  u16 devType = kDevTypeUnknown;
  u32 buttons = 0;
  int pointerValid = 0;
  f32 pointerX = 0.0f, pointerY = 0.0f;
  f32 axes[INPUT_NUM_AXES] = {};
  f32 stickAngle = 0.0f;
  f32 stickMagnitude = 0.0f;
  bool update = true;
};

// The nunchuk stick, y turned down positive, through the record's dead zone.
void ReadStick(const KPADStatus& sample, f32 deadZone, PadReading* reading) {
  const f32 x = sample.exStick.x;
  const f32 y = -sample.exStick.y;
  const f32 mag = std::sqrt(x * x + y * y);
  // A dead zone of 1 or more leaves nothing of the stick (and no division by 0).
  f32 m = deadZone < 1.0f ? (mag - deadZone) / (1.0f - deadZone) : 0.0f;
  if (m < 0.0f) m = 0.0f;
  reading->stickMagnitude = m > 1.0f ? 1.0f : m;
  // 0 is right, counting counter-clockwise; the float 2 pi over the double one
  // leaves a stick pointing exactly right a tiny positive angle.
  constexpr f32 kTwoPiF = 6.2831855f;
  constexpr f64 kTwoPi = 6.283185307179586;
  reading->stickAngle = static_cast<f32>(std::fmod(static_cast<f64>(kTwoPiF) - std::atan2(y, x), kTwoPi));
  if (mag > 0.0f) {
    reading->axes[0] = std::fmax(-1.0f, std::fmin(1.0f, m * x / mag));
    reading->axes[1] = std::fmax(-1.0f, std::fmin(1.0f, m * y / mag));
  }
}

void ReadButtons(const KPADStatus& sample, PadReading* reading) {
  reading->buttons = TranslateButtons(sample.hold);
  if (sample.dpdValid > 0) {
    reading->pointerValid = 1;
    reading->pointerX = sample.pos.x;
    reading->pointerY = sample.pos.y;
  }
}

// What the grace periods of one remote count: the system pad's are the
// globals of the header, the second remote's its own.
struct PadCounters {
  u32& invalid;
  u32& corrupt;
  u32& noRead;
  u32& prevType;
  u32& nunchukFrames;
};

PadCounters SystemPadCounters() {
  return {mInvalidCount, mCorruptCount, m_noReadCount, mPrevInputType, mNunchukReconnectFrames};
}

struct SecondPadCounts {
  u32 invalid = 0, corrupt = 0, noRead = 0, prevType = 0, nunchukFrames = 0;
};
SecondPadCounts sSecondPad;

PadCounters SecondPadCounters() {
  return {sSecondPad.invalid, sSecondPad.corrupt, sSecondPad.noRead, sSecondPad.prevType, sSecondPad.nunchukFrames};
}

// The probe's verdict on a frame that delivered samples.
void ReadProbe(s32 chan, const Input& pad, const KPADStatus& newest, u16 previousType, const PadCounters& counts,
               PadReading* reading) {
  const s32 status = WPADProbe(chan, nullptr);
  switch (status) {
    case WPAD_ERR_NONE:
      counts.invalid = 0;
      counts.corrupt = 0;
      [[fallthrough]];
    case WPAD_ERR_CORRUPTED:
      reading->connected = 1;
      reading->devType = newest.devType;
      switch (newest.devType) {
        case WPAD_DEV_NUNCHUK:
          ReadStick(newest, pad.deadZone, reading);
          ReadButtons(newest, reading);
          break;
        case WPAD_DEV_REMOTE:
        case WPAD_DEV_CLASSIC:
        case 251:
        case 252:
        case 255:
          ReadButtons(newest, reading);
          break;
        default:  // devices the game does not handle
          reading->connected = 0;
          break;
      }
      break;
    case WPAD_ERR_BUSY:
      reading->update = false;
      reading->connected = 1;
      reading->devType = previousType;
      break;
    case WPAD_ERR_TRANSFER:
      ++gTransferErrorCount;
      reading->connected = 1;
      reading->devType = previousType;
      break;
    case WPAD_ERR_INVALID:
      ++counts.invalid;
      if (counts.invalid <= kInvalidFramesTolerated) {
        reading->connected = 1;
        reading->devType = previousType;
      } else {
        reading->connected = 0;
      }
      break;
    case WPAD_ERR_NO_CONTROLLER:
      reading->connected = 0;
      break;
    default:
      break;
  }
  if (newest.wpadErr == WPAD_ERR_CORRUPTED) {
    ++counts.corrupt;
    reading->connected = 1;
    if (counts.corrupt <= kCorruptSamplesKeepingType) reading->devType = previousType;
  }
}

void DriveMotor(s32 chan, Input* pad) {
  if (!(pad->flags & INPUT_FLAG_RUMBLE)) return;
  if (!pad->motorOn && pad->rumbleTime > 0.0f) {
    WPADControlMotor(chan, WPAD_MOTOR_RUMBLE);
    pad->motorOn = 1;
  } else if (pad->motorOn && pad->rumbleTime <= 0.0f) {
    WPADControlMotor(chan, WPAD_MOTOR_STOP);
    pad->motorOn = 0;
  }
}

// Reads the channel's newest samples into pad.
void UpdateChannel(s32 chan, Input* pad, const PadCounters& counts, float dt) {
  const u16 previousType = pad->devType;
  PadReading reading;
  if (mConnection[chan]) {
    reading.connected = 1;
    reading.devType = previousType;
  }

  KPADStatus* samples = Wii_ControllerStatus[chan];
  const s32 n = KPADRead(chan, samples, KPAD_MAX_SAMPLES);
  if (n > 0) {
    counts.noRead = 0;
    ReadProbe(chan, *pad, samples[0], previousType, counts, &reading);
  } else {
    ++counts.noRead;
    if (counts.noRead <= kEmptyReadsTolerated) reading.update = false;
  }

  // For 30 frames after the remote (re)connects the game sees a nunchuk, even
  // before the extension has reported itself.
  if (counts.prevType == 0) {
    if (reading.connected) reading.devType = WPAD_DEV_NUNCHUK;
    counts.nunchukFrames = 0;
  } else if (counts.nunchukFrames < kNunchukGraceFrames) {
    ++counts.nunchukFrames;
    if (counts.nunchukFrames < kNunchukGraceFrames) reading.devType = WPAD_DEV_NUNCHUK;
  }
  counts.prevType = static_cast<u32>(reading.connected);

  if (reading.update) {
    // A full buffer of 16 is passed on as no samples: the histories keep
    // their values for that frame.
    const int count = n == KPAD_MAX_SAMPLES ? 0 : (n > 0 ? n : 0);
    Input_Update(pad, reading.connected, dt, reading.axes, nullptr, reading.buttons, nullptr, reading.stickAngle,
                 reading.stickMagnitude, 0.0f, 0.0f, reading.pointerValid, reading.pointerX, reading.pointerY,
                 reading.devType, 0, 0, samples, count);
    // The sensor as this reading was taken (a switch asked for since comes
    // with the next one).
    Input_TrackPointer(pad, host::Pad_IsDpdEnabled(chan));
  } else {
    // The remote keeps what it held, but a press is seen in one frame only:
    // a button pressed just before the remote went quiet (pulled, out of
    // range) would otherwise answer the game again every frame it stays so.
    Input_ClearEdge(pad);
    pad->pointerMove.moved = 0;
  }
  DriveMotor(chan, pad);
}

// The second remote's own record, or null while Sys_Input2 is the system pad.
Input* SecondPad() { return Sys_Input2 != Sys_Inputs ? Sys_Input2 : nullptr; }

}  // namespace

void System_Init(int a, int, int, const char**, int e, unsigned int maxPlayers) {
  OSInit();
  // Creating the content manager is the start-up's first allocation, which
  // lays the core heaps.
  Mem_InitCoreHeaps();
  ContentMgr::Create();
  ContentMgr::GetInstance()->AddContent(2);
  // (The console's paired-single quantisation registers have no counterpart here.)

  mMaxPlayers = static_cast<u8>(maxPlayers);
  sClockStarted = false;  // the calendar clock counts from the first update after start-up
  WPADRegisterAllocator(MemoryAllocator, MemoryDeallocator);
  KPADInit();
  KPADReset();
  for (s32 chan = 0; chan < KPAD_MAX_CHANNELS; ++chan) {
    mConnection[chan] = 0;
    KPADSetPosParam(chan, 0.0f, 1.0f);
    KPADSetHoriParam(chan, 0.0f, 1.0f);
    KPADSetDistParam(chan, 0.0f, 1.0f);
    KPADSetAccParam(chan, 0.0f, 1.0f);
    WPADSetConnectCallback(chan, [](s32 c, s32 result) { ConnectCallback(c, result); });
  }
  WPADGetDpdSensitivity();
  WPADSetDpdSensitivity(1);

  RealClock_ReadRTC(&Sys_RealTime);
  SnipRand_Open();
  CDVD_Create(a, e);

  System_CreatePad();
}

namespace {
// In the previous System_UpdateMouse, axes 0 and 1 were the mouse's position
// (it was over the picture and the keys did not drive them).
bool sMouseTracked = false;
// The mouse's buttons belong to an interface menu, not to the debug camera.
bool sMouseButtonsForMenus = false;
}  // namespace

void System_SetMouseButtonsForMenus(int on) { sMouseButtonsForMenus = on != 0; }

void System_CreatePad() {
  sMouseTracked = false;
  Sys_Inputs = Input_New(INPUT_TYPE_WIIMOTE, 0);
  if (Sys_Inputs == nullptr) OSReport("System_CreatePad: no memory for the system pad\n");
  gTransferErrorCount = mInvalidCount = mCorruptCount = m_noReadCount = 0;
  mPrevInputType = mNunchukReconnectFrames = 0;
  Sys_Input1 = Sys_Input2 = Sys_Input3 = Sys_Input4 = Sys_Inputs;
  Sys_Mouse = Input_New(INPUT_TYPE_MOUSE, 4);
  if (Sys_Mouse) Sys_Mouse->flags &= ~(INPUT_FLAG_STICK_X_DIR | INPUT_FLAG_STICK_Y_DIR);
  Sys_Keyboard = Keyboard_New();
  // The second remote has a record of its own, not connected until the
  // remote is; without memory for it the second pad stays the system pad.
  sSecondPad = SecondPadCounts{};
  if (Input* second = Input_New(INPUT_TYPE_NONE, 1)) {
    Sys_Input2 = second;
  } else {
    OSReport("System_CreatePad: no memory for the second pad\n");
  }
}

void System_ShutDown() {
  if (Input* second = SecondPad()) {
    if (second->motorOn) WPADControlMotor(1, WPAD_MOTOR_STOP);
    Input_Delete(second);
  }
  if (Sys_Inputs) {
    if (Sys_Inputs->motorOn) {
      WPADControlMotor(0, WPAD_MOTOR_STOP);
      Sys_Inputs->motorOn = 0;
    }
    Input_Delete(Sys_Inputs);
  }
  Sys_Inputs = Sys_Input1 = Sys_Input2 = Sys_Input3 = Sys_Input4 = nullptr;
  // The stream threads read through the content manager: they stop first.
  streamShutdown();
  if (ContentMgr* content = ContentMgr::GetInstance()) content->RemoveContent(2);
  ContentMgr::Destroy();
}

void System_Update(float dt) {
  const u32 now = getPerformanceCounter();
  if (!sClockStarted) {
    sClockStarted = true;
    sLastCounter = now;
  }
  // The counter wraps every 70 seconds or so: the elapsed ticks are the
  // unsigned difference.
  const u32 elapsed = now - sLastCounter;
  sLastCounter = now;
  RealClock_Update(&Sys_RealTime, elapsed);
  System_UpdatePad(dt);
  System_UpdateMouse(dt);
}

void System_UpdateMouse(float dt) {
  Input* mouse = Sys_Mouse;
  if (mouse == nullptr) return;
  host::MouseFrame frame;
  host::Pad_ReadMouse(&frame);
  u32 buttons = 0;
  if (frame.present && !sMouseButtonsForMenus) {
    if (frame.buttons & host::kMouseLeft) buttons |= CAMCTRL_BUTTON_ORBIT;
    if (frame.buttons & host::kMouseMiddle) buttons |= CAMCTRL_BUTTON_PAN;
    if (frame.buttons & host::kMouseRight) buttons |= CAMCTRL_BUTTON_ZOOM;
  }
  // A mouse button held wins over the keys, which fly the camera otherwise.
  const DebugCamKeyInput keys =
      buttons == 0 ? DebugCamKeys_Input(host::Pad_ReadDebugCamMoves(), dt) : DebugCamKeyInput{0, 0.0f, 0.0f};
  // Away from the picture, with no key held, the mouse keeps its place and
  // holds nothing.
  float axes[INPUT_NUM_AXES] = {mouse->axes[0].cur, mouse->axes[1].cur, 0.0f, 0.0f};
  int connected = frame.present ? 1 : 0;
  if (keys.held != 0) {
    // The keys move the axes on from where they are.
    buttons = keys.held;
    axes[0] += keys.dx;
    axes[1] += keys.dy;
    connected = 1;
    sMouseTracked = false;
  } else if (frame.present) {
    // A mouse that comes over the picture, or takes over from the keys,
    // starts without movement.
    if (!sMouseTracked) {
      mouse->axes[0].cur = frame.x;
      mouse->axes[1].cur = frame.y;
    }
    axes[0] = frame.x;
    axes[1] = frame.y;
    sMouseTracked = true;
  } else {
    sMouseTracked = false;
  }
  Input_Update(mouse, connected, dt, axes, nullptr, buttons, nullptr, 0.0f, 0.0f, 0.0f, 0.0f);
}

void System_UpdatePad(float dt) {
  if (Sys_Inputs == nullptr) return;
  UpdateChannel(0, Sys_Inputs, SystemPadCounters(), dt);
  if (Input* second = SecondPad()) UpdateChannel(1, second, SecondPadCounters(), dt);
}

void System_StopRumbling() {
  if (Sys_Inputs) Sys_Inputs->rumbleTime = 0.0f;
  WPADControlMotor(0, WPAD_MOTOR_STOP);
  if (Sys_Inputs) Sys_Inputs->motorOn = 0;
}

void System_TurnWiiPointerOn(Input* in) { KPADEnableDPD(in == Sys_Inputs ? 0 : 1); }

void System_TurnWiiPointerOff(Input* in) { KPADDisableDPD(in == Sys_Inputs ? 0 : 1); }

void System_TurnAllWiiPointersOff() { KPADDisableDPD(0); }

void System_DescriptorReady(const WiiInputDesc* desc) {
  if (desc == nullptr) return;
  KPADSetAccParam(0, desc->accel.play_radius, desc->accel.sensitivity);
  KPADSetPosParam(0, desc->cursor.play_radius, desc->cursor.sensitivity);
  KPADSetHoriParam(0, desc->horizon.play_radius, desc->horizon.sensitivity);
  KPADSetDistParam(0, desc->distance.play_radius, desc->distance.sensitivity);
  KPADSetObjInterval(desc->emitter_distance);
  KPADReset();
}

void ConnectCallback(long chan, long result) {
  if (chan < 0 || chan >= KPAD_MAX_CHANNELS) return;
  if (chan < mMaxPlayers) {
    mConnection[chan] = result == WPAD_ERR_NONE ? 1 : 0;
  } else {
    mConnection[chan] = 0;
    WPADDisconnect(static_cast<s32>(chan));
  }
}

void* MemoryAllocator(unsigned long size) { return _Mem2_Alloc(static_cast<u32>(size)); }

u8 MemoryDeallocator(void* block) {
  Mem_Free(block);
  return 1;
}
