// The movie container of this platform (the files the game names "*.thp"):
// JPEG pictures and 16-bit PCM sound, frame by frame. The format is described
// in tools/discwriter/movie.md beside its writer; the structs here are shared
// by the reader and the writer.
#pragma once

#include <cstddef>
#include <string>

#include "host/bigendian.h"
#include "host/types.h"

namespace host {

constexpr char kMovieMagic[4] = {'B', 'M', 'O', 'V'};
constexpr u32 kMovieVersion = 1;
// Pictures are whole 16 x 16 blocks (so the half-size chroma planes are whole
// 8 x 4 texture tiles), 16 to 1024 texels each way.
constexpr u32 kMovieBlock = 16;
constexpr u32 kMovieMaxSide = 1024;
constexpr u32 kMovieMaxFrames = 1000000;
constexpr u32 kMovieMaxFrameBytes = 8u << 20;  // picture or sound of one frame

struct MovieHeader {
  char magic[4];           // "BMOV"
  be_u32 version;          // 1
  be_u16 width, height;    // texels
  be_u32 frameCount;       // 1 or more
  be_u32 fpsMilli;         // frames per 1000 seconds: 30000 for 30 frames a second
  be_u32 audioRate;        // samples per second; 0: no sound
  be_u16 audioChannels;    // 1 or 2; 0 without sound
  be_u16 reserved;         // 0
  be_u32 indexOffset;      // where the frame index starts
};
static_assert(sizeof(MovieHeader) == 32);

// One per frame, in order. The picture (a baseline JPEG of width x height)
// is followed at once by the sound (audioBytes of big-endian 16-bit samples,
// channels interleaved).
struct MovieFrameEntry {
  be_u32 offset;
  be_u32 pictureBytes;
  be_u32 audioBytes;
};
static_assert(sizeof(MovieFrameEntry) == 12);

// What a valid header and index say.
struct MovieInfo {
  u32 width = 0, height = 0;
  u32 frameCount = 0;
  u32 fpsMilli = 0;
  u32 audioRate = 0, audioChannels = 0;
  u32 indexOffset = 0;
  u32 maxPictureBytes = 0, maxAudioBytes = 0;
  u32 totalAudioSamples = 0;  // per channel
};

// Checks the header in the first `headerBytes` bytes of a file of fileSize
// bytes. False, with why set, for a file that is not such a movie.
bool Movie_ParseHeader(const void* header, size_t headerBytes, u64 fileSize, MovieInfo* info, std::string* why);
// Checks the index (frameCount entries) against the file: every frame lies
// inside the file after the index, within the size limits, with whole sound
// samples. Fills the maxima and the sample count.
bool Movie_ParseIndex(const MovieFrameEntry* index, u64 fileSize, MovieInfo* info, std::string* why);

}  // namespace host
