// The lines by which brisvane says that something failed, on the terminal or
// only in its log: the list in tests/data/failure_lines.txt, which
// tools/randomplay.py reads too.
#pragma once

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace brisvane_test {

// The texts of the list that make a line a failure, and those that the play
// named by `expectedWith` ("disc-out", "damaged-save", "full-disk") makes
// expected.
inline void ReadFailureTexts(const std::vector<std::string>& expectedWith, std::vector<std::string>* fail,
                             std::vector<std::string>* allowed) {
  std::ifstream in(BRISVANE_TEST_DATA "/failure_lines.txt");
  for (std::string line; std::getline(in, line);) {
    const std::size_t colon = line.find(": ");
    if (line.empty() || line[0] == '#' || colon == std::string::npos) continue;
    const std::string kind = line.substr(0, colon), text = line.substr(colon + 2);
    if (kind == "fail") fail->push_back(text);
    for (const std::string& what : expectedWith) {
      if (kind == "expected with " + what) allowed->push_back(text);
    }
  }
}

// Every line of `said` that reports a failure, each followed by a newline
// ("" when none); a line the play named by `expectedWith` brings about is
// not one.
inline std::string FailureLinesIn(const std::string& said, const std::vector<std::string>& expectedWith = {}) {
  std::vector<std::string> fail, allowed;
  ReadFailureTexts(expectedWith, &fail, &allowed);
  std::string found;
  std::istringstream lines(said);
  for (std::string line; std::getline(lines, line);) {
    bool failed = false;
    for (const std::string& text : fail) failed = failed || line.find(text) != std::string::npos;
    for (const std::string& text : allowed) failed = failed && line.find(text) == std::string::npos;
    if (failed) found += line + "\n";
  }
  return found;
}

}  // namespace brisvane_test
