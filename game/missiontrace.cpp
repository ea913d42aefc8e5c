#include "game/missiontrace.h"

#include <cstdio>
#include <cstring>

#include "core/crc32.h"
#include "game/boot_all.h"
#include "game/mission.h"
#include "game/utgame.h"
#include "script/dscriptmgr.h"

namespace {

std::FILE* sFile = nullptr;
char sLast[128] = {};

u32 SavedTableCrc(Mission* m) {
  VM::VMObject* save = m != nullptr && VM::IsCreated() ? m->SubTable(MissionIds::kSave) : nullptr;
  if (save == nullptr) return 0;
  char bytes[Mission::kSavedTableBytes] = {};
  const int used = DScriptMgr::SaveTable(save, bytes, sizeof bytes);
  return Halvoran::Crc32(bytes, static_cast<u32>(used), false).Value();
}

}  // namespace

bool MissionTrace_Open(const char* path) {
  MissionTrace_Close();
  sFile = std::fopen(path, "w");
  sLast[0] = 0;
  return sFile != nullptr;
}

void MissionTrace_Close() {
  if (sFile != nullptr) std::fclose(sFile);
  sFile = nullptr;
}

void MissionTrace_Frame(const UTGame& root) {
  if (sFile == nullptr) return;
  Mission* m = MissionMgr::GetCurrentMission();
  const MissionMgr* mgr = MissionMgr::mpMgr;
  char line[128];
  std::snprintf(line, sizeof line, "%u %u %08X %d %d %d %08X", root.GetState(), root.GetStateStep(),
                m != nullptr ? m->mnId : 0u, m != nullptr ? m->mnState : -1, mgr != nullptr ? mgr->mnState : -1,
                m != nullptr ? m->mnCheckpoint : -1, SavedTableCrc(m));
  if (std::strcmp(line, sLast) == 0) return;
  std::memcpy(sLast, line, sizeof sLast);
  std::fprintf(sFile, "%u %s\n", Brontavel_FramesRun() + 1, line);
  std::fflush(sFile);
}
