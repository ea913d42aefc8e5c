// Turns name ids back into text for messages. This program keeps no names, so
// an id reads as its hexadecimal value.
#pragma once

#include "core/crc32.h"
#include "core/singleton.h"
#include "core/snipheap.h"
#include "host/types.h"

namespace Halvoran {

class ReverseCrc32Mgr : public HeapAllocated {
 public:
  static constexpr u32 kLongevity = 5;
  static constexpr u32 kBufferCount = 16;
  static constexpr u32 kBufferSize = 64;

  // Would remember a name for its id; keeps nothing.
  void Add(Crc32 id, const char* name);
  // Would remember a name under its folded id; keeps nothing.
  void Add(const char* name);

  // "0x%08x(reverse lookup n/a)" of the id, in the next of 16 rotating buffers:
  // the text stays valid until 16 further calls.
  const char* Get(Crc32 id);

 private:
  u32 m_nextBuffer = 0;
  char m_buffers[kBufferCount][kBufferSize] = {};
};

using ReverseCrc32MgrSingleton = Singleton<ReverseCrc32Mgr, ReverseCrc32Mgr::kLongevity>;

// Hands a name to the table. The table is made on first use in the heap current
// then, so callers that run with a short-lived heap of their own call this with
// their caller's heap current.
inline void RememberName(const char* name) {
  if (ReverseCrc32Mgr* names = ReverseCrc32MgrSingleton::Instance()) names->Add(name);
}

}  // namespace Halvoran
