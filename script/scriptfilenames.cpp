/*
 * Keeps tag and name pairs in a fixed array that is only ever appended to and is searched linearly
 * from the start.
 */
#include "script/scriptfilenames.h"

#include <cstring>

namespace {

struct FileName {
  u32 tag;
  char name[kMaxScriptFileName + 1];
};

FileName saNames[kMaxScriptFileNames];
int snNames = 0;

}  // namespace

void ScriptFileNames_Add(u32 tag, const char* name) {
  if (name == nullptr || ScriptFileNames_Get(tag) != nullptr || snNames == kMaxScriptFileNames) return;
  FileName& entry = saNames[snNames++];
  entry.tag = tag;
  std::strncpy(entry.name, name, kMaxScriptFileName);
  // strncpy writes no terminator when the name has kMaxScriptFileName characters or more.
  entry.name[kMaxScriptFileName] = '\0';
}

const char* ScriptFileNames_Get(u32 tag) {
  for (int i = 0; i < snNames; ++i)
    if (saNames[i].tag == tag) return saNames[i].name;
  return nullptr;
}
