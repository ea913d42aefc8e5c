/*
 * Reports containers entering and leaving the world by comparing the sorted ids of this frame with
 * those kept from the frame before. A trace starts with nothing kept, so its first sampled frame
 * lists every container present as come. What comes and goes between two calls leaves no line.
 */
#include "game/objecttrace.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "entity/componentcontainer.h"
#include "entity/componentcontainermgr.h"
#include "game/boot_all.h"
#include "game/tracefile.h"

namespace {

std::FILE* sObjectFile = nullptr;
// The ids of the containers at the end of the frame before, sorted (one id
// may stand for several containers: each is counted).
std::vector<u32> sBefore;

}  // namespace

bool ObjectTrace_Open(const char* path) {
  ObjectTrace_Close();
  sObjectFile = TraceFile_Open(path);
  return sObjectFile != nullptr;
}

bool ObjectTrace_Close() {
  const bool written = TraceFile_Close(sObjectFile, "object");
  sBefore.clear();
  return written;
}

void ObjectTrace_Frame() {
  const ComponentContainerMgr* mgr = ComponentContainerMgr::mpMgr;
  if (sObjectFile == nullptr || mgr == nullptr) return;
  std::vector<u32> now;
  for (const ComponentContainer* c = mgr->mpHead; c != nullptr; c = c->mpNext) now.push_back(c->mvId);
  std::sort(now.begin(), now.end());
  std::vector<u32> came, went;
  // Both ranges must be sorted for set_difference, which also respects repeats: going from 5 5 to
  // 5 5 7 reports one 7 come, and going from 5 5 to 5 reports one 5 gone.
  std::set_difference(now.begin(), now.end(), sBefore.begin(), sBefore.end(), std::back_inserter(came));
  std::set_difference(sBefore.begin(), sBefore.end(), now.begin(), now.end(), std::back_inserter(went));
  const unsigned frame = Brontavel_FramesRun() + 1;
  for (const u32 id : came) std::fprintf(sObjectFile, "%u + %08X\n", frame, id);
  for (const u32 id : went) std::fprintf(sObjectFile, "%u - %08X\n", frame, id);
  if (!came.empty() || !went.empty()) std::fflush(sObjectFile);
  // This frame's ids become the ones to compare with next time; without this, the same changes
  // would be written again every frame.
  sBefore.swap(now);
}
