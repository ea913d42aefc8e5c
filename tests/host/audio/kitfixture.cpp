/*
 * Gives each test a fresh disc folder, memory pool and audio kit, and measures what the kit plays.
 * SetUp prepares the folder and pool but does not start the kit, so a test can write files and
 * choose an output before calling Start. TearDown undoes this in reverse and checks that the pool
 * is empty. Render pulls sound from the manual output and reduces it to one loudness figure.
 */
#include "tests/host/audio/kitfixture.h"

#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>

#include "host/audio/audiofaults.h"
#include "host/audio/audiooutput.h"
#include "host/dvd.h"
#include "tools/discwriter/discfolder.h"

void KitTest::SetUp() {
  static int folders = 0;
  // The process id keeps test programs running side by side apart, and the counter does so for
  // tests within one process.
  mRoot = testing::TempDir() + "audiokit_" + std::to_string(getpid()) + "_" + std::to_string(folders++);
  std::filesystem::remove_all(mRoot);
  std::filesystem::create_directories(mRoot);
  mPool = std::aligned_alloc(32, kPoolSize);
  ASSERT_EQ(FMOD_Memory_Initialize(mPool, kPoolSize, nullptr, nullptr, nullptr, 0x100000), FMOD_OK);
  host::audio::SetOutput(host::audio::Output::Manual);
}

void KitTest::Start(int channels) {
  ASSERT_EQ(FMOD_EventSystem_Create(&mEventSystem), FMOD_OK);
  ASSERT_EQ(mEventSystem->init(channels, 0, nullptr, 4), FMOD_OK);
  ASSERT_EQ(mEventSystem->getSystemObject(&mSystem), FMOD_OK);
}

void KitTest::TearDown() {
  // Null when a test never started the kit, or released it itself and cleared the pointer.
  if (mEventSystem != nullptr) {
    EXPECT_EQ(mEventSystem->release(), FMOD_OK);
  }
  // Everything the kit took from its pool has come back.
  EXPECT_EQ(host::audio::GetStats().poolUsed, 0u);
  // The kit must let go of the pool before it is freed, and it refuses this call while an event
  // system exists.
  FMOD_Memory_Initialize(nullptr, 0, nullptr, nullptr, nullptr, 0);
  std::free(mPool);
  // Faults and drive status outlive the fixture, so they would leak into the next test.
  host::audio::ClearFaults();
  host::DVDSetDriveStatus(DVD_STATE_READY);
  std::filesystem::remove_all(mRoot);
}

void KitTest::Write(const std::string& path, const std::vector<u8>& bytes) {
  ASSERT_FALSE(bytes.empty()) << path;
  ASSERT_TRUE(discwriter::WriteDiscFile(mRoot, path, bytes));
}

void KitTest::Mount() { ASSERT_TRUE(host::DVDSetDiscRoot(mRoot.c_str())); }

float KitTest::Render(float seconds) {
  const u32 frames = static_cast<u32>(seconds * static_cast<float>(host::audio::MixRate()));
  std::vector<float> out(2 * static_cast<size_t>(frames));
  EXPECT_TRUE(host::audio::RenderFrames(frames, out.data()));
  double sum = 0;
  // Samples are interleaved in pairs, so frame f has its left sample at 2 * f.
  for (u32 f = 0; f < frames; ++f) sum += static_cast<double>(out[2 * f]) * out[2 * f];
  return frames > 0 ? static_cast<float>(std::sqrt(sum / frames)) : 0.0f;
}

float KitTest::Level(float seconds) {
  Render(0.05f);
  return Render(seconds);
}

std::vector<u8> ToneFile(float seconds, int channels, discwriter::SoundEncoding encoding, float frequency) {
  return discwriter::EncodeSound(discwriter::MakeTone(frequency, seconds, KitTest::kRate, channels), channels,
                                 KitTest::kRate, encoding);
}

discwriter::EventProjectDef SmallProject() {
  discwriter::EventProjectDef project;
  project.bank.push_back({ToneFile(1.0f, 2), "hum", false, false});
  project.bank.push_back({ToneFile(0.5f), "bang", false, false});
  project.bank.push_back({ToneFile(0.5f, 1, discwriter::SoundEncoding::Vorbis, 660.0f), "ping", false, false});

  discwriter::EventDef hum;
  hum.name = "hum";
  hum.layers = {{0, 1.0f}};
  hum.loop = true;
  discwriter::EventDef bang;
  bang.name = "bang";
  bang.layers = {{1, 1.0f}};
  bang.is3D = true;
  bang.minDistance = 2.0f;
  bang.maxDistance = 20.0f;
  bang.maxPlaybacks = 2;
  discwriter::EventDef chord;
  chord.name = "chord";
  // Each layer is a bank index and a volume: "bang" at 0.5 with "ping" at 0.25.
  chord.layers = {{1, 0.5f}, {2, 0.25f}};
  chord.volume = 0.8f;
  // Event ids run through the groups in order, so reordering these changes the ids the tests use.
  project.groups = {{"ambience", {hum}}, {"effects", {bang, chord}}};
  return project;
}
