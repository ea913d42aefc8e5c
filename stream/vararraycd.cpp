/*
 * Opens a stream file and brings its key index into memory with two queued reads: a fixed-size
 * header that gives the index size, then the whole index. StreamCB only sets flags, and repeated
 * calls of Update move the state on. Find gives positions and sizes once the index has passed its
 * checks. A failed check or allocation ends in Refuse, after which Update returns 1 but Find finds
 * nothing.
 */
#include "stream/vararraycd.h"

#include <algorithm>
#include <cstdio>

#include "core/cdvd.h"
#include "core/sniphash.h"
#include "core/vararray.h"
#include "host/os.h"
#include "stream/iopstreamer.h"
#include "stream/streamfiles.h"

namespace {

// Rounds up to a multiple of 2 to the power alignExp: 100 with alignExp 4 has mask 15, and 115
// without its low four bits is 112.
u64 AlignUp(u64 value, u32 alignExp) {
  const u64 mask = (u64{1} << alignExp) - 1;
  return (value + mask) & ~mask;
}

}  // namespace

VarArrayCd::VarArrayCd(const char* name, IopStreamer* queue) : mpQueue(queue) {
  StreamFile_MakeName(macName, kNameSize, name);
  mpDiscFile = CDVD_Open(macName, 0);
  if (mpDiscFile == nullptr) return;
  mpFile = CDVD_GetFileP(mpDiscFile);
  mnFileLength = CDVD_Length(mpDiscFile);
  mpHeaderBuffer = _Mem_AllocAlign(kHeaderBytes, ALIGN_128);
  mu16State = kStateHeaderQueued;
  if (mpHeaderBuffer == nullptr) {
    Refuse("no memory for its header");
    return;
  }
  QueueRead(mpHeaderBuffer, kHeaderBytes);
}

VarArrayCd::~VarArrayCd() {
  if (mbReadQueued && mpQueue != nullptr && mpDiscFile != nullptr) {
    // A read the reader already has still writes into its buffer and reads
    // the file: both go when it completes (CloseAfterRead).
    void* reading = mu16State == kStateHeaderQueued ? mpHeaderBuffer : mpIndexBuffer;
    // The callback gets a single pointer, so the disc file carries the buffer along for
    // CloseAfterRead to free.
    mpDiscFile->destination = static_cast<u8*>(reading);
    if (mpQueue->CancelRequests(this, CloseAfterRead, mpDiscFile) > 0) {
      // Buffer and disc file now belong to CloseAfterRead; clearing the members keeps the code
      // below from freeing them as well.
      if (reading == mpHeaderBuffer) mpHeaderBuffer = nullptr;
      if (reading == mpIndexBuffer) mpIndexBuffer = nullptr;
      mpDiscFile = nullptr;
    }
  }
  CDVD_Close(mpDiscFile);
  // Once the array exists it owns the index buffer, so only one of the two is released.
  if (mpArray != nullptr) {
    VarArray_Delete(mpArray);
  } else {
    Mem_Free(mpIndexBuffer);
  }
  Mem_Free(mpHeaderBuffer);
}

void VarArrayCd::CloseAfterRead(void* discFile) {
  auto* slot = static_cast<CDVDFile*>(discFile);
  Mem_Free(slot->destination);
  CDVD_Close(slot);
}

void VarArrayCd::StreamCB(void* self) {
  auto* file = static_cast<VarArrayCd*>(self);
  file->mbReadDone = 1;
  file->mbReadQueued = 0;
}

bool VarArrayCd::QueueRead(void* buffer, u32 bytes) {
  // Kept for a retry in Update, and UseIndex later takes it as the size of the index.
  mnBytesReading = bytes;
  // With every request record in use the read is tried again next frame.
  mbReadQueued = mpQueue != nullptr && mpQueue->AddRequest(mpFile, 0, 0, bytes, buffer, StreamCB, this, 0) ? 1 : 0;
  return mbReadQueued != 0;
}

void VarArrayCd::Refuse(const char* why) {
  OSReport("VarArrayCd: stream file %s (%u bytes) refused: %s\n", macName, mnFileLength, why);
  mu16State = kStateRefused;
  Mem_Free(mpHeaderBuffer);
  mpHeaderBuffer = nullptr;
  Mem_Free(mpIndexBuffer);
  mpIndexBuffer = nullptr;
  CDVD_Close(mpDiscFile);
  mpDiscFile = nullptr;
  mpFile = nullptr;
}

int VarArrayCd::Update() {
  switch (mu16State) {
    case kStateHeaderQueued:
    case kStateIndexQueued:
      if (!mbReadDone) {
        if (!mbReadQueued) QueueRead(mu16State == kStateHeaderQueued ? mpHeaderBuffer : mpIndexBuffer, mnBytesReading);
        return 0;
      }
      mu16Countdown = kFramesAfterRead;
      // Steps from a queued state to its arrived state, so each pair must stay adjacent in the
      // enum. With a countdown of 2, the next Update still waits and the one after it goes on.
      ++mu16State;
      return 0;
    case kStateHeaderArrived:
      if (--mu16Countdown > 0) return 0;
      StartIndexRead();
      // Returns 1 only if the index was refused just now; otherwise its read is still to come.
      return mu16State == kStateRefused;
    case kStateIndexArrived:
      if (--mu16Countdown > 0) return 0;
      UseIndex();
      return 1;
    case kStateReady:
    case kStateRefused:
      return 1;
    default:
      return 0;
  }
}

const char* VarArrayCd::CheckIndexSize(u32 indexBytes, u32 fileLength) {
  // The header and at least an empty hash image, inside the file.
  if (indexBytes < sizeof(VarArrayHeader) + sizeof(HashCompact)) return "its index is shorter than a header";
  if (indexBytes > fileLength) return "its index is longer than the file";
  if (indexBytes > kMaxIndexBytes) return "its index is larger than any stream file's";
  return nullptr;
}

const char* VarArrayCd::CheckIndex(const void* index, u32 indexBytes, u32 fileLength, u32* dataStart) {
  if (!VarArray_IsValidIndex(index, indexBytes)) return "its key table does not fit its index";
  const auto* header = static_cast<const VarArrayHeader*>(index);
  const auto* hash = reinterpret_cast<const HashCompact*>(header + 1);
  // The data area follows the header and hash image at the next aligned place: 1000 bytes with
  // alignExp 7 put it at 1024.
  const u64 start = AlignUp(sizeof(VarArrayHeader) + u64{HashCompact_Sizeof(hash)}, header->alignExp);
  // Positions are handed out in 16-byte units: the data area and every
  // element must start on a multiple of 16, and lie inside the file.
  if (start % 16 != 0 || start > fileLength) return "its data area is misplaced";
  for (u32 i = 0; i < hash->numElements; ++i) {
    const auto* entry = static_cast<const VarArrayEntry*>(HashCompact_Element(hash, i));
    // start is 64 bits wide, so the sum cannot wrap past 32 bits and slip under the file length.
    if (entry->offset % 16 != 0 || start + entry->offset + entry->aux > fileLength) {
      return "an element lies outside the file";
    }
  }
  *dataStart = static_cast<u32>(start);
  return nullptr;
}

int VarArrayCd::FindInIndex(const VarArray* array, u32 positionBase, u32 id, u32* position, u32* size) {
  *size = 0;
  // The position counts 16-byte units and the size is rounded up to 128 bytes, capped at the
  // largest such multiple in 32 bits. With base 10, offset 4096 and aux 1000, position is 266 and
  // size 1024.
  const auto* entry = static_cast<const VarArrayEntry*>(HashCompact_Find(array->entries, id));
  if (entry == nullptr) return 0;
  *position = positionBase + entry->offset / 16;
  *size = static_cast<u32>(std::min<u64>((u64{entry->aux} + 127) & ~u64{127}, 0xFFFFFF80u));
  return 1;
}

void VarArrayCd::StartIndexRead() {
  // Cleared before the next request, or Update would take the header's completion for that of the
  // index.
  mbReadDone = 0;
  // Copied out first, because the header buffer is freed on the next line.
  const u32 indexBytes = static_cast<const VarArrayHeader*>(mpHeaderBuffer)->indexSize;
  Mem_Free(mpHeaderBuffer);
  mpHeaderBuffer = nullptr;
  if (const char* why = CheckIndexSize(indexBytes, mnFileLength)) {
    Refuse(why);
    return;
  }
  mpIndexBuffer = _Mem_AllocAlign(indexBytes, ALIGN_128);
  if (mpIndexBuffer == nullptr) {
    Refuse("no memory for its index");
    return;
  }
  mu16State = kStateIndexQueued;
  QueueRead(mpIndexBuffer, indexBytes);
}

void VarArrayCd::UseIndex() {
  mbReadDone = 0;
  u32 dataStart = 0;
  if (const char* why = CheckIndex(mpIndexBuffer, mnBytesReading, mnFileLength, &dataStart)) {
    Refuse(why);
    return;
  }
  mpArray = VarArray_NewROM(mpIndexBuffer, 1);
  if (mpArray == nullptr) {
    Refuse("no memory for its array");
    return;
  }
  // CheckIndex made sure that dataStart is a multiple of 16, so the division loses nothing.
  mnPositionBase += dataStart / 16;
  mu16State = kStateReady;
}

int VarArrayCd::Find(u32 id, u32* position, u32* size) const {
  // Before the ready state there may be no array to search; size becomes 0 and position is left
  // alone.
  if (mu16State != kStateReady) {
    *size = 0;
    return 0;
  }
  return FindInIndex(mpArray, mnPositionBase, id, position, size);
}
