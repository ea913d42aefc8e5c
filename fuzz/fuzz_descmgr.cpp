// The descriptor loader over any file, as text and as binary, with the test
// types registered; then every byte of every record is read (a block freed too
// early is poisoned under AddressSanitizer) and the manager torn down.
#include <cstdint>

#include "core/descmgr.h"
#include "fuzz/descinput.h"
#include "core/snipheap.h"
#include "tests/core/desc_test_types.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Mem_InitCoreHeaps();
  DescMgr::Create(DescMgr::kGameHeapSize);
  DescTestTypes_Register();
  LoadDescriptorInput(data, size);
  static volatile u32 sink;
  DescMgr::CallRecords(
      [](const DescMgr::Record* record, void*) {
        const u8* bytes = static_cast<const u8*>(record->data.get());
        const int recordSize = DescMgr::TypeSize(record->typeId);
        for (int i = 0; i < recordSize; ++i) sink = sink + bytes[i];
      },
      nullptr);
  DescMgr::FindName("wiiinput", -1);
  DescMgr::CountByType(static_cast<int>(kSoundSettingsTypeId));
  DescMgr::Flush(1);
  DescMgr::Destroy();
  return 0;
}
