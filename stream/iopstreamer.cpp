/*
 * Keeps the outstanding reads in one array of pooled records and moves each through three stages:
 * queued, taken by the stream thread, done. AddRequest appends, the loader callback sorts and
 * hands out a batch from the front, and ReceiveRequests removes what is done and runs the
 * callbacks. The position word of a record carries its stage, so a taken record must stay where it
 * is in memory until the reader has finished with it. The database's reads enter through two
 * functions installed at start-up.
 */
#include "stream/iopstreamer.h"

#include <algorithm>
#include <atomic>
#include <new>

#include "core/database.h"
#include "core/file.h"
#include "core/wii_thread.h"
#include "host/os.h"

namespace {

IopStreamer* sStreamMgrQueue = nullptr;
// Shared by all queues and read on the stream thread without a common mutex, hence atomic.
std::atomic<bool> sReadsOnlyWhenWaited{false};

// The order key of a request: taken and done requests sort after every queued
// one whatever their priority, done after taken.
enum : int { kQueued = 0, kTaken = 1, kDone = 2 };

int StageOf(const IopRequest* request) {
  if (request->position == IOPREQ_DONE) return kDone;
  if (request->position == IOPREQ_TAKEN) return kTaken;
  return kQueued;
}

// Without a file layer or a file the offset is 0, and the request sorts by its position in the
// file alone.
u32 DiskOffsetOf(WiiFile* file) {
  CFile* files = CFile::GetInstance();
  return files != nullptr && file != nullptr ? files->DiskOffset(file) : 0;
}

// The stream layer's request lock, held while positions that the stream
// thread may be marking done are read.
struct ReqAccessLock {
  ReqAccessLock() { streamLockReqAccess(); }
  ~ReqAccessLock() { streamUnLockReqAccess(); }
  ReqAccessLock(const ReqAccessLock&) = delete;
  ReqAccessLock& operator=(const ReqAccessLock&) = delete;
};

// The database's whole-file reads go through the queue while world
// streaming has one; a queue with every record in use refuses the read, and
// the database asks again next frame.
int QueueDatabaseRead(WiiFile* file, u32 size, void* buffer, void (*done)(void* arg), void* arg) {
  IopStreamer* requests = IopStreamer::GetStreamMgrQueue();
  if (requests == nullptr || !requests->IsUsable()) return DB_QUEUE_NONE;
  // Queued as an ordinary read with id 0 from the start of the file, so cell mode holds it back.
  // The id tells such reads apart from nothing, which is why they are cancelled by their argument.
  return requests->AddRequest(file, 0, 0, size, buffer, done, arg, 0) ? DB_QUEUE_QUEUED : DB_QUEUE_FULL;
}

int CancelDatabaseRead(void* arg, void (*release)(void* releaseArg), void* releaseArg) {
  IopStreamer* requests = IopStreamer::GetStreamMgrQueue();
  return requests != nullptr ? requests->CancelRequests(arg, release, releaseArg) : 0;
}

}  // namespace

void IopStreamer_InstallDatabaseQueue() {
  Database_SetQueueRead(QueueDatabaseRead);
  Database_SetCancelRead(CancelDatabaseRead);
}

IopStreamer* IopStreamer::GetStreamMgrQueue() { return sStreamMgrQueue; }

void IopStreamer::SetStreamMgrQueue(IopStreamer* queue) { sStreamMgrQueue = queue; }

IopStreamer::IopStreamer() {
  mpRequestPool = new MemPool(static_cast<int>(kMaxRequests), static_cast<int>(sizeof(IopRequest)));
  if (!IsUsable()) OSReport("IopStreamer: no memory for %u request records; no read can be queued\n", kMaxRequests);
  streamSetRequestLoader(RequestListLoaderCB, this);
}

IopStreamer::~IopStreamer() {
  // The stream thread must not call into this queue once it is gone.
  streamSetRequestLoader(nullptr, nullptr);
  PlatformStreamMgr_Destroy();
  if (sStreamMgrQueue == this) sStreamMgrQueue = nullptr;
  delete mpRequestPool;
}

// Taken requests compare equal among themselves, and so do done ones, which keeps this a valid
// strict order for std::sort. Among queued requests priority outweighs position: priority 1 at 900
// comes before priority 0 at 100.
bool IopStreamer::RequestCmp(const IopRequest* a, const IopRequest* b) {
  const int stageA = StageOf(a);
  const int stageB = StageOf(b);
  if (stageA != stageB) return stageA < stageB;
  if (stageA != kQueued) return false;
  if (a->priority != b->priority) return a->priority > b->priority;
  return a->discPosition < b->discPosition;
}

void IopStreamer::SortLocked() {
  std::sort(mapList, mapList + mnCount, RequestCmp);
  mbSorted = 1;
}

void IopStreamer::FreeRecordLocked(IopRequest* request) { mpRequestPool->DeletePage(request); }

// Only for queued requests: the loader has already subtracted the bytes of a taken one. The last
// entry fills the gap, so slot i holds a different request afterwards and the list needs a new
// sort.
void IopStreamer::RemoveQueuedLocked(u32 i) {
  IopRequest* request = mapList[i];
  if (request->priority > 0) {
    --mnPriorityCount;
    mnPriorityBytes -= request->size;
  }
  mapList[i] = mapList[--mnCount];
  mbSorted = 0;
  FreeRecordLocked(request);
}

int IopStreamer::AddRequest(WiiFile* file, u32 id, u32 position, u32 size, void* destination, IopRequestCB callback,
                            void* arg, int priority) {
  if (destination == nullptr) {
    OSReport("IopStreamer::AddRequest - read of %08X (%u bytes) without a destination refused\n", id, size);
    return 0;
  }
  // Outside the lock: a virtual call of the file layer.
  const u64 discPosition = u64{position} + DiskOffsetOf(file);
  std::lock_guard<std::mutex> lock(mMutex);
  auto* request = mnCount < kMaxRequests && mpRequestPool != nullptr
                      ? static_cast<IopRequest*>(mpRequestPool->AllocDataPage())
                      : nullptr;
  if (request == nullptr) {
    OSReport("IopStreamer::AddRequest - all %u request records are in use; read of %08X refused\n", kMaxRequests,
             id);
    return 0;
  }
  request->position = position;
  request->size = size;
  request->destination.set(destination);
  request->id = id;
  request->file.set(file);
  request->priority = priority;
  // Taken and done marks lie above every real position; a position that
  // would reach them is kept just below so that it still sorts as queued.
  request->discPosition = static_cast<u32>(std::min<u64>(discPosition, IOPREQ_TAKEN - 1));
  request->callback = callback;
  request->arg = arg;
  if (priority > 0) {
    ++mnPriorityCount;
    mnPriorityBytes += size;
  }
  mapList[mnCount++] = request;
  mbSorted = 0;
  // While the drained mark is set the loader returns 0 without looking at the list, so a new
  // request must clear it or it would never be read.
  mbDrained = 0;
  return 1;
}

int IopStreamer::RemoveRequestBySector(u32 id, u32 position, const void* arg) {
  std::lock_guard<std::mutex> lock(mMutex);
  // The queue's mutex is taken first and the request lock second, as everywhere in this file. Keep
  // that order: two threads taking them in opposite orders could block each other for good.
  ReqAccessLock access;
  for (u32 i = 0; i < mnCount; ++i) {
    IopRequest* request = mapList[i];
    if (request->position != position || request->id != id) continue;
    if (arg != nullptr && request->arg != arg) continue;
    RemoveQueuedLocked(i);
    return 1;
  }
  return 0;
}

int IopStreamer::CancelRequests(void* arg, IopRequestCB release, void* releaseArg) {
  std::lock_guard<std::mutex> lock(mMutex);
  ReqAccessLock access;
  int underWay = 0;
  for (u32 i = 0; i < mnCount;) {
    IopRequest* request = mapList[i];
    if (request->arg != arg) {
      ++i;
      continue;
    }
    // The reader may still write through a taken record, so the record stays in the list and only
    // its callback is exchanged. A request that is done but not yet received is treated the same
    // way and counted too.
    if (StageOf(request) != kQueued) {
      request->callback = release;
      request->arg = releaseArg;
      ++underWay;
      ++i;
      continue;
    }
    // i is not advanced, because the former last entry now sits in this slot and has to be looked
    // at as well.
    RemoveQueuedLocked(i);
  }
  return underWay;
}

int IopStreamer::RequestListLoaderCB(_IOPRequestData* batch, int maxCount, void* user) {
  auto* queue = static_cast<IopStreamer*>(user);
  std::lock_guard<std::mutex> lock(queue->mMutex);
  if (queue->mnCount == 0 || queue->mbDrained) return 0;
  // The list is left untouched, so the requests are still there once BeginWait opens the gate.
  if (sReadsOnlyWhenWaited.load() && !queue->mbWaited) return 0;
  if (!queue->mbSorted) queue->SortLocked();

  // Taken requests are marked at once: keep what the later ones compare with.
  const u32 firstPosition = queue->mapList[0]->position;
  const s32 priority = queue->mapList[0]->priority;
  const IopRequest* previous = nullptr;
  u32 taken = 0;
  for (u32 i = 0; i < queue->mnCount && i < static_cast<u32>(maxCount); ++i) {
    IopRequest* request = queue->mapList[i];
    if (StageOf(request) != kQueued) break;
    if (previous != nullptr) {
      const u64 distance = request->position > firstPosition ? request->position - firstPosition
                                                             : firstPosition - request->position;
      // Distances are in 16-byte units, sizes in bytes. A read 0xF000 units from the first with
      // 0x8000 bytes ends at 0xF8000 and fits; with 0x20000 bytes it ends at 0x110000 and closes
      // the batch. The first request skips this test, so a read larger than the span can still go
      // out.
      if (distance * 16 + request->size > kBatchSpan) break;
      if (request->file != previous->file) break;
    }
    // Priority requests sort first, so once an ordinary one is met in cell mode nothing behind it
    // may go out either.
    if (request->priority == 0 && queue->mbCellMode) break;
    if (request->priority != priority) break;

    _IOPRequestData& element = batch[taken++];
    // The batch gets the position in the file; the request's own discPosition serves only for
    // ordering. It has to be copied before the taken mark overwrites it below.
    element.discPosition = request->position;
    element.readFailed = 0;
    element.size = request->size;
    element.destination = request->destination;
    // The stream layer reports completion by writing into the record itself, so the record must
    // not be freed or reused before it is done.
    element.status.set(reinterpret_cast<s32*>(&request->position));
    element.file = request->file;
    if (request->priority > 0) queue->mnPriorityBytes -= request->size;
    request->position = IOPREQ_TAKEN;
    previous = request;
  }
  if (taken > 0) {
    // The whole list went out with room to spare, so later calls can return at once. If the batch
    // was exactly full, the next call finds a taken request in front and returns 0 anyway.
    if (taken < static_cast<u32>(maxCount) && taken == queue->mnCount) {
      queue->mbDrained = 1;
    } else {
      // The requests taken were the front of the list: moved behind the
      // rest, the queued ones stay in order and need no new sort.
      std::rotate(queue->mapList, queue->mapList + taken, queue->mapList + queue->mnCount);
    }
  }
  return static_cast<int>(taken);
}

void IopStreamer::ReceiveRequests() {
  if (streamNumOfLoadedReq() == 0) return;
  u32 completed = 0;
  {
    std::lock_guard<std::mutex> lock(mMutex);
    ReqAccessLock access;
    // Done requests leave the list; the others keep their order, so a list
    // in order stays in order without a new sort.
    int removed = 0;
    u32 kept = 0;
    // Packs the list in place; kept never passes i, so no unread entry is overwritten. With A and
    // C done, A B C D becomes B D.
    for (u32 i = 0; i < mnCount; ++i) {
      IopRequest* request = mapList[i];
      if (request->position != IOPREQ_DONE) {
        mapList[kept++] = request;
        continue;
      }
      // Copied out because the record goes back to the pool before the callback runs. The copies
      // live in one member array, so a callback must not call ReceiveRequests itself.
      if (request->callback != nullptr) maReqCB[completed++] = {request->callback, request->arg};
      if (request->priority > 0) --mnPriorityCount;
      FreeRecordLocked(request);
      ++removed;
    }
    mnCount = kept;
    // Reported while the request lock is still held, so the number matches the done marks just
    // walked.
    streamRequestReceived(removed);
  }
  // Outside both locks: a callback may queue new requests.
  for (u32 i = 0; i < completed; ++i) maReqCB[i].callback(maReqCB[i].arg);
}

// The count is copied so that the thread is woken without holding the mutex, which the loader
// needs on that thread.
void IopStreamer::SendRequests() {
  u32 count;
  {
    std::lock_guard<std::mutex> lock(mMutex);
    count = mnCount;
  }
  if (count > 0 && streamIsIdle()) streamActivateThread();
}

int IopStreamer::isIdle(int cellRule) {
  std::lock_guard<std::mutex> lock(mMutex);
  // A priority request counts until ReceiveRequests removes it, so a finished read whose callback
  // is still due keeps this false.
  if (cellRule && mbCellMode) return streamIsIdle() && mnPriorityCount == 0;
  return streamIsIdle() && mnCount == 0;
}

int IopStreamer::IsDVDError() { return streamIsDVDError(); }

int IopStreamer::IsSettled() {
  std::lock_guard<std::mutex> lock(mMutex);
  ReqAccessLock access;
  for (u32 i = 0; i < mnCount; ++i) {
    const IopRequest* request = mapList[i];
    const int stage = StageOf(request);
    // A taken request is under way whatever the cell mode, so it always counts as unsettled.
    if (stage == kTaken) return 0;
    if (stage == kQueued && (request->priority > 0 || !mbCellMode)) return 0;
  }
  return 1;
}

void IopStreamer::SetReadsOnlyWhenWaited(bool on) { sReadsOnlyWhenWaited.store(on); }

// Wakes nothing itself; SendRequests does that. The mark is a flag and not a count, so with nested
// waits the first EndWait closes the gate.
void IopStreamer::BeginWait() {
  std::lock_guard<std::mutex> lock(mMutex);
  mbWaited = 1;
}

void IopStreamer::EndWait() {
  std::lock_guard<std::mutex> lock(mMutex);
  mbWaited = 0;
}

void IopStreamer::SetCellMode(int on) {
  std::lock_guard<std::mutex> lock(mMutex);
  mbCellMode = on ? 1 : 0;
}

int IopStreamer::GetCellMode() {
  std::lock_guard<std::mutex> lock(mMutex);
  return static_cast<int>(mbCellMode);
}

// Only stored for those who ask: the queue refuses no request because of it.
void IopStreamer::SetPriorityByteLimit(int on) {
  std::lock_guard<std::mutex> lock(mMutex);
  mbPriorityByteLimit = on ? 1 : 0;
}

int IopStreamer::GetPriorityByteLimit() {
  std::lock_guard<std::mutex> lock(mMutex);
  return static_cast<int>(mbPriorityByteLimit);
}

u32 IopStreamer::GetNumRequests() {
  std::lock_guard<std::mutex> lock(mMutex);
  return mnCount;
}

u32 IopStreamer::GetNumFreeRequests() {
  std::lock_guard<std::mutex> lock(mMutex);
  return mpRequestPool != nullptr ? static_cast<u32>(mpRequestPool->GetNumFree()) : 0;
}

u32 IopStreamer::GetNumPriorityRequests() {
  std::lock_guard<std::mutex> lock(mMutex);
  return mnPriorityCount;
}

// Falls when a request is handed out, while the priority count falls when it is received. One
// priority read of 4096 bytes gives count 1 and 4096 bytes when queued, 1 and 0 when taken, 0 and
// 0 once received.
u32 IopStreamer::GetPriorityBytes() {
  std::lock_guard<std::mutex> lock(mMutex);
  return mnPriorityBytes;
}
