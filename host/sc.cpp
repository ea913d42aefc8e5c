#include "host/sc.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

bool sChosen = false;
u8 sLanguage = SC_LANG_ENGLISH;

struct Name {
  const char* code;  // the locale's two letters
  const char* word;
  u8 language;
};
constexpr Name kNames[] = {
    {"ja", "japanese", SC_LANG_JAPANESE}, {"en", "english", SC_LANG_ENGLISH}, {"de", "german", SC_LANG_GERMAN},
    {"fr", "french", SC_LANG_FRENCH},     {"es", "spanish", SC_LANG_SPANISH}, {"it", "italian", SC_LANG_ITALIAN},
    {"nl", "dutch", SC_LANG_DUTCH},
};

}  // namespace

u8 SCGetLanguage() {
  if (sChosen) return sLanguage;
  for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* value = std::getenv(variable);
    if (value == nullptr || value[0] == '\0') continue;
    u8 language = SC_LANG_ENGLISH;
    if (!host::SC_LanguageFromName(value, &language)) language = SC_LANG_ENGLISH;
    return language;
  }
  return SC_LANG_ENGLISH;
}

namespace host {

bool SC_LanguageFromName(const char* name, u8* language) {
  if (name == nullptr) return false;
  std::string lower;
  for (const char* p = name; *p != '\0'; ++p) lower += static_cast<char>(std::tolower(static_cast<unsigned char>(*p)));
  for (const Name& n : kNames) {
    const size_t code = std::strlen(n.code);
    const bool codeMatches = lower.compare(0, code, n.code) == 0 &&
                             (lower.size() == code || lower[code] == '_' || lower[code] == '-' || lower[code] == '.');
    if (codeMatches || lower == n.word) {
      *language = n.language;
      return true;
    }
  }
  return false;
}

void SC_SetLanguage(u8 language) {
  sChosen = true;
  sLanguage = language;
}

void SC_ClearLanguage() { sChosen = false; }

}  // namespace host
