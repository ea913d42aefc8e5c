/*
 * Builds a movie in memory as a header, an index with one entry per frame, and then the frames'
 * encoded pictures and sound. The index and the body grow together in one pass, since an entry
 * needs the encoded size of its frame. The finished bytes go through the host's own parsing before
 * they are returned, and every failure returns an empty string.
 */
#include "tools/discwriter/moviewriter.h"

#include <cstring>

#include "host/moviefile.h"
#include "host/moviejpeg.h"

namespace discwriter {

std::string MovieBytes(const MovieSettings& settings, const std::vector<MovieFrameSource>& frames, std::string* why) {
  host::MovieHeader header{};
  std::memcpy(header.magic, host::kMovieMagic, sizeof header.magic);
  header.version = host::kMovieVersion;
  header.width = static_cast<u16>(settings.width);
  header.height = static_cast<u16>(settings.height);
  header.frameCount = static_cast<u32>(frames.size());
  header.fpsMilli = settings.fpsMilli;
  header.audioRate = settings.audioRate;
  header.audioChannels = static_cast<u16>(settings.audioChannels);
  header.reserved = 0;
  header.indexOffset = sizeof header;

  std::vector<host::MovieFrameEntry> index(frames.size());
  std::string body;
  // Frame data starts behind the whole index, whose size is known before any frame is encoded.
  // Offsets count from the start of the movie.
  u32 offset = static_cast<u32>(sizeof header + index.size() * sizeof(host::MovieFrameEntry));
  for (size_t i = 0; i < frames.size(); ++i) {
    const MovieFrameSource& f = frames[i];
    // Widening the first factor makes the product run in size_t, not in 32 bits.
    if (f.rgba.size() != static_cast<size_t>(settings.width) * settings.height * 4) {
      *why = "frame " + std::to_string(i) + " is not width x height RGBA texels";
      return {};
    }
    std::string picture;
    if (!host::MovieJpeg_Encode(f.rgba.data(), settings.width, settings.height, settings.quality, &picture)) {
      *why = "frame " + std::to_string(i) + " does not encode";
      return {};
    }
    std::string sound(f.samples.size() * 2, '\0');
    for (size_t s = 0; s < f.samples.size(); ++s) {
      // Sound is stored high byte first. Going through u16 keeps the bit pattern of negative
      // samples, so -2 becomes FF FE.
      const u16 v = static_cast<u16>(f.samples[s]);
      sound[2 * s] = static_cast<char>(v >> 8);
      sound[2 * s + 1] = static_cast<char>(v & 0xFF);
    }
    // One offset serves both parts: the sound begins pictureBytes after it.
    index[i].offset = offset;
    index[i].pictureBytes = static_cast<u32>(picture.size());
    index[i].audioBytes = static_cast<u32>(sound.size());
    body += picture;
    body += sound;
    offset += static_cast<u32>(picture.size() + sound.size());
  }

  std::string out(reinterpret_cast<const char*>(&header), sizeof header);
  out.append(reinterpret_cast<const char*>(index.data()), index.size() * sizeof(host::MovieFrameEntry));
  out += body;
  // Checked as the player checks it, so a writer's mistake shows here.
  host::MovieInfo info;
  if (!host::Movie_ParseHeader(out.data(), out.size(), out.size(), &info, why) ||
      !host::Movie_ParseIndex(index.data(), out.size(), &info, why))
    return {};
  return out;
}

}  // namespace discwriter
