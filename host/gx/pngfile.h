// PNG files of RGBA8 pictures (rows from the top), for screenshots and the
// golden images of the tests.
#pragma once

#include <vector>

#include "host/types.h"

namespace gx {

bool WritePng(const char* path, const u8* rgba, u32 width, u32 height);
// False when the file is missing or not a PNG; the picture comes back as RGBA8.
bool ReadPng(const char* path, std::vector<u8>* rgba, u32* width, u32* height);

}  // namespace gx
