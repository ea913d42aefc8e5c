/*
 * Holds the one State that the remotes' functions share and manages the source that feeds it. A
 * source is made and started on first use through StartedSource, or put in place by Pad_UseSource
 * and started later. Sources report remotes coming and going through Pad_ReportConnection, which
 * updates the channel and then tells its callback. The remaining functions read or set parts of
 * that state.
 */
#include "host/input/pad.h"

#include <algorithm>
#include <cstring>

#include "host/input/padstate.h"
#include "host/input/recordedpad.h"
#include "host/input/shake.h"
#include "host/os.h"

namespace host {

namespace pad {

State& GetState() {
  static State state;
  return state;
}

Channel* GetChannel(s32 chan) {
  if (chan < 0 || chan >= KPAD_MAX_CHANNELS) return nullptr;
  return &GetState().channels[chan];
}

namespace {

PadDeviceSourceFactory sDeviceSource = nullptr;

}  // namespace

PadSource& StartedSource() {
  State& state = GetState();
  if (!state.source) {
    if (!IsHeadless() && sDeviceSource != nullptr) {
      state.source = sDeviceSource();
    } else {
      state.source = std::make_unique<RecordedPad>();  // an empty recording: an idle remote
    }
  }
  if (!state.started) {
    // Set before Start runs, so a call back into StartedSource from there does not start the
    // source twice.
    state.started = true;
    state.source->Start();
  }
  return *state.source;
}

}  // namespace pad

void Pad_UseSource(std::unique_ptr<PadSource> source) {
  pad::State& state = pad::GetState();
  // Disconnects are reported while the old source is still in place, because a running motor is
  // switched off through it.
  for (int chan = 0; chan < KPAD_MAX_CHANNELS; ++chan) Pad_ReportConnection(chan, false);
  state.source = std::move(source);
  state.started = false;
  // Text entry may have been turned on before this source existed, so the setting is passed on. A
  // null source is allowed: the next StartedSource then makes the default one.
  if (state.source) state.source->SetTextEntry(state.textEntry);
}

void Pad_SetDeviceSource(PadDeviceSourceFactory factory) { pad::sDeviceSource = factory; }

bool Pad_UseRecordedFile(const char* path) {
  auto source = std::make_unique<RecordedPad>();
  if (!source->LoadFile(path)) return false;
  Pad_UseSource(std::move(source));
  return true;
}

bool Pad_UseRecordedText(const char* text, const char* name) {
  auto source = std::make_unique<RecordedPad>();
  if (!source->Load(text, std::strlen(text), name)) return false;
  Pad_UseSource(std::move(source));
  return true;
}

void Pad_Shutdown() {
  pad::State& state = pad::GetState();
  for (int chan = 0; chan < KPAD_MAX_CHANNELS; ++chan) {
    // Motors are stopped before the state is replaced below, which drops both the source and the
    // motor flags.
    if (state.channels[chan].motorOn) WPADControlMotor(chan, WPAD_MOTOR_STOP);
  }
  // The remotes are then as before their first use: no source, no
  // connections or callbacks, default tuning, nothing sent.
  state = pad::State{};
}

void Pad_ReadMouse(MouseFrame* frame) { pad::StartedSource().ReadMouse(frame); }

u32 Pad_ReadDebugCamMoves() { return pad::StartedSource().ReadDebugCamMoves(); }

void Pad_SetTextEntry(bool on) {
  pad::State& state = pad::GetState();
  state.textEntry = on;
  if (state.source) state.source->SetTextEntry(on);
}

bool Pad_IsTextEntry() { return pad::GetState().textEntry; }

int Pad_ReadTypedText(u32* out, int max) {
  pad::State& state = pad::GetState();
  // This does not start a source; without one the count is 0.
  return state.source && max > 0 ? state.source->TakeTyped(out, max) : 0;
}

void Pad_ReportConnection(int chan, bool connected) {
  pad::Channel* channel = pad::GetChannel(chan);
  // A repeated report of the same state ends here, so the callback runs only on a change.
  if (channel == nullptr || channel->connected == connected) return;
  channel->connected = connected;
  if (!connected) {
    channel->probe = WPAD_ERR_NO_CONTROLLER;
    channel->devType = WPAD_DEV_NONE;
    if (channel->motorOn) {  // the motor went with the remote
      channel->motorOn = false;
      if (PadSource* source = pad::GetState().source.get()) source->SetMotor(chan, false);
    }
  } else {
    channel->probe = WPAD_ERR_NONE;
  }
  // Called last, so a callback that looks at the channel finds its new state.
  if (channel->callback) channel->callback(chan, connected ? WPAD_ERR_NONE : WPAD_ERR_NO_CONTROLLER);
}

KPADStatus Pad_RestSample() {
  // The zeroed sample holds no buttons, a centred stick and no valid pointer.
  KPADStatus sample{};
  sample.acc = kPadRestAcceleration;
  sample.accVertical[0] = 0.0f;
  sample.accVertical[1] = kPadRestAcceleration.y;
  sample.devType = WPAD_DEV_NUNCHUK;
  sample.exAcc = kPadRestAcceleration;
  return sample;
}

bool Pad_IsConnected(int chan) {
  const pad::Channel* channel = pad::GetChannel(chan);
  return channel && channel->connected;
}

bool Pad_IsMotorOn(int chan) {
  const pad::Channel* channel = pad::GetChannel(chan);
  return channel && channel->motorOn;
}

bool Pad_IsDpdEnabled(int chan) {
  const pad::Channel* channel = pad::GetChannel(chan);
  return channel && channel->dpdEnabled;
}

u32 Pad_DisconnectCount(int chan) {
  const pad::Channel* channel = pad::GetChannel(chan);
  return channel ? channel->disconnects : 0;
}

PadTuning Pad_GetTuning(int chan) {
  const pad::Channel* channel = pad::GetChannel(chan);
  return channel ? channel->tuning : PadTuning{};
}

f32 Pad_GetObjInterval() { return pad::GetState().objInterval; }

u32 Pad_ResetCount() { return pad::GetState().resets; }

void Pad_SetSpeakerSink(PadSpeakerSink sink) { pad::GetState().speakerSink = sink; }

int Pad_LastSpeakerData(int chan, u8* out, int capacity) {
  const pad::Channel* channel = pad::GetChannel(chan);
  if (channel == nullptr) return 0;
  const int n = std::min(channel->speakerLength, std::max(capacity, 0));
  if (n > 0) std::memcpy(out, channel->speaker, static_cast<size_t>(n));
  // The full length is returned even when less was copied: 40 stored bytes and a capacity of 20
  // copy 20 and return 40.
  return channel->speakerLength;
}

}  // namespace host
