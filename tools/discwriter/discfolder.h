// Writes files into a folder that plays the disc (host/discdir.h).
#pragma once

#include <string>
#include <vector>

#include "host/types.h"

namespace discwriter {

// Writes the file at relativePath ('/' between components) under root, making
// the folders on the way; false with a message when it cannot be written.
bool WriteDiscFile(const std::string& root, const std::string& relativePath, const std::vector<u8>& bytes);
bool WriteDiscFile(const std::string& root, const std::string& relativePath, const std::string& text);

}  // namespace discwriter
