// The id the engine looks a name up by, for every test helper to share: the
// helpers' namespaces take it in with a using-declaration, so that a test that
// reads several of them still sees one function.
#pragma once

#include "core/crc32.h"
#include "host/types.h"

namespace testnames {

inline u32 Id(const char* name) { return Halvoran::Crc32(name).Value(); }

}  // namespace testnames
