// A started audio kit over a disc folder of the test's own: the kit's pool,
// the manual output (mixed only when the test renders), and files written
// with the disc writer.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/audio/audiokit.h"
#include "host/types.h"
#include "tools/discwriter/eventprojectwriter.h"

class KitTest : public testing::Test {
 public:
  static constexpr u32 kPoolSize = 0x300000;
  static constexpr int kRate = 22050;

 protected:
  void SetUp() override;
  void TearDown() override;

  // Starts the kit (with the manual output unless told otherwise).
  void Start(int channels = 32);
  void Write(const std::string& path, const std::vector<u8>& bytes);
  // Mounts the folder as the disc; files written later are not seen.
  void Mount();

  // Mixes `seconds` and returns the root mean square of the left channel.
  float Render(float seconds);
  // The same after 50 ms that let a change of gain settle (the mixer ramps
  // gains over a few milliseconds).
  float Level(float seconds);

  FMOD::EventSystem* mEventSystem = nullptr;
  FMOD::System* mSystem = nullptr;
  std::string mRoot;
  void* mPool = nullptr;
};

// A tone encoded as WAV (exact) or Vorbis.
std::vector<u8> ToneFile(float seconds, int channels = 1,
                         discwriter::SoundEncoding encoding = discwriter::SoundEncoding::Wav16, float frequency = 440.0f);

// A project with two groups: "ambience" holding a looping 2-D event (id 0)
// and "effects" holding a 3-D one-shot of 0.5 s (id 1) with distances 2 to
// 20, and a two-layer event (id 2).
discwriter::EventProjectDef SmallProject();
