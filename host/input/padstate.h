// State shared by the two remote libraries (kpad.cpp, wpad.cpp) and pad.cpp:
// the four channels and the source that feeds channel 0. Internal to
// host/input.
#pragma once

#include <memory>

#include "host/input/kpad.h"
#include "host/input/pad.h"
#include "host/input/padsource.h"
#include "host/input/wpad.h"

namespace host::pad {

constexpr int kSpeakerBytes = 64;

struct Channel {
  bool connected = false;
  WPADConnectCallback callback = nullptr;
  s32 probe = WPAD_ERR_NO_CONTROLLER;  // as of the channel's latest read
  u8 devType = WPAD_DEV_NONE;
  bool motorOn = false;
  bool dpdEnabled = true;
  u32 disconnects = 0;
  PadTuning tuning{{0.0f, 1.0f}, {0.0f, 1.0f}, {0.0f, 1.0f}, {0.0f, 1.0f}};
  u8 speaker[kSpeakerBytes] = {};
  int speakerLength = 0;
};

struct State {
  Channel channels[KPAD_MAX_CHANNELS];
  std::unique_ptr<PadSource> source;
  bool started = false;
  bool textEntry = false;  // Pad_SetTextEntry
  f32 objInterval = 0.2f;
  u8 dpdSensitivity = 3;
  u32 resets = 0;
  WPADAlloc alloc = nullptr;
  WPADFree free = nullptr;
  PadSpeakerSink speakerSink = nullptr;
};

State& GetState();
// The channel, or null for a number outside 0 to 3.
Channel* GetChannel(s32 chan);
// The source, chosen and started on first use.
PadSource& StartedSource();

}  // namespace host::pad
