#include "core/wii_thread.h"

#include <atomic>
#include <algorithm>
#include <chrono>
#include <cstring>
#include <mutex>
#include <new>
#include <thread>
#include <vector>

#include "core/contentmgr.h"
#include "core/file_wii.h"
#include "core/snipheap.h"
#include "host/arena.h"
#include "host/dvd.h"
#include "host/eventcount.h"
#include "host/os.h"

namespace {

constexpr u32 kRetryMicroseconds = 10000;  // the console's polling period
constexpr u32 kTransfer = 32;

// One of the reader's threads, with its own file information for the reads
// it makes: both threads may read the same file at once, and a file's own
// information holds the progress of one synchronous read.
struct Worker {
  ContentFileInfo transfer;
  std::vector<host::DiscReadPiece> pieces;  // of the direct read under way
  std::thread thread;
};

// The reader's threads and their signalling. Kept outside the heaps and never
// destroyed: the threads must be able to wake while the program exits.
struct Reader {
  std::mutex mutex;       // also guards each slot's `claimed`
  host::EventCount wake;  // a batch was handed over, or stop
  bool stop = false;
  bool running = false;
  Worker workers[PLATFORMSTREAM_READER_THREADS];
};

Reader& TheReader() {
  static Reader* reader = new Reader;
  return *reader;
}

// The platform stream manager (`mgr`).
int sNumSlots = 0;
PlatformStreamSlot* sSlots = nullptr;
u8* sBuffers[2] = {nullptr, nullptr};

bool Stopping() {
  Reader& reader = TheReader();
  std::lock_guard<std::mutex> lock(reader.mutex);
  return reader.stop;
}

// Sleeps for the retry delay, or less when the reader is stopped.
void SleepBeforeRetry() {
  Reader& reader = TheReader();
  const auto end = std::chrono::steady_clock::now() + std::chrono::microseconds(kRetryMicroseconds);
  for (;;) {
    const u32 seen = reader.wake.Count();
    if (Stopping()) return;
    const auto left = std::chrono::duration_cast<std::chrono::microseconds>(end - std::chrono::steady_clock::now());
    if (left.count() <= 0) return;
    reader.wake.Wait(seen, static_cast<u32>(left.count()));
  }
}

u64 StartByte(const _IOPRequestData& request) { return u64{request.discPosition} * 16; }

// Points the worker's file information at the file for a read. False when
// reads of the file were cancelled (they stay so, as for the file's own).
bool Bind(ContentFileInfo& transfer, const WiiFile* file) {
  if (file == nullptr || file->info.state == CONTENTFILE_CANCELLED) return false;
  transfer.info.entryNum = file->info.info.entryNum;
  transfer.info.startAddr = file->info.info.startAddr;
  transfer.info.length = file->info.info.length;
  transfer.open = 1;
  transfer.state = 0;
  return true;
}

// Makes a read of the file through the worker's file information
// (read(content, info, at) gives true once every byte is in), again every
// 10 ms while the drive reports an error. False when the bytes cannot be had
// or the reader stops. A cancelled read leaves the file cancelled.
template <class Read>
bool ReadWithRetry(ContentFileInfo& transfer, WiiFile* file, u64 at, Read read) {
  ContentMgr* content = ContentMgr::GetInstance();
  if (content == nullptr || at > 0x7FFFFFFF || !Bind(transfer, file)) return false;
  for (;;) {
    if (read(content, &transfer, static_cast<int>(at))) return true;
    if (transfer.state == CONTENTFILE_CANCELLED) {
      file->info.state = CONTENTFILE_CANCELLED;
      return false;
    }
    if (transfer.failed || Stopping()) return false;
    SleepBeforeRetry();
  }
}

bool ReadWithRetry(ContentFileInfo& transfer, WiiFile* file, void* to, u32 size, u64 at) {
  return ReadWithRetry(transfer, file, at, [&](ContentMgr* content, ContentFileInfo* info, int offset) {
    return content->ReadFile(info, to, size, offset, 1, nullptr, nullptr) == size;
  });
}

bool Overlaps(const u8* a, u32 aSize, const u8* b, u32 bSize) { return a < b + bSize && b < a + aSize; }

// A destination must hold the request's bytes inside the arena, clear of the
// reader's span buffers (a span read would overwrite it). One that does not
// is given up before anything is read: reported, nothing written, its
// readFailed word set. True when every request of the slot is fine.
bool CheckDestinations(PlatformStreamSlot& slot, u32 count) {
  bool fine = true;
  for (u32 i = 0; i < count; ++i) {
    _IOPRequestData& request = slot.requests[i];
    if (request.size == 0 && request.destination.offset() == 0) continue;
    const auto* destination = static_cast<const u8*>(request.destination.get());
    bool holds = destination != nullptr && host::Arena_Contains(destination, request.size);
    for (const u8* buffer : sBuffers) {
      holds = holds && (buffer == nullptr || !Overlaps(destination, request.size, buffer, PLATFORMSTREAM_BUFFER_SIZE));
    }
    if (holds) continue;
    OSReport("WIIStreamMgr_Thread - a read of %u bytes into arena offset %08X does not fit its destination; "
             "it is given up\n", request.size, request.destination.offset());
    request.readFailed = 1;
    fine = false;
  }
  return fine;
}

// The pieces of a direct read of the slot's span: each request's bytes go
// straight to its destination, the bytes between requests and after the last
// one (to the span's 32-byte end) to the slot's buffer, where the span read
// would have put them. Only for requests in position order that do not
// overlap, and a span that lies inside its file (padded to 32 bytes); false
// otherwise, and the span is read into the buffer and copied out.
bool DirectPieces(const PlatformStreamSlot& slot, u32 count, std::vector<host::DiscReadPiece>* pieces) {
  WiiFile* file = slot.requests[0].file.get();
  ContentMgr* content = ContentMgr::GetInstance();
  if (file == nullptr || content == nullptr) return false;
  const u64 paddedLength = (u64{content->GetFileLength(&file->info)} + kTransfer - 1) & ~u64{kTransfer - 1};
  const u64 spanEnd = slot.spanStart + slot.spanSize;
  if (spanEnd > paddedLength) return false;
  pieces->clear();
  u64 cursor = slot.spanStart;
  for (u32 i = 0; i < count; ++i) {
    const _IOPRequestData& request = slot.requests[i];
    const u64 start = StartByte(request);
    if (start < cursor || start + request.size > spanEnd) return false;
    if (start > cursor) {
      pieces->push_back({slot.spanBuffer + (cursor - slot.spanStart), static_cast<u32>(start - cursor)});
    }
    pieces->push_back({request.destination.get(), request.size});
    cursor = start + request.size;
  }
  if (spanEnd > cursor) {
    pieces->push_back({slot.spanBuffer + (cursor - slot.spanStart), static_cast<u32>(spanEnd - cursor)});
  }
  return true;
}

bool ReadDirect(Worker& worker, const PlatformStreamSlot& slot) {
  return ReadWithRetry(worker.transfer, slot.requests[0].file.get(), slot.spanStart,
                       [&](ContentMgr* content, ContentFileInfo* info, int offset) {
                         return content->ReadFileScattered(info, worker.pieces.data(),
                                                           static_cast<u32>(worker.pieces.size()), offset, 1, nullptr,
                                                           nullptr) == slot.spanSize;
                       });
}

void ReadOneByOne(Worker& worker, PlatformStreamSlot& slot, u32 count) {
  for (u32 i = 0; i < count; ++i) {
    _IOPRequestData& request = slot.requests[i];
    WiiFile* file = request.file.get();
    if (file == nullptr || request.readFailed) continue;
    void* destination = request.destination.get();
    if (!ReadWithRetry(worker.transfer, file, destination, request.size, StartByte(request))) {
      if (Stopping()) return;
      OSReport("WIIStreamMgr_Thread - %u bytes at byte %llu of disc entry %d cannot be read\n", request.size,
               static_cast<unsigned long long>(StartByte(request)), static_cast<int>(file->info.info.entryNum));
      if (destination != nullptr) std::memset(destination, 0, request.size);
      request.readFailed = 1;
    }
  }
}

void CopyOut(const PlatformStreamSlot& slot, u32 count) {
  for (u32 i = 0; i < count; ++i) {
    const _IOPRequestData& request = slot.requests[i];
    if (request.readFailed) continue;
    std::memcpy(request.destination.get(), slot.spanBuffer + (StartByte(request) - slot.spanStart), request.size);
  }
}

// Frees the slot and tells the stream layer the batch is done. Both marks
// under the reader's lock, whose scan must never see the slot busy and
// unclaimed before it is handed over again (it would read the batch again).
void FinishSlot(PlatformStreamSlot& slot) {
  const PlatformStreamDoneCB done = slot.done;
  void* arg = slot.arg;
  {
    Reader& reader = TheReader();
    std::lock_guard<std::mutex> lock(reader.mutex);
    slot.claimed = 0;
    slot.count.store(0, std::memory_order_release);
  }
  if (done != nullptr) done(arg, 0);
}

// Reads the slot's batch into its requests' destinations.
void ReadSlot(Worker& worker, PlatformStreamSlot& slot, u32 count) {
  const bool destinationsFine = CheckDestinations(slot, count);
  if (slot.spanBuffer != nullptr) {
    // Said once: every span after the first is read the same way.
    static std::atomic<bool> said{false};
    if (!said.exchange(true)) OSReportDetail("WIIStreamMgr_Thread - reading into cache\n");
    WiiFile* file = slot.requests[0].file.get();
    if (destinationsFine && DirectPieces(slot, count, &worker.pieces)) {
      // One transfer, every byte moved once.
      if (ReadDirect(worker, slot)) return;
    } else if (ReadWithRetry(worker.transfer, file, slot.spanBuffer, slot.spanSize, slot.spanStart)) {
      CopyOut(slot, count);
      return;
    }
    if (Stopping()) return;
    // The span cannot be read whole (part of it is outside the file, or an
    // I/O error): the requests that can be read still are.
  }
  ReadOneByOne(worker, slot, count);
}

}  // namespace

int PlatformStreamMgr_Create(int slots) {
  if (slots < 1 || sSlots != nullptr) return sSlots != nullptr ? 0 : -1;
  void* memory = _Mem_Alloc(static_cast<u32>(sizeof(PlatformStreamSlot)) * static_cast<u32>(slots));
  if (memory == nullptr) return -1;
  sSlots = static_cast<PlatformStreamSlot*>(memory);
  for (int i = 0; i < slots; ++i) {
    PlatformStreamSlot* slot = new (&sSlots[i]) PlatformStreamSlot();
    slot->done = nullptr;
    slot->arg = nullptr;
    slot->spanSize = 0;
    slot->spanBuffer = nullptr;
    slot->spanStart = 0;
    slot->count.store(0);
    slot->claimed = 0;
    slot->requests = nullptr;
  }
  sNumSlots = slots;
  for (int i = 0; i < slots && i < 2; ++i) {
    if (sBuffers[i] == nullptr) sBuffers[i] = static_cast<u8*>(_Mem2_AllocAlign(PLATFORMSTREAM_BUFFER_SIZE, ALIGN_32));
    if (sBuffers[i] == nullptr) OSReport("PlatformStreamMgr_Create - no span buffer: batches are read one request at a time\n");
  }

  Reader& reader = TheReader();
  std::lock_guard<std::mutex> lock(reader.mutex);
  reader.stop = false;
  for (int i = 0; i < PLATFORMSTREAM_READER_THREADS; ++i) {
    reader.workers[i].thread = std::thread(WIIStreamMgr_Thread, i);
  }
  reader.running = true;
  return 0;
}

int PlatformStreamMgr_AddBatch(u32 count, _IOPRequestData* requests, PlatformStreamDoneCB done, void* arg) {
  PlatformStreamSlot* slot = nullptr;
  int index = 0;
  for (; index < sNumSlots; ++index) {
    if (sSlots[index].count.load(std::memory_order_acquire) == 0) {
      slot = &sSlots[index];
      break;
    }
  }
  if (slot == nullptr || count == 0) return 0;

  // One span when every request is in the same file and the span fits the
  // slot's buffer; the queue sorts requests by position, but the span is
  // taken from the lowest start to the highest end whatever the order.
  u8* buffer = index < 2 ? sBuffers[index] : nullptr;
  u64 lowest = StartByte(requests[0]);
  u64 highestEnd = lowest + requests[0].size;
  bool oneFile = true;
  for (u32 i = 1; i < count; ++i) {
    lowest = std::min(lowest, StartByte(requests[i]));
    highestEnd = std::max(highestEnd, StartByte(requests[i]) + requests[i].size);
    oneFile = oneFile && requests[i].file == requests[0].file;
  }
  const u64 span = (highestEnd - lowest + kTransfer - 1) & ~u64{kTransfer - 1};
  const bool asSpan = count >= 2 && buffer != nullptr && oneFile && requests[0].file && span <= PLATFORMSTREAM_BUFFER_SIZE;

  slot->done = done;
  slot->arg = arg;
  slot->requests = requests;
  slot->spanBuffer = asSpan ? buffer : nullptr;
  slot->spanSize = asSpan ? static_cast<u32>(span) : 0;
  slot->spanStart = asSpan ? lowest : 0;
  slot->count.store(count, std::memory_order_release);  // the slot is the reader's from here

  TheReader().wake.Notify();
  return 1;
}

void PlatformStreamMgr_Destroy() {
  Reader& reader = TheReader();
  {
    std::lock_guard<std::mutex> lock(reader.mutex);
    if (!reader.running) return;
    reader.stop = true;
  }
  reader.wake.Notify();
  for (Worker& worker : reader.workers) worker.thread.join();
  {
    std::lock_guard<std::mutex> lock(reader.mutex);
    reader.running = false;
  }
  for (int i = 0; i < sNumSlots; ++i) sSlots[i].~PlatformStreamSlot();
  Mem_Free(sSlots);
  sSlots = nullptr;
  sNumSlots = 0;
}

void WIIStreamMgr_Thread(int worker) {
  Reader& reader = TheReader();
  for (;;) {
    PlatformStreamSlot* busy = nullptr;
    u32 count = 0;
    // Take the first busy slot the other thread does not hold; with none,
    // wait for a batch (at most 10 ms, the console's polling period).
    for (;;) {
      const u32 seen = reader.wake.Count();
      {
        std::lock_guard<std::mutex> lock(reader.mutex);
        if (reader.stop) return;
        for (int i = 0; i < sNumSlots && busy == nullptr; ++i) {
          count = sSlots[i].count.load(std::memory_order_acquire);
          if (count != 0 && sSlots[i].claimed == 0) busy = &sSlots[i];
        }
        if (busy != nullptr) {
          busy->claimed = 1;
          break;
        }
      }
      reader.wake.Wait(seen, kRetryMicroseconds);
    }
    ReadSlot(reader.workers[worker], *busy, count);
    if (Stopping()) return;
    FinishSlot(*busy);
  }
}
