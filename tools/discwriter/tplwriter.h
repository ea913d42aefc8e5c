// Writes texture files of the console's texture library (host/tpl.h): a
// header, the image table and each image's header and data, big-endian. The
// images are RGBA8 pictures encoded as RGB5A3 (the banner's and icons'
// format), no palettes.
#pragma once

#include <string>
#include <vector>

#include "tools/discwriter/texromwriter.h"

namespace discwriter {

// The file, or empty with *error (when given) when a picture is not whole
// 4 x 4 tiles or larger than 1024.
std::vector<u8> TplBytes(const std::vector<Image>& images, std::string* error = nullptr);

}  // namespace discwriter
