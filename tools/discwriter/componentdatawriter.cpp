/*
 * Builds a run of items, each a header followed by its data. The typed methods turn a field name
 * into its CRC-32 id and the value into bytes, and all of them end in Item, which does the padding
 * and appending. A parameter item does not name its component, so the call to Component has to
 * come before those for its fields.
 */
#include "tools/discwriter/componentdatawriter.h"

#include <bit>
#include <cstring>

#include "core/crc32.h"
#include "entity/componentparams.h"
#include "tools/discwriter/bytes.h"

namespace discwriter {

namespace {

constexpr u8 kParameterKind = 1;  // any kind but 0 marks a parameter item

u32 Id(const char* name) { return Halvoran::Crc32(name).Value(); }

}  // namespace

void ComponentDataWriter::Item(u32 name, u8 kind, const std::vector<u8>& data) {
  ComponentHeader header{};
  header.name = name;
  header.kind = kind;
  header.flags = 0;
  // Rounded up to a multiple of 4: 5 bytes take 8, and 8 stay 8. next includes the header and this
  // padding, so it is the distance from this item to the following one.
  const size_t padded = (data.size() + 3) & ~size_t{3};
  header.next = static_cast<u16>(sizeof header + padded);
  // Noted before anything is appended, so that it is the offset of this item's header, which Bytes
  // needs for the last flag.
  mLastItem = mBytes.size();
  const auto* h = reinterpret_cast<const u8*>(&header);
  mBytes.insert(mBytes.end(), h, h + sizeof header);
  mBytes.insert(mBytes.end(), data.begin(), data.end());
  mBytes.resize(mLastItem + sizeof header + padded, 0);
}

void ComponentDataWriter::Component(const char* name, const char* type) { Component(Id(name), Id(type)); }

void ComponentDataWriter::Component(u32 nameId, u32 typeId) {
  std::vector<u8> data;
  AppendBig32(data, typeId);
  Item(nameId, COMPONENTHEADER_KIND_COMPONENT, data);
}

void ComponentDataWriter::Word(const char* field, u32 value) {
  std::vector<u8> data;
  AppendBig32(data, value);
  Item(Id(field), kParameterKind, data);
}

// Keeps the bit pattern and does not convert the number: 1.0f is stored as 0x3F800000.
void ComponentDataWriter::Float(const char* field, float value) { Word(field, std::bit_cast<u32>(value)); }

void ComponentDataWriter::Vector(const char* field, float x, float y, float z) { Floats(field, {x, y, z}); }

void ComponentDataWriter::Floats(const char* field, std::initializer_list<float> values) {
  std::vector<u8> data;
  for (float f : values) AppendBig32(data, std::bit_cast<u32>(f));
  Item(Id(field), kParameterKind, data);
}

void ComponentDataWriter::String(const char* field, const char* text) {
  // The closing zero is part of the data: "abc" fills 4 bytes and needs no padding.
  std::vector<u8> data(text, text + std::strlen(text) + 1);
  Item(Id(field), kParameterKind, data);
}

void ComponentDataWriter::List(const char* field, const std::vector<u32>& words) {
  Table(field, static_cast<u32>(words.size()), 4, words);
}

void ComponentDataWriter::Table(const char* field, u32 count, u32, const std::vector<u32>& words) {
  std::vector<u8> data;
  AppendBig32(data, count);
  for (u32 w : words) AppendBig32(data, w);
  Item(Id(field), kParameterKind, data);
}

void ComponentDataWriter::Raw(u32 name, u8 kind, const void* data, u32 size) {
  const auto* p = static_cast<const u8*>(data);
  Item(name, kind, std::vector<u8>(p, p + size));
}

std::vector<u8> ComponentDataWriter::Bytes() const {
  std::vector<u8> out = mBytes;
  // Flagged in the copy only, so items can still be added after a call without leaving a last flag
  // in the middle of the run.
  if (!out.empty()) reinterpret_cast<ComponentHeader*>(out.data() + mLastItem)->flags = COMPONENTHEADER_FLAG_LAST;
  return out;
}

}  // namespace discwriter
