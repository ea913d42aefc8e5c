// The name id of a string: the CRC-32 that records, messages and scripts
// carry in place of a name.
#pragma once

#include "core/crc32.h"
#include "host/types.h"

namespace nameid {

inline u32 Id(const char* name) { return Halvoran::Crc32(name).Value(); }

}  // namespace nameid
