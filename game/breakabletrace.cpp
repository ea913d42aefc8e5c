#include "game/breakabletrace.h"

#include <cstdio>

#include "components/breakablecomponent.h"
#include "entity/componentcontainer.h"
#include "entity/componentcontainermgr.h"
#include "game/boot_all.h"

namespace {
std::FILE* sFile = nullptr;
constexpr int kMaxTraced = 64;
}  // namespace

bool BreakableTrace_Open(const char* path) {
  BreakableTrace_Close();
  sFile = std::fopen(path, "w");
  return sFile != nullptr;
}

void BreakableTrace_Close() {
  if (sFile != nullptr) std::fclose(sFile);
  sFile = nullptr;
}

void BreakableTrace_Frame() {
  if (sFile == nullptr || ComponentContainerMgr::mpMgr == nullptr) return;
  Component* found[kMaxTraced];
  const int n = ComponentContainerMgr::GetAllComponentsByType(BreakableComponent::kType, found, kMaxTraced);
  for (int i = 0; i < n; ++i) {
    const auto* breakable = static_cast<const BreakableComponent*>(found[i]);
    const ComponentContainer* owner = breakable->GetOwner();
    std::fprintf(sFile, "%u %08X %X", Brontavel_FramesRun() + 1, owner->mvId, breakable->mnFlags);
    for (const ComponentContainer* piece = owner->mpFirstChild; piece != nullptr; piece = piece->mpNextSibling) {
      const V_t at = piece->GetWorldPosition();
      std::fprintf(sFile, " %08X %.3f %.3f %.3f", piece->mvId, at.x, at.y, at.z);
    }
    std::fputc('\n', sFile);
  }
  std::fflush(sFile);
}
