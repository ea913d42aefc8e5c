/*
 * Builds a disc folder from the manifest disc.txt in a data folder. BuildDisc reads the whole
 * manifest, then RunSteps takes its lines in order, finds the kind of each, checks the line
 * against it and runs it. A step reaches its sources and the disc through a StepContext bound to
 * its line, so that faults can be tied to that line. The steps write into a folder beside the
 * disc, which takes the disc's place once all have succeeded.
 */
#include "tools/discbuilder/builder.h"

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <system_error>

#include "tools/discbuilder/steps.h"
#include "tools/discwriter/discfolder.h"

namespace discbuilder {

namespace fs = std::filesystem;

// Takes the file in binary, byte for byte, from a path relative to the data folder. *bytes is left
// alone when the file does not open.
bool StepContext::ReadSource(const std::string& source, std::string* bytes, SourceFault* fault) const {
  std::ifstream in(mDataDir + "/" + source, std::ios::binary);
  if (!in) {
    *fault = LineFault("the source '" + source + "' cannot be read");
    return false;
  }
  std::ostringstream all;
  all << in.rdbuf();
  *bytes = all.str();
  return true;
}

bool StepContext::WriteDiscFile(const std::string& discPath, const std::vector<u8>& bytes, SourceFault* fault) const {
  // The path is tested first, so nothing is written for one that is refused.
  if (!IsContainedPath(discPath) || !discwriter::WriteDiscFile(mDiscDir, discPath, bytes)) {
    *fault = LineFault("the disc file '" + discPath + "' cannot be written");
    return false;
  }
  return true;
}

bool StepContext::WriteOutput(const std::vector<u8>& bytes, SourceFault* fault) const {
  return WriteDiscFile(mLine.discPath, bytes, fault);
}

bool StepContext::WriteOutput(const std::string& bytes, SourceFault* fault) const {
  // Building the vector picks the overload above, so text and bytes take the same way to the disc.
  return WriteOutput(std::vector<u8>(bytes.begin(), bytes.end()), fault);
}

std::string StepContext::Option(const std::string& key, const std::string& fallback) const {
  // The first option with the key wins. One given with an empty value returns that value, not the
  // fallback.
  for (const auto& [name, value] : mLine.options) {
    if (name == key) return value;
  }
  return fallback;
}

namespace {

// Is the line fit for its kind: how many sources, which options?
bool CheckLine(const StepKind& kind, const StepContext& context, SourceFault* fault) {
  const ManifestLine& line = context.Line();
  const int sources = static_cast<int>(line.sources.size());
  // A negative maxSources sets no upper limit. With a minimum and maximum of 2, a line with 3
  // sources is refused.
  if (sources < kind.minSources || (kind.maxSources >= 0 && sources > kind.maxSources)) {
    *fault = context.LineFault("'" + line.kind + "' takes " + std::to_string(kind.minSources) +
                               (kind.maxSources == kind.minSources ? "" : " or more") + " source(s), not " +
                               std::to_string(sources));
    return false;
  }
  for (const auto& option : line.options) {
    if (std::find_if(kind.options.begin(), kind.options.end(),
                     [&](const char* key) { return option.first == key; }) == kind.options.end()) {
      *fault = context.LineFault("'" + line.kind + "' has no option '" + option.first + "'");
      return false;
    }
  }
  return true;
}

bool RunSteps(const std::string& dataDir, const std::string& buildDir, const std::string& manifestName,
              const std::vector<ManifestLine>& lines, SourceFault* fault) {
  std::set<std::string> written;
  for (const ManifestLine& line : lines) {
    const StepContext context(dataDir, buildDir, manifestName, line);
    const StepKind* kind = FindStepKind(line.kind);
    if (kind == nullptr) {
      *fault = context.LineFault("no kind of file is called '" + line.kind + "'");
      return false;
    }
    // Tested before the step runs, so a second line cannot overwrite the file of the first.
    if (!written.insert(line.discPath).second) {
      *fault = context.LineFault("'" + line.discPath + "' is made twice");
      return false;
    }
    // The first failure ends the run; files of earlier lines stay in buildDir, which the caller
    // removes.
    if (!CheckLine(*kind, context, fault) || !kind->run(context, fault)) return false;
  }
  return true;
}

}  // namespace

bool BuildDisc(const std::string& dataDir, const std::string& discDir, SourceFault* fault) {
  const std::string manifestName = dataDir + "/disc.txt";
  std::ifstream in(manifestName, std::ios::binary);
  if (!in) {
    *fault = SourceFault{manifestName, 0, "cannot be read"};
    return false;
  }
  std::ostringstream text;
  text << in.rdbuf();
  std::vector<ManifestLine> lines;
  // A manifest that does not read ends the build before any folder is touched.
  if (!ReadManifest(text.str(), manifestName, &lines, fault)) return false;

  // The disc is made beside its place and moved there whole, so a failed
  // build leaves the last good disc as it was.
  const std::string buildDir = discDir + ".new-" + std::to_string(getpid());
  std::error_code error;
  // Clears what an earlier process with the same id may have left under this name.
  fs::remove_all(buildDir, error);
  fs::create_directories(buildDir, error);
  if (error) {
    *fault = SourceFault{buildDir, 0, "cannot be made: " + error.message()};
    return false;
  }
  if (!RunSteps(dataDir, buildDir, manifestName, lines, fault)) {
    // The result of this removal goes unreported: *fault keeps the step's own message.
    fs::remove_all(buildDir, error);
    return false;
  }
  // The old disc goes first because a rename does not replace a folder that holds files.
  fs::remove_all(discDir, error);
  fs::rename(buildDir, discDir, error);
  if (error) {
    *fault = SourceFault{discDir, 0, "cannot be replaced: " + error.message()};
    fs::remove_all(buildDir, error);
    return false;
  }
  return true;
}

}  // namespace discbuilder
