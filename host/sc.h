// The console's system settings (SC) as the engine reads them: only the
// language. On the PC it is chosen by the program's --language option, else
// by the user's locale; tests set it directly.
#pragma once

#include "host/types.h"

// The console's language codes.
enum : u8 {
  SC_LANG_JAPANESE = 0,
  SC_LANG_ENGLISH = 1,
  SC_LANG_GERMAN = 2,
  SC_LANG_FRENCH = 3,
  SC_LANG_SPANISH = 4,
  SC_LANG_ITALIAN = 5,
  SC_LANG_DUTCH = 6,
};

// The console's language code.
u8 SCGetLanguage();

namespace host {

// Sets the console's language code; -1 goes back to the user's locale.
void SetConsoleLanguage(int code);

// The language code of a name: a code such as "de" or "de_DE.UTF-8" (the
// form of a locale), or an English name such as "german"; -1 when it names no
// language of the console.
int ConsoleLanguageOf(const char* name);

}  // namespace host
