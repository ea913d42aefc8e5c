// The console's disc drive, over a folder that plays the disc.
//
// The disc is a directory (host::DVDSetDiscRoot, the program's --disc). When
// it is mounted every regular file under it gets an entry number and a place
// on a disc laid out in path order (host/discdir.h), so files have start
// addresses like the console's. Paths resolve inside the folder only.
//
// Reads run on the drive's I/O threads and call back there, as the console's
// callbacks run in its callback context: the callback gets the bytes read, a
// negative result when the read failed, or DVD_RESULT_CANCELED. The console's
// drive made one read at a time; this one has two lanes, so that the time a
// lane spends calling back and waking the reader overlaps the other lane's
// read. It makes at most two reads at once, never two of one open file (one
// DVDFileInfo): the reads of an open file run and call back in the order they
// start. While the drive reports an error status, reads wait in the drive and
// go on when the status clears. Tests set the status to drive the disc-error
// paths; a folder that does not exist reads as a drive with no disc.
#pragma once

#include "host/discdir.h"
#include "host/types.h"

// Drive statuses. Every other value means the drive can be used.
constexpr s32 DVD_STATE_READY = 0;
constexpr s32 DVD_STATE_FATAL = -1;
constexpr s32 DVD_STATE_NO_DISC = 4;
constexpr s32 DVD_STATE_WRONG_DISC = 6;
constexpr s32 DVD_STATE_RETRY = 11;

// Read results below 0.
constexpr s32 DVD_RESULT_FAILED = -1;    // the bytes cannot be read (outside the file, or an I/O error)
constexpr s32 DVD_RESULT_CANCELED = -3;  // cancelled by DVDCancelAll

struct DVDCommandBlock;
using DVDCBCallback = void (*)(long result, DVDCommandBlock* block);

struct DVDCommandBlock {
  void* userData;  // the caller's word, handed back through the block
  DVDCBCallback callback;
};

struct DVDFileInfo;
using DVDCallback = void (*)(s32 result, DVDFileInfo* info);

// An open file. The command block comes first: the block of a file's reads is
// its file information.
struct DVDFileInfo {
  DVDCommandBlock cb;
  u32 startAddr;  // on the disc, in 4-byte units
  u32 length;     // bytes
  DVDCallback callback;
  s32 entryNum;   // -1 when not open
};

// Starts the drive's I/O threads; safe to call again.
void DVDInit();

// The entry number of a file of the disc, or -1 (a missing file, or a path
// that would leave the disc: absolute, with "..", "." or empty components).
s32 DVDConvertPathToEntrynum(const char* path);
// Fill info for the entry; 1 when it exists, else 0.
int DVDFastOpen(s32 entryNum, DVDFileInfo* info);
int DVDOpen(const char* path, DVDFileInfo* info);
int DVDClose(DVDFileInfo* info);

// Queues a read of length bytes at offset in the file into addr; the callback
// runs on an I/O thread when it is done. Reads start by priority (the lower
// number first), then in the order queued; a read of an open file whose
// earlier read is under way waits for it, and reads of other files may pass
// it. The disc transfers in 32-byte
// units: a read may run up to 32 bytes past the end of the file rounded up to
// 32 bytes, and those bytes read as zeros; one that goes further fails. Returns 1 when queued, 0 for a
// file that is not open or a negative length or offset.
int DVDReadAsyncPrio(DVDFileInfo* info, void* addr, s32 length, s32 offset, DVDCallback callback, s32 prio);

s32 DVDGetDriveStatus();

// Cancels every read not yet started: each callback runs with
// DVD_RESULT_CANCELED (on the calling thread). A read under way finishes.
void DVDCancelAll();

// Checks that the disc in the drive can still be used and calls back with the
// result: 1 when it can. On this platform the check completes at once, inside
// this call. Returns 1 when the check was issued.
int DVDCheckDiskAsync(DVDCommandBlock* block, DVDCBCallback callback);

namespace host {

// The result the next disc checks report (1, the default: the disc is usable).
// Tests set it to drive the paths of a disc that went away.
void SetDiscCheckResult(long result);

// Mounts the folder as the disc (reads queued before are cancelled). False,
// leaving a drive with no disc, when it is not a readable folder.
bool DVDSetDiscRoot(const char* dir);
// The program's disc: the folder mounted as by DVDSetDiscRoot, where a folder
// that holds no files is no disc either. False, the drive left with no disc
// and the reason in the log, when there is no disc to play.
bool DVDInsertDisc(const char* dir);

// True for the statuses that stop the drive: no disc, wrong disc, retry, fatal.
bool DVDIsErrorStatus(s32 status);
// The status the drive reports from now on (DVD_STATE_READY gives back the
// disc's own: ready when a folder is mounted, else no disc).
void DVDSetDriveStatus(s32 status);

// Queues one read of the bytes from offset on into the pieces in turn (a
// scattered read, host/discdir.h), a single transfer of their total length
// with the bounds of DVDReadAsyncPrio; the callback gets the total. The pieces
// must stay as they are until the callback has run. Returns 1 when queued, 0
// as DVDReadAsyncPrio does, or for a total that does not fit in an s32.
int DVDReadScatteredAsyncPrio(DVDFileInfo* info, const DiscReadPiece* pieces, u32 count, s32 offset,
                              DVDCallback callback, s32 prio);

// Takes back a read of the file that has not started: true, and its callback
// will not run. Otherwise waits until a read of it under way has called back
// and returns false.
bool DVDWithdrawRead(DVDFileInfo* info);

// Whether a read of the file is under way: taken by a lane of the drive and
// not yet called back. (Tests wait with it for a read that a throttle holds.)
bool DVDReadUnderWay(const DVDFileInfo* info);

// Called on the withdrawing thread when DVDWithdrawRead finds a read of the
// file under way and starts to wait for it (a test that holds the read sees
// the wait begin, and only then lets the read go); null for none.
using DVDWithdrawObserver = void (*)(const DVDFileInfo* info);
void DVDSetWithdrawObserver(DVDWithdrawObserver observer);

// Events of the drive: a read called back, or the status changed. A thread
// that polls the drive reads the count, looks, and when nothing it waits for
// has happened waits for the next event (at most `microseconds`). The count
// wraps; only its changes matter.
u32 DVDEventCount();
void DVDWaitForEvent(u32 seenCount, u32 microseconds);
// The same for a thread that waits for a read of one file: a read of that
// file called back, or the status changed. The drive then wakes that thread
// alone (and those waiting for the few files that share its count).
u32 DVDFileEventCount(const DVDFileInfo* info);
void DVDWaitForFileEvent(const DVDFileInfo* info, u32 seenCount, u32 microseconds);

// Called on the issuing thread for every read, once it is queued (tests count
// the disc's transfers with it); null for none.
using DVDReadObserver = void (*)(s32 entryNum, s32 offset, s32 length);
void DVDSetReadObserver(DVDReadObserver observer);

// A test option: the drive moves at most bytesPerSecond (0: as fast as the
// machine can), so that tests and benchmarks see a slow disc. A new rate
// starts with the drive free. A rate of a byte a second holds each read under
// way (its bytes in, its callback not yet run) until the throttle is lifted.
void DVDSetThrottle(u32 bytesPerSecond);

// Lifts the throttle, also from reads already waiting for it: a program that
// is leaving no longer plays a slow drive. Safe in a signal handler (the
// power button's press calls it).
void DVDLiftThrottle();

// Stops the I/O threads: reads not started are cancelled. DVDInit starts them again.
void DVDShutdown();

}  // namespace host
