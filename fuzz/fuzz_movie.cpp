// The movie container as the player reads it: the header, the frame index
// against the file's size, then the pictures of the first frames decoded
// into planes of the player's layout.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "host/moviefile.h"
#include "host/moviejpeg.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  host::MovieInfo info;
  std::string why;
  if (!host::Movie_ParseHeader(data, size, size, &info, &why)) return 0;
  std::vector<host::MovieFrameEntry> index(info.frameCount);
  std::memcpy(index.data(), data + info.indexOffset, index.size() * sizeof(host::MovieFrameEntry));
  if (!host::Movie_ParseIndex(index.data(), size, &info, &why)) return 0;
  // Every frame the index accepted lies inside the input.
  for (const host::MovieFrameEntry& e : index) {
    if (static_cast<uint64_t>(e.offset) + e.pictureBytes + e.audioBytes > size) __builtin_trap();
  }
  std::vector<uint8_t> scratch(host::MovieJpeg_ScratchBytes(info.width));
  std::vector<uint8_t> y(info.width * info.height), cb(y.size() / 4), cr(y.size() / 4);
  for (uint32_t i = 0; i < info.frameCount && i < 4; ++i) {
    host::MovieJpeg_Decode(data + index[i].offset, index[i].pictureBytes, info.width, info.height, scratch.data(),
                           y.data(), cb.data(), cr.data(), &why);
  }
  return 0;
}
