// Binary data files: a descriptor, archetype, string or precompiled script
// file whose first big-endian word is 0x1BADBABE holds binary records; any
// other first word means the text form. Each reader decides this on the loaded
// buffer; the record formats belong to the readers.
#pragma once

#include "host/bigendian.h"
#include "host/types.h"

constexpr u32 DATAFILE_BINARY_MAGIC = 0x1BADBABE;

inline bool DataFile_IsBinary(const void* data, u32 size) {
  return data != nullptr && size >= 4 && host::ReadBig<u32>(data) == DATAFILE_BINARY_MAGIC;
}
