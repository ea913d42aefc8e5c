// SDL2's keyboard, mouse and game controllers as the first remote and its
// nunchuk (host/input/padmapping.h has the mapping). The remote is always
// connected: the keyboard is. Rumble goes to every open game controller.
//
// The keyboard and mouse are read only while SDL's video is up (the window
// layer's); game controllers are opened as they appear and are read without
// SDL's event queue, so the window layer's event loop is not disturbed.
#pragma once

#include <vector>

#include "host/input/debugcamkeymode.h"
#include "host/input/padmapping.h"
#include "host/input/padsource.h"

struct _SDL_GameController;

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
  void ReadMouse(MouseFrame* frame) override { *frame = mMouse; }
  u32 ReadDebugCamMoves() override { return mCamMoves; }
  void SetMotor(int chan, bool on) override;

  // The controllers open now.
  int ControllerCount() const { return static_cast<int>(mControllers.size()); }

 private:
  void Open();
  void UpdateControllers();
  void ReadDevices(PadDevices* devices);
  void Rumble();

  bool mOpened = false;
  bool mControllersUp = false;
  bool mMotorOn = false;
  PadMapping mMapping;
  std::vector<_SDL_GameController*> mControllers;
  int mShakeFrames[4] = {};
  MouseFrame mMouse;  // as the last Read saw it
  DebugCamKeyMode mCamKeys;
  u32 mCamMoves = 0;  // as the last Read saw them
};

}  // namespace host
