/*
 * Keeps one installed function pointer and passes each creation request to it, with the arguments
 * unchanged.
 */
#include "entity/streamedinstance.h"

namespace {

StreamedInstanceSource sSource = nullptr;

}  // namespace

void StreamedInstance_SetSource(StreamedInstanceSource source) { sSource = source; }

StreamedInstance* StreamedInstance_Create(u32 instanceId, int locked, unsigned priority) {
  return sSource != nullptr ? sSource(instanceId, locked, priority) : nullptr;
}
