// The reader of the stream layer (the platform stream manager).
//
// It reads each batch of requests handed to one of its slots: two or more
// requests of one file whose span fits the slot's 1 MB buffer as one disc
// read; any other batch request by request, straight into the destinations.
// A span whose requests come in position order without overlapping (as the
// request queue hands them) is read straight into their destinations, one
// scattered transfer of the whole span whose other bytes (between requests,
// and up to the span's 32-byte end) land in the slot's buffer; any other span
// is read into the buffer and each request copied out of it. Before anything
// is read, a request whose destination does not hold its size inside the
// arena (or lies in a span buffer) is given up: reported, its readFailed word
// set.
//
// The reader has two threads, each taking the first busy slot the other does
// not hold, so that both slots' reads are in the drive at once and a copy out
// of a span overlaps the next read. Each reads through file information of
// its own: both may read one file, and the drive makes their reads at once. A slot stays busy until
// its requests are in place; then it is freed and the done callback runs.
//
// A read is repeated every 10 ms while the drive reports an error, so a batch
// completes once the disc is usable again; a read whose bytes cannot be had
// at all is given up (reported, its destination zeroed and its readFailed word
// set) instead of being repeated for ever. A read the drive cancels leaves its
// file cancelled, as the file's own reads would.
#pragma once

#include <atomic>

#include "core/sifstreamer_ee_stream.h"
#include "host/types.h"

constexpr u32 PLATFORMSTREAM_BUFFER_SIZE = 0x100000;  // 1 MB per slot
constexpr int PLATFORMSTREAM_READER_THREADS = 2;

using PlatformStreamDoneCB = void (*)(void* arg, int);

struct PlatformStreamSlot {
  PlatformStreamDoneCB done;
  void* arg;
  u32 spanSize;       // bytes of the span read
  u8* spanBuffer;     // null: the requests are read one by one
  u64 spanStart;      // byte of the file where the span starts
  // Requests of the batch, 0 while the slot is free. Set last by the stream
  // thread (release) and cleared by the reader when done (release): whoever
  // sees it change sees the slot's other fields and the data.
  std::atomic<u32> count;
  // 1 while a reader thread holds the busy slot (under the reader's lock).
  u32 claimed;
  _IOPRequestData* requests;
};

// Slots (from the current heap, cleared), a 1 MB buffer for each of the first
// two (MEM2, 32-byte aligned) and the reader's threads. Without the buffers
// every batch is read request by request. -1 when the slots cannot be had.
int PlatformStreamMgr_Create(int slots);
// Hands a batch to the first free slot; 0 when every slot is busy (the batch
// is not taken).
int PlatformStreamMgr_AddBatch(u32 count, _IOPRequestData* requests, PlatformStreamDoneCB done, void* arg);
// Stops the reader's threads and frees the slots (the buffers are kept for the
// next Create).
void PlatformStreamMgr_Destroy();

// The body of the reader's thread number `worker`.
void WIIStreamMgr_Thread(int worker);
