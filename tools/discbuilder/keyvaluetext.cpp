/*
 * Splits text into trimmed key and value pairs and leaves their meaning to the caller's callback,
 * whose refusal becomes a fault at the current line. Reading stops at the first fault.
 */
#include "tools/discbuilder/keyvaluetext.h"

#include <charconv>
#include <cmath>
#include <sstream>

namespace discbuilder {

namespace {

std::string Trimmed(const std::string& text) {
  const std::size_t first = text.find_first_not_of(" \t\r");
  if (first == std::string::npos) return "";
  return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
}

}  // namespace

bool ReadKeyValueText(const std::string& text, const std::string& fileName,
                      const std::function<bool(const std::string&, const std::string&, int, std::string*)>& pair,
                      SourceFault* fault) {
  std::istringstream lines(text);
  std::string raw;
  int number = 0;
  while (std::getline(lines, raw)) {
    ++number;
    const std::string line = Trimmed(raw);
    if (line.empty() || line.front() == '#') continue;
    // Only the first '=' splits, so "a=b=c" gives the key "a" and the value "b=c". An empty value
    // still reaches the callback.
    const std::size_t eq = line.find('=');
    std::string message;
    if (eq == std::string::npos) {
      message = "a line without '='";
    } else if (Trimmed(line.substr(0, eq)).empty()) {
      message = "a line without a key before '='";
    } else if (pair(Trimmed(line.substr(0, eq)), Trimmed(line.substr(eq + 1)), number, &message)) {
      continue;
    }
    *fault = SourceFault{fileName, number, message};
    return false;
  }
  return true;
}

bool ReadFloat(const std::string& text, float* out) {
  const char* end = text.data() + text.size();
  // "12px" stops before the end and is refused; "inf" and "nan" parse, so isfinite must refuse
  // them.
  const auto [at, error] = std::from_chars(text.data(), end, *out);
  return error == std::errc() && at == end && std::isfinite(*out);
}

}  // namespace discbuilder
