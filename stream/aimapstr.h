// The AI-map entry: the AI navigation data of a cell (stream data type 5,
// the elements of a city's "%s_a" file). The AI map manager resolves the
// data itself: it waits for the loaded flag, reads the map and sets the
// resolved flag; the entry does nothing on arrival.
#pragma once

#include "host/types.h"
#include "stream/streamdataentry.h"
#include "stream/streamfiles.h"

class AiMapStr : public StreamDataEntry {
 public:
  static constexpr u8 kType = STREAM_TYPE_AIMAP;

  // The existing entry of the id with one more reference (it is neither
  // locked nor resumed), or a new entry (priority 0). A new entry is given
  // even when no file holds the map: it then never becomes loaded, and is
  // not shared. Null only when there is no memory.
  static AiMapStr* Create(u32 id, int locked);

  bool IsLoaded() const { return (mvFlags & FLAG_LOADED) != 0; }

 private:
  AiMapStr(u32 id, int locked) : StreamDataEntry(id, kType, locked, 0) {}
};

// Installs the AI-map entries as the source of the AI map cell manager's maps.
void AiMapStr_InstallMapCellSource();
