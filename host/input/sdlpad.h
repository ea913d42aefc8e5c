// SDL2's keyboard, mouse and game controllers as the remotes and their
// nunchuks (host/input/padmapping.h has the mapping). The first remote is
// always connected: the keyboard is. The game controller opened second plays
// the second remote, which is connected while that controller is there; every
// other controller plays the first with the keyboard. Each remote's rumble
// goes to the controllers that play it.
//
// The keyboard and mouse are read only while SDL's video is up (the window
// layer's), from their state once a frame and from their press events as they
// come (host/input/presslatch.h), so that a press let go within a frame still
// counts; game controllers are opened as they appear and are read without
// SDL's event queue, so the window layer's event loop is not disturbed, but
// for their button presses, which go through the same latch and are taken out
// of the queue again.
#pragma once

#include <vector>

#include "host/input/debugcamkeymode.h"
#include "host/input/mousepointer.h"
#include "host/input/padmapping.h"
#include "host/input/padsource.h"
#include "host/input/presslatch.h"
#include "host/input/typedtext.h"
#include "host/input/wpad.h"

struct _SDL_GameController;
union SDL_Event;

namespace host {

// Makes SDL devices the source of runs with a window (see Pad_SetDeviceSource).
void SdlPad_Install();
// Makes SDL devices the source in use now.
void Pad_UseSdl();

class SdlPad : public PadSource {
 public:
  SdlPad() = default;
  ~SdlPad() override;
  SdlPad(const SdlPad&) = delete;
  SdlPad& operator=(const SdlPad&) = delete;

  void Start() override;
  void Read(PadFrame* frame) override;
  void ReadChannel(int chan, PadFrame* frame) override;
  void ReadMouse(MouseFrame* frame) override { *frame = mMouse; }
  u32 ReadDebugCamMoves() override { return mCamMoves; }
  void SetMotor(int chan, bool on) override;
  // While on, the keys type (SDL's text input, and Backspace, Return and
  // Escape) and only the arrow keys still play the remote.
  void SetTextEntry(bool on) override { mTextEntry = on; }
  int TakeTyped(u32* out, int max) override { return mTyped.Take(out, max); }

  // The controllers open now.
  int ControllerCount() const { return static_cast<int>(mControllers.size()); }

 private:
  void Open();
  void UpdateControllers();
  // The first remote's devices, and the second controller's.
  void ReadDevices(PadDevices* devices, PadDevices* second);
  void Rumble();
  // The controller that plays the second remote, or null.
  _SDL_GameController* Second() const { return mControllers.size() > 1 ? mControllers[1] : nullptr; }
  // SDL's event watch: keeps the presses of keys, mouse and controller buttons.
  static int WatchEvent(void* pad, SDL_Event* event);

  bool mOpened = false;
  bool mControllersUp = false;
  bool mMotorOn[2] = {};  // per remote
  PadMapping mMapping;
  std::vector<_SDL_GameController*> mControllers;  // in the order they were opened
  int mSecondId = -1;  // the second controller's joystick instance id, -1 without one
  int mShakeFrames[4] = {};
  int mSecondShakeFrames[4] = {};
  PadFrame mSecond{WPAD_ERR_NO_CONTROLLER, 0, {}};  // channel 1's part of the last Read
  MouseFrame mMouse;  // as the last Read saw it
  MousePointer mMousePointer;
  DebugCamKeyMode mCamKeys;
  u32 mCamMoves = 0;  // as the last Read saw them
  // Keys by scancode, then the mouse buttons from left (1) on, then the
  // first remote's controllers' buttons (every such controller's press of a
  // button is that button's), then the second controller's.
  static constexpr int kMouseButtonControls = 5;
  static constexpr int kFirstControllerButton = PadDevices::kKeys + kMouseButtonControls;
  static constexpr int kFirstSecondControllerButton = kFirstControllerButton + PadDevices::kButtons;
  PressLatch mPresses{kFirstSecondControllerButton + PadDevices::kButtons};
  bool mWatching = false;
  bool mTextEntry = false;
  TypedText mTyped;
};

}  // namespace host
