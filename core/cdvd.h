// The disc file table: up to 20 open files with the progress of a whole-file
// read, used by the database and the stream files.
//
// The reader of a slot (the database job, or the read-request queue of world
// streaming) sets the state to CDVD_READING and the destination while it
// reads; on completion it adds the bytes read (capped at the length), closes
// the file, clears the slot's file and sets CDVD_DONE once the whole length
// has arrived (CDVD_CompleteRead).
#pragma once

#include "host/types.h"

struct WiiFile;

constexpr int CDVD_MAX_FILES = 20;

enum : int {
  CDVD_FREE = 0,
  CDVD_OPEN = 1,
  CDVD_READING = 2,
  CDVD_DONE = 3,
};

struct CDVDFile {
  int state;        // CDVD_FREE .. CDVD_DONE
  WiiFile* file;    // null once the read completed
  u32 length;       // bytes
  u32 bytesRead;    // so far
  u32 reserved;     // 0 from the open on
  u8* destination;  // where the read under way writes
  u32 spare;
};

extern CDVDFile CDVD_aFiles[CDVD_MAX_FILES];
extern int CDVD_nOpen;  // open slots; -1 before CDVD_Create

// Once: creates the stream layer (400 requests a batch) and clears the table.
// The arguments change nothing else. Called by System_Init.
void CDVD_Create(int a, int b);

// The first free slot with the file opened through the file layer, or null
// when it does not open, the table is full or the file layer does not exist.
CDVDFile* CDVD_Open(const char* name, u32 mode);
// Closes the slot's file (if any) and frees the slot.
void CDVD_Close(CDVDFile* handle);

int CDVD_isDone(const CDVDFile* handle);
u32 CDVD_Pos(const CDVDFile* handle);
u32 CDVD_Length(const CDVDFile* handle);
WiiFile* CDVD_GetFileP(const CDVDFile* handle);

// The completion of a read of bytes into the slot: bytes read += bytes
// (capped at the length), the destination moves on, the file is closed and
// forgotten, and the slot is done when the whole length has arrived.
void CDVD_CompleteRead(CDVDFile* handle, u32 bytes);
