/*
 * Answers which console language is in force. A code set by SetConsoleLanguage wins; otherwise the
 * locale is looked up again at each call, and English covers a locale that matches no table entry.
 */
#include "host/sc.h"

#include <strings.h>

#include <cstdlib>
#include <cstring>
#include <initializer_list>

namespace {

int sLanguage = -1;  // -1: from the locale

struct LanguageName {
  const char* code;  // ISO 639-1, the first letters of a locale
  const char* name;
  u8 language;
};
constexpr LanguageName kLanguages[] = {
    {"ja", "japanese", SC_LANG_JAPANESE}, {"en", "english", SC_LANG_ENGLISH}, {"de", "german", SC_LANG_GERMAN},
    {"fr", "french", SC_LANG_FRENCH},     {"es", "spanish", SC_LANG_SPANISH}, {"it", "italian", SC_LANG_ITALIAN},
    {"nl", "dutch", SC_LANG_DUTCH},
};

// The locale the user's messages are in, as the C library chooses it.
const char* UserLocale() {
  // The first variable that is set and not empty decides alone: LC_ALL=C with LANG=de_DE gives
  // "C", which matches nothing, and so English.
  for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* value = std::getenv(variable);
    if (value != nullptr && value[0] != '\0') return value;
  }
  return nullptr;
}

}  // namespace

u8 SCGetLanguage() {
  if (sLanguage >= 0) return static_cast<u8>(sLanguage);
  const int fromLocale = host::ConsoleLanguageOf(UserLocale());
  return static_cast<u8>(fromLocale >= 0 ? fromLocale : int{SC_LANG_ENGLISH});
}

namespace host {

void SetConsoleLanguage(int code) { sLanguage = code >= 0 && code <= 0xFF ? code : -1; }

int ConsoleLanguageOf(const char* name) {
  if (name == nullptr) return -1;
  for (const LanguageName& language : kLanguages) {
    if (strcasecmp(name, language.name) == 0) return language.language;
    // "de", "de_DE", "de_DE.UTF-8", "de.UTF-8", "de@euro".
    const size_t n = std::strlen(language.code);
    if (strncasecmp(name, language.code, n) != 0) continue;
    // The character after the code must end it or begin a locale suffix, so "de_AT" is German but
    // "den" is not.
    const char next = name[n];
    if (next == '\0' || next == '_' || next == '.' || next == '@') return language.language;
  }
  return -1;
}

}  // namespace host
