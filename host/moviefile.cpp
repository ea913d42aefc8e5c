/*
 * Validates a movie file in two steps. Movie_ParseHeader checks the fixed header and fills a fresh
 * MovieInfo; Movie_ParseIndex then checks the frame entries and adds the maxima and the sample
 * count. The header has to come first, since the index pass takes the frame count, channels and
 * index offset from that MovieInfo.
 */
#include "host/moviefile.h"

#include <cstring>

namespace host {

namespace {

// Returns false so that a check can set the reason and leave in one statement; why may be null.
bool Fail(std::string* why, const std::string& text) {
  if (why != nullptr) *why = text;
  return false;
}

}  // namespace

bool Movie_ParseHeader(const void* data, size_t headerBytes, u64 fileSize, MovieInfo* info, std::string* why) {
  if (headerBytes < sizeof(MovieHeader) || fileSize < sizeof(MovieHeader)) return Fail(why, "shorter than its header");
  MovieHeader h;
  std::memcpy(&h, data, sizeof h);
  if (std::memcmp(h.magic, kMovieMagic, sizeof kMovieMagic) != 0) return Fail(why, "not a movie (wrong magic)");
  if (h.version != kMovieVersion) return Fail(why, "movie version " + std::to_string(h.version.get()) + " unknown");
  const u32 w = h.width, ht = h.height;
  // 640x480 passes; 640x360 does not, as 360 is 22 blocks and 8 texels.
  if (w == 0 || ht == 0 || w % kMovieBlock || ht % kMovieBlock || w > kMovieMaxSide || ht > kMovieMaxSide)
    return Fail(why, "picture size " + std::to_string(w) + "x" + std::to_string(ht) + " not allowed");
  if (h.frameCount == 0 || h.frameCount > kMovieMaxFrames) return Fail(why, "frame count out of range");
  if (h.fpsMilli < 1000 || h.fpsMilli > 120000) return Fail(why, "frame rate out of range");
  const bool sound = h.audioRate != 0;
  if (sound && (h.audioRate < 4000 || h.audioRate > 96000 || h.audioChannels < 1 || h.audioChannels > 2))
    return Fail(why, "sound format not allowed");
  // Makes zero channels mean no sound, which Movie_ParseIndex relies on for its sample size.
  if (!sound && h.audioChannels != 0) return Fail(why, "sound channels without a sample rate");
  // Summed in 64 bits, as a 32-bit sum could wrap and pass; 300 frames from offset 32 end at 32 +
  // 300 * 12 = 3632.
  const u64 indexEnd = static_cast<u64>(h.indexOffset) + static_cast<u64>(h.frameCount) * sizeof(MovieFrameEntry);
  if (h.indexOffset < sizeof(MovieHeader) || indexEnd > fileSize) return Fail(why, "frame index outside the file");
  *info = MovieInfo{};
  info->width = w;
  info->height = ht;
  info->frameCount = h.frameCount;
  info->fpsMilli = h.fpsMilli;
  info->audioRate = h.audioRate;
  info->audioChannels = h.audioChannels;
  info->indexOffset = h.indexOffset;
  return true;
}

bool Movie_ParseIndex(const MovieFrameEntry* index, u64 fileSize, MovieInfo* info, std::string* why) {
  const u64 indexEnd = static_cast<u64>(info->indexOffset) + static_cast<u64>(info->frameCount) * sizeof(MovieFrameEntry);
  // 4 for stereo, 2 for mono, 0 without sound, when the divisions below are skipped.
  const u32 sampleBytes = 2 * info->audioChannels;
  u64 samples = 0;
  for (u32 i = 0; i < info->frameCount; ++i) {
    const MovieFrameEntry& e = index[i];
    const std::string frame = "frame " + std::to_string(i) + ": ";
    if (e.pictureBytes == 0 || e.pictureBytes > kMovieMaxFrameBytes || e.audioBytes > kMovieMaxFrameBytes)
      return Fail(why, frame + "size out of range");
    const u64 end = static_cast<u64>(e.offset) + e.pictureBytes + e.audioBytes;
    if (e.offset < indexEnd || end > fileSize) return Fail(why, frame + "outside the file (truncated?)");
    if (sampleBytes == 0 ? e.audioBytes != 0 : e.audioBytes % sampleBytes != 0)
      return Fail(why, frame + "sound is not whole samples");
    // The maxima are only raised here, so they must start at zero, as Movie_ParseHeader leaves
    // them.
    if (e.pictureBytes > info->maxPictureBytes) info->maxPictureBytes = e.pictureBytes;
    if (e.audioBytes > info->maxAudioBytes) info->maxAudioBytes = e.audioBytes;
    if (sampleBytes != 0) samples += e.audioBytes / sampleBytes;
  }
  // Held at the largest u32 rather than wrapped round to a small count.
  info->totalAudioSamples = samples > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<u32>(samples);
  return true;
}

}  // namespace host
