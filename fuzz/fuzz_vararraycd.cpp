// A stream file's index, as a stream file object reads it: the index size
// from the header, checked against the file; that many bytes from the file's
// start (in a heap block of exactly that size), checked; then every element
// and a few other ids looked up, each answer inside the file.
#include <cstdint>
#include <cstring>

#include "core/sniphash.h"
#include "core/snipheap.h"
#include "core/vararray.h"
#include "stream/vararraycd.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Mem_InitCoreHeaps();
  if (size > 0x400000) return 0;
  const u32 fileLength = static_cast<u32>(size);
  // The header read: 32 bytes, zeros past a shorter file.
  VarArrayHeader header{};
  std::memcpy(&header, data, size < sizeof header ? size : sizeof header);
  const u32 indexBytes = header.indexSize;
  if (VarArrayCd::CheckIndexSize(indexBytes, fileLength) != nullptr) return 0;

  void* index = _Mem_AllocAlign(indexBytes, ALIGN_128);
  if (index == nullptr) return 0;
  std::memcpy(index, data, indexBytes);
  u32 dataStart = 0;
  if (VarArrayCd::CheckIndex(index, indexBytes, fileLength, &dataStart) != nullptr) {
    Mem_Free(index);
    return 0;
  }
  VarArray* array = VarArray_NewROM(index, 1);
  if (array == nullptr) {
    Mem_Free(index);
    return 0;
  }
  const u32 base = dataStart / 16;
  const u32 count = HashCompact_NumElements(array->entries);
  for (u32 i = 0; i <= count; ++i) {
    // Every element's id, then one id that may not be there.
    u32 id = 0;
    if (i < count) {
      id = static_cast<const VarArrayEntry*>(HashCompact_Element(array->entries, i))->key;
    } else if (size >= 4) {
      std::memcpy(&id, data + size - 4, 4);
    }
    u32 position = 0, bytes = 0;
    if (VarArrayCd::FindInIndex(array, base, id, &position, &bytes) && u64{position} * 16 > fileLength) {
      __builtin_trap();  // a position outside the file passed the checks
    }
  }
  VarArray_Delete(array);
  return 0;
}
