// The names of the script files loaded so far, by the CRC-32 tag their
// functions carry, so that a script error can say which file it happened in.
// The engine keeps no reverse table of name ids, so the script manager notes
// each file it loads here.
#pragma once

#include "host/types.h"

// Remembers the name for its tag (the first kMaxScriptFileNames files, each
// cut to kMaxScriptFileName characters); a tag already known is kept.
void ScriptFileNames_Add(u32 tag, const char* name);
// The name of a loaded file, or null when the tag is unknown.
const char* ScriptFileNames_Get(u32 tag);

constexpr int kMaxScriptFileNames = 256;
constexpr int kMaxScriptFileName = 63;
