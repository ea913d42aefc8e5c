// The sample bank: many encoded sounds in one file, played as the sub-sounds
// of one sound. Written by the disc writer (tools/discwriter/eventproject.txt
// describes the file); read by the audio kit. Big-endian, 4-byte aligned.
//
//   SampleBankHeader
//   SampleBankEntry[soundCount]
//   the encoded sounds (Ogg Vorbis or WAV files, each whole)
//
// Entry offsets count from the start of the bank, so a bank can sit inside
// another file (an event project carries one).
#pragma once

#include <cstddef>

#include "host/bigendian.h"
#include "host/types.h"

namespace audiokit {

constexpr u32 kSampleBankMagic = 0x42565342;  // "BVSB"
constexpr u32 kSampleBankVersion = 1;
constexpr u32 kSampleBankMaxSounds = 4096;

// Entry flags.
constexpr u32 kSampleFlag3D = 0x1;    // positioned in 3-D (decoded to mono)
constexpr u32 kSampleFlagLoop = 0x2;  // loops unless the sound's mode says otherwise

struct SampleBankHeader {
  be_u32 magic;
  be_u32 version;
  be_u32 soundCount;
  be_u32 reserved;
};

struct SampleBankEntry {
  be_u32 dataOffset;  // from the start of the bank
  be_u32 dataSize;
  be_u32 flags;
  be_u32 nameId;      // name id of the sound's source name (for messages), 0 when none
};

static_assert(sizeof(SampleBankHeader) == 16 && sizeof(SampleBankEntry) == 16);
static_assert(offsetof(SampleBankEntry, flags) == 8);

// Bytes of the header and the entry table of a bank of count sounds.
constexpr u32 SampleBank_TableSize(u32 count) {
  return static_cast<u32>(sizeof(SampleBankHeader) + sizeof(SampleBankEntry) * count);
}

// Checks a bank whose first tableBytes bytes are at `table` and whose whole
// size is bankSize: the magic and version, a count within the limit, the
// table inside tableBytes and every sound inside the bank. False with the
// reason in why (whySize bytes) when it cannot be used.
bool SampleBank_Validate(const u8* table, u32 tableBytes, u32 bankSize, char* why, std::size_t whySize);

}  // namespace audiokit
