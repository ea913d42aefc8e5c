/*
 * Builds a descriptor file in memory as one growing byte vector and saves it in a single write.
 * The constructor lays down the magic word, and later additions append behind it, so records stand
 * in the order of the calls. The overload by names and the copy of loaded records both go through
 * the overload by ids, which alone knows the record layout.
 */
#include "tools/discwriter/descwriter.h"

#include <cstdio>
#include <cstring>

#include "core/crc32.h"
#include "core/descfile.h"
#include "core/descmgr.h"

namespace discwriter {

DescFileWriter::DescFileWriter() {
  be_u32 magic = DATAFILE_BINARY_MAGIC;
  mBytes.resize(sizeof magic);
  std::memcpy(mBytes.data(), &magic, sizeof magic);
}

void DescFileWriter::Add(u32 nameId, u32 typeId, u32 group, const void* data, u32 size) {
  DescFileRecordHeader header;
  header.nameId = nameId;
  header.typeId = typeId;
  header.group = group;
  header.ownsData = 1;
  header.reserved = 0;
  header.unused = 0;
  header.dataSize = size;
  // Taken before the resize: the header goes at the old end and the data right behind it, with no
  // padding between records.
  const size_t at = mBytes.size();
  mBytes.resize(at + sizeof header + size);
  std::memcpy(mBytes.data() + at, &header, sizeof header);
  // memcpy does not allow a null pointer even for zero bytes, so a record without data skips it.
  if (size > 0) std::memcpy(mBytes.data() + at + sizeof header, data, size);
}

void DescFileWriter::Add(const char* name, const char* typeName, u32 group, const void* data, u32 size) {
  Add(Halvoran::Crc32(name).Value(), Halvoran::Crc32(typeName).Value(), group, data, size);
}

int DescFileWriter::AddLoadedRecords(u32 group) {
  struct Walk {
    DescFileWriter* writer;
    u32 group;
    int added;
  } walk{this, group, 0};
  DescMgr::CallRecords(
      [](const DescMgr::Record* record, void* user) {
        auto* w = static_cast<Walk*>(user);
        const int size = DescMgr::TypeSize(record->typeId);
        // Records whose type has no positive size are left out and not counted.
        if (size <= 0) return;
        w->writer->Add(record->nameId, record->typeId, w->group, record->data.get(), static_cast<u32>(size));
        ++w->added;
      },
      &walk);
  return walk.added;
}

bool DescFileWriter::WriteTo(const std::string& path) const { return WriteFileBytes(path, mBytes); }

bool WriteFileBytes(const std::string& path, const std::vector<u8>& bytes) {
  FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) {
    std::fprintf(stderr, "discwriter: cannot create %s\n", path.c_str());
    return false;
  }
  const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  // fclose flushes buffered bytes, so a full disk may show only here; it runs even after a short
  // write.
  const bool closed = std::fclose(file) == 0;
  if (!written || !closed) std::fprintf(stderr, "discwriter: cannot write %s\n", path.c_str());
  return written && closed;
}

}  // namespace discwriter
