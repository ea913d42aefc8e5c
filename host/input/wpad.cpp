/*
 * Keeps the remote's connection, motor, sensitivity and speaker state in the shared pad state, and
 * passes motor and speaker changes on to the input source and the speaker sink when there are any.
 * Calls for a channel that GetChannel does not give do nothing, or answer with an error or null.
 */
#include "host/input/wpad.h"

#include <algorithm>
#include <cstring>

#include "host/input/padstate.h"

using host::pad::Channel;
using host::pad::GetChannel;
using host::pad::GetState;

void WPADRegisterAllocator(WPADAlloc alloc, WPADFree free) {
  GetState().alloc = alloc;
  GetState().free = free;
}

WPADConnectCallback WPADSetConnectCallback(s32 chan, WPADConnectCallback callback) {
  Channel* channel = GetChannel(chan);
  if (channel == nullptr) return nullptr;
  const WPADConnectCallback previous = channel->callback;
  channel->callback = callback;
  // Called after it is stored, so the callback already finds itself installed.
  if (callback && channel->connected) callback(chan, WPAD_ERR_NONE);
  return previous;
}

s32 WPADProbe(s32 chan, u32* type) {
  const Channel* channel = GetChannel(chan);
  if (channel == nullptr) return WPAD_ERR_NO_CONTROLLER;
  // Filled whatever the probe result is, but left alone when there is no channel.
  if (type) *type = channel->devType;
  return channel->probe;
}

void WPADDisconnect(s32 chan) {
  Channel* channel = GetChannel(chan);
  // A remote that is not there is not dropped again: the callback that hears
  // the drop may itself ask for it.
  if (channel == nullptr || !channel->connected) return;
  ++channel->disconnects;
  host::Pad_ReportConnection(chan, false);
}

void WPADControlMotor(s32 chan, u32 command) {
  Channel* channel = GetChannel(chan);
  if (channel == nullptr) return;
  // Any other command stops the motor, and a remote that is not connected gets no rumble.
  const bool on = command == WPAD_MOTOR_RUMBLE && channel->connected;
  channel->motorOn = on;
  if (host::PadSource* source = GetState().source.get()) source->SetMotor(chan, on);
}

u8 WPADGetDpdSensitivity() { return GetState().dpdSensitivity; }

void WPADSetDpdSensitivity(u8 level) { GetState().dpdSensitivity = level; }

s32 WPADSendStreamData(s32 chan, const void* data, u16 length) {
  Channel* channel = GetChannel(chan);
  if (channel == nullptr || !channel->connected) return WPAD_ERR_NO_CONTROLLER;
  // Longer data is cut to kSpeakerBytes, and the call still answers WPAD_ERR_NONE.
  const int n = std::min<int>(length, host::pad::kSpeakerBytes);
  if (n > 0) std::memcpy(channel->speaker, data, static_cast<size_t>(n));
  channel->speakerLength = n;
  if (host::PadSpeakerSink sink = GetState().speakerSink) sink(chan, channel->speaker, n);
  return WPAD_ERR_NONE;
}
