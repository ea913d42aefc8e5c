// The disc's manifest (data/disc.txt): one line per file of the disc, naming
// how it is made, where it goes on the disc and what it is made from.
//
//   # comment
//   KIND  DISC-PATH  SOURCE...  [KEY=VALUE...]
//
// Sources are paths below the data folder; words holding '=' are options of
// the kind. Blank lines and text after '#' are skipped.
#pragma once

#include <string>
#include <vector>

namespace discbuilder {

struct ManifestLine {
  int line = 0;  // 1-based, for messages
  std::string kind;
  std::string discPath;
  std::vector<std::string> sources;
  std::vector<std::pair<std::string, std::string>> options;
};

struct SourceFault {
  std::string file;  // as the user would open it
  int line = 0;      // 0: the whole file
  std::string message;

  std::string Text() const;  // "file:line: message"

  // A reader's "line N: message" about file as a fault at that line (a
  // message without the prefix is about the whole file).
  static SourceFault AtLine(const std::string& file, const std::string& why);
};

// Reads the manifest's text; false with *fault at the first line that does not
// read (fewer than a kind and a disc path, a disc path that leaves the disc,
// a source that leaves the data folder).
bool ReadManifest(const std::string& text, const std::string& fileName, std::vector<ManifestLine>* out,
                  SourceFault* fault);

// A relative path that stays inside its folder: no empty, "." or ".."
// component, no leading '/', no backslash.
bool IsContainedPath(const std::string& path);

}  // namespace discbuilder
