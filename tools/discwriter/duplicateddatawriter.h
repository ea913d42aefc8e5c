// Writes a city's duplicated-data file (stream/duplic_file.h reads it): for
// each move (cell entered, cell left) a pair table of six images, one per
// data type of the file, and the data of the move laid out in one run before
// its table; then the directory on a sector boundary and the trailer in the
// last sector. The data of a move is copied for each move that names it, as
// a move's data must be read in one run.
#pragma once

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "host/types.h"

namespace discwriter {

class DuplicatedDataWriter {
 public:
  // A move with its (possibly empty) table.
  void AddPair(u32 cell, u32 previousCell);
  // One element of a move's table: the data of id for the file's data type
  // (CDuplDataFile::DataType_t, 0 cell ... 5 mesh).
  void Add(u32 cell, u32 previousCell, int dataType, u32 id, const void* data, u32 size);
  void Add(u32 cell, u32 previousCell, int dataType, u32 id, const std::vector<u8>& data) {
    Add(cell, previousCell, dataType, id, data.data(), static_cast<u32>(data.size()));
  }

  // The file; empty when it does not fit in 32 bits.
  std::vector<u8> Bytes() const;

 private:
  struct Item {
    int dataType;
    u32 id;
    std::vector<u8> data;
  };
  // By cell, then by previous cell, in ascending order.
  std::map<u32, std::map<u32, std::vector<Item>>> mPairs;
};

// The disc path of a city's duplicated-data file: city + "_s.wii".
std::string DuplicatedDataFileName(const std::string& city);

}  // namespace discwriter
