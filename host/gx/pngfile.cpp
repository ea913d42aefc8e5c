#include "host/gx/pngfile.h"

#include <stb/stb_image.h>
#include <stb/stb_image_write.h>

#include <cstring>

namespace gx {

bool WritePng(const char* path, const u8* rgba, u32 width, u32 height) {
  return stbi_write_png(path, static_cast<int>(width), static_cast<int>(height), 4, rgba,
                        static_cast<int>(width * 4)) != 0;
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
