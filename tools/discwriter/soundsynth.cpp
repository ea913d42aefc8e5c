/*
 * Generates interleaved float samples by arithmetic alone, with no state kept between calls.
 * MakeNoise shapes one burst with a fade at both ends; MakeTune renders a list of notes one by
 * one, and SampleTune supplies such a list. Both generators compute one value per frame and repeat
 * it on every channel.
 */
#include "tools/discwriter/soundsynth.h"

#include <cmath>

namespace discwriter {

namespace {

constexpr double kTwoPi = 6.283185307179586;
constexpr float kEdgeSeconds = 0.005f;

// Note frequencies of the octave from middle C.
constexpr float C4 = 261.63f, D4 = 293.66f, E4 = 329.63f, F4 = 349.23f, G4 = 392.00f, A4 = 440.00f, B4 = 493.88f,
                C5 = 523.25f;

}  // namespace

std::vector<float> MakeNoise(float seconds, int rate, int channels, float amplitude, u32 seed) {
  const size_t frames = static_cast<size_t>(seconds * static_cast<float>(rate));
  const size_t edge = static_cast<size_t>(kEdgeSeconds * static_cast<float>(rate));
  std::vector<float> samples(frames * static_cast<size_t>(channels));
  // Shifts and xors of zero give zero, so a zero seed would never leave that state; 1 takes its
  // place.
  u32 state = seed != 0 ? seed : 1;
  for (size_t f = 0; f < frames; ++f) {
    // xorshift32: the same noise for the same seed on every machine.
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    float value = amplitude * (static_cast<float>(state) / 2147483648.0f - 1.0f);
    const size_t fromEnd = frames - 1 - f;
    // The nearer end sets the gain, which also suits bursts shorter than two fades. With an edge
    // of 240 frames, frame 60 is scaled by 0.25 and the first and last frames are silent. A rate
    // too low for one whole edge frame skips the fade and the division by zero.
    if (edge > 0 && (f < edge || fromEnd < edge))
      value *= static_cast<float>(f < fromEnd ? f : fromEnd) / static_cast<float>(edge);
    for (int c = 0; c < channels; ++c) samples[f * static_cast<size_t>(channels) + static_cast<size_t>(c)] = value;
  }
  return samples;
}

std::vector<float> MakeTune(const std::vector<TuneNote>& notes, float beatsPerMinute, int rate, int channels,
                            float amplitude) {
  const float secondsPerBeat = 60.0f / beatsPerMinute;
  std::vector<float> samples;
  for (const TuneNote& note : notes) {
    // At 120 beats per minute and 48000 Hz, a one-beat note takes 24000 frames. Fractions are
    // dropped note by note.
    const size_t frames = static_cast<size_t>(note.beats * secondsPerBeat * static_cast<float>(rate));
    const size_t attack = static_cast<size_t>(kEdgeSeconds * static_cast<float>(rate));
    for (size_t f = 0; f < frames; ++f) {
      float value = 0.0f;
      // A rest still writes its zero frames, which keeps the following notes in time.
      if (note.frequency > 0.0f) {
        // A quick rise, then a linear decay to silence at the note's end.
        const float envelope = f < attack ? static_cast<float>(f) / static_cast<float>(attack)
                                          : 1.0f - static_cast<float>(f) / static_cast<float>(frames);
        value = amplitude * envelope *
                static_cast<float>(std::sin(kTwoPi * note.frequency * static_cast<double>(f) / rate));
      }
      for (int c = 0; c < channels; ++c) samples.push_back(value);
    }
  }
  return samples;
}

std::vector<TuneNote> SampleTune() {
  return {{C4, 1}, {E4, 1}, {G4, 1}, {C5, 1},  {B4, 1}, {G4, 1}, {A4, 2},  {F4, 1}, {A4, 1}, {C5, 1},
          {A4, 1}, {G4, 2}, {0, 1},  {G4, 1},  {E4, 1}, {C4, 1}, {D4, 1},  {F4, 1}, {E4, 1}, {D4, 1},
          {C4, 2}, {E4, 1}, {D4, 1}, {C4, 4}};
}

}  // namespace discwriter
