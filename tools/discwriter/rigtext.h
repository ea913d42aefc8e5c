// Reads the text form of a rig (described in rigtext.md) into the structs of
// rigwriter.h.
#pragma once

#include <string>

#include "tools/discwriter/rigwriter.h"

namespace discwriter {

// Parses a whole rig text. False with *error ("line N: what") at the first
// fault; *rig is then incomplete.
bool ParseRigText(const std::string& text, Rig* rig, std::string* error);

}  // namespace discwriter
