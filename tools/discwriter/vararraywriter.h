// Writes keyed-array images (core/vararray.h) and the hash images inside them
// (core/sniphash.h), and datasets: a "vaps" keyed array of one keyed array
// per asset type (core/dataset.h).
#pragma once

#include <utility>
#include <vector>

#include "core/vararray.h"
#include "host/types.h"

namespace discwriter {

// A HashCompact image of count elements of elementSize bytes, each starting
// with its big-endian key; empty when it does not fit in 32 bits.
std::vector<u8> HashCompactImage(u32 buckets, const void* elements, u32 count, u32 elementSize);

class VarArrayWriter {
 public:
  explicit VarArrayWriter(const VarArrayImageLayout& layout = {}) : mLayout(layout) {}

  // One element: its key, its aux word and its data. With one bucket (the
  // default) elements keep the order they were added in.
  void Add(u32 key, u32 aux, const void* data, u32 size);
  // The aux word is the data's size.
  void Add(u32 key, const std::vector<u8>& data);
  template <class Record>
  void Add(u32 key, const Record& record) {
    Add(key, static_cast<u32>(sizeof record), &record, static_cast<u32>(sizeof record));
  }

  u32 Count() const { return static_cast<u32>(mItems.size()); }
  // The image; empty when it does not fit in 32 bits.
  std::vector<u8> Bytes() const;

 private:
  struct Item {
    u32 key;
    u32 aux;
    std::vector<u8> data;
  };
  VarArrayImageLayout mLayout;
  std::vector<Item> mItems;
};

// A dataset image. Records of a type keep the order they were added in (the
// index order the fix-ups walk); types are written in ascending order. Records
// start at multiples of 32 bytes.
class DatasetWriter {
 public:
  static constexpr u32 kAlignExp = 5;

  void Add(int type, u32 key, const void* data, u32 size);
  void Add(int type, u32 key, const std::vector<u8>& data);
  template <class Record>
  void Add(int type, u32 key, const Record& record) {
    Add(type, key, &record, static_cast<u32>(sizeof record));
  }
  // An array of the type even when no record is added (the drop mark, type 15).
  void AddType(int type);
  // Records of the type added so far: the index the next one gets.
  u32 Count(int type) const;

  std::vector<u8> Bytes() const;

 private:
  std::vector<std::pair<int, VarArrayWriter>> mTypes;  // ascending by type
  VarArrayWriter& Type(int type);
};

}  // namespace discwriter
