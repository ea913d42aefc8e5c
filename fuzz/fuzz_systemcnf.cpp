// The settings file reader over any text, handed over without a terminator.
#include <cstdint>
#include <cstring>

#include "core/systemcnf.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  SystemCnf cnf;
  SystemCnf_Init(&cnf);
  const u32 length = size > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<u32>(size);
  SystemCnf_Parse(&cnf, reinterpret_cast<const char*>(data), length);
  // Every field stays a terminated text of its array.
  if (std::memchr(cnf.numberText, 0, sizeof cnf.numberText) == nullptr ||
      std::memchr(cnf.region, 0, sizeof cnf.region) == nullptr ||
      std::memchr(cnf.titleId, 0, sizeof cnf.titleId) == nullptr ||
      std::memchr(cnf.videoMode, 0, sizeof cnf.videoMode) == nullptr) {
    __builtin_trap();
  }
  return 0;
}
