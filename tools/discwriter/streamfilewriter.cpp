/*
 * Turns the added items into a keyed-array image through VarArrayWriter, then pads it with zeros
 * to the file's block size. Add copies the bytes, so the caller's buffer may go afterwards.
 */
#include "tools/discwriter/streamfilewriter.h"

#include "core/vararray.h"
#include "stream/streamfiles.h"
#include "tools/discwriter/vararraywriter.h"

namespace discwriter {

void StreamFileWriter::Add(u32 id, const void* data, u32 size) {
  const auto* bytes = static_cast<const u8*>(data);
  mItems.push_back({id, std::vector<u8>(bytes, bytes + size)});
}

std::vector<u8> StreamFileWriter::Bytes() const {
  VarArrayImageLayout layout;
  layout.type = mType;
  layout.alignExp = kAlignExp;
  // About one element per bucket keeps lookups short.
  layout.buckets = Count() > 1 ? Count() / 2 * 2 + 1 : 1;
  VarArrayWriter array(layout);
  for (const Item& item : mItems) array.Add(item.id, item.data);
  std::vector<u8> file = array.Bytes();
  if (file.empty()) return file;
  // Rounds up to the next 128, so 129 becomes 256. The sum is done in 64 bits because a size just
  // under 4 GB would wrap in 32.
  const u64 padded = (u64{file.size()} + 127) & ~u64{127};
  if (padded > 0xFFFFFFFFu) return {};
  file.resize(static_cast<size_t>(padded), 0);
  return file;
}

std::string StreamTypeFileName(const std::string& city, int dataType) {
  const char* pattern = StreamFile_CityPattern(dataType);
  if (pattern == nullptr) return {};
  return city + (pattern + 2) + STREAM_FILE_EXTENSION;  // the pattern is "%s" and the suffix
}

}  // namespace discwriter
