#include "tools/discbuilder/steps.h"

namespace discbuilder {

namespace {

const StepKind kKinds[] = {
    {"copy", 1, 1, {}, CopyStep},
    {"systemcnf", 1, 1, {}, SystemCnfStep},
    {"strings", 1, 1, {}, StringsStep},
    {"descriptors", 1, -1, {}, DescriptorsStep},
    {"dataset", 0, -1, {}, DatasetStep},
};

}  // namespace

const StepKind* FindStepKind(const std::string& name) {
  for (const StepKind& kind : kKinds) {
    if (name == kind.name) return &kind;
  }
  return nullptr;
}

}  // namespace discbuilder
