#include "host/dvd.h"

namespace {
long sDiscCheckResult = 1;
}

void DVDCancelAll() {}

int DVDCheckDiskAsync(DVDCommandBlock* block, DVDCBCallback callback) {
  if (block == nullptr) return 0;
  block->callback = callback;
  if (callback != nullptr) callback(sDiscCheckResult, block);
  return 1;
}

namespace host {

void SetDiscCheckResult(long result) { sDiscCheckResult = result; }

}  // namespace host
