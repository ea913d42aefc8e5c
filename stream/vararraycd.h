// The index of one stream file of one data type (a city's "%s_r" ... "%s_i",
// "global/gtex_s", "global/a_strm_s", each with ".wii").
//
// A stream file is one keyed-array image (core/vararray.h) of which only the
// front part, the index, is read into memory: its 32-byte header, whose word 7
// gives the bytes of the header and key table, and a HashCompact of 12-byte
// elements {id, size in bytes, offset from the data area}. Both reads go
// through the read-request queue; the index is used three frames after each of
// them completes. The data is read later, element by element, at the
// position and size that Find hands out.
//
// States (Update is called once per frame):
//   0 the file did not open (the stream manager drops it)
//   1 header read queued          -> 2 when it is done (3 frames)
//   2 header arrived, waiting     -> 3 at 0: the index read is queued
//   3 index read queued           -> 4 when it is done (3 frames)
//   4 index arrived, waiting      -> 5 at 0: the index is checked and used
//   5 ready
//   6 refused: the header or index does not fit the file; answers nothing
//
// Index sizes, hash tables, element offsets and sizes come from the disc and
// are checked against the file before use: a file that fails is refused with a
// message naming it, and from then on finds nothing, so lookups go on to the
// other files and the datasets.
#pragma once

#include "core/snipheap.h"
#include "host/types.h"

class IopStreamer;
struct CDVDFile;
struct VarArray;
struct WiiFile;

class VarArrayCd : public HeapAllocated {
 public:
  enum : u16 {
    kStateNotOpen = 0,
    kStateHeaderQueued = 1,
    kStateHeaderArrived = 2,
    kStateIndexQueued = 3,
    kStateIndexArrived = 4,
    kStateReady = 5,
    kStateRefused = 6,
  };
  static constexpr u16 kFramesAfterRead = 3;
  static constexpr u32 kHeaderBytes = 32;
  static constexpr u32 kNameSize = 128;
  // No index of a real file comes near this; a bigger one is refused before
  // anything is allocated for it.
  static constexpr u32 kMaxIndexBytes = 16u << 20;

  // Opens name + ".wii" (at most 127 characters in all) and queues the read
  // of its header through queue. When the file does not open the state stays 0.
  VarArrayCd(const char* name, IopStreamer* queue);
  // Closes the file and frees the index. Reads still outstanding are
  // cancelled; the reader never writes into freed memory.
  ~VarArrayCd();

  VarArrayCd(const VarArrayCd&) = delete;
  VarArrayCd& operator=(const VarArrayCd&) = delete;

  // Advances the state machine; 1 once the file can be searched (ready, or
  // refused and answering nothing), else 0.
  int Update();
  // 1 with the element's position in the file (16-byte units) and its size
  // rounded up to 128; 0 with size 0 when the id is not in the index or the
  // index is not ready.
  int Find(u32 id, u32* position, u32* size) const;

  u16 GetState() const { return mu16State; }
  bool IsRefused() const { return mu16State == kStateRefused; }
  const char* GetName() const { return macName; }
  CDVDFile* GetDiscFile() const { return mpDiscFile; }
  WiiFile* GetFile() const { return mpFile; }

  // The completion callback of both reads: sets the read-done flag.
  static void StreamCB(void* self);
  // Completes a read of a file deleted while the read was under way: frees
  // the buffer (kept in the disc file slot's destination) and closes the file.
  static void CloseAfterRead(void* discFile);

  // The checks of what comes from the disc, each null when it passes, else
  // why not. The index size of the header (word 7) against the file:
  static const char* CheckIndexSize(u32 indexBytes, u32 fileLength);
  // The index read (indexBytes bytes) against the file: its key table, the
  // data area and every element inside the file and on 16-byte boundaries.
  // *dataStart receives the data area's offset in the file.
  static const char* CheckIndex(const void* index, u32 indexBytes, u32 fileLength, u32* dataStart);
  // The lookup of Find over a checked index whose data area starts
  // positionBase 16-byte units into the file.
  static int FindInIndex(const VarArray* array, u32 positionBase, u32 id, u32* position, u32* size);

 private:
  bool QueueRead(void* buffer, u32 bytes);
  void StartIndexRead();
  void UseIndex();
  void Refuse(const char* why);

  u16 mu16State = kStateNotOpen;
  u16 mu16Countdown = 0;
  u32 mbReadDone = 0;
  void* mpIndexBuffer = nullptr;   // owned by mpArray once it is built
  void* mpHeaderBuffer = nullptr;
  VarArray* mpArray = nullptr;
  u32 mnPositionBase = 0;          // the data area's start, 16-byte units
  u32 mnBytesReading = 0;
  char macName[kNameSize] = {};
  CDVDFile* mpDiscFile = nullptr;
  WiiFile* mpFile = nullptr;

  IopStreamer* mpQueue = nullptr;
  u32 mnFileLength = 0;
  u32 mbReadQueued = 0;  // a read of this file is in the queue and not yet done
};
