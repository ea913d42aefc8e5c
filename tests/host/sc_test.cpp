/*
 * Checks how a locale or language name becomes a console language code, and that a language set by
 * hand goes before the one LC_ALL gives.
 */
#include "host/sc.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

TEST(ConsoleLanguage, NamesAndLocalesGiveTheConsolesCodes) {
  const struct {
    const char* name;
    // -1 when the name gives no language: "de_DE.UTF-8" counts as "de", but "deu" does not.
    int code;
  } cases[] = {
      {"de", SC_LANG_GERMAN},
      {"de_DE.UTF-8", SC_LANG_GERMAN},
      {"fr_CA", SC_LANG_FRENCH},
      {"es.UTF-8", SC_LANG_SPANISH},
      {"it@euro", SC_LANG_ITALIAN},
      {"Italian", SC_LANG_ITALIAN},
      {"nl_NL", SC_LANG_DUTCH},
      {"ja", SC_LANG_JAPANESE},
      {"en_GB", SC_LANG_ENGLISH},
      {"deu", -1},
      {"C", -1},
      {"POSIX", -1},
      {"", -1},
      {nullptr, -1},
  };
  for (const auto& c : cases) EXPECT_EQ(host::ConsoleLanguageOf(c.name), c.code) << (c.name ? c.name : "null");
}

TEST(ConsoleLanguage, ASetLanguageWinsOverTheLocale) {
  setenv("LC_ALL", "fr_FR.UTF-8", 1);
  // -1 clears the set language, so the locale decides.
  host::SetConsoleLanguage(-1);
  EXPECT_EQ(SCGetLanguage(), SC_LANG_FRENCH);
  host::SetConsoleLanguage(SC_LANG_GERMAN);
  EXPECT_EQ(SCGetLanguage(), SC_LANG_GERMAN);
  host::SetConsoleLanguage(-1);
  // LC_ALL changes between reads, so an answer kept from the French read would fail here.
  setenv("LC_ALL", "C", 1);
  EXPECT_EQ(SCGetLanguage(), SC_LANG_ENGLISH);  // a locale of no language: English
  unsetenv("LC_ALL");
}

}  // namespace
