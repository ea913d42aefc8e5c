#include "host/input/sdlpad.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "host/input/pad.h"
#include "host/input/wpad.h"
#include "host/os.h"

namespace host {

namespace {

// Rumble is renewed every frame for this long, so a controller stops by
// itself if the game stops asking.
constexpr Uint32 kRumbleRenewMs = 250;

f32 Axis(SDL_GameController* controller, SDL_GameControllerAxis axis) {
  return std::clamp(SDL_GameControllerGetAxis(controller, axis) / 32767.0f, -1.0f, 1.0f);
}

}  // namespace

SdlPad::~SdlPad() {
  if (mWatching) SDL_DelEventWatch(WatchEvent, this);
  for (SDL_GameController* controller : mControllers) {
    if (mMotorOn[0] || mMotorOn[1]) SDL_GameControllerRumble(controller, 0, 0, 0);
    SDL_GameControllerClose(controller);
  }
  if (mControllersUp) SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
}

void SdlPad::Start() { Pad_ReportConnection(0, true); }

int SdlPad::WatchEvent(void* pad, SDL_Event* event) {
  auto* self = static_cast<SdlPad*>(pad);
  if (self->mTextEntry) {
    if (event->type == SDL_TEXTINPUT) {
      self->mTyped.PushUtf8(event->text.text);
    } else if (event->type == SDL_KEYDOWN) {
      switch (event->key.keysym.scancode) {
        case SDL_SCANCODE_BACKSPACE: self->mTyped.Push(kTypedBackspace); break;
        case SDL_SCANCODE_RETURN:
        case SDL_SCANCODE_KP_ENTER: self->mTyped.Push(kTypedReturn); break;
        case SDL_SCANCODE_ESCAPE: self->mTyped.Push(kTypedEscape); break;
        default: break;
      }
    }
  }
  if (event->type == SDL_KEYDOWN && event->key.repeat == 0) {
    self->mPresses.Press(event->key.keysym.scancode);
  } else if (event->type == SDL_MOUSEBUTTONDOWN && event->button.button >= 1 &&
             event->button.button <= kMouseButtonControls) {
    self->mPresses.Press(PadDevices::kKeys + event->button.button - 1);
  } else if (event->type == SDL_CONTROLLERBUTTONDOWN && event->cbutton.button < PadDevices::kButtons) {
    const bool second = event->cbutton.which == self->mSecondId;
    self->mPresses.Press((second ? kFirstSecondControllerButton : kFirstControllerButton) + event->cbutton.button);
  }
  return 1;
}

void SdlPad::Open() {
  mOpened = true;
  // Presses are kept from now on, whichever loop takes the events.
  SDL_AddEventWatch(WatchEvent, this);
  mWatching = true;
  const std::string dir = Pad_ConfigDir();
  if (!dir.empty()) {
    const std::string mapping = dir + "/input.cfg";
    mMapping.ReadFile(mapping.c_str());
  }

  if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) != 0) {
    OSReport("game controllers are not available: %s\n", SDL_GetError());
    return;
  }
  mControllersUp = true;
  // Controllers are read by polling; their events would only pile up in the
  // window's queue. Their button presses are the exception: a tap that comes
  // and goes between two polls shows only as its event, which the watch
  // latches and UpdateControllers takes out of the queue again.
  SDL_JoystickEventState(SDL_IGNORE);
  SDL_GameControllerEventState(SDL_IGNORE);
  SDL_EventState(SDL_JOYBUTTONDOWN, SDL_ENABLE);  // the controller's comes from it
  SDL_EventState(SDL_CONTROLLERBUTTONDOWN, SDL_ENABLE);
  if (!dir.empty()) {
    const std::string database = dir + "/gamecontrollerdb.txt";
    if (SDL_RWops* file = SDL_RWFromFile(database.c_str(), "rb")) {
      if (SDL_GameControllerAddMappingsFromRW(file, 1) < 0) {
        OSReport("controller mappings %s: %s\n", database.c_str(), SDL_GetError());
      }
    }
  }
}

void SdlPad::UpdateControllers() {
  if (!mControllersUp) return;
  SDL_GameControllerUpdate();

  std::erase_if(mControllers, [](SDL_GameController* controller) {
    if (SDL_GameControllerGetAttached(controller)) return false;
    SDL_GameControllerClose(controller);
    return true;
  });
  const int count = SDL_NumJoysticks();
  for (int i = 0; i < count; ++i) {
    if (!SDL_IsGameController(i)) continue;
    const SDL_JoystickID id = SDL_JoystickGetDeviceInstanceID(i);
    const bool open = std::any_of(mControllers.begin(), mControllers.end(), [id](SDL_GameController* c) {
      return SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(c)) == id;
    });
    if (open) continue;
    if (SDL_GameController* controller = SDL_GameControllerOpen(i)) {
      OSReport("game controller: %s\n", SDL_GameControllerName(controller) ? SDL_GameControllerName(controller) : "?");
      mControllers.push_back(controller);
    }
  }
  // A second controller that comes (or changes) connects the second remote;
  // one the game dropped (WPADDisconnect) stays dropped while it is there.
  SDL_GameController* second = Second();
  const int secondId = second != nullptr ? SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(second)) : -1;
  if (secondId != mSecondId) {
    mSecondId = secondId;
    Pad_ReportConnection(1, false);
    if (second != nullptr) Pad_ReportConnection(1, true);
  }
  // A controller opened this frame shows its state from the next update on.
  SDL_GameControllerUpdate();
  SDL_FlushEvent(SDL_JOYBUTTONDOWN);
  SDL_FlushEvent(SDL_CONTROLLERBUTTONDOWN);
}

namespace {

// A controller's buttons, triggers and sticks joined into devices: buttons
// ORed, the triggers' furthest, the sticks of the controller pushed furthest.
void AddController(SDL_GameController* controller, PadDevices* devices) {
  for (int b = 0; b < PadDevices::kButtons; ++b) {
    if (SDL_GameControllerGetButton(controller, static_cast<SDL_GameControllerButton>(b))) {
      devices->controllerButtons[b] = true;
    }
  }
  devices->leftTrigger = std::max(devices->leftTrigger, Axis(controller, SDL_CONTROLLER_AXIS_TRIGGERLEFT));
  devices->rightTrigger = std::max(devices->rightTrigger, Axis(controller, SDL_CONTROLLER_AXIS_TRIGGERRIGHT));
  const f32 lx = Axis(controller, SDL_CONTROLLER_AXIS_LEFTX), ly = Axis(controller, SDL_CONTROLLER_AXIS_LEFTY);
  if (std::hypot(lx, ly) > std::hypot(devices->leftX, devices->leftY)) {
    devices->leftX = lx;
    devices->leftY = ly;
  }
  const f32 rx = Axis(controller, SDL_CONTROLLER_AXIS_RIGHTX), ry = Axis(controller, SDL_CONTROLLER_AXIS_RIGHTY);
  if (std::hypot(rx, ry) > std::hypot(devices->rightX, devices->rightY)) {
    devices->rightX = rx;
    devices->rightY = ry;
  }
}

}  // namespace

void SdlPad::ReadDevices(PadDevices* devices, PadDevices* second) {
  if (SDL_WasInit(SDL_INIT_VIDEO)) {
    SDL_PumpEvents();
    int numKeys = 0;
    const Uint8* keys = SDL_GetKeyboardState(&numKeys);
    for (int i = 0; i < std::min(numKeys, PadDevices::kKeys); ++i) devices->keys[i] = keys[i] != 0;
    mPresses.Apply(0, devices->keys, PadDevices::kKeys);
    if (mTextEntry) {
      // The keys type now; the arrow keys still move the on-screen cursor.
      for (int i = 0; i < PadDevices::kKeys; ++i) {
        if (i < SDL_SCANCODE_RIGHT || i > SDL_SCANCODE_UP) devices->keys[i] = false;
      }
    }

    bool buttons[kMouseButtonControls] = {};
    if (SDL_Window* window = SDL_GetMouseFocus()) {
      int x = 0, y = 0, w = 0, h = 0;
      const u32 state = SDL_GetMouseState(&x, &y);
      for (int b = 0; b < kMouseButtonControls; ++b) buttons[b] = (state & SDL_BUTTON(b + 1)) != 0;
      SDL_GetWindowSize(window, &w, &h);
      if (w > 0 && h > 0) {
        devices->mouseInWindow = true;
        devices->mouseX = 2.0f * (static_cast<f32>(x) + 0.5f) / static_cast<f32>(w) - 1.0f;
        devices->mouseY = 2.0f * (static_cast<f32>(y) + 0.5f) / static_cast<f32>(h) - 1.0f;
      }
    }
    mPresses.Apply(PadDevices::kKeys, buttons, kMouseButtonControls);
    for (int b = 0; b < kMouseButtonControls; ++b)
      if (buttons[b]) devices->mouseButtons |= SDL_BUTTON(b + 1);
  }

  for (SDL_GameController* controller : mControllers) {
    AddController(controller, controller == Second() ? second : devices);
  }
  mPresses.Apply(kFirstControllerButton, devices->controllerButtons, PadDevices::kButtons);
  mPresses.Apply(kFirstSecondControllerButton, second->controllerButtons, PadDevices::kButtons);
}

void SdlPad::Rumble() {
  const Uint16 strength = static_cast<Uint16>(std::lround(mMapping.RumbleStrength() * 0xFFFF));
  for (SDL_GameController* controller : mControllers) {
    if (mMotorOn[controller == Second() ? 1 : 0]) {
      SDL_GameControllerRumble(controller, strength, strength, kRumbleRenewMs);
    } else {
      SDL_GameControllerRumble(controller, 0, 0, 0);
    }
  }
}

void SdlPad::Read(PadFrame* frame) {
  if (!mOpened) Open();
  UpdateControllers();
  PadDevices devices, second;
  ReadDevices(&devices, &second);
  // The camera's keys, while they fly it, are not the remote's.
  mCamMoves = mCamKeys.Update(mMapping, &devices);
  mMousePointer.Update(&devices);
  if (mMotorOn[0] || mMotorOn[1]) Rumble();
  // SDL's button masks are 1 left, 2 middle, 4 right, as the mouse frame's.
  mMouse.present = devices.mouseInWindow;
  mMouse.x = (devices.mouseX + 1.0f) * 320.0f;
  mMouse.y = (devices.mouseY + 1.0f) * 240.0f;
  mMouse.buttons = devices.mouseButtons & (kMouseLeft | kMouseMiddle | kMouseRight);

  frame->probe = WPAD_ERR_NONE;
  frame->count = 1;
  frame->samples[0] = mMapping.Sample(devices, mShakeFrames);

  const bool secondThere = Second() != nullptr && Pad_IsConnected(1);
  mSecond.probe = secondThere ? WPAD_ERR_NONE : WPAD_ERR_NO_CONTROLLER;
  mSecond.count = secondThere ? 1 : 0;
  mSecond.samples[0] = mMapping.Sample(second, mSecondShakeFrames);
}

void SdlPad::ReadChannel(int chan, PadFrame* frame) {
  if (chan == 1) *frame = mSecond;
}

void SdlPad::SetMotor(int chan, bool on) {
  if (chan < 0 || chan > 1 || on == mMotorOn[chan]) return;
  mMotorOn[chan] = on;
  Rumble();
}

void SdlPad_Install() {
  Pad_SetDeviceSource([]() -> std::unique_ptr<PadSource> { return std::make_unique<SdlPad>(); });
}

void Pad_UseSdl() { Pad_UseSource(std::make_unique<SdlPad>()); }

}  // namespace host
