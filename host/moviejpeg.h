// The pictures of the movie container: baseline JPEG in, the three planes the
// movie player hands to the graphics layer out. Planes are in the processor's
// I8 texture layout (8 x 4 tiles of one byte a texel): luminance at full size,
// the two chroma planes (Cb, Cr) at half size each way.
#pragma once

#include <cstddef>
#include <string>

#include "host/types.h"

namespace host {

// Bytes of scratch MovieJpeg_Decode needs for a picture `width` wide.
size_t MovieJpeg_ScratchBytes(u32 width);

// Decodes a picture that must be width x height (multiples of 16). False,
// with why set, for data that does not decode as such a picture; the planes
// may then hold part of it.
bool MovieJpeg_Decode(const u8* data, size_t size, u32 width, u32 height, u8* scratch, u8* y, u8* cb, u8* cr,
                      std::string* why);

// Encodes width x height RGBA8 texels (rows from the top) as a baseline JPEG
// of the given quality (1 to 100), 4:2:0. For the disc writer and tests.
bool MovieJpeg_Encode(const u8* rgba, u32 width, u32 height, int quality, std::string* out);

}  // namespace host
