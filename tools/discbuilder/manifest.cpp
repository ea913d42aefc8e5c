/*
 * Parses the manifest into ManifestLine records and builds the faults that point at a source line.
 * Only the shape of a line and its paths are checked here; whether the kind exists and which
 * options it takes is not looked at.
 */
#include "tools/discbuilder/manifest.h"

#include <cstdlib>
#include <sstream>

namespace discbuilder {

std::string SourceFault::Text() const {
  std::string text = file;
  if (line > 0) text += ":" + std::to_string(line);
  return text + ": " + message;
}

SourceFault SourceFault::AtLine(const std::string& file, const std::string& why) {
  const std::string prefix = "line ";
  if (why.rfind(prefix, 0) == 0) {
    const size_t colon = why.find(": ");
    if (colon != std::string::npos) {
      const int line = std::atoi(why.substr(prefix.size(), colon - prefix.size()).c_str());
      if (line > 0) return SourceFault{file, line, why.substr(colon + 2)};
    }
  }
  return SourceFault{file, 0, why};
}

bool IsContainedPath(const std::string& path) {
  if (path.empty() || path.front() == '/' || path.find('\\') != std::string::npos) return false;
  std::size_t start = 0;
  // The bound includes size() so that a trailing slash gets one more round: "a/" yields an empty
  // last part and is refused.
  while (start <= path.size()) {
    const std::size_t end = path.find('/', start);
    const std::string part = path.substr(start, end == std::string::npos ? std::string::npos : end - start);
    if (part.empty() || part == "." || part == "..") return false;
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return true;
}

bool ReadManifest(const std::string& text, const std::string& fileName, std::vector<ManifestLine>* out,
                  SourceFault* fault) {
  std::istringstream lines(text);
  std::string raw;
  int number = 0;
  auto fail = [&](const std::string& message) {
    *fault = SourceFault{fileName, number, message};
    return false;
  };
  while (std::getline(lines, raw)) {
    ++number;
    const std::size_t hash = raw.find('#');
    std::istringstream words(hash == std::string::npos ? raw : raw.substr(0, hash));
    ManifestLine line;
    line.line = number;
    std::string word;
    while (words >> word) {
      // Position decides first: the first two words are the kind and the disc path even if they
      // hold '='. Later words may mix sources and options in any order, and an option splits at
      // its first '='.
      if (line.kind.empty()) {
        line.kind = word;
      } else if (line.discPath.empty()) {
        line.discPath = word;
      } else if (const std::size_t eq = word.find('='); eq != std::string::npos) {
        line.options.emplace_back(word.substr(0, eq), word.substr(eq + 1));
      } else {
        line.sources.push_back(word);
      }
    }
    if (line.kind.empty()) continue;
    if (line.discPath.empty()) return fail("'" + line.kind + "' names no file of the disc");
    if (!IsContainedPath(line.discPath)) return fail("the disc path '" + line.discPath + "' leaves the disc");
    for (const std::string& source : line.sources) {
      if (!IsContainedPath(source)) return fail("the source '" + source + "' leaves the data folder");
    }
    out->push_back(std::move(line));
  }
  return true;
}

}  // namespace discbuilder
