// The console's flash memory, over a folder of the host.
//
// Flash memory is a directory (host::NANDSetRoot, the program's --save-dir;
// by default "brisvane" under $XDG_DATA_HOME). It holds two directories of the
// console's file system: the title's home directory "/save" (NANDGetHomeDir)
// and the temporary directory "/tmp", which is emptied when the folder is
// mounted, as the console empties it at start-up. A path names a file in one
// of them ("/save/game1.dat"); anything else (no leading "/", "..", ".",
// empty components, a name starting with ".", a deeper path, 64 characters or
// more) is refused with NAND_RESULT_INVALID and never reaches the host.
//
// Requests run one at a time on the layer's I/O thread, in the order issued,
// and call back there with 0, a negative result, or the byte count of a read
// or write. Every write is atomic: the file's new contents go to a temporary
// file beside it, which is synced and renamed over the file, and the folder
// is synced, so a file killed in the middle holds its old contents or its new
// ones, whole. A write reports its result only once that is done.
//
// Tests make the flash memory busy, corrupt or full: injected results take
// the place of the next requests' own, and the space check's answer can be
// set. With manual completion (the headless twin) requests wait until the
// test runs them with host::NANDRunPending, on the test's thread.
#pragma once

#include "host/types.h"

// Results below 0.
constexpr s32 NAND_RESULT_OK = 0;
constexpr s32 NAND_RESULT_ACCESS = -1;        // the host refused access
constexpr s32 NAND_RESULT_ALLOC_FAILED = -2;  // the space check could not be made
constexpr s32 NAND_RESULT_BUSY = -3;          // the file system is busy: try again
constexpr s32 NAND_RESULT_CORRUPT = -4;       // the file system is corrupt
constexpr s32 NAND_RESULT_ECC_CRIT = -5;      // the data cannot be read back
constexpr s32 NAND_RESULT_EXISTS = -6;        // the file exists already
constexpr s32 NAND_RESULT_INVALID = -8;       // a bad argument or path
constexpr s32 NAND_RESULT_MAXBLOCKS = -9;     // no space left
constexpr s32 NAND_RESULT_NOEXISTS = -12;     // no such file
constexpr s32 NAND_RESULT_FATAL = -128;       // any other failure of the host

// Answer bits of NANDCheckAsync.
constexpr u32 NAND_CHECK_HOME_NOSPACE = 0x1;  // the title's area would exceed its block allowance
constexpr u32 NAND_CHECK_HOME_NOINODE = 0x2;  // ... or its file allowance
constexpr u32 NAND_CHECK_SYS_NOSPACE = 0x4;   // flash memory has too few free blocks
constexpr u32 NAND_CHECK_SYS_NOINODE = 0x8;   // ... or too few free file entries

constexpr u32 NAND_MAX_PATH = 64;            // with the terminating zero
constexpr u32 NAND_FS_BLOCK_SIZE = 16384;    // a file-system block
constexpr u8 NAND_ACCESS_READ = 1;
constexpr u8 NAND_ACCESS_WRITE = 2;
constexpr u8 NAND_PERM_OWNER_READ = 0x10;
constexpr u8 NAND_PERM_OWNER_WRITE = 0x20;
constexpr s32 NAND_SEEK_SET = 0;
constexpr s32 NAND_SEEK_CUR = 1;
constexpr s32 NAND_SEEK_END = 2;

struct NANDCommandBlock;
using NANDCallback = void (*)(s32 result, NANDCommandBlock* block);

// One request in flight; its owner keeps it until the callback has run.
struct NANDCommandBlock {
  void* userData;  // the caller's word, handed back through the block
  NANDCallback callback;
};

struct NANDStatus {
  u32 ownerId;
  u16 groupId;
  u8 attribute;
  u8 permission;
};

// An open file: its host file and, while open for writing, the contents that
// the next write commits.
struct NANDFileInfo {
  void* file;  // the layer's; null while closed
};

// The title's home directory ("/save"), into a buffer of NAND_MAX_PATH; 0.
s32 NANDGetHomeDir(char* path);

// Each returns 0 when the request was accepted (its callback will run once),
// or a negative result and no callback.
s32 NANDGetStatusAsync(const char* path, NANDStatus* status, NANDCallback callback, NANDCommandBlock* block);
// Whether fsBlocks more blocks and inodes more files fit: the answer bits go
// to *answer (0: they fit).
s32 NANDCheckAsync(u32 fsBlocks, u32 inodes, u32* answer, NANDCallback callback, NANDCommandBlock* block);
// Creates an empty file (NAND_RESULT_EXISTS when there is one).
s32 NANDCreateAsync(const char* path, u8 permissions, u8 attributes, NANDCallback callback, NANDCommandBlock* block);
// Opens an existing file to read (NAND_ACCESS_READ) or to write over
// (NAND_ACCESS_WRITE), at offset 0. The file information is written when the
// request runs, so a close of it issued before (and not waited for) still
// finds the file it closes.
s32 NANDOpenAsync(const char* path, NANDFileInfo* info, u8 access, NANDCallback callback, NANDCommandBlock* block);
s32 NANDCloseAsync(NANDFileInfo* info, NANDCallback callback, NANDCommandBlock* block);
s32 NANDSeekAsync(NANDFileInfo* info, s32 offset, s32 origin, NANDCallback callback, NANDCommandBlock* block);
s32 NANDReadAsync(NANDFileInfo* info, void* buffer, u32 length, NANDCallback callback, NANDCommandBlock* block);
s32 NANDWriteAsync(NANDFileInfo* info, const void* buffer, u32 length, NANDCallback callback,
                   NANDCommandBlock* block);
s32 NANDDeleteAsync(const char* path, NANDCallback callback, NANDCommandBlock* block);
// Moves the file into the directory dir ("/save"), replacing a file of its name there.
s32 NANDMoveAsync(const char* path, const char* dir, NANDCallback callback, NANDCommandBlock* block);

namespace host {

// The folder of $XDG_DATA_HOME (else ~/.local/share) that holds flash memory.
const char* NANDDefaultRoot();
// Mounts the folder as flash memory, creating it and its two directories and
// emptying "/tmp". Waits for the requests in flight first. False, with the
// reason in the log, when the folder cannot be used.
bool NANDSetRoot(const char* dir);
// Forgets the mounted folder (tests): every request is refused again, as
// before the first mount. Waits for the requests in flight first.
void NANDUnmount();

// Manual completion (tests): requests wait until NANDRunPending runs them,
// with their callbacks, on the calling thread; it returns how many ran.
void NANDSetManualCompletion(bool manual);
u32 NANDRunPending();
// Synchronous completion (repeatable runs): each request runs, with its
// callback, inside the call that issues it.
void NANDSetSynchronous(bool synchronous);
// Waits until every request issued has called back.
void NANDWaitIdle();

// The next `count` requests complete with `result` (a negative result, or
// for reads and writes a byte count) and touch nothing.
void NANDInjectResult(s32 result, u32 count = 1);
// The space check answers `bits` from now on; ~0u gives back the measured answer.
void NANDSetCheckAnswer(u32 bits);
// From now on (with true) every create, write, delete and move fails with
// NAND_RESULT_ACCESS and changes nothing, as in a folder the host refuses to
// let be written (an immutable or read-only one).
void NANDRefuseChanges(bool refuse);
// Clears the injected results, answer and refusal.
void NANDClearInjected();

// The title's allowance in flash memory, in file-system blocks and files.
void NANDSetAllowance(u32 fsBlocks, u32 inodes);

}  // namespace host
