// String files, one per language, in three forms:
// 1. binary: DATAFILE_BINARY_MAGIC, then records to the end of the file, each
//    this header followed by byteCount bytes: the text with its terminator;
// 2. UTF-16 text: the little-endian byte-order mark FF FE, then 16-bit
//    little-endian characters;
// 3. 8-bit text: anything else.
// Text files alternate a key line and its text line; while a key is awaited,
// empty lines and lines beginning with "#" are passed over.
//
// Records are not aligned in the file: readers copy each header out before
// using it. The disc writer writes the same struct.
#pragma once

#include "core/datafile.h"
#include "host/bigendian.h"

struct StringFileRecordHeader {
  be_u32 keyId;      // folded CRC-32 of the key
  be_u32 byteCount;  // bytes of text that follow, terminator included
};

static_assert(sizeof(StringFileRecordHeader) == 8);

constexpr u8 STRINGFILE_UTF16_BOM[2] = {0xFF, 0xFE};
