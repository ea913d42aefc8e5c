// The disc builder: turns the sources of the data folder into a folder that
// plays as the disc, following the manifest data/disc.txt (manifest.h). Each
// kind of manifest line is one step (steps.h); a source that does not read
// stops the build with its file and line.
#pragma once

#include <string>
#include <vector>

#include "host/types.h"
#include "tools/discbuilder/manifest.h"

namespace discbuilder {

// What a step sees of its manifest line and the folders.
class StepContext {
 public:
  StepContext(const std::string& dataDir, const std::string& discDir, const std::string& manifestName,
              const ManifestLine& line)
      : mDataDir(dataDir), mDiscDir(discDir), mManifestName(manifestName), mLine(line) {}

  const ManifestLine& Line() const { return mLine; }
  // The name of a source as messages give it (the data folder's path before it).
  std::string SourceName(const std::string& source) const { return mDataDir + "/" + source; }
  // The line's source files, whole; false with *fault when one does not read.
  bool ReadSource(const std::string& source, std::string* bytes, SourceFault* fault) const;
  // Writes the line's file of the disc.
  bool WriteOutput(const std::vector<u8>& bytes, SourceFault* fault) const;
  bool WriteOutput(const std::string& bytes, SourceFault* fault) const;
  // A file of the disc beside the line's own (a sound bank beside its project).
  bool WriteDiscFile(const std::string& discPath, const std::vector<u8>& bytes, SourceFault* fault) const;
  // An option of the line, or the fallback when it is not given.
  std::string Option(const std::string& key, const std::string& fallback = "") const;
  // A fault of the manifest line itself.
  SourceFault LineFault(const std::string& message) const { return {mManifestName, mLine.line, message}; }

 private:
  std::string mDataDir;
  std::string mDiscDir;
  std::string mManifestName;
  const ManifestLine& mLine;
};

// Builds the disc of dataDir (its manifest is dataDir/disc.txt) into discDir,
// replacing what was there only once every step has succeeded. False with
// *fault naming the file and line at fault.
bool BuildDisc(const std::string& dataDir, const std::string& discDir, SourceFault* fault);

}  // namespace discbuilder
