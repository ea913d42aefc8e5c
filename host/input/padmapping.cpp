/*
 * Translates keyboard, mouse and controller state into the remote's controls and builds one remote
 * sample from them. The constructor installs default bindings, and a mapping file can then replace
 * them control by control through Apply. Held answers whether a control is active and Withhold
 * clears the inputs behind it; both walk the same binding lists. Sample asks Held for the buttons,
 * stick and shakes, and reads the analogue sticks and the mouse position directly. Anything that
 * withholds inputs has to run before Sample.
 */
#include "host/input/padmapping.h"

#include <SDL.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string_view>

#include "host/input/debugcammoves.h"
#include "host/input/pad.h"
#include "host/input/padsource.h"
#include "host/input/shake.h"
#include "host/os.h"

namespace host {

namespace {

// Held and Withhold index the device arrays directly with SDL's codes, so the sizes must match
// SDL's.
static_assert(PadDevices::kKeys == SDL_NUM_SCANCODES);
static_assert(PadDevices::kButtons == SDL_CONTROLLER_BUTTON_MAX);

struct ControlName {
  const char* name;
  PadControl control;
};
// These are the words a mapping file may use on the left of the equals sign. Lookup goes by name,
// so the order of the rows does not matter.
constexpr ControlName kControlNames[] = {
    {"up", PadControl::Up},
    {"down", PadControl::Down},
    {"left", PadControl::Left},
    {"right", PadControl::Right},
    {"a", PadControl::A},
    {"b", PadControl::B},
    {"1", PadControl::One},
    {"2", PadControl::Two},
    {"plus", PadControl::Plus},
    {"minus", PadControl::Minus},
    {"home", PadControl::Home},
    {"z", PadControl::Z},
    {"c", PadControl::C},
    {"stick_up", PadControl::StickUp},
    {"stick_down", PadControl::StickDown},
    {"stick_left", PadControl::StickLeft},
    {"stick_right", PadControl::StickRight},
    {"stick_walk", PadControl::StickWalk},
    {"shake_remote", PadControl::ShakeRemote},
    {"shake_remote_back", PadControl::ShakeRemoteBack},
    {"shake_nunchuk", PadControl::ShakeNunchuk},
    {"shake_nunchuk_back", PadControl::ShakeNunchukBack},
    {"debugcam", PadControl::DebugCam},
    {"cam_forward", PadControl::CamForward},
    {"cam_back", PadControl::CamBack},
    {"cam_left", PadControl::CamLeft},
    {"cam_right", PadControl::CamRight},
    {"cam_up", PadControl::CamUp},
    {"cam_down", PadControl::CamDown},
    {"cam_orbit_left", PadControl::CamOrbitLeft},
    {"cam_orbit_right", PadControl::CamOrbitRight},
    {"cam_orbit_up", PadControl::CamOrbitUp},
    {"cam_orbit_down", PadControl::CamOrbitDown},
    {"cam_zoom_in", PadControl::CamZoomIn},
    {"cam_zoom_out", PadControl::CamZoomOut},
};
// A control added without a row in the name table stops the build here.
static_assert(std::size(kControlNames) == kPadControls);
// The camera's moves are the last controls, which lets the key mode reach them as kFirstCamMove +
// i.
static_assert(kPadControls - kFirstCamMove == kDebugCamMoves, "a control for every move of the debug camera");

// The remote button of each button control.
struct ButtonControl {
  PadControl control;
  u32 mask;
};
// The stick and shake controls have no button bit and are handled separately in Sample.
constexpr ButtonControl kButtonControls[] = {
    {PadControl::Up, KPAD_BUTTON_UP},       {PadControl::Down, KPAD_BUTTON_DOWN},
    {PadControl::Left, KPAD_BUTTON_LEFT},   {PadControl::Right, KPAD_BUTTON_RIGHT},
    {PadControl::A, KPAD_BUTTON_A},         {PadControl::B, KPAD_BUTTON_B},
    {PadControl::One, KPAD_BUTTON_1},       {PadControl::Two, KPAD_BUTTON_2},
    {PadControl::Plus, KPAD_BUTTON_PLUS},   {PadControl::Minus, KPAD_BUTTON_MINUS},
    {PadControl::Home, KPAD_BUTTON_HOME},   {PadControl::Z, KPAD_BUTTON_Z},
    {PadControl::C, KPAD_BUTTON_C},
};

// A trigger counts as pressed strictly above this value; exactly half is still released.
constexpr f32 kTriggerPressed = 0.5f;
// Inside this radius the right stick leaves the pointer to the mouse, so a stick slightly off
// centre does not take it over.
constexpr f32 kPointerStickDeadZone = 0.25f;
constexpr f32 kDiagonal = 0.70710678f;  // each axis of a stick pushed to a corner
// How far the keys push the stick while the walk control is held: short of
// the run (a player runs with the stick pushed more than about 0.7 of the way).
constexpr f32 kWalkPush = 0.6f;

PadBinding Key(SDL_Scancode code) { return {PadBinding::Key, code}; }
PadBinding Mouse(int button) { return {PadBinding::Mouse, button}; }
PadBinding Button(SDL_GameControllerButton button) { return {PadBinding::Button, button}; }
PadBinding Trigger(SDL_GameControllerAxis axis) { return {PadBinding::Trigger, axis}; }

// The result is a view into the caller's text, not a copy, so that text must outlive it. Dropping
// \r lets files with Windows line endings parse.
std::string_view Trim(std::string_view text) {
  const size_t start = text.find_first_not_of(" \t\r");
  if (start == std::string_view::npos) return {};
  const size_t end = text.find_last_not_of(" \t\r");
  return text.substr(start, end - start + 1);
}

// One binding word; false when it names nothing.
bool ParseBinding(std::string_view word, PadBinding* binding) {
  // The word is split at its first colon: "key: W" gives the kind "key" and the name "W". The
  // output binding is written only on success.
  const size_t colon = word.find(':');
  if (colon == std::string_view::npos) return false;
  // Copied into strings because SDL's lookups need a terminating null, which a view does not have.
  const std::string kind(Trim(word.substr(0, colon)));
  const std::string name(Trim(word.substr(colon + 1)));
  if (name.empty()) return false;
  if (kind == "key") {
    const SDL_Scancode code = SDL_GetScancodeFromName(name.c_str());
    if (code == SDL_SCANCODE_UNKNOWN) return false;
    *binding = Key(code);
    return true;
  }
  if (kind == "mouse") {
    static constexpr const char* kMouseNames[] = {"left", "middle", "right", "x1", "x2"};
    // SDL numbers mouse buttons from 1 in this order, so "right" at index 2 becomes 3, the value
    // of SDL_BUTTON_RIGHT.
    for (int i = 0; i < 5; ++i) {
      if (name == kMouseNames[i]) {
        *binding = Mouse(i + 1);
        return true;
      }
    }
    return false;
  }
  if (kind == "pad") {
    // Triggers are axes to SDL and the button lookup does not know them, so they are tested first.
    // A stick axis such as "leftx" falls through to that lookup and is refused.
    if (name == "lefttrigger" || name == "righttrigger") {
      *binding = Trigger(SDL_GameControllerGetAxisFromString(name.c_str()));
      return true;
    }
    const SDL_GameControllerButton button = SDL_GameControllerGetButtonFromString(name.c_str());
    if (button == SDL_CONTROLLER_BUTTON_INVALID) return false;
    *binding = Button(button);
    return true;
  }
  return false;
}

f32 Length(f32 x, f32 y) { return std::sqrt(x * x + y * y); }

}  // namespace

// One input may serve several controls, as W does for StickUp and CamForward; each control looks
// at its own list without regard to the others.
PadMapping::PadMapping() {
  auto set = [this](PadControl control, std::initializer_list<PadBinding> bindings) {
    mBindings[static_cast<int>(control)] = bindings;
  };
  set(PadControl::StickUp, {Key(SDL_SCANCODE_W)});
  set(PadControl::StickLeft, {Key(SDL_SCANCODE_A)});
  set(PadControl::StickDown, {Key(SDL_SCANCODE_S)});
  set(PadControl::StickRight, {Key(SDL_SCANCODE_D)});
  set(PadControl::StickWalk, {Key(SDL_SCANCODE_LCTRL)});
  set(PadControl::Up, {Key(SDL_SCANCODE_UP), Button(SDL_CONTROLLER_BUTTON_DPAD_UP)});
  set(PadControl::Down, {Key(SDL_SCANCODE_DOWN), Button(SDL_CONTROLLER_BUTTON_DPAD_DOWN)});
  set(PadControl::Left, {Key(SDL_SCANCODE_LEFT), Button(SDL_CONTROLLER_BUTTON_DPAD_LEFT)});
  set(PadControl::Right, {Key(SDL_SCANCODE_RIGHT), Button(SDL_CONTROLLER_BUTTON_DPAD_RIGHT)});
  set(PadControl::A, {Key(SDL_SCANCODE_SPACE), Mouse(SDL_BUTTON_LEFT), Button(SDL_CONTROLLER_BUTTON_A)});
  set(PadControl::B, {Key(SDL_SCANCODE_F), Mouse(SDL_BUTTON_RIGHT), Button(SDL_CONTROLLER_BUTTON_B),
                      Trigger(SDL_CONTROLLER_AXIS_TRIGGERRIGHT)});
  set(PadControl::One, {Key(SDL_SCANCODE_1), Button(SDL_CONTROLLER_BUTTON_X)});
  set(PadControl::Two, {Key(SDL_SCANCODE_2), Button(SDL_CONTROLLER_BUTTON_Y)});
  set(PadControl::Plus, {Key(SDL_SCANCODE_RETURN), Button(SDL_CONTROLLER_BUTTON_START)});
  set(PadControl::Minus, {Key(SDL_SCANCODE_TAB), Button(SDL_CONTROLLER_BUTTON_BACK)});
  set(PadControl::Home, {Key(SDL_SCANCODE_ESCAPE), Button(SDL_CONTROLLER_BUTTON_GUIDE)});
  set(PadControl::Z, {Key(SDL_SCANCODE_LSHIFT), Trigger(SDL_CONTROLLER_AXIS_TRIGGERLEFT)});
  set(PadControl::C, {Key(SDL_SCANCODE_E), Button(SDL_CONTROLLER_BUTTON_LEFTSHOULDER)});
  set(PadControl::ShakeRemote, {Key(SDL_SCANCODE_R), Button(SDL_CONTROLLER_BUTTON_RIGHTSHOULDER)});
  set(PadControl::ShakeRemoteBack, {Key(SDL_SCANCODE_G)});
  set(PadControl::ShakeNunchuk, {Key(SDL_SCANCODE_Q), Button(SDL_CONTROLLER_BUTTON_LEFTSTICK)});
  set(PadControl::ShakeNunchukBack, {Key(SDL_SCANCODE_V)});
  // The debug camera's keys take the game's only while its key mode is on.
  set(PadControl::DebugCam, {Key(SDL_SCANCODE_F1)});
  set(PadControl::CamForward, {Key(SDL_SCANCODE_W)});
  set(PadControl::CamBack, {Key(SDL_SCANCODE_S)});
  set(PadControl::CamLeft, {Key(SDL_SCANCODE_A)});
  set(PadControl::CamRight, {Key(SDL_SCANCODE_D)});
  set(PadControl::CamUp, {Key(SDL_SCANCODE_E), Key(SDL_SCANCODE_PAGEUP)});
  set(PadControl::CamDown, {Key(SDL_SCANCODE_Q), Key(SDL_SCANCODE_PAGEDOWN)});
  set(PadControl::CamOrbitLeft, {Key(SDL_SCANCODE_LEFT)});
  set(PadControl::CamOrbitRight, {Key(SDL_SCANCODE_RIGHT)});
  set(PadControl::CamOrbitUp, {Key(SDL_SCANCODE_UP)});
  set(PadControl::CamOrbitDown, {Key(SDL_SCANCODE_DOWN)});
  set(PadControl::CamZoomIn, {Key(SDL_SCANCODE_EQUALS), Key(SDL_SCANCODE_KP_PLUS)});
  set(PadControl::CamZoomOut, {Key(SDL_SCANCODE_MINUS), Key(SDL_SCANCODE_KP_MINUS)});
}

int PadMapping::ReadFile(const char* path) {
  std::ifstream file(path);
  if (!file) return 0;  // no file: the defaults
  std::stringstream text;
  text << file.rdbuf();
  return Apply(text.str(), path);
}

// Reads one setting per line and returns how many lines were refused. A refused line changes
// nothing and the following ones are still read. An accepted line replaces the control's whole
// list: "a = key:Z" drops Space, the left mouse button and the controller's A from that control.
// When a control appears twice, the later accepted line wins.
int PadMapping::Apply(const std::string& text, const char* name) {
  int refused = 0;
  int lineNumber = 0;
  std::istringstream lines(text);
  std::string row;
  while (std::getline(lines, row)) {
    // Counted before blank lines are skipped, so that messages give the file's own line numbers.
    ++lineNumber;
    std::string_view line(row);
    const size_t hash = line.find('#');
    if (hash != std::string_view::npos) line = line.substr(0, hash);
    line = Trim(line);
    if (line.empty()) continue;

    const size_t equals = line.find('=');
    // Without an equals sign this takes the whole line, and the check below refuses it. That check
    // must stay ahead of the value's substr, where npos + 1 would wrap to 0 and return the line
    // itself.
    const std::string key(Trim(line.substr(0, equals)));
    if (equals == std::string_view::npos || key.empty()) {
      OSReport("mapping file %s, line %d: expected CONTROL = BINDINGS\n", name, lineNumber);
      ++refused;
      continue;
    }
    std::string_view value = Trim(line.substr(equals + 1));

    if (key == "rumble") {
      const std::string number(value);
      char* end = nullptr;
      const double strength = std::strtod(number.c_str(), &end);
      // The end pointer must reach the terminator, so "0.5x" is refused. The range test is written
      // as a negation because NaN, which strtod accepts, fails both comparisons and is refused
      // too.
      if (number.empty() || *end != '\0' || !(strength >= 0.0 && strength <= 1.0)) {
        OSReport("mapping file %s, line %d: rumble wants a strength from 0 to 1\n", name, lineNumber);
        ++refused;
      } else {
        mRumble = static_cast<f32>(strength);
      }
      continue;
    }

    const ControlName* control = nullptr;
    for (const ControlName& c : kControlNames) {
      if (key == c.name) control = &c;
    }
    if (control == nullptr) {
      OSReport("mapping file %s, line %d: no control is called '%s'\n", name, lineNumber, key.c_str());
      ++refused;
      continue;
    }
    // Bindings are gathered here and stored only once the whole line has parsed, so an error in
    // the second word does not leave the control half changed.
    std::vector<PadBinding> bindings;
    bool ok = true;
    // An empty value skips the loop and stores an empty list, so "home =" unbinds Home. A comma at
    // the end is accepted, but an empty word between two commas is refused.
    while (!value.empty()) {
      const size_t comma = value.find(',');
      const std::string_view word = Trim(value.substr(0, comma));
      PadBinding binding;
      if (!ParseBinding(word, &binding)) {
        OSReport("mapping file %s, line %d: '%.*s' is not a key, mouse button or controller button\n", name,
                 lineNumber, static_cast<int>(word.size()), word.data());
        ok = false;
        break;
      }
      bindings.push_back(binding);
      value = comma == std::string_view::npos ? std::string_view{} : value.substr(comma + 1);
    }
    if (!ok) {
      ++refused;
      continue;
    }
    mBindings[static_cast<int>(control->control)] = std::move(bindings);
  }
  return refused;
}

// One active binding is enough. Codes are checked against the array bounds before they are used as
// an index.
bool PadMapping::Held(PadControl control, const PadDevices& devices) const {
  for (const PadBinding& binding : Bindings(control)) {
    switch (binding.kind) {
      case PadBinding::Key:
        if (binding.code >= 0 && binding.code < PadDevices::kKeys && devices.keys[binding.code]) return true;
        break;
      case PadBinding::Mouse:
        // Button n is bit n - 1, so the right button, 3, tests mask 4. The limit of 32 keeps the
        // shift within the word.
        if (binding.code >= 1 && binding.code <= 32 && (devices.mouseButtons & (1u << (binding.code - 1)))) return true;
        break;
      case PadBinding::Button:
        if (binding.code >= 0 && binding.code < PadDevices::kButtons && devices.controllerButtons[binding.code]) {
          return true;
        }
        break;
      case PadBinding::Trigger: {
        const f32 value = binding.code == SDL_CONTROLLER_AXIS_TRIGGERLEFT ? devices.leftTrigger : devices.rightTrigger;
        if (value > kTriggerPressed) return true;
        break;
      }
    }
  }
  return false;
}

// Clears the inputs, not just this control's view of them, so other controls bound to the same
// inputs lose them as well: withholding CamForward clears W, and StickUp then reads as released.
// Read whatever shares an input before calling this.
void PadMapping::Withhold(PadControl control, PadDevices* devices) const {
  for (const PadBinding& binding : Bindings(control)) {
    switch (binding.kind) {
      case PadBinding::Key:
        if (binding.code >= 0 && binding.code < PadDevices::kKeys) devices->keys[binding.code] = false;
        break;
      case PadBinding::Mouse:
        if (binding.code >= 1 && binding.code <= 32) devices->mouseButtons &= ~(1u << (binding.code - 1));
        break;
      case PadBinding::Button:
        if (binding.code >= 0 && binding.code < PadDevices::kButtons) devices->controllerButtons[binding.code] = false;
        break;
      case PadBinding::Trigger:
        (binding.code == SDL_CONTROLLER_AXIS_TRIGGERLEFT ? devices->leftTrigger : devices->rightTrigger) = 0.0f;
        break;
    }
  }
}

// Starts from the rest sample and changes only what the devices drive. shakeFrames belongs to the
// caller and must persist between frames, since it counts how long each shake control has been
// held.
KPADStatus PadMapping::Sample(const PadDevices& devices, int shakeFrames[4]) const {
  KPADStatus sample = Pad_RestSample();
  for (const ButtonControl& button : kButtonControls) {
    if (Held(button.control, devices)) sample.hold |= button.mask;
  }

  // The stick: keys push it to the edge (diagonals too), or part of the way
  // while the walk control is held; a controller as far as its stick goes;
  // whichever is pushed further wins.
  const f32 keyPush = Held(PadControl::StickWalk, devices) ? kWalkPush : 1.0f;
  // Opposite keys cancel: left and right together give 0, and an up key held with them still
  // pushes the full way.
  f32 keyX = (Held(PadControl::StickRight, devices) ? keyPush : 0.0f) - (Held(PadControl::StickLeft, devices) ? keyPush : 0.0f);
  f32 keyY = (Held(PadControl::StickUp, devices) ? keyPush : 0.0f) - (Held(PadControl::StickDown, devices) ? keyPush : 0.0f);
  // Scaling both axes keeps the length of the push the same on a diagonal: 1 and 1 become about
  // 0.707 each, length 1, and a walk's 0.6 and 0.6 become about 0.424 each, length 0.6.
  if (keyX != 0.0f && keyY != 0.0f) {
    keyX *= kDiagonal;
    keyY *= kDiagonal;
  }
  // The vertical axis is negated because exStick counts up as positive.
  const f32 padX = devices.leftX, padY = -devices.leftY;
  // A tie goes to the keys, which also gives a centred stick when nothing is pushed.
  if (Length(padX, padY) > Length(keyX, keyY)) {
    sample.exStick = KPADVec2{padX, padY};
  } else {
    sample.exStick = KPADVec2{keyX, keyY};
  }

  // The stick's position is the pointer's position, so letting go does not leave the pointer where
  // it was. Vertical values are not negated here, as pos counts down as positive. With neither the
  // stick nor a pointing mouse, dpdValid stays 0. The mousePoints flag must already be set for
  // this frame.
  if (Length(devices.rightX, devices.rightY) > kPointerStickDeadZone) {
    sample.dpdValid = 1;
    sample.pos = KPADVec2{devices.rightX, devices.rightY};
  } else if (devices.mouseInWindow && devices.mousePoints) {
    sample.dpdValid = 1;
    sample.pos = KPADVec2{devices.mouseX, devices.mouseY};
  }

  static constexpr PadControl kShakes[4] = {PadControl::ShakeRemote, PadControl::ShakeRemoteBack,
                                            PadControl::ShakeNunchuk, PadControl::ShakeNunchukBack};
  for (int i = 0; i < 4; ++i) {
    if (!Held(kShakes[i], devices)) {
      // Letting go resets the count, so the next press starts the shake from its first frame.
      shakeFrames[i] = 0;
      continue;
    }
    // The first held frame passes 0, the next 1, and so on. Odd entries are the backward shakes;
    // entries 0 and 1 move the remote, 2 and 3 the nunchuk. If both directions of one are held,
    // the backward one overwrites the other.
    const Vec shaken = Shake_Acceleration(shakeFrames[i]++, (i & 1) != 0);
    (i < 2 ? sample.acc : sample.exAcc) = shaken;
  }
  // Taken again because a shake may have replaced the acceleration that the rest sample's value
  // came from.
  sample.accVertical[1] = sample.acc.y;
  return sample;
}

// A relative XDG_CONFIG_HOME is passed over in favour of HOME. The result is empty when neither
// gives a directory, so callers must check for that before adding a file name.
std::string Pad_ConfigDir() {
  const char* config = std::getenv("XDG_CONFIG_HOME");
  if (config && config[0] == '/') return std::string(config) + "/brisvane";
  const char* home = std::getenv("HOME");
  if (home && home[0] != '\0') return std::string(home) + "/.config/brisvane";
  return {};
}

}  // namespace host
