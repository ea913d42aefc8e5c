// The fuzz input read as a descriptor file: first as the text form, then as
// the binary form, then the references between records fixed up, as the game
// loads a descriptor file from the disc.
#pragma once

#include <climits>
#include <cstddef>
#include <cstdint>

#include "core/descmgr.h"

inline void LoadDescriptorInput(const uint8_t* data, size_t size) {
  const int length = size > INT_MAX ? INT_MAX : static_cast<int>(size);
  const char* text = reinterpret_cast<const char*>(data);
  DescMgr::AddXML(text, length, 1, "fuzz.ddf");
  DescMgr::LoadFile(text, length, "fuzz.ddf");
  DescMgr::Fixup();
}
