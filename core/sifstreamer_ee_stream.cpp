#include "core/sifstreamer_ee_stream.h"

#include <atomic>
#include <cstring>
#include <mutex>
#include <thread>

#include "core/contentmgr.h"
#include "core/snipheap.h"
#include "core/wii_thread.h"
#include "host/eventcount.h"
#include "host/os.h"

namespace {

enum : int {
  kBatchFree = 0,
  kBatchSent = 1,  // handed to the reader
  kBatchRead = 2,  // the reader is done; the stream thread completes it
  // Filled by the loader but no reader slot was free: handed over at the next
  // wake. (Two batches and two slots: only when the reader could not start.)
  kBatchWaiting = 3,
};

struct ReqBatch {
  std::atomic<int> state{kBatchFree};
  _IOPRequestData* requests = nullptr;  // maxNumRequests, 64-byte aligned
  int count = 0;
};

// The thread and its signalling live outside the heaps and are never
// destroyed: the stream thread must be able to wake while the program exits.
struct StreamThread {
  std::mutex thread_cond_mutex;  // guards wakePending and stop
  host::EventCount thread_cond;  // notified after wakePending or stop is set
  bool wakePending = false;      // a signal that came while the thread was busy is not lost
  bool stop = false;
  bool running = false;
  std::mutex critSection;
  // Held around each call of the request loader, so that a loader being
  // replaced (its queue destroyed) is never called afterwards.
  std::mutex loaderMutex;
  std::thread thread_id;
};

StreamThread& TheThread() {
  static StreamThread* thread = new StreamThread;
  return *thread;
}

ReqBatch aReqBatch[2];
int maxNumRequests = 0;
std::atomic<StreamRequestLoader> pfReqLoader{nullptr};
std::atomic<void*> pReqLoaderData{nullptr};
std::atomic<int> numLoadedReq{0};
std::atomic<int> gIsDVDError{0};
bool sCreated = false;

void HandToReader(ReqBatch& batch) {
  // Marked sent before the reader can see it: once handed over, the reader may
  // read the batch and mark it read before AddBatch even returns, and a later
  // store would overwrite that and leave the batch never completed.
  batch.state.store(kBatchSent, std::memory_order_release);
  if (!PlatformStreamMgr_AddBatch(static_cast<u32>(batch.count), batch.requests, streamQueueDoneCallback, &batch)) {
    batch.state.store(kBatchWaiting, std::memory_order_release);  // not taken: the reader never saw it
  }
}

void streamReceiveRequests() {
  for (ReqBatch& batch : aReqBatch) {
    if (batch.state.load(std::memory_order_acquire) != kBatchRead) continue;
    std::lock_guard<std::mutex> lock(TheThread().critSection);
    for (int i = 0; i < batch.count; ++i) {
      if (s32* status = batch.requests[i].status.get()) *status = -1;
    }
    batch.state.store(kBatchFree, std::memory_order_release);
    numLoadedReq += batch.count;
  }
}

void streamSendRequests() {
  for (ReqBatch& batch : aReqBatch) {
    const int state = batch.state.load(std::memory_order_acquire);
    if (state == kBatchWaiting) {
      HandToReader(batch);
      continue;
    }
    if (state != kBatchFree) continue;
    int count = 0;
    {
      std::lock_guard<std::mutex> lock(TheThread().loaderMutex);
      const StreamRequestLoader loader = pfReqLoader.load();
      if (loader == nullptr) continue;
      count = loader(batch.requests, maxNumRequests, pReqLoaderData.load());
    }
    if (count > maxNumRequests) {
      OSReport("streamSendRequests - the request loader returned %d requests for %d places\n", count,
               maxNumRequests);
      count = maxNumRequests;
    }
    if (count <= 0) continue;
    for (int i = 0; i < count; ++i) batch.requests[i].readFailed = 0;
    batch.count = count;
    HandToReader(batch);
  }
}

void streamThreadFunc() {
  StreamThread& t = TheThread();
  for (;;) {
    const u32 seen = t.thread_cond.Count();
    bool woken = false;
    {
      std::lock_guard<std::mutex> lock(t.thread_cond_mutex);
      if (t.stop) return;
      woken = t.wakePending;
      t.wakePending = false;
    }
    if (!woken) {
      t.thread_cond.Wait(seen);
      continue;
    }
    streamReceiveRequests();
    streamSendRequests();
  }
}

void FreeBatches() {
  for (ReqBatch& batch : aReqBatch) {
    if (batch.requests != nullptr) Mem_Free(batch.requests);
    batch.requests = nullptr;
    batch.count = 0;
    batch.state.store(kBatchFree);
  }
}

}  // namespace

int streamCreateEx(int maxRequests, int, u32, int) {
  if (sCreated) return 0;
  if (maxRequests < 1) return -1;
  maxNumRequests = maxRequests;
  const u64 bytes = u64{sizeof(_IOPRequestData)} * static_cast<u64>(maxRequests);
  for (ReqBatch& batch : aReqBatch) {
    batch.requests = bytes <= 0xFFFFFFFF ? static_cast<_IOPRequestData*>(_Mem_AllocAlign(static_cast<u32>(bytes), ALIGN_64))
                                         : nullptr;
    if (batch.requests == nullptr) {
      OSReport("streamCreateEx: Out of EE Memory\n");
      FreeBatches();
      return -1;
    }
    std::memset(static_cast<void*>(batch.requests), 0, static_cast<size_t>(bytes));
    batch.count = 0;
    batch.state.store(kBatchFree);
  }
  numLoadedReq = 0;
  gIsDVDError = 0;

  StreamThread& t = TheThread();
  {
    std::lock_guard<std::mutex> lock(t.thread_cond_mutex);
    t.stop = false;
    t.wakePending = false;
  }
  t.thread_id = std::thread(streamThreadFunc);
  t.running = true;
  PlatformStreamMgr_Create(2);
  sCreated = true;
  return 0;
}

void streamSetRequestLoader(StreamRequestLoader loader, void* user) {
  std::lock_guard<std::mutex> lock(TheThread().loaderMutex);
  pReqLoaderData.store(user);
  pfReqLoader.store(loader);
}

void streamActivateThread() {
  StreamThread& t = TheThread();
  {
    std::lock_guard<std::mutex> lock(t.thread_cond_mutex);
    t.wakePending = true;
  }
  t.thread_cond.Notify();
}

void streamLockReqAccess() { TheThread().critSection.lock(); }

void streamUnLockReqAccess() { TheThread().critSection.unlock(); }

int streamNumOfLoadedReq() { return numLoadedReq.load(); }

void streamRequestReceived(int n) { numLoadedReq -= n; }

int streamIsIdle() {
  for (const ReqBatch& batch : aReqBatch) {
    if (batch.state.load(std::memory_order_acquire) != kBatchFree) return 0;
  }
  return 1;
}

int streamIsDVDError() {
  if (gIsDVDError.load() == -1) return -1;
  const int error = ContentMgr::mErrorCode.load();
  gIsDVDError.store(error);
  return error;
}

void streamBatchUpdate() {}

void streamQueueDoneCallback(void* batch, int) {
  static_cast<ReqBatch*>(batch)->state.store(kBatchRead, std::memory_order_release);
  streamActivateThread();
}

void streamShutdown() {
  if (!sCreated) return;
  StreamThread& t = TheThread();
  if (t.running) {
    {
      std::lock_guard<std::mutex> lock(t.thread_cond_mutex);
      t.stop = true;
    }
    t.thread_cond.Notify();
    t.thread_id.join();
    t.running = false;
  }
  PlatformStreamMgr_Destroy();
  FreeBatches();
  pfReqLoader.store(nullptr);
  pReqLoaderData.store(nullptr);
  sCreated = false;
}
