// Small helpers the writers share.
#pragma once

#include <string>

#include "core/crc32.h"
#include "host/types.h"

namespace discwriter {

// Tells the caller why a write failed, when it asked, and returns false.
inline bool Fail(std::string* error, const std::string& why) {
  if (error != nullptr) *error = why;
  return false;
}

// A name's id: the CRC-32 the engine looks the name up by.
inline u32 Id(const std::string& name) { return Halvoran::Crc32(name.c_str()).Value(); }

}  // namespace discwriter
