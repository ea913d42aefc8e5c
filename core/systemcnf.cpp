/*
 * Turns the text of system.cnf into a title number, region, title id and video mode.
 * SystemCnf_Init has to fill the record first, because SystemCnf_Parse overwrites just the fields
 * it can read and its reports print the title id already there. The parser searches the whole
 * buffer once for each key, so the two lines may come in either order and a bad boot line does not
 * stop the video mode from being read.
 */
#include "core/systemcnf.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "host/os.h"

namespace {

constexpr char kBootKey[] = "cdrom0:\\";
constexpr char kVideoKey[] = "vmode";
// Characters of the code after the key: "slus_123.45".
constexpr u32 kCodeLength = 11;

char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Offset of the first case-blind match of key in text, or size when none.
u32 Find(const char* text, u32 size, const char* key) {
  const u32 keyLength = static_cast<u32>(std::strlen(key));
  for (u32 at = 0; at + keyLength <= size; ++at) {
    u32 i = 0;
    while (i < keyLength && Lower(text[at + i]) == key[i]) ++i;
    if (i == keyLength) return at;
  }
  return size;
}

bool Digits(const char* text, u32 count) {
  for (u32 i = 0; i < count; ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
  }
  return true;
}

void CopyLower(char* out, const char* in, u32 count) {
  for (u32 i = 0; i < count; ++i) out[i] = Lower(in[i]);
  out[count] = '\0';
}

struct RegionPrefix {
  const char* region;
  const char* prefix;
};
constexpr RegionPrefix kRegions[] = {
    {"slps", "BISLPS"},
    {"slus", "BASLUS"},
    {"sles", "BESLES"},
    {"slpm", "BISLPM"},
};

}  // namespace

void SystemCnf_Init(SystemCnf* cnf) {
  cnf->titleNumber = 99999;
  std::snprintf(cnf->numberText, sizeof cnf->numberText, "%05d", cnf->titleNumber);
  std::snprintf(cnf->region, sizeof cnf->region, "slps");
  std::snprintf(cnf->titleId, sizeof cnf->titleId, "BISLPS-%s", cnf->numberText);
  std::snprintf(cnf->videoMode, sizeof cnf->videoMode, "ntsc");
}

void SystemCnf_Parse(SystemCnf* cnf, const char* text, u32 size) {
  if (cnf == nullptr || text == nullptr) return;

  const u32 boot = Find(text, size, kBootKey);
  if (boot >= size) {
    // A damaged or foreign file keeps the defaults, but not in silence.
    OSReport("SystemCnf: system.cnf has no boot line (cdrom0:\\); the title stays %s\n", cnf->titleId);
  } else {
    // sizeof counts the terminator, hence the 1 taken off. In "BOOT2 = cdrom0:\SLUS_123.45;1" the
    // 8-character key is at 8, so the code starts at 16.
    const u32 code = boot + static_cast<u32>(sizeof kBootKey) - 1;
    if (size - code < kCodeLength) {
      OSReport("*** SYSTEM.CNF BOOT LINE IS TOO SHORT ***\n");
    } else if (!Digits(text + code + 5, 3) || !Digits(text + code + 9, 2)) {
      // atoi of anything else would make up a title, and the saves with it.
      OSReport("SystemCnf: the title code of system.cnf's boot line is not five digits; the title stays %s\n",
               cnf->titleId);
    } else {
      CopyLower(cnf->region, text + code, 4);
      // The separators at offsets 4 and 8 are skipped: "slus_123.45" gives "123" and then "45",
      // which replaces the first copy's terminator and makes "12345".
      CopyLower(cnf->numberText, text + code + 5, 3);
      CopyLower(cnf->numberText + 3, text + code + 9, 2);
      cnf->titleNumber = std::atoi(cnf->numberText);
      const char* prefix = nullptr;
      for (const RegionPrefix& known : kRegions) {
        if (std::strcmp(cnf->region, known.region) == 0) prefix = known.prefix;
      }
      // Region and number are already replaced at this point; without a known prefix only titleId
      // keeps its former value.
      if (prefix != nullptr) {
        std::snprintf(cnf->titleId, sizeof cnf->titleId, "%s-%05d", prefix, cnf->titleNumber);
      } else {
        OSReport("*** SYSTEM.CNF CONTAINS UNKNOWN COUNTRY CODE ***\n");
      }
    }
  }

  const u32 video = Find(text, size, kVideoKey);
  if (video < size) {
    u32 at = video + static_cast<u32>(sizeof kVideoKey) - 1;
    while (at < size && (text[at] == ' ' || text[at] == '\t' || text[at] == '=')) ++at;
    // The skip loop stops at size at the latest, so size - at cannot wrap, and testing the length
    // first keeps the letter reads inside the buffer.
    const bool pal = size - at >= 3 && Lower(text[at]) == 'p' && Lower(text[at + 1]) == 'a' && Lower(text[at + 2]) == 'l';
    const bool ntsc = size - at >= 4 && Lower(text[at]) == 'n' && Lower(text[at + 1]) == 't' &&
                      Lower(text[at + 2]) == 's' && Lower(text[at + 3]) == 'c';
    if (!pal && !ntsc) OSReport("SystemCnf: system.cnf's video mode is neither pal nor ntsc; ntsc is used\n");
    std::snprintf(cnf->videoMode, sizeof cnf->videoMode, "%s", pal ? "pal" : "ntsc");
  }
}
