#include "core/reversecrc32mgr.h"

#include <cstdio>

namespace Halvoran {

void ReverseCrc32Mgr::Add(Crc32 /*id*/, const char* /*name*/) {}

// Nothing is kept, so the name's id is not worked out either (the compiler
// hands every symbol's name here).
void ReverseCrc32Mgr::Add(const char* /*name*/) {}

const char* ReverseCrc32Mgr::Get(Crc32 id) {
  char* text = m_buffers[m_nextBuffer];
  m_nextBuffer = (m_nextBuffer + 1) % kBufferCount;
  std::snprintf(text, kBufferSize, "0x%08x(reverse lookup n/a)", id.Value());
  return text;
}

}  // namespace Halvoran
