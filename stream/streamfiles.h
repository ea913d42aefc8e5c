// The data types of streamed entries and the stream files that hold them.
//
// A city registers one file per type from its path: "%s_r" instance records,
// "%s_m" meshes, "%s_d" mesh data, "%s_t" textures, "%s_c" cells, "%s_a" AI
// maps, "%s_i" collision records; the global files "global/gtex_s" (textures)
// and "global/a_strm_s" (skeletal animations) serve every city. The file
// objects add ".wii".
#pragma once

#include <initializer_list>

#include "host/types.h"

enum StreamDataType : u8 {
  STREAM_TYPE_INSTANCE = 0,
  STREAM_TYPE_MESH = 1,
  STREAM_TYPE_MESHDATA = 2,
  STREAM_TYPE_TEXTURE = 3,
  STREAM_TYPE_CELL = 4,
  STREAM_TYPE_AIMAP = 5,
  STREAM_TYPE_COLLISION = 6,
  STREAM_TYPE_SKELANIM = 7,
  STREAM_NUM_DATA_TYPES = 8,
};

inline constexpr char STREAM_FILE_EXTENSION[] = ".wii";
inline constexpr char STREAM_GLOBAL_TEXTURE_FILE[] = "global/gtex_s";
inline constexpr char STREAM_GLOBAL_SKELANIM_FILE[] = "global/a_strm_s";

// The name pattern of a city's file of a data type ("%s_r" ...), or null for
// a type that no city file holds (skeletal animations) and for other values.
inline const char* StreamFile_CityPattern(int type) {
  static constexpr const char* kPatterns[] = {"%s_r", "%s_m", "%s_d", "%s_t", "%s_c", "%s_a", "%s_i"};
  return type >= 0 && type < static_cast<int>(sizeof kPatterns / sizeof kPatterns[0]) ? kPatterns[type] : nullptr;
}

// name + ".wii" into out (size bytes, at least 1) as far as it fits: a name
// of at most size - 5 characters keeps its extension.
inline void StreamFile_MakeName(char* out, u32 size, const char* name) {
  u32 length = 0;
  for (const char* from : {name != nullptr ? name : "", STREAM_FILE_EXTENSION}) {
    for (; *from != '\0' && length + 1 < size; ++from) out[length++] = *from;
  }
  out[length] = '\0';
}
