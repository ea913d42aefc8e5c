// The city's duplicated-data file ("%s_s" + ".wii", kind 9): for each move
// from one cell into another, a table of where the data that move needs lies
// in this file, copied there so that it can be read in one run. The stream
// manager searches it before the city's type files, and only while the
// current move's table is in memory.
//
// STANDIN for the duplicated-data file: the file is not read yet. Every
// object stays unopened (state 0), so the stream manager drops it and
// lookups go to the city's type files. The calls are those the stream manager
// makes of the real file.
#pragma once

#include "core/snipheap.h"
#include "host/types.h"

class IopStreamer;
struct WiiFile;

class CDuplDataFile : public HeapAllocated {
 public:
  static constexpr u32 kStateNotOpen = 0;

  // The data type of a pair table's image that holds the stream data type
  // (instance 0 -> 1, mesh 1 -> 5, mesh data 2 -> 4, texture 3 -> 3, cell
  // 4 -> 0, collision shape 6 -> 2), or -1: AI maps and skeletal animations
  // are never looked up here.
  static int DataTypeOf(u32 streamType);

  CDuplDataFile(const char* name, IopStreamer* queue);
  ~CDuplDataFile() = default;

  CDuplDataFile(const CDuplDataFile&) = delete;
  CDuplDataFile& operator=(const CDuplDataFile&) = delete;

  // 1 when usable for lookups and not reading a table, else 0.
  int Update() { return 0; }
  // Makes (cell, previousCell) the current move; 1 when a table read was
  // started or is still awaited.
  int OnCellChange(u32, u32) { return 0; }
  void OnPreloadCellHash(u32, const u32*, int) {}
  // 1 when a current cell is set and its table is in memory.
  int IsReady() const { return 0; }
  // 1 with the position (16-byte units) and size of the id in the current
  // table's image of the data type.
  int FindData(int, u32, u32*, u32*) const { return 0; }

  u32 GetState() const { return kStateNotOpen; }
  u32 GetCurrentCell() const { return 0; }
  WiiFile* GetFile() const { return nullptr; }
};
