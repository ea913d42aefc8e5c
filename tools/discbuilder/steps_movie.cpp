// Movies made from numbers: a short title sequence of colour bands sweeping
// across the picture over a soft chord, in the container of the movie writer.
//
//   movie DISC-PATH [seconds=S] [width=W] [height=H]
#include <cmath>
#include <string>

#include "tools/discbuilder/steps.h"
#include "tools/discwriter/eventprojectwriter.h"
#include "tools/discwriter/moviewriter.h"

namespace discbuilder {

namespace {

constexpr float kPi = 3.14159265f;

// Reads the whole of the text as a number from low to high, both included. The out value may be
// written even when the answer is false, so it counts only on true.
bool ReadWhole(const std::string& text, int low, int high, int* out) {
  try {
    std::size_t used = 0;
    *out = std::stoi(text, &used);
    // stoi stops at the first character it cannot use: "30x" gives 30 with used at 2, and the
    // comparison with the length 3 refuses it.
    return used == text.size() && *out >= low && *out <= high;
  } catch (...) {
    // stoi throws when no number is there or when it does not fit an int; both count as text that
    // does not read.
    return false;
  }
}

// Frame i of n: bands of colour drifting across, brightening from black and
// fading back to it.
discwriter::MovieFrameSource Frame(int i, int n, u32 width, u32 height, const std::vector<float>& chord,
                                   u32 samplesPerFrame) {
  discwriter::MovieFrameSource frame;
  frame.rgba.resize(std::size_t{width} * height * 4);
  const float t = static_cast<float>(i) / static_cast<float>(n);
  // Half a sine wave over the movie: 0 at frame 0, 1 at frame 45 of 90. As i stays below n, the
  // last frame is only nearly black, with a level of about 0.035.
  const float level = std::sin(t * kPi);
  for (u32 y = 0; y < height; ++y) {
    for (u32 x = 0; x < width; ++x) {
      const float u = static_cast<float>(x) / width, v = static_cast<float>(y) / height;
      const float wave = 0.5f + 0.5f * std::sin(8 * (u + 0.3f * v) - 6 * t);
      u8* p = &frame.rgba[(std::size_t{y} * width + x) * 4];
      // With wave and v within 0 to 1, the three factors reach at most 0.8, 0.7 and 0.9, so the
      // products stay in the range a u8 can hold.
      p[0] = static_cast<u8>(255 * level * (0.2f + 0.6f * wave));
      p[1] = static_cast<u8>(255 * level * (0.3f + 0.4f * v));
      p[2] = static_cast<u8>(255 * level * (0.5f + 0.4f * (1 - wave)));
      p[3] = 255;
    }
  }
  for (u32 s = 0; s < samplesPerFrame * 2; ++s) {
    // The chord holds two values for each sample time, so with 1066 samples a frame, frame 1
    // starts at 2132.
    const std::size_t at = std::size_t{static_cast<u32>(i)} * samplesPerFrame * 2 + s;
    const float sample = at < chord.size() ? chord[at] * level : 0.0f;
    frame.samples.push_back(static_cast<s16>(std::lround(sample * 32767)));
  }
  return frame;
}

}  // namespace

bool MovieStep(const StepContext& context, SourceFault* fault) {
  int seconds, width, height;
  if (!ReadWhole(context.Option("seconds", "3"), 1, 30, &seconds) ||
      !ReadWhole(context.Option("width", "320"), 16, 640, &width) ||
      !ReadWhole(context.Option("height", "240"), 16, 480, &height) || width % 16 != 0 || height % 16 != 0) {
    *fault = context.LineFault("a movie lasts 1 to 30 seconds, 16 to 640 by 16 to 480 pixels in steps of 16");
    return false;
  }
  discwriter::MovieSettings settings;
  settings.width = static_cast<u32>(width);
  settings.height = static_cast<u32>(height);
  // Thousandths of a frame per second: the 30 in the frame count and in the samples per frame must
  // change along with it.
  settings.fpsMilli = 30000;
  settings.audioRate = 32000;
  settings.audioChannels = 2;
  const int frames = seconds * 30;
  const u32 samplesPerFrame = settings.audioRate / 30;
  // A major chord, each note a tone of the whole movie's length.
  std::vector<float> chord(std::size_t{static_cast<u32>(frames)} * samplesPerFrame * 2, 0.0f);
  for (const float note : {261.6f, 329.6f, 392.0f}) {
    const std::vector<float> tone =
        discwriter::MakeTone(note, static_cast<float>(seconds), static_cast<int>(settings.audioRate), 2, 0.15f);
    for (std::size_t s = 0; s < chord.size() && s < tone.size(); ++s) chord[s] += tone[s];
  }
  std::vector<discwriter::MovieFrameSource> sources;
  // Every picture is held in memory until the movie is written: 90 frames of 320 by 240 at 4 bytes
  // a pixel take about 28 MB.
  for (int i = 0; i < frames; ++i) sources.push_back(Frame(i, frames, settings.width, settings.height, chord, samplesPerFrame));
  std::string why;
  const std::string bytes = discwriter::MovieBytes(settings, sources, &why);
  if (bytes.empty()) {
    *fault = context.LineFault("the movie could not be written: " + why);
    return false;
  }
  return context.WriteOutput(bytes, fault);
}

}  // namespace discbuilder
