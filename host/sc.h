// The console's settings (SC) as the engine reads them: the system language.
// It comes from the program's --language option, else from the user's
// locale (LC_ALL, LC_MESSAGES, LANG), else English.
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

u8 SCGetLanguage();

namespace host {

// The language of a name or locale ("fr", "fr_FR.UTF-8", "french"); false for
// one this platform does not know.
bool SC_LanguageFromName(const char* name, u8* language);
// Chooses the console language; tests and --language.
void SC_SetLanguage(u8 language);
// Back to the locale's language.
void SC_ClearLanguage();

}  // namespace host
