/*
 * Holds the table that ties a manifest kind to its source limits, option keys and step function,
 * with the lookup by name.
 */
#include "tools/discbuilder/steps.h"

namespace discbuilder {

namespace {

const StepKind kKinds[] = {
    {"copy", 1, 1, {}, CopyStep},
    {"systemcnf", 1, 1, {}, SystemCnfStep},
    {"strings", 1, 1, {}, StringsStep},
    {"descriptors", 1, -1, {"form"}, DescriptorsStep},
    {"dataset", 0, -1, {"id"}, DatasetStep},
    {"sounds", 1, 1, {}, SoundsStep},
    {"music", 0, 0, {"kind", "bpm"}, MusicStep},
    {"movie", 0, 0, {"seconds", "width", "height"}, MovieStep},
    {"city", 1, 1, {}, CityStep},
    {"character", 1, 1, {"descriptors"}, CharacterStep},
    {"texturefile", 1, 8, {}, TextureFileStep},
    {"texturestream", 1, -1, {"id"}, TextureStreamStep},
};

}  // namespace

// The result points into the constant table, so it stays valid for the whole run and must not be
// freed.
const StepKind* FindStepKind(const std::string& name) {
  for (const StepKind& kind : kKinds) {
    if (name == kind.name) return &kind;
  }
  return nullptr;
}

}  // namespace discbuilder
