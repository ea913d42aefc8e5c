#include "host/gx/pngfile.h"

#include <stb/stb_image.h>
#include <stb/stb_image_write.h>

#include <cstdio>
#include <cstring>

namespace gx {

namespace {

struct PngOutput {
  std::FILE* file;
  bool written;
};

void WriteChunk(void* context, void* data, int size) {
  auto* out = static_cast<PngOutput*>(context);
  if (size > 0 && std::fwrite(data, 1, static_cast<size_t>(size), out->file) != static_cast<size_t>(size))
    out->written = false;
}

}  // namespace

// Written through our own file so that a short write or a failed close (a full
// disc) is a failure, not a truncated picture reported as saved.
bool WritePng(const char* path, const u8* rgba, u32 width, u32 height) {
  PngOutput out{std::fopen(path, "wb"), true};
  if (out.file == nullptr) return false;
  const bool encoded = stbi_write_png_to_func(WriteChunk, &out, static_cast<int>(width), static_cast<int>(height), 4,
                                              rgba, static_cast<int>(width * 4)) != 0;
  const bool flushed = std::fflush(out.file) == 0 && !std::ferror(out.file);
  const bool closed = std::fclose(out.file) == 0;
  return encoded && out.written && flushed && closed;
}

bool ReadPng(const char* path, std::vector<u8>* rgba, u32* width, u32* height) {
  int w = 0, h = 0, channels = 0;
  u8* pixels = stbi_load(path, &w, &h, &channels, 4);
  if (pixels == nullptr) return false;
  rgba->assign(pixels, pixels + static_cast<size_t>(w) * h * 4);
  stbi_image_free(pixels);
  *width = static_cast<u32>(w);
  *height = static_cast<u32>(h);
  return true;
}

}  // namespace gx
