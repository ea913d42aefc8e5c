// Writes the disc's settings file, system.cnf (core/systemcnf.h).
#pragma once

#include <string>

namespace discwriter {

// The text of a system.cnf whose boot line names the title code of region
// (four letters, as "SLUS") and title number (0 to 99999), and whose video
// mode is videoMode ("NTSC" or "PAL"). Lines end in CR LF.
std::string SystemCnfText(const std::string& region, int titleNumber, const std::string& videoMode);

}  // namespace discwriter
