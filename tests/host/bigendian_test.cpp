/*
 * Copies a 16-byte record to and from raw bytes and checks that its fields keep the most
 * significant byte first, whatever the host's own order. Reading, writing and the arena reference
 * are tried in turn. ReadBig serves as a second reader for what the fields wrote.
 */
#include "host/bigendian.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// An image record as a disc file stores it.
struct Record {
  be_u32 magic;
  be_u16 count;
  be_s16 delta;
  be_f32 scale;
  be_ref<int> target;
};
// The fields add up to 4 + 2 + 2 + 4 + 4 bytes, so there is no padding and a plain memcpy fits the
// image.
static_assert(sizeof(Record) == 16);

TEST(BigEndian, FieldsReadTheImageBytesMostSignificantFirst) {
  const u8 image[16] = {0x76, 0x61, 0x70, 0x73, 0x01, 0x02, 0xFF, 0xFE,
                        0x3F, 0x80, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00};
  Record r;
  std::memcpy(&r, image, sizeof r);
  EXPECT_EQ(r.magic.get(), 0x76617073u);  // "vaps"
  EXPECT_EQ(r.count.get(), 0x0102u);
  // FF FE is 0xFFFE, which is -2 as a signed 16-bit number.
  EXPECT_EQ(r.delta.get(), -2);
  EXPECT_EQ(r.scale.get(), 1.0f);
  // A stored offset of zero reads as null.
  EXPECT_FALSE(r.target);
}

TEST(BigEndian, WritingProducesTheSameBytesAReaderExpects) {
  Record r{};
  r.magic = 0x1BADBABE;
  r.scale = -2.5f;
  u8 bytes[16];
  std::memcpy(bytes, &r, sizeof r);
  EXPECT_EQ(bytes[0], 0x1B);
  EXPECT_EQ(bytes[3], 0xBE);
  EXPECT_EQ(host::ReadBig<f32>(bytes + 8), -2.5f);
  EXPECT_EQ(host::ReadBig<u32>(bytes), 0x1BADBABEu);
}

TEST(BigEndian, RefHoldsABigEndianArenaOffset) {
  // The target comes from the arena because the field stores an offset into it, not a host
  // pointer.
  auto* target = static_cast<int*>(OSAllocFromMEM2ArenaLo(sizeof(int), 4));
  Record r{};
  r.target.set(target);
  EXPECT_EQ(r.target.get(), target);
  u8 bytes[16];
  std::memcpy(bytes, &r, sizeof r);
  EXPECT_EQ(host::ReadBig<u32>(bytes + 12), host::Arena_ToOffset(target));
}

}  // namespace
