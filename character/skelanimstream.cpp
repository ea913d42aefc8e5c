/*
 * Keeps one installed source function and passes creation requests on to it, answering null while
 * none is set.
 */
#include "character/skelanimstream.h"

namespace {

SkelAnimStreamSource sSource = nullptr;

}  // namespace

void SkelAnimStream_SetSource(SkelAnimStreamSource source) { sSource = source; }

SkelAnimStreamRef* SkelAnimStream_Create(u32 id, int locked, unsigned priority) {
  return sSource != nullptr ? sSource(id, locked, priority) : nullptr;
}
