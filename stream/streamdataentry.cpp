#include "stream/streamdataentry.h"

#include "stream/streamstandin.h"

StreamDataEntry::StreamDataEntry(u32 id, u8 type) : mvType(type), mvId(id) {}

StreamDataEntry::~StreamDataEntry() {
  if (mvFlags & FLAG_READ_QUEUED) StreamStandIn_CancelRead(this);
  StreamStandIn_RemoveEntry(this);
}

void StreamDataEntry::Delete(int unlock) {
  if (unlock != 0 || mnRefCount == 0) return;
  if (--mnRefCount == 0) delete this;
}

void StreamDataEntry::Resolve(int) {}

void StreamDataEntry::ResolveEntry() { Resolve(0); }
