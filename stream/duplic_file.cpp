#include "stream/duplic_file.h"

#include "stream/streamfiles.h"

int CDuplDataFile::DataTypeOf(u32 streamType) {
  switch (streamType) {
    case STREAM_TYPE_INSTANCE: return 1;
    case STREAM_TYPE_MESH: return 5;
    case STREAM_TYPE_MESHDATA: return 4;
    case STREAM_TYPE_TEXTURE: return 3;
    case STREAM_TYPE_CELL: return 0;
    case STREAM_TYPE_COLLISION: return 2;
    default: return -1;
  }
}

CDuplDataFile::CDuplDataFile(const char*, IopStreamer*) {}
