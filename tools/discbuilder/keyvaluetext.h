// Source files of "key = value" lines, as the disc's settings and string
// sources are written: one pair a line, '#' at a line's start for a comment,
// blank lines skipped; spaces around the key and the value are dropped.
#pragma once

#include <functional>
#include <string>

#include "tools/discbuilder/manifest.h"

namespace discbuilder {

// Calls pair(key, value, line) for each pair in order; false with *fault at
// the first line without '=' or with an empty key, or when pair refuses (it
// then sets the fault's message).
bool ReadKeyValueText(const std::string& text, const std::string& fileName,
                      const std::function<bool(const std::string&, const std::string&, int, std::string*)>& pair,
                      SourceFault* fault);

// A number that is the whole text and finite ("12", "0.5"); false otherwise.
bool ReadFloat(const std::string& text, float* out);

}  // namespace discbuilder
