/*
 * Copies a path into the caller's buffer, normalising case and slashes unless IsOtherDevice finds
 * a device prefix; the length check comes before either copy.
 */
#include "core/filedev.h"

#include <cstring>

namespace {

bool IsOtherDevice(const char* in) {
  if (std::strncmp(in, "host0:", 6) == 0) return true;
  const char c = in[0];
  return ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) && in[1] == ':';
}

}  // namespace

bool FileDev_Remap(const char* in, char* out, u32 outSize) {
  if (outSize == 0) return false;
  out[0] = '\0';
  if (in == nullptr) return false;
  const size_t length = std::strlen(in);
  if (length >= outSize) return false;
  if (IsOtherDevice(in)) {
    std::memcpy(out, in, length + 1);
    return true;
  }
  // The loop runs through i == length, so the terminator is copied too.
  for (size_t i = 0; i <= length; ++i) {
    char c = in[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c == '\\') c = '/';
    out[i] = c;
  }
  return true;
}
