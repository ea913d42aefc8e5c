/*
 * Collects keyed records in memory and turns them into one contiguous image. Images are made in
 * two passes: the core library first gives the size for the collected items, then writes into a
 * buffer of just that size, and a zero from either pass becomes an empty vector. A dataset nests
 * this: each type's array is imaged on its own, then stored as an element of an outer array keyed
 * by the type.
 */
#include "tools/discwriter/vararraywriter.h"

#include <algorithm>
#include <cstring>

#include "core/dataset.h"
#include "core/sniphash.h"

namespace discwriter {

std::vector<u8> HashCompactImage(u32 buckets, const void* elements, u32 count, u32 elementSize) {
  const u32 size = HashCompact_ImageSize(buckets, count, elementSize);
  if (size == 0) return {};
  std::vector<u8> image(size);
  if (HashCompact_Write(image.data(), size, buckets, elements, count, elementSize) == 0) return {};
  return image;
}

void VarArrayWriter::Add(u32 key, u32 aux, const void* data, u32 size) {
  const auto* bytes = static_cast<const u8*>(data);
  mItems.push_back({key, aux, std::vector<u8>(bytes, bytes + size)});
}

void VarArrayWriter::Add(u32 key, const std::vector<u8>& data) {
  mItems.push_back({key, static_cast<u32>(data.size()), data});
}

std::vector<u8> VarArrayWriter::Bytes() const {
  std::vector<VarArrayImageItem> items;
  items.reserve(mItems.size());
  for (const Item& item : mItems) {
    // The items only point into mItems, which nothing changes before the image is written.
    items.push_back({item.key, item.aux, item.data.data(), static_cast<u32>(item.data.size())});
  }
  const u32 count = static_cast<u32>(items.size());
  const u32 size = VarArray_ImageSize(mLayout, items.data(), count);
  if (size == 0) return {};
  std::vector<u8> image(size);
  if (VarArray_WriteImage(image.data(), size, mLayout, items.data(), count) == 0) return {};
  return image;
}

VarArrayWriter& DatasetWriter::Type(int type) {
  // Finds the entry of the type, or the place where a new one keeps mTypes ascending. An insertion
  // can move the other writers, so a returned reference holds only until the next new type is
  // added.
  auto at = std::lower_bound(mTypes.begin(), mTypes.end(), type,
                             [](const std::pair<int, VarArrayWriter>& entry, int t) { return entry.first < t; });
  if (at == mTypes.end() || at->first != type) {
    VarArrayImageLayout layout;
    layout.type = static_cast<u32>(type);
    layout.alignExp = kAlignExp;
    at = mTypes.insert(at, {type, VarArrayWriter(layout)});
  }
  return at->second;
}

void DatasetWriter::Add(int type, u32 key, const void* data, u32 size) { Type(type).Add(key, size, data, size); }

void DatasetWriter::Add(int type, u32 key, const std::vector<u8>& data) { Type(type).Add(key, data); }

void DatasetWriter::AddType(int type) { Type(type); }

u32 DatasetWriter::Count(int type) const {
  for (const auto& [t, writer] : mTypes) {
    if (t == type) return writer.Count();
  }
  return 0;
}

std::vector<u8> DatasetWriter::Bytes() const {
  VarArrayImageLayout layout;
  layout.magic = DATASET_MAGIC;
  layout.alignExp = kAlignExp;
  VarArrayWriter top(layout);
  for (const auto& [type, array] : mTypes) top.Add(static_cast<u32>(type), array.Bytes());
  return top.Bytes();
}

}  // namespace discwriter
