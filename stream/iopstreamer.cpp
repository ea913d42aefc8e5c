#include "stream/iopstreamer.h"

#include "core/database.h"
#include "stream/streammgr.h"

namespace {

// The database's whole-file reads go through the queue while world
// streaming has one.
bool QueueDatabaseRead(WiiFile* file, u32 size, void* buffer, void (*done)(void* arg), void* arg) {
  IopStreamer* requests = StreamMgr::mpMgr != nullptr ? IopStreamer::GetStreamMgrQueue() : nullptr;
  if (requests == nullptr) return false;
  requests->AddRequest(file, 0, 0, size, buffer, done, arg, 0);
  return true;
}

}  // namespace

IopStreamer* IopStreamer::GetStreamMgrQueue() { return nullptr; }

void IopStreamer::AddRequest(WiiFile*, u32, u32, u32, void*, void (*)(void*), void*, int) {}

void IopStreamer_InstallDatabaseQueue() { Database_SetQueueRead(QueueDatabaseRead); }
