// Writes component parameter data (entity/componentparams.h): the run of
// items that a world instance carries for its components. Each component
// item is followed by the parameter items of that component; the last item of
// the run gets the last flag. The values are written as the instance data
// holds them: angles in degrees, colours as packed words, lists and tables in
// place.
#pragma once

#include <initializer_list>
#include <vector>

#include "host/types.h"

namespace discwriter {

class ComponentDataWriter {
 public:
  // A component item: the component's instance name and its type.
  void Component(const char* name, const char* type);
  void Component(u32 nameId, u32 typeId);

  // Parameter items, by field name.
  void Word(const char* field, u32 value);
  void Float(const char* field, float value);  // also angles, in degrees
  void Vector(const char* field, float x, float y, float z);
  void Floats(const char* field, std::initializer_list<float> values);  // pos and quat, bound boxes
  void String(const char* field, const char* text);
  void List(const char* field, const std::vector<u32>& words);
  // count rows of rowSize bytes, given as big-endian words in row order.
  void Table(const char* field, u32 count, u32 rowSize, const std::vector<u32>& words);
  // Any item: its name id, kind byte and data bytes (padded to 4 bytes).
  void Raw(u32 name, u8 kind, const void* data, u32 size);

  // The run, the last item flagged; empty when nothing was added.
  std::vector<u8> Bytes() const;

 private:
  void Item(u32 name, u8 kind, const std::vector<u8>& data);

  std::vector<u8> mBytes;
  size_t mLastItem = 0;
};

}  // namespace discwriter
