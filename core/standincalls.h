// The call log of the stand-ins: a stand-in of a subsystem that is not built
// yet writes each call made to it here ("DecalMgr::Create"), so that the
// callers' orders (the managers the game world root creates and destroys,
// one after the other) can be read back and checked. Names are string
// literals; the log keeps the last kCapacity calls.
#pragma once

#include "host/types.h"

constexpr u32 kStandinCallsCapacity = 256;

void StandinCalls_Record(const char* call);
void StandinCalls_Clear();
u32 StandinCalls_Count();
// The i-th call kept, oldest first; null past the count.
const char* StandinCalls_Get(u32 i);
