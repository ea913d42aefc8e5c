// Writes instance records (stream/rominstance.h) as datasets and the stream
// files hold them: the 108-byte header, then the entry stream. Only what the
// entity framework reads is offered: the components entry and the children
// entry.
#pragma once

#include <vector>

#include "host/types.h"

namespace discwriter {

class RomInstanceWriter {
 public:
  RomInstanceWriter(u32 id, u32 archetype);

  void Position(float x, float y, float z);
  void Rotation(float x, float y, float z, float w);
  // The components entry: a run written by ComponentDataWriter.
  void Components(const std::vector<u8>& run);
  // The children entry: the child instance ids.
  void Children(const std::vector<u32>& ids);
  // Any entry of the stream (its data padded to whole words).
  void Entry(u32 type, const std::vector<u8>& data);

  std::vector<u8> Bytes() const;

 private:
  u32 mId;
  u32 mArchetype;
  float mPosition[3] = {};
  float mRotation[4] = {0, 0, 0, 1};
  std::vector<u8> mEntries;
};

}  // namespace discwriter
