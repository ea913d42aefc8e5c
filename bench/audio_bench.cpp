// The audio kit's mixing cost: 32 channels of 3-D sounds playing around a
// moving listener, mixed by OpenAL Soft at 48 kHz (the kit's manual output,
// which runs the same mixer a sound device does). The figure that matters is
// the share of one core that a second of sound takes; the goal is under 5%.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cmath>
#include <ctime>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "host/audio/audiokit.h"
#include "host/audio/audiooutput.h"
#include "host/dvd.h"
#include "tools/discwriter/discfolder.h"
#include "tools/discwriter/eventprojectwriter.h"

namespace {

constexpr int kChannels = 32;
constexpr int kPoolSize = 0x300000;

struct MixScene {
  FMOD::EventSystem* eventSystem = nullptr;
  FMOD::System* system = nullptr;
  std::vector<FMOD::Channel*> channels;
  void* pool = nullptr;
  std::string folder;

  // withStream: one of the 32 channels plays a Vorbis stream (decoded while it plays).
  explicit MixScene(bool withStream) {
    folder = (std::filesystem::temp_directory_path() / ("audio_bench_" + std::to_string(getpid()))).string();
    using discwriter::SoundEncoding;
    discwriter::WriteDiscFile(folder, "tones.wii",
                              discwriter::WriteSampleBank({
                                  {discwriter::EncodeSound(discwriter::MakeTone(220, 2.0f, 44100, 1), 1, 44100,
                                                           SoundEncoding::Wav16),
                                   "low", true, true},
                                  {discwriter::EncodeSound(discwriter::MakeTone(660, 1.5f, 22050, 1), 1, 22050,
                                                           SoundEncoding::Vorbis),
                                   "high", true, true},
                              }));
    discwriter::WriteDiscFile(folder, "music.wii",
                              discwriter::EncodeSound(discwriter::MakeTone(330, 10.0f, 44100, 2), 2, 44100,
                                                      SoundEncoding::Vorbis));
    host::DVDSetDiscRoot(folder.c_str());
    pool = std::aligned_alloc(32, kPoolSize);
    FMOD_Memory_Initialize(pool, kPoolSize, nullptr, nullptr, nullptr, 0);
    host::audio::SetOutput(host::audio::Output::Manual);
    FMOD_EventSystem_Create(&eventSystem);
    eventSystem->init(kChannels, 0, nullptr, 4);
    eventSystem->getSystemObject(&system);
    system->set3DSettings(1.0f, 1.0f, 1.0f);

    FMOD::Sound* bank = nullptr;
    system->createSound("tones.wii", FMOD_3D | FMOD_LOOP_NORMAL, nullptr, &bank);
    FMOD::Sound* tones[2] = {};
    bank->getSubSound(0, &tones[0]);
    bank->getSubSound(1, &tones[1]);
    for (int i = 0; i < kChannels; ++i) {
      FMOD::Channel* channel = nullptr;
      if (withStream && i == 0) {
        FMOD::Sound* music = nullptr;
        system->createStream("music.wii", FMOD_2D | FMOD_LOOP_NORMAL, nullptr, &music);
        system->playSound(FMOD_CHANNEL_FREE, music, false, &channel);
      } else {
        tones[i % 2]->set3DMinMaxDistance(2.0f, 40.0f);
        system->playSound(FMOD_CHANNEL_FREE, tones[i % 2], false, &channel);
        const float angle = 6.2831853f * static_cast<float>(i) / kChannels;
        const FMOD_VECTOR at = {10.0f * std::cos(angle), 0.0f, 10.0f * std::sin(angle)};
        const FMOD_VECTOR velocity = {0.0f, 0.0f, 0.0f};
        channel->set3DAttributes(&at, &velocity);
      }
      channels.push_back(channel);
    }
  }

  ~MixScene() {
    eventSystem->release();
    FMOD_Memory_Initialize(nullptr, 0, nullptr, nullptr, nullptr, 0);
    std::free(pool);
    std::filesystem::remove_all(folder);
  }

  int Playing() const {
    int playing = 0;
    system->getChannelsPlaying(&playing);
    return playing;
  }

  // A second of sound in frames of 1/60 s, the listener walking and turning
  // and the kit updated each frame, as the game drives it.
  void MixOneSecond(int second) {
    const u32 rate = host::audio::MixRate();
    for (int frame = 0; frame < 60; ++frame) {
      const float t = static_cast<float>(second) + static_cast<float>(frame) / 60.0f;
      const FMOD_VECTOR position = {std::sin(t) * 3.0f, 0.0f, std::cos(t) * 3.0f};
      const FMOD_VECTOR velocity = {std::cos(t) * 3.0f, 0.0f, -std::sin(t) * 3.0f};
      const FMOD_VECTOR forward = {std::sin(t * 0.5f), 0.0f, std::cos(t * 0.5f)};
      const FMOD_VECTOR up = {0.0f, 1.0f, 0.0f};
      system->set3DListenerAttributes(0, &position, &velocity, &forward, &up);
      eventSystem->update();
      host::audio::RenderFrames(rate / 60, nullptr);
    }
  }
};

double ProcessCpuSeconds() {
  timespec now{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + 1e-9 * static_cast<double>(now.tv_nsec);
}

// Each iteration mixes one second of sound, so the CPU seconds (of every
// thread, the kit's own included) per iteration are the share of one core.
void Mix(benchmark::State& state, const char* name, bool withStream) {
  MixScene scene(withStream);
  int second = 0;
  const double start = ProcessCpuSeconds();
  for (auto _ : state) scene.MixOneSecond(second++);
  const double percent = 100.0 * (ProcessCpuSeconds() - start) / static_cast<double>(state.iterations());
  state.counters["channels"] = scene.Playing();
  state.counters["core_percent"] = percent;
  std::printf("%s: %d channels mixed at %u Hz cost %.2f%% of one core (goal: under 5%%)\n", name,
              scene.Playing(), host::audio::MixRate(), percent);
}

void BM_Mix32ThreeDChannels(benchmark::State& state) { Mix(state, "32 3-D channels", false); }
BENCHMARK(BM_Mix32ThreeDChannels)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();

void BM_Mix31ThreeDChannelsAndAStream(benchmark::State& state) { Mix(state, "31 3-D channels and a stream", true); }
BENCHMARK(BM_Mix31ThreeDChannelsAndAStream)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();

}  // namespace
