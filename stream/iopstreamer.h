// The read-request queue of world streaming: reads of streamed data and of
// whole files are queued here and fed to the stream layer in batches
// (core/sifstreamer_ee_stream.h). It belongs to world streaming; what is here
// is what the database needs of it. Until world streaming builds it there is
// no queue, and the database reads its files itself.
//
// STANDIN for the read-request queue (no queue exists yet).
#pragma once

#include "host/types.h"

struct WiiFile;

class IopStreamer {
 public:
  // The stream manager's request queue; null while there is none.
  static IopStreamer* GetStreamMgrQueue();

  // Queues a read of size bytes of the file, at `position` 16-byte units into
  // it, into buffer; done(arg) runs on the main thread when it has completed.
  void AddRequest(WiiFile* file, u32 id, u32 position, u32 size, void* buffer, void (*done)(void* arg), void* arg,
                  int priority);
};

// Sends the database's whole-file reads through the stream manager's queue
// (installed at start-up; without it the database reads its files itself).
void IopStreamer_InstallDatabaseQueue();
