// The census of the sample disc's texts: every strings file the disc carries
// holds the same keys as the English one, each with a text, and every key the
// disc's scripts and descriptors or the engine print (by name, or by id) has a
// text in every language. A key added to the English file and forgotten in
// another language fails here, as does one printed but given to no language.
// The save banner's title and comment fit its lines.
// From the engine's side too: every text the engine asks for by its id alone
// (the keyboard's labels, the cutscene's skip prompt and notices, the boot's
// stick controller page)
// or by a name it makes (each mission's loading screen words) is in every
// file, so a text no file holds is not missed for want of a key.
#include <gtest/gtest.h>

#include <filesystem>
#include <iterator>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/core/nameid.h"
#include "tests/game/program.h"
#include "ui/fixedstringids.h"

namespace {

using brisvane_test::ReadFile;
using testnames::Id;

const std::string kRepository = std::string(BRISVANE_SOURCE_DIR) + "/";
const std::string kDiscSources = kRepository + "data/";

// key = text lines; "#" starts a comment line.
std::map<std::string, std::string> ReadStrings(const std::string& file) {
  std::map<std::string, std::string> texts;
  std::istringstream in(ReadFile(kDiscSources + file));
  for (std::string line; std::getline(in, line);) {
    if (line.empty() || line[0] == '#') continue;
    const size_t eq = line.find(" =");
    if (eq == std::string::npos) continue;
    const size_t text = line.find_first_not_of(' ', eq + 2);
    texts[line.substr(0, eq)] = text == std::string::npos ? "" : line.substr(text);
  }
  return texts;
}

// The disc's strings files by their path on the disc: data/disc.txt's
// `strings` lines.
std::map<std::string, std::string> StringsFilesOnTheDisc() {
  std::map<std::string, std::string> files;
  std::istringstream in(ReadFile(kDiscSources + "disc.txt"));
  for (std::string line; std::getline(in, line);) {
    std::istringstream words(line);
    std::string kind, path, source;
    if (words >> kind >> path >> source && kind == "strings") files[path] = source;
  }
  return files;
}

// The missions of data/descriptors/missions.xml, by their names.
std::vector<std::string> MissionNames() {
  std::vector<std::string> names;
  const std::string text = ReadFile(kDiscSources + "descriptors/missions.xml");
  const std::string tag = "<mission name=\"";
  for (size_t at = text.find(tag); at != std::string::npos; at = text.find(tag, at + 1)) {
    const size_t start = at + tag.size(), end = text.find('"', start);
    if (end != std::string::npos) names.push_back(text.substr(start, end - start));
  }
  return names;
}

// The characters of a UTF-8 text (its bytes that do not continue one).
size_t Characters(const std::string& text) {
  size_t n = 0;
  for (const char c : text) n += (static_cast<unsigned char>(c) & 0xC0) != 0x80 ? 1 : 0;
  return n;
}

bool IsNameCharacter(char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_'; }
bool IsHexDigit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// The names in quotes of a text ('name' or "name", lower-case letters, digits
// and underscores), and its runs of exactly eight hexadecimal digits.
void CollectWords(const std::string& text, std::set<std::string>* words, std::set<u32>* hexIds) {
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '"' || c == '\'') {
      size_t end = i + 1;
      while (end < text.size() && IsNameCharacter(text[end])) ++end;
      if (end > i + 1 && end < text.size() && text[end] == c) words->insert(text.substr(i + 1, end - i - 1));
    } else if (IsHexDigit(c) && (i == 0 || !IsNameCharacter(text[i - 1]) || text[i - 1] == 'x')) {
      size_t end = i;
      while (end < text.size() && IsHexDigit(text[end])) ++end;
      if (end - i == 8) hexIds->insert(static_cast<u32>(std::stoul(text.substr(i, 8), nullptr, 16)));
      i = end - 1;
    }
  }
}

// Every name in quotes in the disc's scripts and descriptors and in the
// engine's sources, and every id written in hexadecimal there.
std::set<std::string> WordsOfTheDiscAndEngine(std::set<u32>* hexIds) {
  namespace fs = std::filesystem;
  std::set<std::string> words;
  std::vector<fs::path> files;
  for (const char* folder : {"data/scripts", "data/descriptors"}) {
    for (const auto& entry : fs::directory_iterator(kRepository + folder)) files.push_back(entry.path());
  }
  for (const char* folder : {"game", "ui", "render", "player", "components", "core", "script", "stream"}) {
    for (const auto& entry : fs::recursive_directory_iterator(kRepository + folder)) {
      if (entry.path().extension() == ".cpp" || entry.path().extension() == ".h") files.push_back(entry.path());
    }
  }
  for (const fs::path& file : files) CollectWords(ReadFile(file.string()), &words, hexIds);
  return words;
}

TEST(SampleDiscCensus, EveryPrintedStringHasItsTextInEveryLanguageOfTheDisc) {
  const std::map<std::string, std::string> files = StringsFilesOnTheDisc();
  ASSERT_EQ(files.count("global/scripts/wiistrus.txt"), 1u);
  // Every language the console setting chooses has its own file.
  for (const char* path : {"global/scripts/wiistrge.txt", "global/scripts/wiistrfr.txt", "global/scripts/wiistrsp.txt",
                           "global/scripts/wiistrit.txt"}) {
    EXPECT_EQ(files.count(path), 1u) << path;
  }
  std::map<std::string, std::map<std::string, std::string>> languages;
  for (const auto& [path, source] : files) languages[path] = ReadStrings(source);
  const auto& english = languages["global/scripts/wiistrus.txt"];
  ASSERT_GT(english.size(), 50u);

  std::set<std::string> allKeys;
  for (const auto& [path, texts] : languages) {
    for (const auto& [key, text] : texts) allKeys.insert(key);
  }
  std::set<u32> hexIds;
  const std::set<std::string> words = WordsOfTheDiscAndEngine(&hexIds);
  std::set<std::string> printed;
  for (const std::string& key : allKeys) {
    if (words.count(key) != 0 || hexIds.count(Id(key.c_str())) != 0) printed.insert(key);
  }
  // The interface's words, the subtitles, the dialogs and the skip prompt
  // (asked for by its id alone) are among them: the census sees them.
  for (const char* key : {"title_press", "menu_resume", "sg_nodata", "sub_hunt_caught", "cutscene_skip_accteye"}) {
    EXPECT_EQ(printed.count(key), 1u) << key;
  }

  // The ids each file's keys have, with their texts.
  std::map<std::string, std::map<u32, std::string>> textsById;
  for (const auto& [path, texts] : languages) {
    for (const auto& [key, text] : texts) textsById[path][Id(key.c_str())] = text;
  }
  // What the engine asks for that no file need name: the texts it knows by
  // id alone, and each mission's loading screen words, by the mission's name.
  std::vector<u32> askedFor(std::begin(FixedStringId::kAll), std::end(FixedStringId::kAll));
  const std::vector<std::string> missions = MissionNames();
  ASSERT_GE(missions.size(), 3u);
  for (const std::string& mission : missions) {
    askedFor.push_back(Id((mission + "_loadtitle").c_str()));
    askedFor.push_back(Id((mission + "_loadtext").c_str()));
  }

  for (const auto& [path, texts] : languages) {
    SCOPED_TRACE(path);
    for (const u32 id : askedFor) {
      const auto found = textsById[path].find(id);
      EXPECT_TRUE(found != textsById[path].end() && !found->second.empty())
          << "the engine asks for the text of id 0x" << std::hex << id << ", which has none";
    }
    // The save banner's two lines hold 31 characters each (and their end).
    for (const char* key : {"banner_title", "banner_comment"}) {
      const auto found = texts.find(key);
      ASSERT_TRUE(found != texts.end()) << key;
      EXPECT_LE(Characters(found->second), 31u) << key << " = " << found->second;
    }
    for (const auto& [key, text] : english) {
      EXPECT_EQ(texts.count(key), 1u) << "the key " << key << " of the English file is missing";
    }
    for (const auto& [key, text] : texts) {
      EXPECT_EQ(english.count(key), 1u) << "the key " << key << " is not in the English file";
    }
    for (const std::string& key : printed) {
      const auto found = texts.find(key);
      EXPECT_TRUE(found != texts.end() && !found->second.empty()) << "the printed key " << key << " has no text";
    }
  }
}

}  // namespace
