#include "tools/discwriter/systemcnfwriter.h"

#include <cstdio>

namespace discwriter {

std::string SystemCnfText(const std::string& region, int titleNumber, const std::string& videoMode) {
  char code[16];
  // "SLUS_123.45": the five digits split three and two.
  std::snprintf(code, sizeof code, "%.4s_%03d.%02d", region.c_str(), (titleNumber / 100) % 1000, titleNumber % 100);
  return std::string("BOOT2 = cdrom0:\\") + code + ";1\r\nVER = 1.00\r\nVMODE = " + videoMode + "\r\n";
}

}  // namespace discwriter
