// Writes binary descriptor files (core/descfile.h): the magic word, then one
// header and one big-endian record image per record.
#pragma once

#include <string>
#include <vector>

#include "host/types.h"

namespace discwriter {

class DescFileWriter {
 public:
  DescFileWriter();

  // One record: data is the record's big-endian image (the owning type's
  // record struct, built with the be_ field types).
  void Add(u32 nameId, u32 typeId, u32 group, const void* data, u32 size);
  // The same by names: the name id and the type id are the folded CRC-32s of
  // the record's name and of the type's name.
  void Add(const char* name, const char* typeName, u32 group, const void* data, u32 size);
  template <class Record>
  void Add(const char* name, const char* typeName, u32 group, const Record& record) {
    Add(name, typeName, group, &record, static_cast<u32>(sizeof record));
  }

  // Every record the descriptor manager holds (for example, read from text
  // files), each under the given group. Returns how many were added.
  int AddLoadedRecords(u32 group);

  const std::vector<u8>& Bytes() const { return mBytes; }
  // Writes the file; false (with a message) when it cannot be written.
  bool WriteTo(const std::string& path) const;

 private:
  std::vector<u8> mBytes;
};

// Writes bytes to a file; false with a message on failure. Shared by the writers.
bool WriteFileBytes(const std::string& path, const std::vector<u8>& bytes);

}  // namespace discwriter
