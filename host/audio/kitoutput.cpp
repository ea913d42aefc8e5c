// The audio kit's output: the sound device through OpenAL Soft, or a loopback
// device of OpenAL Soft's that the layer mixes itself, either paced by the
// clock (the null device: sounds go on and end, nothing is heard) or only when
// a test asks (the manual output).
#include <AL/alext.h>

#include <dlfcn.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "host/audio/kitmemory.h"
#include "host/audio/kitstate.h"
#include "host/os.h"

namespace audiokit {

namespace {

constexpr u32 kNullMixRate = 11025;    // cheap: nobody listens
constexpr u32 kManualMixRate = 48000;
constexpr u32 kScratchFrames = 2048;   // loopback frames mixed at a time
constexpr double kNullMaxCatchUp = 0.1;  // seconds the null device mixes at most in one go

host::audio::Output sRequested = host::audio::Output::Device;
const char* sWhy = nullptr;
double sNullStep = 0.0;

LPALCRENDERSAMPLESSOFT sRender = nullptr;

u64 NowNanoseconds() {
  return static_cast<u64>(
      std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch()).count());
}

// ALSA's own error handler: what ALSA would print.
using AlsaErrorHandler = void (*)(const char* file, int line, const char* function, int err, const char* fmt, ...);

void IgnoreAlsaError(const char*, int, const char*, int, const char*, ...) {}

// OpenAL Soft and ALSA print their complaints on standard error themselves
// (on a machine without a sound device, eight "ALSA lib" lines and an "AL lib:
// (EE)" line), even when the game's log goes to a file; the layer's own
// warning says what matters to a player. OpenAL Soft's log level is left as
// it is when the user set one, and ALSA, which OpenAL Soft loads when it
// needs it, gets a handler that drops its messages (the library stays loaded
// so that the handler stays set).
void QuietSoundLibraries() {
  static bool quieted = false;
  if (quieted) return;
  quieted = true;
  setenv("ALSOFT_LOGLEVEL", "0", /*overwrite=*/0);
  void* alsa = dlopen("libasound.so.2", RTLD_LAZY | RTLD_LOCAL);
  if (alsa == nullptr) return;
  using SetHandler = int (*)(AlsaErrorHandler);
  if (auto set = reinterpret_cast<SetHandler>(dlsym(alsa, "snd_lib_error_set_handler"))) set(IgnoreAlsaError);
}

bool OpenDevice(Kit& kit, int maxChannels) {
  QuietSoundLibraries();
  ALCdevice* device = alcOpenDevice(nullptr);
  if (device == nullptr) return false;
  const ALCint attributes[] = {ALC_MONO_SOURCES, maxChannels, ALC_STEREO_SOURCES, maxChannels, 0};
  ALCcontext* context = alcCreateContext(device, attributes);
  if (context == nullptr || alcMakeContextCurrent(context) == ALC_FALSE) {
    if (context != nullptr) alcDestroyContext(context);
    alcCloseDevice(device);
    return false;
  }
  kit.device = device;
  kit.context = context;
  kit.loopback = false;
  // The name of the output that opened: OpenAL Soft gives it as the full
  // device name; the plain specifier may be only its own name for any output.
  const ALCchar* name = alcIsExtensionPresent(device, "ALC_ENUMERATE_ALL_EXT") == ALC_TRUE
                            ? alcGetString(device, ALC_ALL_DEVICES_SPECIFIER)
                            : nullptr;
  if (name == nullptr) name = alcGetString(device, ALC_DEVICE_SPECIFIER);
  CopyName(kit.outputName, sizeof kit.outputName, name != nullptr ? name : "sound device");
  ALCint rate = 0;
  alcGetIntegerv(device, ALC_FREQUENCY, 1, &rate);
  kit.mixRate = rate > 0 ? static_cast<u32>(rate) : 0;
  return true;
}

bool OpenLoopback(Kit& kit, int maxChannels, u32 rate) {
  if (alcIsExtensionPresent(nullptr, "ALC_SOFT_loopback") == ALC_FALSE) return false;
  auto open = reinterpret_cast<LPALCLOOPBACKOPENDEVICESOFT>(alcGetProcAddress(nullptr, "alcLoopbackOpenDeviceSOFT"));
  sRender = reinterpret_cast<LPALCRENDERSAMPLESSOFT>(alcGetProcAddress(nullptr, "alcRenderSamplesSOFT"));
  if (open == nullptr || sRender == nullptr) return false;
  ALCdevice* device = open(nullptr);
  if (device == nullptr) return false;
  const ALCint attributes[] = {ALC_FORMAT_CHANNELS_SOFT, ALC_STEREO_SOFT, ALC_FORMAT_TYPE_SOFT, ALC_FLOAT_SOFT,
                               ALC_FREQUENCY, static_cast<ALCint>(rate), ALC_MONO_SOURCES, maxChannels,
                               ALC_STEREO_SOURCES, maxChannels, 0};
  ALCcontext* context = alcCreateContext(device, attributes);
  if (context == nullptr || alcMakeContextCurrent(context) == ALC_FALSE) {
    if (context != nullptr) alcDestroyContext(context);
    alcCloseDevice(device);
    return false;
  }
  kit.nullScratch = static_cast<float*>(KitAlloc(sizeof(float) * 2 * kScratchFrames));
  if (kit.nullScratch == nullptr) {
    alcMakeContextCurrent(nullptr);
    alcDestroyContext(context);
    alcCloseDevice(device);
    return false;
  }
  kit.device = device;
  kit.context = context;
  kit.loopback = true;
  kit.mixRate = rate;
  kit.nullLastTick = NowNanoseconds();
  return true;
}

// Mixes frames of the loopback device into out (2 × frames floats) or the scratch.
void RenderLoopback(Kit& kit, u32 frames, float* out) {
  while (frames > 0) {
    const u32 slice = frames < kScratchFrames ? frames : kScratchFrames;
    sRender(kit.device, out != nullptr ? out : kit.nullScratch, static_cast<ALCsizei>(slice));
    if (out != nullptr) out += 2 * slice;
    frames -= slice;
  }
}

// Mixes frames with the streams fed between slices a quarter of a chunk long,
// so that a stream whose data can be read never runs dry in a mix the layer
// drives itself.
void RenderFed(Kit& kit, u32 frames, float* out) {
  constexpr u32 kSlice = kStreamChunkFrames / 4;
  while (frames > 0) {
    const u32 slice = frames < kSlice ? frames : kSlice;
    Streams_Feed(kit);
    RenderLoopback(kit, slice, out);
    if (out != nullptr) out += 2 * slice;
    frames -= slice;
  }
  Streams_Feed(kit);
}

}  // namespace

FMOD_RESULT Output_Open(Kit& kit, int maxChannels) {
  using host::audio::Output;
  Output wanted = sRequested;
  const char* why = sWhy;
  if (wanted == Output::Device && host::IsHeadless()) {
    // Asked for: no warning.
    OSReport("Audio: headless run: sound plays through the null device\n");
    wanted = Output::Null;
    why = nullptr;
  }
  if (wanted == Output::Device) {
    if (OpenDevice(kit, maxChannels)) {
      // OpenAL Soft falls back to an output of its own that plays nothing
      // when it finds no device; that is no device for the player either.
      if (std::strcmp(kit.outputName, "No Output") == 0) {
        kit.output = Output::Null;
        OSReport("Audio: warning: no sound device found; sound plays through the null device and is not heard\n");
      } else {
        kit.output = Output::Device;
        OSReport("Audio: playing through %s at %u Hz\n", kit.outputName, kit.mixRate);
      }
      return FMOD_OK;
    }
    OSReport("Audio: warning: no sound device could be opened; sound plays through the null device and is not heard\n");
    wanted = Output::Null;
    why = nullptr;
  } else if (wanted == Output::Null && why != nullptr) {
    OSReport("Audio: warning: %s: sound plays through the null device and is not heard\n", why);
  }
  const u32 rate = wanted == Output::Manual ? kManualMixRate : kNullMixRate;
  if (!OpenLoopback(kit, maxChannels, rate)) {
    OSReport("Audio: the null device could not be started either; the kit has no output\n");
    return FMOD_ERR_OUTPUT_INIT;
  }
  kit.output = wanted;
  kit.nullStepSeconds = wanted == Output::Null ? sNullStep : 0.0;
  kit.nullStepCarry = 0.0;
  return FMOD_OK;
}

void Output_Close(Kit& kit) {
  alcMakeContextCurrent(nullptr);
  if (kit.context != nullptr) alcDestroyContext(kit.context);
  if (kit.device != nullptr) alcCloseDevice(kit.device);
  kit.context = nullptr;
  kit.device = nullptr;
  KitFree(kit.nullScratch);
  kit.nullScratch = nullptr;
}

void Output_RenderNull(Kit& kit) {
  if (kit.output != host::audio::Output::Null || !kit.loopback || kit.nullStepSeconds > 0.0) return;
  const u64 now = NowNanoseconds();
  double seconds = static_cast<double>(now - kit.nullLastTick) * 1e-9;
  if (seconds > kNullMaxCatchUp) seconds = kNullMaxCatchUp;
  const u32 frames = static_cast<u32>(seconds * kit.mixRate);
  if (frames == 0) return;
  // The time of the frames mixed is consumed; the rest carries over.
  kit.nullLastTick = now - static_cast<u64>((seconds - static_cast<double>(frames) / kit.mixRate) * 1e9);
  RenderLoopback(kit, frames, nullptr);
}

void Output_StepNull(Kit& kit) {
  if (kit.output != host::audio::Output::Null || !kit.loopback || kit.nullStepSeconds <= 0.0) return;
  const double wanted = kit.nullStepSeconds * kit.mixRate + kit.nullStepCarry;
  const u32 frames = static_cast<u32>(wanted);
  kit.nullStepCarry = wanted - frames;
  RenderFed(kit, frames, nullptr);
}

void Stats_AddMixerBuffer(Kit& kit, u32 bytes) {
  ++kit.mixerBuffers;
  kit.mixerBufferBytes += bytes;
  if (kit.mixerBufferBytes > kit.mixerBufferPeak) kit.mixerBufferPeak = kit.mixerBufferBytes;
}

void Stats_RemoveMixerBuffer(Kit& kit, u32 bytes) {
  if (kit.mixerBuffers > 0) --kit.mixerBuffers;
  kit.mixerBufferBytes -= bytes < kit.mixerBufferBytes ? bytes : kit.mixerBufferBytes;
}

void CopyName(char* to, std::size_t size, const char* from) {
  if (size == 0) return;
  std::snprintf(to, size, "%s", from != nullptr ? from : "");
}

}  // namespace audiokit

namespace host::audio {

using audiokit::gKit;

void SetOutput(Output output, const char* why) {
  audiokit::sRequested = output;
  audiokit::sWhy = why;
}

void SetNullStep(double seconds) { audiokit::sNullStep = seconds > 0.0 ? seconds : 0.0; }

Output ActiveOutput() {
  if (gKit == nullptr) return Output::Null;
  std::lock_guard<std::mutex> lock(gKit->mutex);
  return gKit->initialised ? gKit->output : Output::Null;
}

bool RenderFrames(u32 frames, float* out) {
  if (gKit == nullptr) return false;
  audiokit::Kit& kit = *gKit;
  std::lock_guard<std::mutex> lock(kit.mutex);
  if (!kit.initialised || kit.output != Output::Manual) return false;
  audiokit::RenderFed(kit, frames, out);
  return true;
}

u32 MixRate() {
  if (gKit == nullptr) return 0;
  std::lock_guard<std::mutex> lock(gKit->mutex);
  return gKit->mixRate;
}

Stats GetStats() {
  Stats stats = {};
  const audiokit::KitMemoryStats memory = audiokit::Kit_MemoryStats();
  stats.poolSize = memory.poolSize;
  stats.poolUsed = memory.used;
  stats.poolPeak = memory.peak;
  stats.poolFailures = memory.failures;
  stats.openDecoders = audiokit::Decoders_Open();
  if (gKit != nullptr) {
    std::lock_guard<std::mutex> lock(gKit->mutex);
    stats.mixerBuffers = gKit->mixerBuffers;
    stats.mixerBufferBytes = gKit->mixerBufferBytes;
    stats.mixerBufferPeakBytes = gKit->mixerBufferPeak;
    for (int i = 0; i < gKit->numChannels; ++i) stats.channelsPlaying += audiokit::Channels_IsPlaying(*gKit, i);
  }
  return stats;
}

void ReportStats(const char* when) {
  const Stats s = GetStats();
  OSReportDetail("Audio (%s): pool %u of %u bytes in use, peak %u, %u refusals; OpenAL Soft holds %u sample buffers "
           "of %llu bytes (peak %llu) outside the pool; %u decoders open; %u channels playing\n",
           when != nullptr ? when : "now", s.poolUsed, s.poolSize, s.poolPeak, s.poolFailures, s.mixerBuffers,
           static_cast<unsigned long long>(s.mixerBufferBytes), static_cast<unsigned long long>(s.mixerBufferPeakBytes),
           s.openDecoders, s.channelsPlaying);
}

}  // namespace host::audio
