// The interface elements' texture stream entries: whether one can be drawn,
// and its release.
#pragma once

#include "stream/texromstr.h"

namespace texentries {

inline bool Ready(const TexRomStr* entry) { return entry != nullptr && entry->IsReady(); }
// An element without the entry does not wait for it.
inline bool ReadyOrAbsent(const TexRomStr* entry) { return entry == nullptr || entry->IsReady(); }

inline void Release(TexRomStr** entry) {
  if (*entry != nullptr) (*entry)->Delete(0);
  *entry = nullptr;
}

}  // namespace texentries
