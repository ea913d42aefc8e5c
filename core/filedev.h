// Path remapping of the file layer: every path the engine opens goes through
// FileDev_Remap first.
#pragma once

#include "host/types.h"

// Room for a remapped path, terminator included.
constexpr u32 FILEDEV_MAX_PATH = 256;

// out = in lower-cased, with every backslash turned into a slash. Names that
// begin with "host0:" or a drive letter ("c:") belong to other devices and pass
// unchanged (the disc refuses them). False, with out empty, when the result
// does not fit in outSize bytes (or in is null).
bool FileDev_Remap(const char* in, char* out, u32 outSize);
