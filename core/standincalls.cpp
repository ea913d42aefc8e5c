/*
 * Keeps the pointers it is given, not copies, in a ring addressed by one running count.
 */
#include "core/standincalls.h"

namespace {

const char* saCalls[kStandinCallsCapacity];
u32 snCalls = 0;  // calls recorded since the last clear (may pass the capacity)

}  // namespace

void StandinCalls_Record(const char* call) {
  saCalls[snCalls % kStandinCallsCapacity] = call;
  ++snCalls;
}

void StandinCalls_Clear() { snCalls = 0; }

u32 StandinCalls_Count() { return snCalls < kStandinCallsCapacity ? snCalls : kStandinCallsCapacity; }

const char* StandinCalls_Get(u32 i) {
  if (i >= StandinCalls_Count()) return nullptr;
  // After 300 calls, the oldest kept is number 44 counting from 0, in the slot written next.
  const u32 first = snCalls < kStandinCallsCapacity ? 0 : snCalls - kStandinCallsCapacity;
  return saCalls[(first + i) % kStandinCallsCapacity];
}
