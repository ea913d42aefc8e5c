// Writes stream type files (stream/vararraycd.h reads their index): a
// keyed-array image whose elements are {id, size in bytes, offset from the
// data area}, with the data area and every element at a multiple of 128
// bytes from the file's start, and the file padded to a multiple of 128, so
// that each element's read of its size rounded up to 128 stays inside the
// file. Header word 7 holds the bytes of the header and key table.
#pragma once

#include <string>
#include <vector>

#include "host/types.h"

namespace discwriter {

class StreamFileWriter {
 public:
  static constexpr u32 kAlignExp = 7;

  // type: the data type (stream/streamfiles.h), kept in the header.
  explicit StreamFileWriter(u32 type = 0) : mType(type) {}

  void Add(u32 id, const void* data, u32 size);
  void Add(u32 id, const std::vector<u8>& data) { Add(id, data.data(), static_cast<u32>(data.size())); }

  u32 Count() const { return static_cast<u32>(mItems.size()); }
  // The file; empty when it does not fit in 32 bits.
  std::vector<u8> Bytes() const;

 private:
  struct Item {
    u32 id;
    std::vector<u8> data;
  };
  u32 mType;
  std::vector<Item> mItems;
};

// The disc path of a city's stream file of a data type: city + "_r" ... +
// ".wii" (city is the city's path, "cities/harbour/harbour"); empty for a type
// no city file holds.
std::string StreamTypeFileName(const std::string& city, int dataType);

}  // namespace discwriter
