/*
 * Keeps one open text file as its whole state and appends a snapshot of the breakables to it at
 * each call. With no file open, or before the container manager exists, a frame costs only the two
 * null checks.
 */
#include "game/breakabletrace.h"

#include <cstdio>

#include "components/breakablecomponent.h"
#include "entity/componentcontainer.h"
#include "entity/componentcontainermgr.h"
#include "game/boot_all.h"
#include "game/tracefile.h"

namespace {
std::FILE* sBreakableFile = nullptr;
constexpr int kMaxTraced = 64;
}  // namespace

bool BreakableTrace_Open(const char* path) {
  BreakableTrace_Close();
  sBreakableFile = TraceFile_Open(path);
  return sBreakableFile != nullptr;
}

bool BreakableTrace_Close() {
  const bool written = TraceFile_Close(sBreakableFile, "breakable");
  return written;
}

void BreakableTrace_Frame() {
  if (sBreakableFile == nullptr || ComponentContainerMgr::mpMgr == nullptr) return;
  Component* found[kMaxTraced];
  const int n = ComponentContainerMgr::GetAllComponentsByType(BreakableComponent::kType, found, kMaxTraced);
  for (int i = 0; i < n; ++i) {
    const auto* breakable = static_cast<const BreakableComponent*>(found[i]);
    const ComponentContainer* owner = breakable->GetOwner();
    // The run's counter holds finished passes, so during the first pass it is 0 and the line says
    // 1.
    std::fprintf(sBreakableFile, "%u %08X %X", Brontavel_FramesRun() + 1, owner->mvId, breakable->mnFlags);
    for (const ComponentContainer* piece = owner->mpFirstChild; piece != nullptr; piece = piece->mpNextSibling) {
      const V_t at = piece->GetWorldPosition();
      std::fprintf(sBreakableFile, " %08X %.3f %.3f %.3f", piece->mvId, at.x, at.y, at.z);
    }
    std::fputc('\n', sBreakableFile);
  }
  // Flushed once a frame, so finished lines have left the program's buffer even if the run ends
  // abruptly.
  std::fflush(sBreakableFile);
}
