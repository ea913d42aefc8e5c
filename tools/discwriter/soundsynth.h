// Sounds made from numbers alone, for the sample disc and the test fixtures:
// noise bursts and tunes of sine notes (MakeTone in eventprojectwriter.h
// gives plain tones). Samples are interleaved floats from -1 to 1, ready for
// EncodeSound.
#pragma once

#include <vector>

#include "host/types.h"

namespace discwriter {

// White noise of `seconds`, the same on every channel, from a fixed seed (the
// same sound on every run), fading in and out over 5 ms so that it does not click.
std::vector<float> MakeNoise(float seconds, int rate, int channels, float amplitude = 0.3f, u32 seed = 1);

struct TuneNote {
  float frequency;  // Hz; 0 is a rest
  float beats;
};

// The notes one after another at `beatsPerMinute`, each a sine with a short
// attack and a decay to its end.
std::vector<float> MakeTune(const std::vector<TuneNote>& notes, float beatsPerMinute, int rate, int channels,
                            float amplitude = 0.4f);

// A little tune of eight bars in C major: the music of the sample disc and of
// the tests.
std::vector<TuneNote> SampleTune();

}  // namespace discwriter
