// The disc's settings file, system.cnf: the title code (on the boot line,
// after "cdrom0:\") and the video mode (the vmode line).
//
//   BOOT2 = cdrom0:\SLUS_123.45;1
//   VMODE = PAL
#pragma once

#include "host/types.h"

struct SystemCnf {
  int titleNumber;     // 12345 from the boot line above
  char numberText[6];  // five digits
  char region[5];      // four letters: "slps", "slus", "sles" or "slpm"
  char titleId[14];    // the save layer's title id, "BASLUS-12345" above
  char videoMode[8];   // "ntsc" or "pal"
};

// The defaults: 99999, "99999", "slps", "BISLPS-99999", "ntsc".
void SystemCnf_Init(SystemCnf* cnf);

// Reads size bytes of the file's text; the buffer is only read (it needs no
// terminator). Case does not matter. A text without a boot line, or whose
// boot line's code is cut short or not digits, keeps the title fields as they
// were; an unknown region keeps the title id; a video mode neither "pal" nor
// "ntsc" gives "ntsc". Each of these is reported, naming system.cnf.
void SystemCnf_Parse(SystemCnf* cnf, const char* text, u32 size);
