/*
 * Writes one text line per fume in the manager's list each frame, to a file held in a single
 * static handle. Opening sets the handle, the frame call appends to it, and closing reports
 * whether the writes succeeded.
 */
#include "game/fumetrace.h"

#include <cstdio>

#include "components/seekerfume.h"
#include "components/seekerfumemgr.h"
#include "entity/componentcontainer.h"
#include "game/boot_all.h"
#include "game/tracefile.h"
#include "physics/triggercomponent.h"

namespace {
std::FILE* sFumeFile = nullptr;
}

bool FumeTrace_Open(const char* path) {
  // A trace still open from an earlier call is closed before its handle is overwritten.
  FumeTrace_Close();
  sFumeFile = TraceFile_Open(path);
  return sFumeFile != nullptr;
}

bool FumeTrace_Close() {
  const bool written = TraceFile_Close(sFumeFile, "fume");
  return written;
}

void FumeTrace_Frame() {
  if (sFumeFile == nullptr) return;
  for (int i = 0; i < SeekerFumeMgr::GetCount(); ++i) {
    const SeekerFume* fume = SeekerFumeMgr::GetFume(i);
    const ComponentContainer* target = fume->mpTarget != nullptr ? fume->mpTarget->GetOwner() : nullptr;
    // Without a target the id prints as 00000000.
    std::fprintf(sFumeFile, "%u %d %X %d %.3f %.3f %.3f %.3f %08X\n", Brontavel_FramesRun() + 1, i, fume->mnFlags,
                 fume->mnHolders, fume->mvAge, fume->mMtx.m[3][0], fume->mMtx.m[3][1], fume->mMtx.m[3][2],
                 target != nullptr ? target->mvId : 0u);
  }
  std::fflush(sFumeFile);
}
