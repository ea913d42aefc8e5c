// Writes the audio kit's files (eventproject.txt beside this file describes
// them): sounds encoded as Ogg Vorbis or WAV, sample banks of such sounds, and
// event projects whose events play layers of their bank's sounds.
#pragma once

#include <string>
#include <vector>

#include "host/types.h"

namespace discwriter {

enum class SoundEncoding {
  Wav16,   // 16-bit PCM in a WAV file: exact samples, large
  Vorbis,  // Ogg Vorbis at a middling quality: small
};

// Encodes interleaved samples from -1 to 1 (channels 1 or 2). Empty when
// libsndfile refuses them (the reason is printed).
std::vector<u8> EncodeSound(const std::vector<float>& samples, int channels, int rate, SoundEncoding encoding);

// A sine of `frequency` Hz lasting `seconds`, the same on every channel.
std::vector<float> MakeTone(float frequency, float seconds, int rate, int channels, float amplitude = 0.5f);

struct BankSound {
  std::vector<u8> encoded;  // a whole encoded file (EncodeSound)
  std::string name;         // its name id goes into the bank, for messages
  bool is3D = false;        // placed in 3-D: decoded to mono
  bool loop = false;        // loops unless its player says otherwise
};

// A sample bank of the sounds, in order (sub-sound i is sounds[i]).
std::vector<u8> WriteSampleBank(const std::vector<BankSound>& sounds);

struct EventLayer {
  u32 bankSound = 0;  // index in the project's bank
  float volume = 1.0f;
};

struct EventDef {
  std::string name;
  std::vector<EventLayer> layers;  // 1 to 8
  float volume = 1.0f;
  float minDistance = 1.0f;
  float maxDistance = 10000.0f;
  bool is3D = false;
  bool loop = false;
  u32 maxPlaybacks = 4;
};

struct EventGroupDef {
  std::string name;
  std::vector<EventDef> events;
};

// Events are numbered in the order of the groups and of their events: the
// first group's events are 0, 1, ..., then the second group's. A bank sound
// that a 3-D event plays is marked 3-D.
struct EventProjectDef {
  std::vector<EventGroupDef> groups;
  std::vector<BankSound> bank;
};

// The project file; empty (with the reason printed) when the definition does
// not make a project the kit accepts.
std::vector<u8> WriteEventProject(const EventProjectDef& project);

}  // namespace discwriter
