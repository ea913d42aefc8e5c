// The cell entry: the record of one city cell (stream data type 4, the
// elements of a city's "%s_c" file or of a move's table in its
// duplicated-data file), relocated in place when it arrives. Cells are always
// asked for with priority: the city waits for them before anything else of
// the cell.
#pragma once

#include "host/types.h"
#include "stream/citygridcell.h"
#include "stream/streamdataentry.h"
#include "stream/streamfiles.h"

class CellStr : public StreamDataEntry {
 public:
  static constexpr u8 kType = STREAM_TYPE_CELL;

  // The shared entry of the cell (the common create protocol, priority 1).
  // A new entry stores physical; an existing one asked without locked takes
  // the new value before it is resumed or referenced. Null when no file
  // holds the cell.
  static CellStr* Create(u32 id, int physical, int locked);

  // The first resolve, and a re-read of a ready cell, check the record
  // against what was read and relocate its lists; the cell is then ready. A
  // record that fails its check is refused (reported with its file) and the
  // cell never becomes ready. A re-read of a cell that was never ready does
  // nothing.
  void Resolve(int reloaded) override;

  // The record once resolved, else null.
  ::CityGridCell* CityGridCell() const;

  u32 mnPhysical;

 private:
  CellStr(u32 id, int physical, int locked)
      : StreamDataEntry(id, kType, locked, 1), mnPhysical(physical ? 1 : 0) {}
};
