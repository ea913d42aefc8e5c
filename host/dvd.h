// The console's disc drive calls. The disc layer proper (a directory as the
// disc, reads on an I/O thread) comes with the file layer; what is here are
// the calls of the reset path: cancelling every read and the disc check that
// decides between restarting and returning to the system menu.
#pragma once

#include "host/types.h"

struct DVDCommandBlock;
using DVDCBCallback = void (*)(long result, DVDCommandBlock* block);

struct DVDCommandBlock {
  void* userData;  // the caller's word, handed back through the block
  DVDCBCallback callback;
};

// Cancels every read in flight; nothing is in flight until the disc layer exists.
void DVDCancelAll();

// Checks that the disc in the drive can still be used and calls back with the
// result: 1 when it can. On this platform the check completes at once, inside
// this call. Returns 1 when the check was issued.
int DVDCheckDiskAsync(DVDCommandBlock* block, DVDCBCallback callback);

namespace host {

// The result the next disc checks report (1, the default: the disc is usable).
// Tests set it to drive the paths of a disc that went away.
void SetDiscCheckResult(long result);

}  // namespace host
