/*
 * Hands the pad source's samples to the engine and keeps the settings the engine makes for a
 * channel. KPADRead fetches a frame from the source, updates the channel's connection result and
 * copies out what fits. The setters only write to the shared state.
 */
#include "host/input/kpad.h"

#include <algorithm>

#include "host/input/padstate.h"

using host::pad::Channel;
using host::pad::GetChannel;
using host::pad::GetState;

void KPADInit() { host::pad::StartedSource(); }

void KPADReset() { ++GetState().resets; }

s32 KPADRead(s32 chan, KPADStatus* buf, u32 length) {
  Channel* channel = GetChannel(chan);
  if (channel == nullptr || buf == nullptr) return 0;

  // Channel 0's read moves the source on a frame; the other channels deliver
  // what that frame holds for them.
  static host::PadFrame frame;
  // The frame is static and still holds the last read, so its count is cleared in case the source
  // delivers nothing.
  frame.count = 0;
  if (chan == 0) {
    frame.probe = WPAD_ERR_NONE;
    host::pad::StartedSource().Read(&frame);
  } else {
    frame.probe = channel->probe;
    host::pad::StartedSource().ReadChannel(chan, &frame);
  }

  channel->probe = frame.probe;
  // With length 4 and 20 samples reported, 4 are copied; a negative count becomes 0.
  const int count = std::clamp(frame.count, 0, std::min<int>(KPAD_MAX_SAMPLES, static_cast<int>(length)));
  for (int i = 0; i < count; ++i) {
    buf[i] = frame.samples[i];
    // Only the validity flag is cleared; pos keeps what the source gave.
    if (!channel->dpdEnabled) buf[i].dpdValid = 0;
  }
  // An empty read leaves the device type last seen.
  if (count > 0) channel->devType = buf[0].devType;
  return count;
}

namespace {

// The member pointer picks the filter, so the setters share one channel check.
void SetParams(s32 chan, host::PadFilterParams host::PadTuning::*which, f32 playRadius, f32 sensitivity) {
  if (Channel* channel = GetChannel(chan)) channel->tuning.*which = host::PadFilterParams{playRadius, sensitivity};
}

}  // namespace

void KPADSetAccParam(s32 chan, f32 playRadius, f32 sensitivity) {
  SetParams(chan, &host::PadTuning::acc, playRadius, sensitivity);
}

void KPADSetPosParam(s32 chan, f32 playRadius, f32 sensitivity) {
  SetParams(chan, &host::PadTuning::pos, playRadius, sensitivity);
}

void KPADSetHoriParam(s32 chan, f32 playRadius, f32 sensitivity) {
  SetParams(chan, &host::PadTuning::hori, playRadius, sensitivity);
}

void KPADSetDistParam(s32 chan, f32 playRadius, f32 sensitivity) {
  SetParams(chan, &host::PadTuning::dist, playRadius, sensitivity);
}

void KPADSetObjInterval(f32 interval) { GetState().objInterval = interval; }

void KPADEnableDPD(s32 chan) {
  if (Channel* channel = GetChannel(chan)) channel->dpdEnabled = true;
}

void KPADDisableDPD(s32 chan) {
  if (Channel* channel = GetChannel(chan)) channel->dpdEnabled = false;
}
