// The kinds of manifest lines: how each file of the disc is made.
#pragma once

#include <initializer_list>
#include <string>
#include <vector>

#include "tools/discbuilder/builder.h"

namespace discbuilder {

using StepFn = bool (*)(const StepContext& context, SourceFault* fault);

struct StepKind {
  const char* name;
  int minSources;
  int maxSources;                          // -1: any number
  std::initializer_list<const char*> options;  // the option keys the kind reads
  StepFn run;
};

// The kind of that name, or null.
const StepKind* FindStepKind(const std::string& name);

// The steps, one file per family of formats.
bool CopyStep(const StepContext& context, SourceFault* fault);
bool SystemCnfStep(const StepContext& context, SourceFault* fault);
bool StringsStep(const StepContext& context, SourceFault* fault);
bool DescriptorsStep(const StepContext& context, SourceFault* fault);
bool DatasetStep(const StepContext& context, SourceFault* fault);
bool SoundsStep(const StepContext& context, SourceFault* fault);
bool MusicStep(const StepContext& context, SourceFault* fault);
bool MovieStep(const StepContext& context, SourceFault* fault);
bool CityStep(const StepContext& context, SourceFault* fault);
bool CharacterStep(const StepContext& context, SourceFault* fault);
bool TextureFileStep(const StepContext& context, SourceFault* fault);
bool TextureStreamStep(const StepContext& context, SourceFault* fault);

// The binary descriptor file of a descriptor text read by the game's
// descriptor manager (source names it in messages); false with *fault with
// the first thing the manager reported.
bool BinaryDescriptors(const StepContext& context, const std::string& source, const std::string& text,
                       std::vector<u8>* bytes, SourceFault* fault);

}  // namespace discbuilder
