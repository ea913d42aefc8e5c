// The person descriptors over any file, as text and as binary: the two person
// types registered, every record found read whole through its fields and its
// lists (counts bounded by their room), then the manager torn down.
#include <climits>
#include <cstdint>

#include "character/personsimdesc.h"
#include "core/descmgr.h"
#include "core/snipheap.h"

namespace {

volatile u32 sink;

void ReadPerson(const PersonSimDesc* d) {
  sink = sink + d->mode.get() + d->triggerGroup.get() + d->attackableflags.get() + d->dizzyVoTag.get();
  const u32 manips = d->numBoneManipulators.get();
  for (u32 i = 0; i < manips && i < kPersonMaxBoneManipulators; ++i) {
    for (char c : d->boneManipulators[i].bonename) sink = sink + static_cast<u8>(c);
    sink = sink + d->boneManipulators[i].forward_axis.get();
  }
  const u32 lists = d->numInterestLists.get();
  for (u32 i = 0; i < lists && i < kPersonMaxInterestLists; ++i) sink = sink + d->interestLists[i].name.get();
}

void ReadHair(const PersonSimHairDesc* h) {
  const u32 n = h->numAnimXRefs.get();
  for (u32 i = 0; i < n && i < kPersonMaxHairAnimXRefs; ++i) sink = sink + h->animationxref[i].hairanim.get();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Mem_InitCoreHeaps();
  DescMgr::Create(DescMgr::kGameHeapSize);
  PersonSimDesc_Register();
  const int length = size > INT_MAX ? INT_MAX : static_cast<int>(size);
  const char* text = reinterpret_cast<const char*>(data);
  DescMgr::AddXML(text, length, 1, "fuzz.ddf");
  DescMgr::LoadFile(text, length, "fuzz.ddf");
  void* records[DescMgr::kMaxRecords];
  int n = DescMgr::FindAllByType(static_cast<int>(kPersonSimDescTypeId), records, DescMgr::kMaxRecords);
  for (int i = 0; i < n; ++i) ReadPerson(static_cast<const PersonSimDesc*>(records[i]));
  n = DescMgr::FindAllByType(static_cast<int>(kPersonSimHairDescTypeId), records, DescMgr::kMaxRecords);
  for (int i = 0; i < n; ++i) ReadHair(static_cast<const PersonSimHairDesc*>(records[i]));
  DescMgr::Flush(1);
  DescMgr::Destroy();
  return 0;
}
