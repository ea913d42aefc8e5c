// Writes movies in the container of host/moviefile.h (movie.md beside this
// file describes it).
#pragma once

#include <string>
#include <vector>

#include "host/types.h"

namespace discwriter {

struct MovieFrameSource {
  std::vector<u8> rgba;     // width x height RGBA8 texels, rows from the top
  std::vector<s16> samples; // this frame's sound, channels interleaved
};

struct MovieSettings {
  u32 width = 0, height = 0;  // multiples of 16
  u32 fpsMilli = 30000;       // frames per 1000 seconds
  u32 audioRate = 0;          // 0: no sound
  u32 audioChannels = 0;
  int quality = 90;           // JPEG quality
};

// The bytes of the movie; empty, with why set, when the settings or a frame
// do not fit the format.
std::string MovieBytes(const MovieSettings& settings, const std::vector<MovieFrameSource>& frames, std::string* why);

}  // namespace discwriter
