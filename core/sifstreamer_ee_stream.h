// The stream layer: reads of streamed data in the background, in batches.
//
// The stream thread owns two batches of read requests. When woken it
// completes the batches the reader has finished (each request's status word
// becomes -1, under the request lock) and asks the request loader (the
// read-request queue of world streaming) to fill the free batches, which it
// hands to the reader thread (core/wii_thread.h). The main thread reads the
// statuses and the count of completed requests under the request lock.
//
// The console handed work between these threads through plain words; here a
// batch's state is an atomic word, written with release and read with acquire
// ordering, so the bytes a reader wrote are visible to whoever sees the batch
// completed.
#pragma once

#include "host/arena.h"
#include "host/types.h"

struct WiiFile;

// One read request, as the request loader fills it.
struct _IOPRequestData {
  u32 discPosition;  // of the data in its file, in 16-byte units
  // The stream layer's own word: 1 when the bytes could not be read (outside
  // the file, or an I/O error); the destination then holds zeros.
  u32 readFailed;
  u32 size;                           // bytes to read
  host::ArenaRef<void> destination;   // where the bytes go
  host::ArenaRef<s32> status;         // set to -1 when the request is complete
  host::ArenaRef<WiiFile> file;       // the open file to read from
};
static_assert(sizeof(_IOPRequestData) == 24);

// Fills up to max requests and returns how many (on the stream thread).
using StreamRequestLoader = int (*)(_IOPRequestData* requests, int max, void* user);

// Once: two batches of maxRequests requests, the stream thread and the reader
// (two slots). -1 after "streamCreateEx: Out of EE Memory" when the batches
// cannot be had. The other arguments are kept and not used.
int streamCreateEx(int maxRequests, int sectors, u32 a, int b);

// Installs the loader; returns once no call of the previous one is under way.
void streamSetRequestLoader(StreamRequestLoader loader, void* user);
// Wakes the stream thread.
void streamActivateThread();
// The request lock: completion of requests against the main thread's reading
// of statuses and counts.
void streamLockReqAccess();
void streamUnLockReqAccess();
// Completed requests not yet acknowledged, and their acknowledgement.
int streamNumOfLoadedReq();
void streamRequestReceived(int n);
// 1 when both batches are free.
int streamIsIdle();
// The drive's error code (ContentMgr::mErrorCode); once -1 (fatal) has been
// seen it stays -1.
int streamIsDVDError();
void streamBatchUpdate();
// The reader's done callback: the batch has been read.
void streamQueueDoneCallback(void* batch, int);

// Stops the stream thread and the reader before the program ends (or a test
// finishes), so that nothing reads through a content manager being destroyed.
// Requests under way are abandoned. streamCreateEx may run again afterwards.
void streamShutdown();
