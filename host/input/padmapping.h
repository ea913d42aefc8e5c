// How keyboard, mouse and game controllers play the first remote and its
// nunchuk, and the user's file that changes it.
//
// Default mapping (README "Controls"):
//
//   remote / nunchuk     keyboard and mouse      game controller
//   stick                W A S D                 left stick
//   pointer              mouse in the window     right stick (while pushed)
//                        (once it moves or clicks, until a key is pressed)
//   up down left right   arrow keys              d-pad
//   A                    Space, left button      A (south)
//   B                    F, right button         B (east), right trigger
//   1, 2                 1, 2                    X (west), Y (north)
//   plus, minus          Return, Tab             start, back
//   home                 Escape                  guide
//   Z (nunchuk)          Left Shift              left trigger
//   C (nunchuk)          E                       left shoulder
//   shake remote         R (G the other way)     right shoulder
//   shake nunchuk        Q (V the other way)     left stick click
//
// The debug camera's keys (host/input/debugcamkeymode.h): F1 switches its key
// mode on and off; while it is on, these keys fly the camera and the remote
// does not see them:
//
//   pan forward, back, left, right   W S A D
//   up, down                         E, Page Up; Q, Page Down
//   orbit left, right, up, down      arrow keys
//   zoom in, out                     = and keypad +; - and keypad -
//
// The mapping file ($XDG_CONFIG_HOME/brisvane/input.cfg, else
// ~/.config/brisvane/input.cfg) changes it line by line; '#' starts a comment:
//
//   CONTROL = BINDING, BINDING, ...    replaces the control's bindings (none: unbound)
//   rumble = S                         rumble strength of game controllers, 0 to 1 (default 1)
//
// CONTROLs: up down left right a b 1 2 plus minus home z c stick_up
// stick_down stick_left stick_right shake_remote shake_remote_back
// shake_nunchuk shake_nunchuk_back, debugcam (the key mode's switch),
// cam_forward cam_back cam_left cam_right cam_up cam_down cam_orbit_left
// cam_orbit_right cam_orbit_up cam_orbit_down cam_zoom_in cam_zoom_out.
// BINDINGs: key:NAME (SDL's key names: key:Space, key:W, key:Left Shift),
// mouse:left|middle|right|x1|x2, pad:BUTTON (SDL's game-controller names: a b
// x y back guide start leftstick rightstick leftshoulder rightshoulder dpup
// dpdown dpleft dpright, and lefttrigger righttrigger). Lines that do not read
// are reported and skipped.
//
// Game controllers are known through SDL's own mapping database, the
// SDL_GAMECONTROLLERCONFIG variable, and the user's file
// $XDG_CONFIG_HOME/brisvane/gamecontrollerdb.txt in SDL's mapping format.
#pragma once

#include <string>
#include <vector>

#include "host/input/kpad.h"
#include "host/types.h"

namespace host {

enum class PadControl : u8 {
  Up, Down, Left, Right, A, B, One, Two, Plus, Minus, Home, Z, C,
  StickUp, StickDown, StickLeft, StickRight, StickWalk,
  ShakeRemote, ShakeRemoteBack, ShakeNunchuk, ShakeNunchukBack,
  // The debug camera's: the switch of its key mode, then its moves in the
  // order of kDebugCamMoveNames (host/input/debugcammoves.h).
  DebugCam,
  CamForward, CamBack, CamLeft, CamRight, CamUp, CamDown,
  CamOrbitLeft, CamOrbitRight, CamOrbitUp, CamOrbitDown, CamZoomIn, CamZoomOut,
  Count
};
constexpr int kFirstCamMove = static_cast<int>(PadControl::CamForward);
constexpr int kPadControls = static_cast<int>(PadControl::Count);

struct PadBinding {
  enum Kind : u8 { Key, Mouse, Button, Trigger };
  Kind kind;
  int code;  // SDL scancode, SDL mouse button (1 left to 5), SDL controller button or axis
};

// What the devices show in one frame. Controllers are merged: their buttons
// ORed, the stick and pointer of the one pushed furthest.
struct PadDevices {
  static constexpr int kKeys = 512;    // SDL scancodes
  static constexpr int kButtons = 21;  // SDL controller buttons
  bool keys[kKeys] = {};
  u32 mouseButtons = 0;                // bit (button - 1)
  bool mouseInWindow = false;
  f32 mouseX = 0.0f, mouseY = 0.0f;    // -1 to 1 across the window
  // The mouse in the window plays the pointer (the SDL source clears it for
  // a mouse left resting: host/input/mousepointer.h).
  bool mousePoints = true;
  bool controllerButtons[kButtons] = {};
  f32 leftTrigger = 0.0f, rightTrigger = 0.0f;  // 0 to 1
  f32 leftX = 0.0f, leftY = 0.0f;      // -1 to 1, y down
  f32 rightX = 0.0f, rightY = 0.0f;
};

class PadMapping {
 public:
  PadMapping();  // the default mapping

  // Reads the user's file over the bindings; a missing file changes nothing.
  // Returns the lines that were refused.
  int ReadFile(const char* path);
  int Apply(const std::string& text, const char* name);

  const std::vector<PadBinding>& Bindings(PadControl control) const {
    return mBindings[static_cast<int>(control)];
  }
  f32 RumbleStrength() const { return mRumble; }

  bool Held(PadControl control, const PadDevices& devices) const;
  // Lets go of whatever the control is bound to, so that no other control
  // sees it in this frame.
  void Withhold(PadControl control, PadDevices* devices) const;

  // The sample that the devices make; `shakeFrames` counts, per shake
  // control, the frames it has been held (0: not held), and the caller keeps
  // it from frame to frame.
  KPADStatus Sample(const PadDevices& devices, int shakeFrames[4]) const;

 private:
  std::vector<PadBinding> mBindings[kPadControls];
  f32 mRumble = 1.0f;
};

// Where the user's mapping file and controller database live: the folder
// $XDG_CONFIG_HOME/brisvane, else ~/.config/brisvane; empty when neither
// variable is set.
std::string Pad_ConfigDir();

}  // namespace host
