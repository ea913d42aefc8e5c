// The binary descriptor file (big-endian, no padding): the magic word
// DATAFILE_BINARY_MAGIC, then records to the end of the file, each this header
// followed by dataSize bytes of record data. The record data is the record's
// big-endian image, exactly as a text record is built in memory.
//
// Records are not aligned in the file: readers copy each header out before
// using it. The disc writer writes the same struct.
#pragma once

#include <cstddef>

#include "core/datafile.h"
#include "host/bigendian.h"

struct DescFileRecordHeader {
  be_u32 nameId;    // folded CRC-32 of the record's name
  be_u32 typeId;    // the registered type's id
  be_u32 group;     // load group, flushed with DescMgr::Flush
  be_u16 ownsData;  // 1 (the loader always owns the copy it makes)
  be_u16 reserved;  // 0
  be_u32 unused;    // the data address in memory; 0 in files
  be_u32 dataSize;  // bytes of record data that follow
};

static_assert(sizeof(DescFileRecordHeader) == 24);
static_assert(offsetof(DescFileRecordHeader, group) == 8 && offsetof(DescFileRecordHeader, ownsData) == 12 &&
              offsetof(DescFileRecordHeader, unused) == 16 && offsetof(DescFileRecordHeader, dataSize) == 20);
