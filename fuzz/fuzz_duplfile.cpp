// A city's duplicated-data file, as its file object reads it: the directory
// size from the trailer in the last sector, checked against the file; the
// directory read into a heap block and prepared; then the table of every move
// it names, read and split into its six images, and every element of each
// looked up, each answer inside the file.
#include <cstdint>
#include <cstring>

#include "core/sniphash.h"
#include "core/snipheap.h"
#include "host/bigendian.h"
#include "stream/duplic_file.h"

namespace {

constexpr u32 kSector = CDuplDataFile::kSectorBytes;

u64 RoundSector(u64 value) { return (value + kSector - 1) / kSector * kSector; }

// size bytes at position of the file in a heap block of exactly that size;
// zeros past the file's end (a read of whole sectors may pass it).
void* Read(const uint8_t* data, size_t fileLength, u64 position, u32 size) {
  void* block = _Mem_AllocAlign(size, ALIGN_64);
  if (block == nullptr) return nullptr;
  std::memset(block, 0, size);
  if (position < fileLength) {
    const u64 available = fileLength - position;
    std::memcpy(block, data + position, available < size ? static_cast<size_t>(available) : size);
  }
  return block;
}

void CheckTable(const uint8_t* data, u32 fileLength, u32 position, u32 size) {
  void* table = Read(data, fileLength, position, size);
  if (table == nullptr) return;
  const HashCompact* images[CDuplDataFile::DUPL_NUM_TYPES] = {};
  if (CDuplDataFile::SplitPairTable(table, size, fileLength, images) == nullptr) {
    for (const HashCompact* image : images) {
      for (u32 i = 0; i < HashCompact_NumElements(image); ++i) {
        const auto* element = static_cast<const DuplDataElement*>(HashCompact_Element(image, i));
        // An element filed under another bucket is not found: the id is then unknown.
        const auto* found = static_cast<const DuplDataElement*>(HashCompact_Find(image, element->id));
        if (found == nullptr) continue;
        const u64 end = u64{found->position} + ((u64{found->size} + 15) & ~u64{15});
        if (found->position % 16 != 0 || end > fileLength) __builtin_trap();  // data outside the file passed
      }
    }
  }
  Mem_Free(table);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Mem_InitCoreHeaps();
  if (size < kSector || size > 0x100000) return 0;
  const auto fileLength = static_cast<u32>(size);
  const u64 trailer = RoundSector(fileLength) - kSector;
  if (trailer + CDuplDataFile::kTrailerBytes > fileLength) return 0;
  const u32 directoryBytes = host::ReadBig<u32>(data + trailer);
  if (CDuplDataFile::CheckDirectorySize(directoryBytes, fileLength) != nullptr) return 0;
  const u32 rounded = (directoryBytes + 15) & ~15u;
  const u64 sectors = (rounded + kSector - 1) / kSector;
  void* directory = Read(data, fileLength, trailer - sectors * kSector, rounded);
  if (directory == nullptr) return 0;
  if (CDuplDataFile::PrepareDirectory(directory, directoryBytes) == nullptr) {
    const auto* image = static_cast<const HashCompact*>(directory);
    const auto* begin = static_cast<const u8*>(directory);
    for (u32 i = 0; i < HashCompact_NumElements(image); ++i) {
      const auto* cell = static_cast<const DuplDirElement*>(HashCompact_Element(image, i));
      const u32 n = cell->numPrevious;
      const auto* arrays = reinterpret_cast<const u8*>(cell->previousCells.get());
      if (n > 0 && (arrays < begin || arrays + 12u * n > begin + directoryBytes)) __builtin_trap();
      for (u32 k = 0; k < n; ++k) {
        u32 position = 0;
        u32 bytes = 0;
        if (CDuplDataFile::FindPair(cell, cell->previousCells.get()[k], fileLength, &position, &bytes) == 1) {
          if (u64{position} + bytes > fileLength) __builtin_trap();  // a table outside the file passed
          CheckTable(data, fileLength, position, bytes);
        }
      }
    }
  }
  Mem_Free(directory);
  return 0;
}
