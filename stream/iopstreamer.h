// The read-request queue of world streaming: every read of streamed data
// (entries, stream file headers and indexes, duplicated-data tables, and the
// database's whole files while a stream manager exists) is queued here and fed
// to the stream layer of the core runtime (core/sifstreamer_ee_stream.h).
//
// Order: priority reads before ordinary ones, then by position on the disc.
// The stream thread asks for the next batch whenever one of its two batches is
// free; a batch holds requests of one priority and one file whose reads end
// within 1 MB of the batch's first one, so the reader thread reads it as one
// span. In cell mode (a cell change being streamed) only priority requests
// are handed out. Completed reads come back on the main thread in
// ReceiveRequests, whose callbacks run outside every lock and may queue more.
//
// Threads: AddRequest, RemoveRequestBySector, ReceiveRequests, SendRequests
// and the queries run on the main thread; RequestListLoaderCB runs on the
// stream thread. One mutex guards the list, the pool and the counts. The
// stream thread marks a request done through its status word (the record's
// first word) under the stream layer's request lock, so every look at the
// position of a request that may be under way also holds that lock.
#pragma once

#include <cstddef>
#include <mutex>

#include "core/mempool.h"
#include "core/sifstreamer_ee_stream.h"
#include "core/snipheap.h"
#include "host/arena.h"
#include "host/types.h"

struct WiiFile;

using IopRequestCB = void (*)(void* arg);

// One queued read. The position word doubles as the stream layer's status
// word: IOPREQ_TAKEN once handed to the reader, IOPREQ_DONE (-1) once read.
// The console record had eight words; on the host the callback and its
// argument are native pointers (the argument need not lie in the arena), and
// the request's position on the disc is kept so ordering needs no file calls.
struct IopRequest {
  u32 position;                     // in the file, in 16-byte units
  u32 size;                         // bytes
  host::ArenaRef<void> destination;
  u32 id;                           // of the data
  host::ArenaRef<WiiFile> file;
  s32 priority;                     // 1 for priority reads, 0 for ordinary ones
  u32 discPosition;                 // position + the file's disc offset, 16-byte units
  IopRequestCB callback;            // may be null
  void* arg;
};
static_assert(offsetof(IopRequest, position) == 0, "the stream layer writes the status into the first word");
static_assert(sizeof(IopRequest) == 48);

constexpr u32 IOPREQ_TAKEN = 0xFFFFFFFE;
constexpr u32 IOPREQ_DONE = 0xFFFFFFFF;

class IopStreamer : public HeapAllocated {
 public:
  static constexpr u32 kMaxRequests = 2000;
  // A batch's reads end within this many bytes of its first read's start.
  static constexpr u32 kBatchSpan = 0x100000;

  // The request queue of the stream manager, or null while there is none. The
  // stream manager registers its queue when it creates it and clears it when
  // it destroys it.
  static IopStreamer* GetStreamMgrQueue();
  static void SetStreamMgrQueue(IopStreamer* queue);

  // Builds the pool of kMaxRequests records and installs this queue as the
  // stream layer's request loader. When the pool cannot be had every
  // AddRequest fails (IsUsable says so).
  IopStreamer();
  // Uninstalls the loader (waiting for a call under way), stops the platform
  // reader and frees the pool. Reads still queued are never made.
  ~IopStreamer();

  IopStreamer(const IopStreamer&) = delete;
  IopStreamer& operator=(const IopStreamer&) = delete;

  bool IsUsable() const { return mpRequestPool != nullptr && mpRequestPool->GetNumElements() > 0; }

  // Queues a read of size bytes of the file, `position` 16-byte units into
  // it, into destination; callback(arg) runs on the main thread in
  // ReceiveRequests once the bytes are there. 1 when queued; 0 (reported)
  // when every record is in use or there is no destination: the caller gets
  // no read and must not wait for one.
  int AddRequest(WiiFile* file, u32 id, u32 position, u32 size, void* destination, IopRequestCB callback, void* arg,
                 int priority);
  // 1 when a queued request with that position and id was removed (one that
  // the reader already took no longer matches, and 0 is returned). With arg,
  // only a request with that callback argument matches: two files may hold
  // data of the same id at the same position.
  int RemoveRequestBySector(u32 id, u32 position, const void* arg = nullptr);

  // For an owner going away while its reads are outstanding: no request
  // whose callback argument is arg calls back any more. Queued ones are
  // removed; each one the reader already took calls release(releaseArg)
  // instead when it completes, as its destination and file are in use until
  // then. Returns how many such release calls are to come.
  int CancelRequests(void* arg, IopRequestCB release, void* releaseArg);

  // Per frame: completes the finished requests and runs their callbacks.
  void ReceiveRequests();
  // Per frame: wakes the stream thread when it is idle and requests wait.
  void SendRequests();

  // With cellRule and cell mode on: the stream layer is idle and no priority
  // request is left. Otherwise: the stream layer is idle and the list is empty.
  int isIdle(int cellRule);
  // The stream layer's disc-error code, 0 for none.
  int IsDVDError();
  // 1 when every request the loader would hand out has been read: each one
  // in the list is done (waiting for ReceiveRequests) or held back by cell
  // mode.
  int IsSettled();
  // Reads made only while waited for: on, the stream thread is handed no
  // request except between BeginWait and EndWait, so that no read starts or
  // lands while a frame runs (a read started by the stream thread as soon as
  // it was queued could land before the same frame looked for it, or after,
  // as the machine's load had it). Runs with a fixed time step use it.
  static void SetReadsOnlyWhenWaited(bool on);
  void BeginWait();
  void EndWait();

  // The loader the stream thread calls (user is the queue): fills batch with
  // up to maxCount requests and returns how many.
  static int RequestListLoaderCB(_IOPRequestData* batch, int maxCount, void* user);
  // The order of the list: queued requests before taken ones before done
  // ones; among queued ones the higher priority first, then the lower disc
  // position. True when a comes strictly before b.
  static bool RequestCmp(const IopRequest* a, const IopRequest* b);

  // Cell mode: while on, only priority requests are handed out.
  void SetCellMode(int on);
  int GetCellMode();
  // Set by the stream manager when it limits the bytes of priority requests.
  void SetPriorityByteLimit(int on);
  int GetPriorityByteLimit();

  u32 GetNumRequests();          // in the list: queued, taken or done
  u32 GetNumFreeRequests();      // records still to be had
  u32 GetNumPriorityRequests();  // priority requests not yet completed
  u32 GetPriorityBytes();        // bytes of priority requests not yet handed out

 private:
  struct Completion {
    IopRequestCB callback;
    void* arg;
  };

  void SortLocked();
  void FreeRecordLocked(IopRequest* request);
  // Takes queued request i out of the list and the counts and frees its record.
  void RemoveQueuedLocked(u32 i);

  std::mutex mMutex;  // guards every field below
  u32 mnCount = 0;
  u32 mnPriorityCount = 0;
  u32 mnPriorityBytes = 0;
  IopRequest* mapList[kMaxRequests] = {};
  MemPool* mpRequestPool = nullptr;
  u32 mbCellMode = 0;
  // 1 when the queued requests are in RequestCmp order at the front of the
  // list (taken and done ones, in any order, behind them).
  u32 mbSorted = 1;
  u32 mbDrained = 0;
  u32 mbPriorityByteLimit = 0;
  u32 mbWaited = 0;  // between BeginWait and EndWait
  // Callbacks of the requests completed by one ReceiveRequests (main thread only).
  Completion maReqCB[kMaxRequests] = {};
};

// Sends the database's whole-file reads through the stream manager's queue
// (installed at start-up; without it the database reads its files itself).
void IopStreamer_InstallDatabaseQueue();
