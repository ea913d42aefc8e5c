// How the audio kit is heard: the choice of output the program makes before
// the kit starts, the manual output that tests mix themselves, and the
// layer's figures.
#pragma once

#include "host/audio/audiokit.h"
#include "host/types.h"

namespace host::audio {

enum class Output {
  Device,  // the system's sound device; the null device (with a warning) when none opens
  Null,    // no sound is heard; mixing goes on at real-time pace so sounds still end
  Manual,  // mixed only by RenderFrames, for deterministic tests and benchmarks
};

// The output the next EventSystem::init starts. For Null, `why` names the
// cause for the warning printed then ("--no-sound"; null: no warning).
void SetOutput(Output output, const char* why = nullptr);
// The output started (Device only when a real device is open); Null before init.
Output ActiveOutput();

// In a run of fixed frame times, the null output mixes `seconds` of sound at
// each EventSystem::update instead of following the clock, so that what has
// played by a given frame (and when a stream left without data runs dry) is
// the same from run to run however busy the machine is. 0 (the default) goes
// back to the clock. Takes effect at the next EventSystem::init.
void SetNullStep(double seconds);

// Manual output: mixes `frames` frames at MixRate(), feeding streams as it
// goes, and stores them in out (interleaved stereo floats, 2 × frames) when
// out is not null. False when the manual output is not running.
bool RenderFrames(u32 frames, float* out);
u32 MixRate();

// Waits until the layer's thread has done every piece of work it may do now
// (opens and loads not held back by SetOpenDelay, stream feeding).
void WaitForIdle();

// The remote bus: channels routed to a remote's speaker, and the speaker data
// of the controllers (signed 8-bit samples, kRemoteSpeakerDataRate a second),
// play through the normal output at this volume.
float RemoteBusVolume();
constexpr u32 kRemoteSpeakerDataRate = 3000;

struct RemoteSpeakerState {
  bool on;              // the last command switched the speaker on
  int channels;         // playing channels routed to it
  u32 dataBytes;        // speaker data played so far
};
// The state of remote 0 to 3 (all zero for any other, or before init).
RemoteSpeakerState GetRemoteSpeaker(int controller);

struct Stats {
  u32 poolSize;            // the kit's pool (0: the C library)
  u32 poolUsed;
  u32 poolPeak;
  u32 poolFailures;
  u32 mixerBuffers;        // OpenAL Soft's sample buffers, outside the pool
  u64 mixerBufferBytes;
  u64 mixerBufferPeakBytes;
  u32 openDecoders;        // libsndfile decoders (their state is outside the pool)
  u32 channelsPlaying;
};
Stats GetStats();
// Writes the figures to the log.
void ReportStats(const char* when);

}  // namespace host::audio
