// The folder that plays the disc: its table of files and their reads.
//
// Mounting walks the folder once. Every regular file under it (symbolic links
// included when they point inside the folder) becomes an entry, named by its
// path from the folder with '/' between components, in lower case: the disc's
// names are looked up without regard to case, as the engine lower-cases every
// path before it asks. Entries are laid out on the disc in name order, each
// starting at a multiple of 32 KB, which gives every file a start address
// (the read-request queue sorts reads by it). Files added later are not seen
// until the folder is mounted again, as on a pressed disc.
//
// A link is resolved once, at the mount. Every read then opens its file from
// the folder down, one component at a time, following no link: a file or a
// folder replaced by a link after the mount fails the read instead of reading
// from outside the disc folder.
#pragma once

#include <string>

#include "host/types.h"

namespace host {

constexpr u32 kDiscFileAlign = 0x8000;  // where each file starts on the disc

// Mounts dir (replacing the disc mounted before). False, with *error saying
// why, when it is not a folder that can be read; nothing is mounted then.
bool DiscDir_Mount(const char* dir, std::string* error);
void DiscDir_Unmount();
bool DiscDir_IsMounted();

// The entry of a path of the disc, or -1: for a missing file and for a path
// that is not a plain relative path (empty, starting with '/', with a '\\',
// ':', or an empty, "." or ".." component).
s32 DiscDir_Find(const char* path);
// Start address in 4-byte units and length of an entry; false for no entry.
bool DiscDir_Info(s32 entry, u32* startAddr, u32* length);
u32 DiscDir_NumEntries();

// Reads length bytes at offset of the entry into out: length when done, with
// the bytes past the file's end as zeros; DVD_RESULT_FAILED when the read
// starts past the end rounded up to 32 bytes, runs more than 32 bytes past
// that, or the file cannot be read (also when it is no longer reached inside
// the folder without following a link).
s32 DiscDir_Read(s32 entry, void* out, s32 length, s32 offset);

// One piece of a scattered read: `length` bytes into `to`.
struct DiscReadPiece {
  void* to;
  u32 length;
};

// Reads the bytes from offset on into the pieces in turn, each piece taking
// the bytes after the previous one's, as one read of their total length with
// the bounds of DiscDir_Read (the total must fit in an s32). The total when
// done; DVD_RESULT_FAILED otherwise (some pieces may have been written).
s32 DiscDir_ReadScattered(s32 entry, const DiscReadPiece* pieces, u32 count, s32 offset);

}  // namespace host
